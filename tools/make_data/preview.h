// preview.h -- pictures for the artist's eyes (PPM files): the pictures, the sprite sheet, the texts, game
// scenes.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "font_file.h"
#include "palette_file.h"

struct PreviewInput {
    const Canvas* intro;
    const Canvas* backgrounds[2];
    const PaletteFile* introPalette;
    const PaletteFile* gamePalette;
    const FontData* font;
    const std::vector<Block>* sprites;
};

void writePreviews(const std::string& directory, const PreviewInput& input);
