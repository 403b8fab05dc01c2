// typed_keys_tests.cpp -- the keyboard layout table and the reader that turns held keys into characters.
#include <gtest/gtest.h>

#include <cstring>

#include "input/keyboard.h"
#include "input/typed_keys.h"
#include "support.h"

namespace {

// The layout written out row by row: every code not listed gives '#'.
TEST(ScanCharTable, FortySevenKeysOfTheirOwnAndHashElsewhere) {
    uint8_t expected[256];
    std::memset(expected, '#', sizeof expected);
    auto run = [&](int first, const char* chars) {
        for (int i = 0; chars[i]; i++)
            expected[first + i] = static_cast<uint8_t>(chars[i]);
    };
    run(0x02, "1234567890?");
    expected[0x0E] = 0x08;
    run(0x10, "qwertyuiop");
    expected[0x1A] = 0x86;
    expected[0x1C] = 0x0D;
    run(0x1E, "asdfghjkl");
    expected[0x27] = 0x94;
    expected[0x28] = 0x84;
    expected[0x29] = '*';
    run(0x2C, "zxcvbnm,./");
    expected[0x39] = ' ';
    int own = 0;
    for (int code = 0; code < 256; code++) {
        EXPECT_EQ(ScanCharTable[code], expected[code]) << "scan code " << code;
        if (ScanCharTable[code] != '#') own++;
    }
    EXPECT_EQ(own, 47);
}

class TypedKeys : public ::testing::Test {
  protected:
    void start(const std::string& script) {
        freshMachine(65536, script);
        std::memset(KeyState, 0, sizeof KeyState);
        installKeyboard();
    }
    void TearDown() override { removeKeyboard(); }
};

TEST_F(TypedKeys, TappedKeyGivesItsCharacterOnRelease) {
    static const struct {
        const char* key;
        uint8_t character;
    } cases[] = {{"a", 'a'},   {"enter", 0x0D}, {"backspace", 0x08}, {"space", ' '}, {"0x1A", 0x86},
                 {"esc", '#'}, {"lshift", '#'}, {"f1", '#'},         {"minus", '?'}};
    for (const auto& c : cases) {
        start(std::string("100 press ") + c.key + "\n120 release " + c.key + "\n");
        EXPECT_EQ(readTypedKey(), c.character) << c.key;
        EXPECT_EQ(headlessClockMs(), 120u) << c.key;
    }
}

TEST_F(TypedKeys, ReleaseDuringTheFirstWaitEndsAfterOneWait) {
    start("100 press q\n101 release q\n");
    EXPECT_EQ(readTypedKey(), 'q');
    EXPECT_EQ(headlessClockMs(), 101u);
}

TEST_F(TypedKeys, HeldKeyRepeatsEvery130Waits) {
    start("100 press k\n10000 release k\n");
    EXPECT_EQ(readTypedKey(), 'k');
    EXPECT_EQ(headlessClockMs(), 230u);
    EXPECT_EQ(readTypedKey(), 'k');
    EXPECT_EQ(headlessClockMs(), 360u);
    EXPECT_EQ(KeyState[0x25], 1) << "the reader never clears an entry";
}

// The lower scan code wins, and entry 0 comes last of all.
TEST_F(TypedKeys, ScanGoesFromOneUpToThe128ThenZero) {
    start("100 press w\n+0 press q\n10000 release q\n");
    EXPECT_EQ(readTypedKey(), 'q');

    start("100 press lshift\n+0 press z\n+0 press space\n10000 release z\n");
    EXPECT_EQ(readTypedKey(), '#');
    EXPECT_EQ(readTypedKey(), '#');
    EXPECT_EQ(headlessClockMs(), 360u) << "Shift held keeps answering, every 130 ms";

    start("100 byte 0x00\n200 press p\n10000 release p\n");  // entry 0 is set and nothing clears it
    EXPECT_EQ(readTypedKey(), '#');
    EXPECT_EQ(headlessClockMs(), 230u);
    EXPECT_EQ(readTypedKey(), 'p') << "any key from 1 to 127 comes before entry 0";
}

TEST_F(TypedKeys, NoKeyNoCharacter) {
    start("");
    EXPECT_EQ(exitCodeOf([] { readTypedKey(); }), ExitScriptUsedUp);
}

}  // namespace
