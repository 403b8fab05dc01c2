// make_corpus.cpp -- the fuzzers' seed inputs: the real data files and a few damaged ones.
//   make_corpus OUTDIR DATADIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// A file that cannot be opened gives an empty vector and no error.
Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Works on its own copy and never lengthens it, so a cut past the end returns the bytes whole.
Bytes cut(Bytes b, size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus OUTDIR DATADIR\n");
        return 64;
    }
    fs::path out = argv[1], data = argv[2];
    Bytes font = readAll(data / "font16.dat"), sprites = readAll(data / "sprites.dat"),
          pic = readAll(data / "pic.dat");

    put(out / "font", "real", font);
    put(out / "font", "short", cut(font, font.size() / 2));
    // 258 is two leading bytes and the 256-entry character map that starts at offset 2, with no
    // glyph after them.
    put(out / "font", "header-only", cut(font, 258));
    Bytes zeroGlyphs = font;
    if (zeroGlyphs.size() > 2) zeroGlyphs[0] = zeroGlyphs[1] = 0;
    put(out / "font", "no-glyphs", zeroGlyphs);
    Bytes badMap = font;
    if (badMap.size() > 10) badMap[2 + 'z'] = 0xFF;
    put(out / "font", "map-past-glyphs", badMap);

    put(out / "sprites", "real", sprites);
    // One leading byte, ten blocks of 256 and 7 bytes of the eleventh, so the data stops inside a
    // block.
    put(out / "sprites", "short", cut(sprites, 1 + 256 * 10 + 7));
    // The braces make one byte of value 150, not 150 bytes.
    put(out / "sprites", "many", Bytes{150});

    put(out / "pictures", "real", pic);
    put(out / "pictures", "intro-only", cut(pic, 157046));
    put(out / "pictures", "header", cut(pic, 200));

    Bytes scores;
    for (int i = 0; i < 10; i++) {
        // Each record is a length byte and three characters raised by 0x33, so 'a' (0x61) is
        // written as 0x94. Ten records make 40 bytes, and the cut at 30 below ends inside the
        // eighth.
        scores.push_back(3);
        for (char c : std::string("abc"))
            scores.push_back(static_cast<unsigned char>(c + 0x33));
    }
    put(out / "highscores", "short", cut(scores, 30));
    put(out / "highscores", "names-only", scores);

    put(out / "settings", "fifteen", Bytes{15, 0});
    put(out / "settings", "minus-one", Bytes{0xFF, 0xFF});
    put(out / "settings", "one-byte", Bytes{7});

    put(out / "script", "game",
        text("100 tap 1\n+500 press left\n+300 release left\n+0 press space\n"
             "+200 snap a\n+10 type ab\\b\\n\n+5 byte 0xE0\n+1 tap esc\n"));
    // The second line's time, 50, lies before the first one's 100.
    put(out / "script", "bad", text("100 press a\n50 release a\n"));
    return 0;
}
