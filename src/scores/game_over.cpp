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

// The result of the game just over, kept until it is in the file: a quit while the name is typed saves it
// with what was typed so far.
struct PendingResult {
    bool entered = false;  // the result has a place in the table
    bool typing = false;   // its name is being typed
    int32_t score = 0;
    PString name;
};
PendingResult Pending;

// Where the result belongs in `table`: the highest entry strictly below it (ties go to the older
// entries), 10 for none.
int16_t placeOf(const HighScoreTable& table, int32_t score) {
    int16_t place = 10;
    for (int16_t i = 0; i < 10; i++)
        if (score > table.scores[i]) place = i;
    return place;
}

// Puts the pending result into the table as it is read at the save.
void placePendingResult(HighScoreTable& table) {
    if (!Pending.entered) return;
    int16_t place = placeOf(table, Pending.score);
    if (place == 10) return;
    for (int16_t i = 1; i <= place; i++) {  // the old entry 0 drops out
        table.names[i - 1] = table.names[i];
        table.scores[i - 1] = table.scores[i];
    }
    table.scores[place] = Pending.score;
    table.names[place] = leftPart(Pending.name, NameStoreLimit);
}

void savePendingResult(HighScoreTable& table) {
    saveHighScoresUpdated(table, NameStoreLimit, placePendingResult);  // also when nothing changed
    Pending = PendingResult{};
}

}  // namespace

PString readPlayerName() {
    drawText(0, 63, "enter your name :", 15);
    // Keys still marked from the game are not typed characters; entry 0 is left alone.
    for (int i = 1; i <= 128; i++)
        KeyState[i] = 0;
    PString& name = Pending.name;
    name = PString();
    Pending.typing = true;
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
    Pending.typing = false;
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
    Pending = PendingResult{};
    Pending.score = GameState.score;
    Pending.entered = placeOf(table, GameState.score) != 10;
    if (Pending.entered) Pending.name = readPlayerName();
    savePendingResult(table);
}

void saveNameBeingTyped() {
    if (!Pending.typing) return;
    Pending.typing = false;
    if (Pending.name.length == 0) Pending.name = "noname";  // as Enter would have it
    HighScoreTable table;
    loadHighScores(table, NameStoreLimit);
    savePendingResult(table);
}
