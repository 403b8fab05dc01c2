// icon_file.cpp -- writes the desktop icon's PNG files with libpng (8-bit RGBA, no interlace).
#include "icon_file.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "data_error.h"

namespace {

// Turns one 16 x 16 sprite of palette entries into a set of square RGBA PNG files. writeIcons
// enlarges the sprite in memory for each size, looks its colours up in the palette and passes the
// finished pixels to writePng, which feeds them to libpng row by row. Any failure to open or write
// a file ends as a DataError, so sizes already written stay on disk.
void writePng(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) throw DataError("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw DataError("cannot make a PNG writer for " + path);
    }
    // libpng reports an error by jumping back to here, so both its structs are freed before the
    // throw; the file closes itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw DataError("cannot write " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; y++)
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(size) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace

void writeIcons(const std::string& directory, const Block& sprite, const PaletteFile& palette) {
    std::filesystem::create_directories(directory);
    for (int size : IconSizes) {
        const int scale = size / 16;
        // All zero means alpha 0, so the cells skipped below stay fully clear.
        std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                // Integer division repeats each cell scale times both ways: at size 48 the scale
                // is 3, so pixel (7, 4) reads cell 1 * 16 + 2 = 18.
                uint8_t entry = sprite[static_cast<size_t>(y / scale * 16 + x / scale)];
                if (entry == 0) continue;  // transparent, as the game draws it
                const Rgb& c = palette.colours[entry];
                uint8_t* p =
                    &rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = 255;
            }
        writePng(directory + "/ketralon-" + std::to_string(size) + ".png", size, rgba);
    }
}
