// golden_files_tests.cpp -- files written before any change of this code, as fixed bytes: today's build
// must read them to the right names, scores and settings and write them back byte for byte.
#include <gtest/gtest.h>

#include "display/pictures.h"
#include "scores/highscore_file.h"
#include "shell/settings.h"
#include "support.h"

namespace {

// A highscor.dat: names "zed", "the 20 char name is." (the longest kept), "n2", "\xE5s\xE4", "n4".."n8",
// "best"; scores -5, 0, 7, 19, 19, 100, 250, 4096, 65536, 2147483647. Each character is stored plus 9Dh.
const std::vector<uint8_t> GoldenTable = {
    0x03, 0x17, 0x02, 0x01, 0x14, 0x11, 0x05, 0x02, 0xBD, 0xCF, 0xCD, 0xBD, 0x00, 0x05, 0xFE, 0x0F,
    0xBD, 0x0B, 0xFE, 0x0A, 0x02, 0xBD, 0x06, 0x10, 0xCB, 0x02, 0x0B, 0xCF, 0x03, 0x82, 0x10, 0x81,
    0x02, 0x0B, 0xD1, 0x02, 0x0B, 0xD2, 0x02, 0x0B, 0xD3, 0x02, 0x0B, 0xD4, 0x02, 0x0B, 0xD5, 0x04,
    0xFF, 0x02, 0x10, 0x11, 0x02, 0xCA, 0xD2, 0x01, 0xCD, 0x01, 0xD4, 0x02, 0xCE, 0xD6, 0x02, 0xCE,
    0xD6, 0x03, 0xCE, 0xCD, 0xCD, 0x03, 0xCF, 0xD2, 0xCD, 0x04, 0xD1, 0xCD, 0xD6, 0xD3, 0x05, 0xD3,
    0xD2, 0xD2, 0xD0, 0xD3, 0x0A, 0xCF, 0xCE, 0xD1, 0xD4, 0xD1, 0xD5, 0xD0, 0xD3, 0xD1, 0xD4,
};

TEST(GoldenFiles, AStoredTableReadsToItsNamesAndScoresAndIsRewrittenByteForByte) {
    TempDir dir;
    dir.write("highscor.dat", GoldenTable);
    freshMachine();
    HighScoreTable table;
    loadHighScores(table, NameStoreLimit);
    const char* names[10] = {"zed", "the 20 char name is.", "n2", "\xE5s\xE4", "n4", "n5", "n6", "n7", "n8",
                             "best"};
    const int32_t scores[10] = {-5, 0, 7, 19, 19, 100, 250, 4096, 65536, 2147483647};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(table.names[i], PString(names[i])) << "entry " << i;
        EXPECT_EQ(table.scores[i], scores[i]) << "entry " << i;
    }
    saveHighScores(table);
    EXPECT_EQ(dir.read("highscor.dat"), GoldenTable);
}

TEST(GoldenFiles, StoredSettingsReadAsASignedWordAndAreRewrittenByteForByte) {
    static const struct {
        std::vector<uint8_t> bytes;
        int16_t ratio;
    } cases[] = {{{0x03, 0x00}, 3}, {{0x2C, 0x01}, 300}, {{0xFF, 0xFF}, -1}, {{0x00, 0x80}, -32768}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("ketralon.dat", c.bytes);
        freshMachine();
        loadSettings();
        EXPECT_EQ(delayRatio, c.ratio);
        saveSettings();
        EXPECT_EQ(dir.read("ketralon.dat"), c.bytes);
    }
}

// Where the game looks in pic.dat, as archives built before any change have it.
TEST(GoldenFiles, ThePictureArchiveIsReadAtItsFixedOffsets) {
    EXPECT_EQ(IntroPictureOffset, 0);
    EXPECT_EQ(IntroPaletteOffset, 156278);
    EXPECT_EQ(BackgroundOffsets[0], 157046);
    EXPECT_EQ(GamePaletteOffset, 296092);
    EXPECT_EQ(BackgroundOffsets[1], 296860);
}

}  // namespace
