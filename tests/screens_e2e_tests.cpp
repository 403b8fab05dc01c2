// screens_e2e_tests.cpp -- ketralon-headless runs through the menu, the settings file and the score files.
#include <gtest/gtest.h>

#include <fstream>

#include "score_fixtures.h"
#include "support.h"

namespace {

// The intro (two fades and three seconds) and the drawing of the menu are over well before this.
const std::string MenuReady = "8000";
const std::vector<std::string> Known = {"pic.dat",      "font16.dat",   "sprites.dat",
                                        "script.txt",   "stdout.txt",   "stderr.txt",
                                        "highscor.dat", "ketralon.dat", "snaps"};

class Screens : public ::testing::Test {
  protected:
    void SetUp() override { dir.copyDataFiles(); }
    HeadlessRun play(const std::string& script, std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--seed", "7", "--dump", dir.file("snaps")});
        return runHeadless(dir.path(), script, args);
    }
    std::vector<uint8_t> snapFrame(const std::string& name) {
        std::string text = readTextFile(dir.file("snaps/" + name + ".frame"));
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    TempDir dir;
};

// The glyph of a character straight from font16.dat: 16 x 16 palette indexes, 0 where nothing is drawn.
std::vector<uint8_t> glyphOf(const std::vector<uint8_t>& font, uint8_t c) {
    size_t at = 2 + 256 + static_cast<size_t>(font[2 + c]) * 256;
    return std::vector<uint8_t>(font.begin() + static_cast<std::ptrdiff_t>(at),
                                font.begin() + static_cast<std::ptrdiff_t>(at + 256));
}

// The 16 x 16 cell at (x, y) of a frame, as a glyph drawn on black would leave it (its top `rows` rows).
std::vector<uint8_t> cellOf(const std::vector<uint8_t>& frame, int x, int y, int rows = 16) {
    std::vector<uint8_t> cell;
    for (int row = 0; row < rows; row++)
        for (int col = 0; col < 16; col++)
            cell.push_back(frame[static_cast<size_t>((y + row) * 640 + x + col)]);
    return cell;
}

const std::vector<uint8_t> Blank(256, 0);

TEST_F(Screens, NoFilesTheTableScreenMakesTheDefaultsAndQuitMakesTheSettings) {
    HeadlessRun run = play(MenuReady + " tap 2\n+3000 tap esc\n+3000 tap 5\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("highscor.dat"),
              scoreFileBytes({defaultNamesByEntry(), std::vector<std::string>(10, "0000")}));
    EXPECT_EQ(dir.read("highscor.dat").size(), 250u);
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{3, 0}));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
}

TEST_F(Screens, NoFilesAGameWithoutKillsLeavesTheDefaultsRewritten) {
    HeadlessRun run =
        play(MenuReady + " tap 1\n+2000 tap esc\n+4000 tap 5\n", {"--trace", dir.file("trace.json")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string trace = readTextFile(dir.file("trace.json"));
    EXPECT_NE(trace.find("\"score\":0,"), std::string::npos);
    EXPECT_EQ(trace.find("\"score\":1"), std::string::npos) << "a game with kills";
    EXPECT_EQ(dir.read("highscor.dat"),
              scoreFileBytes({defaultNamesByEntry(), std::vector<std::string>(10, "0")}));
    EXPECT_EQ(dir.read("highscor.dat").size(), 220u);
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{3, 0}));
}

TEST_F(Screens, ScoreTextsThatAreNoNumbersComeBackAsZero) {
    std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    dir.write("highscor.dat",
              scoreFileBytes({names, {"0", "zero", "", " 0", "0000", "+0", "1x", "-0", "0", "abc"}}));
    HeadlessRun run = play(MenuReady + " tap 1\n+2000 tap esc\n+4000 tap 5\n");
    EXPECT_EQ(run.exitCode, 0) << run.err << " (0 kills beat none of them: no prompt)";
    EXPECT_EQ(dir.read("highscor.dat"), scoreFileBytes({names, std::vector<std::string>(10, "0")}));
}

TEST_F(Screens, TheTableScreenChangesNoByteOfTheFile) {
    std::vector<std::string> names(10, "plain name");
    names[9] = std::string(30, 'z');
    std::vector<uint8_t> bytes =
        scoreFileBytes({names, {"1", "2", "x3", "4", "0000", "6", "7", "8", "9", "2147483647"}});
    bytes.insert(bytes.end(), {0xEE, 0x01});
    dir.write("highscor.dat", bytes);
    HeadlessRun run = play(MenuReady + " tap 2\n+3000 snap table\n+100 tap esc\n+3000 tap 5\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("highscor.dat"), bytes);
    // The 30-letter name of the top row is drawn whole: its last letter at x = 16 + 29 x 16, y = 134.
    std::vector<uint8_t> font = dir.read("font16.dat");
    std::vector<uint8_t> frame = snapFrame("table");
    ASSERT_EQ(frame.size(), 307200u);
    EXPECT_EQ(cellOf(frame, 16 + 29 * 16, 134), glyphOf(font, 'z'));
    EXPECT_EQ(cellOf(frame, 16 + 30 * 16, 134), Blank);
    // Scores at x = 544: the bottom row (y = 350) holds 1, the third from the bottom the 0 of "x3".
    EXPECT_EQ(cellOf(frame, 544, 350), glyphOf(font, '1'));
    EXPECT_EQ(cellOf(frame, 560, 350), Blank);
    EXPECT_EQ(cellOf(frame, 544, 302), glyphOf(font, '0'));
    // The title at (224, 0).
    EXPECT_EQ(cellOf(frame, 224, 0), glyphOf(font, 'h'));
}

TEST_F(Screens, AShortTableStopsTheProgramAndStaysAsItWas) {
    std::vector<uint8_t> bytes =
        scoreFileBytes({std::vector<std::string>(10, "n"), std::vector<std::string>(10, "5")});
    bytes.pop_back();
    bytes.pop_back();
    dir.write("highscor.dat", bytes);
    HeadlessRun run = play(MenuReady + " tap 2\n+3000 tap esc\n+3000 tap 5\n");
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_EQ(run.err, "Run-time error 100: read past end of file (highscor.dat)\n");
    EXPECT_EQ(dir.read("highscor.dat"), bytes);
    EXPECT_FALSE(dir.exists("ketralon.dat")) << "no shut-down ran";
}

TEST_F(Screens, SettingsFilesOfEveryLength) {
    static const struct {
        std::vector<uint8_t> bytes;
        int exitCode;
        std::vector<uint8_t> after;
    } cases[] = {
        {{}, 100, {}},
        {{0x05}, 100, {0x05}},
        {{0x07, 0x00, 0x09}, 0, {0x07, 0x00}},
        {{0x0F, 0x00}, 0, {0x0F, 0x00}},
    };
    for (const auto& c : cases) {
        dir.write("ketralon.dat", c.bytes);
        HeadlessRun run = play(MenuReady + " tap 5\n");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.bytes.size();
        if (c.exitCode == 100) {
            EXPECT_EQ(run.err, "Run-time error 100: read past end of file (ketralon.dat)\n");
        }
        EXPECT_EQ(dir.read("ketralon.dat"), c.after) << c.bytes.size();
    }
}

TEST_F(Screens, DelayRatioIsKeptAcrossRuns) {
    HeadlessRun first = play(MenuReady + " tap 4\n+300 tap 4\n+300 tap 4\n+300 tap 3\n+300 tap 5\n");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{5, 0}));
    HeadlessRun second = play(MenuReady + " tap 3\n+300 tap 1\n+2000 tap esc\n+4000 tap 5\n",
                              {"--trace", dir.file("trace.json")});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{4, 0}));
    std::string trace = readTextFile(dir.file("trace.json"));
    EXPECT_NE(trace.find("\"delayRatio\":4,"), std::string::npos) << trace.substr(0, 300);
    EXPECT_EQ(trace.find("\"delayRatio\":5,"), std::string::npos);
}

// The number sits in the blanks of "delay ratio (  )": -1 in both, and after key 4 a lone 0.
TEST_F(Screens, MenuShowsTheDelayRatioInAsManyDigitsAsItNeeds) {
    std::vector<uint8_t> font = dir.read("font16.dat");
    dir.write("ketralon.dat", {0xFF, 0xFF});
    // A snap at a poll point shows the screen of the pass before it. The poll right after the erase comes
    // before the next pass writes the number again, so a key of no meaning goes in between.
    HeadlessRun run = play(MenuReady + " snap minus\n+100 tap 4\n+200 tap a\n+200 snap zero\n+100 tap 5\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{0, 0}));
    std::vector<uint8_t> minus = snapFrame("minus"), zero = snapFrame("zero");
    ASSERT_EQ(minus.size(), 307200u);
    ASSERT_EQ(zero.size(), 307200u);
    EXPECT_EQ(cellOf(minus, 376, 50), glyphOf(font, '-'));
    EXPECT_EQ(cellOf(minus, 392, 50), glyphOf(font, '1'));
    EXPECT_EQ(cellOf(zero, 376, 50), glyphOf(font, '0'));
    EXPECT_EQ(cellOf(zero, 392, 50), Blank);
    EXPECT_EQ(cellOf(zero, 360, 50), glyphOf(font, '('));
    EXPECT_EQ(cellOf(zero, 408, 50), glyphOf(font, ')'));

    dir.write("ketralon.dat", {10, 0});
    run = play(MenuReady + " snap ten\n+100 tap 3\n+200 tap a\n+200 snap nine\n+100 tap 5\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(cellOf(snapFrame("ten"), 392, 50), glyphOf(font, '0'));
    EXPECT_EQ(cellOf(snapFrame("nine"), 376, 50), glyphOf(font, '9'));
    EXPECT_EQ(cellOf(snapFrame("nine"), 392, 50), Blank) << "both cells erased, one digit written";
}

TEST_F(Screens, MenuTextsAtTheirPlaces) {
    std::vector<uint8_t> font = dir.read("font16.dat");
    HeadlessRun run = play(MenuReady + " snap menu\n+100 tap 5\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<uint8_t> frame = snapFrame("menu");
    ASSERT_EQ(frame.size(), 307200u);
    static const struct {
        int x, y;
        const char* text;
    } texts[] = {
        {184, 0, "ketralon v1.12"},
        {184, 15, "**************"},
        {0, 200, "1 ... start game"},
        {0, 231, "2 ... show highscores"},
        {0, 263, "3/4 . decrease/increase delay ratio"},
        {0, 295, "5 ... quit game"},
        {168, 50, "delay ratio (3 )"},  // the 3 sits in the first blank
    };
    for (const auto& t : texts)
        for (int i = 0; t.text[i]; i++) {
            if (t.text[i] == ' ') continue;  // a blank glyph may be drawn over a neighbour's last rows
            // The asterisks at y = 15 are drawn over the title's last row.
            int rows = t.y == 0 ? 15 : 16;
            std::vector<uint8_t> glyph = glyphOf(font, static_cast<uint8_t>(t.text[i]));
            glyph.resize(static_cast<size_t>(rows) * 16);
            EXPECT_EQ(cellOf(frame, t.x + 16 * i, t.y, rows), glyph) << t.text << " [" << i << "]";
        }
}

}  // namespace

namespace {

// The result placed the way the table's order asks for, written out apart from the game's own loop: the
// lowest entry drops out and the new one goes below every entry that is not lower than it.
ScoreFile withResult(const ScoreFile& before, int32_t result, const std::string& name) {
    std::vector<std::pair<int32_t, std::string>> entries;
    for (size_t i = 0; i < 10; i++)
        entries.emplace_back(std::stoi(before.scores[i]), before.names[i]);
    if (result <= entries[0].first) return before;
    entries.erase(entries.begin());
    size_t below = 0;
    while (below < entries.size() && entries[below].first < result)
        below++;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(below), {result, name});
    ScoreFile after;
    for (const auto& e : entries) {
        after.names.push_back(e.second);
        after.scores.push_back(std::to_string(e.first));
    }
    return after;
}

// The last line of the trace: the frame that ended the game.
std::string lastLine(const std::string& text) {
    size_t end = text.find_last_not_of('\n');
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

int64_t field(const std::string& line, const std::string& name) {
    size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + name.size() + 3));
}

TEST_F(Screens, WholeCycleIntroMenuGameNameTableQuit) {
    ScoreFile before{{"e0 lost", "e1", "e2 older", "e3 older", "e4", "e5", "e6", "e7", "e8", "e9 the best"},
                     {"5", "10", "19", "19", "30", "40", "50", "60", "70", "80"}};
    dir.write("highscor.dat", scoreFileBytes(before));
    // Delay ratio 3 -> 4, a game with Space held until health runs out, a name with a backspace and three
    // characters too many, the table, quit.
    HeadlessRun run = play(
        "7000 snap menu\n"
        "7100 tap 4\n"
        "+300 tap 1\n"
        "+1000 press space\n"
        "16000 release space\n"
        "17000 type zed\\bnith the brave pilot\\n\n"
        "20250 snap gameover\n"
        "23000 tap 2\n"
        "25000 snap highscores\n"
        "25100 tap esc\n"
        "28000 tap 5\n",
        {"--trace", dir.file("trace.json")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string end = lastLine(readTextFile(dir.file("trace.json")));
    ASSERT_NE(end.find("\"end\":\"health\""), std::string::npos) << end.substr(0, 200);
    ASSERT_LT(field(end, "t"), 16000) << "the game must be over before the name is typed";
    int32_t kills = static_cast<int32_t>(field(end, "score"));
    ASSERT_GT(kills, 5) << "a game with kills";
    EXPECT_EQ(field(end, "delayRatio"), 4);

    const std::string name = "zenith the brave pi";  // "ze" + "nith the brave pilot", cut at 19
    ScoreFile after = withResult(before, kills, name);
    EXPECT_EQ(dir.read("highscor.dat"), scoreFileBytes(after));
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{4, 0}));

    std::vector<uint8_t> font = dir.read("font16.dat");
    auto expectText = [&](const std::vector<uint8_t>& frame, int x, int y, const std::string& text) {
        for (size_t i = 0; i < text.size(); i++)
            if (text[i] != ' ') {
                EXPECT_EQ(cellOf(frame, x + 16 * static_cast<int>(i), y),
                          glyphOf(font, static_cast<uint8_t>(text[i])))
                    << text << " [" << i << "]";
            }
    };
    std::vector<uint8_t> gameOver = snapFrame("gameover");
    ASSERT_EQ(gameOver.size(), 307200u);
    expectText(gameOver, 0, 0, "you have killed " + std::to_string(kills) + " freaks!");
    expectText(gameOver, 0, 63, "enter your name : " + name);
    EXPECT_EQ(cellOf(gameOver, 288 + 19 * 16, 63), Blank) << "the 20th character is not shown";

    std::vector<uint8_t> table = snapFrame("highscores");
    ASSERT_EQ(table.size(), 307200u);
    expectText(table, 224, 0, "high scores");
    for (int i = 0; i < 10; i++) {
        expectText(table, 16, 350 - 24 * i, after.names[static_cast<size_t>(i)]);
        expectText(table, 544, 350 - 24 * i, after.scores[static_cast<size_t>(i)]);
    }
}

}  // namespace
