// highscore_file.cpp -- the high-score table read from and written to highscor.dat.
//
// highscor.dat: exactly 20 records, nothing before, between or after them.
//   records 1..10   names[0] .. names[9]                      (entry 0 the lowest score, 9 the highest)
//   records 11..20  scores[0] .. scores[9] as decimal text    (shortest form; a new file holds "0000")
// One record:
//   byte 0      L, the length of the text, 0..255, stored plain
//   bytes 1..L  the characters, each stored as (c + ScrambleByte) mod 256
// So the file is 20 + the sum of all lengths bytes long: 250 when freshly made, 220 once rewritten.
#include "scores/highscore_file.h"

namespace {

constexpr const char* HighScoreFileName = "highscor.dat";

}  // namespace

int32_t scoreFromText(const PString& text) {
    int i = 0;
    while (i < text.length && (text[i] == ' ' || text[i] == '\t'))
        i++;
    bool negative = false;
    if (i < text.length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    if (i == text.length) return 0;
    constexpr int64_t Limit = int64_t{1} << 31;  // the magnitude of the lowest value
    int64_t magnitude = 0;
    for (; i < text.length; i++) {
        if (text[i] < '0' || text[i] > '9') return 0;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > Limit) return 0;
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return magnitude < Limit ? static_cast<int32_t>(magnitude) : 0;
}

const uint8_t ScrambleByte = 0x9D;

// Screen order: the first name belongs in the top row (entry 9).
const char* const DefaultHighScoreNames[10] = {
    "sir reginald wobble", "the great splatini.", "madame fizzlebottom", "doctor noodlesnoot.",
    "lady gorgonzola....", "count von squelch..", "baron of the bog...", "uncle grumblepants.",
    "little tim tumbles.", "nobody in pyjamas..",
};

PString scrambleText(const PString& text) {
    PString out = text;
    for (int i = 0; i < out.length; i++)
        out.chars[i] = static_cast<uint8_t>(out.chars[i] + ScrambleByte);
    return out;
}

PString readStoredText(DataFile& file) {
    uint8_t length = 0;
    readData(file, &length, 1);
    PString text;
    for (int i = 0; i < length; i++) {
        uint8_t b = 0;
        readData(file, &b, 1);
        appendChar(text, static_cast<uint8_t>(b - ScrambleByte));
    }
    return text;
}

void writeStoredText(DataFile& file, const PString& text) {
    // The length byte and the scrambled characters side by side, as one write.
    PString scrambled = scrambleText(text);
    uint8_t record[256];
    record[0] = text.length;
    for (int i = 0; i < text.length; i++)
        record[1 + i] = scrambled.chars[i];
    writeData(file, record, static_cast<uint16_t>(text.length + 1));
}

void createDefaultHighScores() {
    // Made through the safe save as well, so that a run cut short leaves no half-written table behind.
    DataFile file;
    beginSave(file, HighScoreFileName);
    for (int i = 0; i < 10; i++)
        writeStoredText(file, DefaultHighScoreNames[9 - i]);
    for (int i = 0; i < 10; i++)
        writeStoredText(file, "0000");
    finishSave(file);
}

namespace {

void readTable(DataFile& file, HighScoreTable& table, uint8_t nameLimit) {
    for (int i = 0; i < 10; i++)
        table.names[i] = leftPart(readStoredText(file), nameLimit);
    for (int i = 0; i < 10; i++)
        table.scores[i] = scoreFromText(readStoredText(file));
}

void writeTable(DataFile& file, const HighScoreTable& table) {
    for (int i = 0; i < 10; i++)
        writeStoredText(file, table.names[i]);
    for (int i = 0; i < 10; i++)
        writeStoredText(file, intToText(table.scores[i]));
}

}  // namespace

void loadHighScores(HighScoreTable& table, uint8_t nameLimit) {
    DataFile file;
    // Read under a shared lock: a save of another copy of the game never shows half done.
    if (uint16_t error = tryOpenSharedDataFile(file, HighScoreFileName)) {
        // Only a table that is not there is made anew; one that is there but cannot be opened right now
        // is kept, and the program stops instead of writing over it.
        if (!fileMissing(HighScoreFileName)) runtimeError(error, HighScoreFileName);
        createDefaultHighScores();
        if (uint16_t again = tryOpenSharedDataFile(file, HighScoreFileName))
            runtimeError(again, HighScoreFileName);
    }
    readTable(file, table, nameLimit);
    closeData(file);
}

void saveHighScores(const HighScoreTable& table) {
    DataFile file;
    beginSave(file, HighScoreFileName);
    writeTable(file, table);
    finishSave(file);
}

void saveHighScoresUpdated(HighScoreTable& table, uint8_t nameLimit, void (*update)(HighScoreTable& table)) {
    DataFile file;
    openForSave(file, HighScoreFileName, FileAccess::ReadWrite);
    // Another copy of the game may have saved since `table` was read: its results are kept.
    if (file.handle >= 0) readTable(file, table, nameLimit);
    update(table);
    startSave(file);
    writeTable(file, table);
    finishSave(file);
}
