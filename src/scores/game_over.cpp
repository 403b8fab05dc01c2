// game_over.cpp -- after every game: the kill count, the place in the table, the name entry, the save.
#include "scores/game_over.h"

#include "display/palette.h"
#include "display/sprites.h"
#include "display/vesa_screen.h"
#include "game/world.h"
#include "input/keyboard.h"
#include "input/typed_keys.h"
#include "scores/highscore_file.h"
#include "text/font.h"

namespace {

// The font has a glyph for c, or c is a or A, whose glyph is number 0.
bool hasGlyph(uint8_t c) {
    uint8_t upper = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
    return Font16.glyphMap[c] != 0 || upper == 'A';
}

}  // namespace

PString readPlayerName() {
    drawText(0, 63, "enter your name :", 15);
    // Keys still marked from the game are not typed characters; entry 0 is left alone.
    for (int i = 1; i <= 128; i++)
        KeyState[i] = 0;
    PString name;
    int16_t n = 0;
    for (;;) {
        uint8_t c = readTypedKey();
        if (hasGlyph(c) && n < NameInputLimit) {
            drawGlyph(static_cast<uint16_t>(288 + 16 * n), 63, c);
            appendChar(name, c);
            n++;
        }
        if (c == 8 && n > 0) {
            n--;
            eraseCell(static_cast<uint16_t>(288 + 16 * n), 63);
            name.length--;
        }
        if (c == 13) break;
    }
    if (name.length == 0) name = "noname";
    return name;
}

void gameOverScreen() {
    clearScreen(0);
    applyPalette();  // the fade-out left the DAC black; the game palette is still in memory
    PString message = concat(concat("you have killed ", intToText(GameState.score)), " freaks!");
    drawText(0, 0, message, 15);

    HighScoreTable table;
    loadHighScores(table, NameStoreLimit);
    // The highest entry strictly below the result: ties go to the older entries.
    int16_t place = 10;
    for (int16_t i = 0; i < 10; i++)
        if (GameState.score > table.scores[i]) place = i;
    if (place != 10) {
        for (int16_t i = 1; i <= place; i++) {  // the old entry 0 drops out
            table.names[i - 1] = table.names[i];
            table.scores[i - 1] = table.scores[i];
        }
        table.scores[place] = GameState.score;
        table.names[place] = leftPart(readPlayerName(), NameStoreLimit);
    }
    saveHighScores(table);  // also when nothing changed
}
