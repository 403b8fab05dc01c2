// game_results_tests.cpp -- each game's result line: the entry found by comparing the tables around a save.
#include <gtest/gtest.h>

#include <sstream>

#include "port/game_results.h"
#include "score_fixtures.h"
#include "support.h"

namespace {

StoredTable tableOf(const std::vector<std::pair<std::string, int32_t>>& entries) {
    StoredTable t;
    for (size_t i = 0; i < 10; i++) {
        t.names[i].assign(entries[i].first.begin(), entries[i].first.end());
        t.scores[i] = entries[i].second;
    }
    return t;
}

// Ascending scores 1..10 named a..j, entry 0 first.
const StoredTable Before = tableOf(
    {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}, {"h", 8}, {"i", 9}, {"j", 10}});

TEST(PlacedEntry, FindsTheOneEntryPutInAndNothingElse) {
    static const struct {
        const char* what;
        StoredTable after;
        int32_t score;
        int place;
    } cases[] = {
        // 7 beats 6 (entry 5) but not the older 7: it goes in at 5, below g, whose score it ties
        {"tie with an older entry",
         tableOf({{"b", 2},
                  {"c", 3},
                  {"d", 4},
                  {"e", 5},
                  {"f", 6},
                  {"new", 7},
                  {"g", 7},
                  {"h", 8},
                  {"i", 9},
                  {"j", 10}}),
         7, 5},
        {"the top",
         tableOf({{"b", 2},
                  {"c", 3},
                  {"d", 4},
                  {"e", 5},
                  {"f", 6},
                  {"g", 7},
                  {"h", 8},
                  {"i", 9},
                  {"j", 10},
                  {"top", 99}}),
         99, 9},
        {"the bottom",
         tableOf({{"low", 2},
                  {"b", 2},
                  {"c", 3},
                  {"d", 4},
                  {"e", 5},
                  {"f", 6},
                  {"g", 7},
                  {"h", 8},
                  {"i", 9},
                  {"j", 10}}),
         2, 0},
        {"unchanged", Before, 7, -1},
        {"the entry's score is not the game's",
         tableOf({{"b", 2},
                  {"c", 3},
                  {"d", 4},
                  {"e", 5},
                  {"f", 6},
                  {"new", 7},
                  {"g", 7},
                  {"h", 8},
                  {"i", 9},
                  {"j", 10}}),
         8, -1},
        {"a second entry changed too",
         tableOf({{"b", 2},
                  {"c", 3},
                  {"d", 4},
                  {"e", 5},
                  {"f", 6},
                  {"new", 7},
                  {"g", 7},
                  {"h", 8},
                  {"i", 9},
                  {"x", 10}}),
         7, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placedEntry(Before, c.after, c.score), c.place) << c.what;
}

TEST(ReadStoredTable, TakesTwentyRecordsAsTheGameReadsThem) {
    ScoreFile file;
    for (int i = 0; i < 10; i++) {
        file.names.push_back(i == 3 ? "a name longer than twenty"
                                    : std::string(1, static_cast<char>('a' + i)));
        file.scores.push_back(i == 4 ? "x12" : std::to_string(i * 10));
    }
    std::vector<uint8_t> bytes = scoreFileBytes(file);
    StoredTable t;
    ASSERT_TRUE(readStoredTable(bytes, t));
    EXPECT_EQ(std::string(t.names[3].begin(), t.names[3].end()), "a name longer than t");
    EXPECT_EQ(t.scores[4], 0) << "a score that is no number reads as 0";
    EXPECT_EQ(t.scores[9], 90);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(readStoredTable(longer, t));
    bytes.pop_back();
    EXPECT_FALSE(readStoredTable(bytes, t));
}

std::string hexOf(const std::string& text) {
    std::string s;
    char digits[3];
    for (unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        s += digits;
    }
    return s;
}

// The last trace line of each game: the value of `key` (its score, its time "t") as the game ended.
std::vector<std::string> finalValues(const std::string& trace, const std::string& key = "score") {
    std::vector<std::string> values;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"end\":null") == std::string::npos) {
            size_t at = line.find("\"" + key + "\":") + key.size() + 3;
            values.push_back(line.substr(at, line.find(',', at) - at));
        }
    return values;
}

// Each result line's digest of the game's input, in order; a 64-digit one or "?".
std::vector<std::string> inputsOf(const std::string& results) {
    std::vector<std::string> inputs;
    for (size_t at = 0; (at = results.find("\"input\":\"", at)) != std::string::npos; at += 9) {
        std::string input = results.substr(at + 9, results.find('"', at + 9) - (at + 9));
        inputs.push_back(input.size() == 64 ? input : "?");
    }
    return inputs;
}

// Two games from the default table (every score 0): the first kills and its name is typed (19 characters
// kept of 20, Shift+Right typing '#'), the second ends with no kill and so with no prompt.
const char* TwoGames =
    "seed 5\n7100 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n17000 type ze\\bed\n"
    "+600 press lshift\n+20 tap right\n+80 release lshift\n+400 type  the brave pilot\\n\n"
    "23000 tap 1\n+8000 tap 5\n";

TEST(ResultsFile, EachGameWithItsScoreDelayAndTypedName) {
    TempDir dir;
    dir.copyDataFiles();
    HeadlessRun run = runHeadless(dir.path(), TwoGames, {"--results", "results", "--trace", "trace"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> scores = finalValues(readTextFile(dir.file("trace")));
    ASSERT_EQ(scores.size(), 2u);
    ASSERT_NE(scores[0], "0") << "the first game was meant to kill";
    // The line of the last event each game took: the first ended between Space's press (line 4, at 8400)
    // and its release (line 5, at 16000), the second between its start (line 11, at 23000) and the quit
    // (line 12, at 31000).
    std::vector<std::string> ends = finalValues(readTextFile(dir.file("trace")), "t");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(std::stoi(ends[0]) >= 8400 && std::stoi(ends[0]) < 16000) << ends[0];
    EXPECT_TRUE(std::stoi(ends[1]) >= 23000 && std::stoi(ends[1]) < 31000) << ends[1];
    std::string results = readTextFile(dir.file("results"));
    std::vector<std::string> inputs = inputsOf(results);
    ASSERT_EQ(inputs.size(), 2u) << results;
    EXPECT_NE(inputs[0], inputs[1]);
    for (const std::string& input : inputs)
        EXPECT_EQ(input.find_first_not_of("0123456789abcdef"), std::string::npos) << input;
    EXPECT_EQ(results, "{\"game\":1,\"score\":" + scores[0] +
                           ",\"delayRatio\":4,\"end\":\"health\",\"place\":9,\"name\":\"" +
                           hexOf("zed# the brave pilo") + "\",\"input\":\"" + inputs[0] + "\"}\n" +
                           "{\"game\":2,\"score\":0,\"delayRatio\":4,\"end\":" +
                           "\"health\",\"place\":null,\"name\":null,\"input\":\"" + inputs[1] + "\"}\n");
}

// A starting table whose every score the first game cannot beat gives it no entry, whatever its names are.
TEST(ResultsFile, NothingOfTheStartingTableIsTaken) {
    TempDir dir;
    dir.copyDataFiles();
    ScoreFile file;
    for (int i = 0; i < 10; i++) {
        file.names.push_back("champion");
        file.scores.push_back("1000");
    }
    dir.write("highscor.dat", scoreFileBytes(file));
    HeadlessRun run = runHeadless(dir.path(), TwoGames, {"--results", "results"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string results = readTextFile(dir.file("results"));
    EXPECT_NE(results.find("{\"game\":1,"), std::string::npos);
    EXPECT_EQ(results.find("\"name\":\"" + hexOf("champion")), std::string::npos);
    size_t lines = 0, withoutPlace = 0;
    for (size_t at = 0; (at = results.find('\n', at)) != std::string::npos; at++)
        lines++;
    for (size_t at = 0; (at = results.find("\"place\":null,\"name\":null,", at)) != std::string::npos; at++)
        withoutPlace++;
    EXPECT_EQ(lines, 2u) << results;
    EXPECT_EQ(withoutPlace, 2u) << results;
}

// A game is known by what it was given up to its end, however that was written down: the same session sent
// after its first game gives that game the same digest, another name typed after it changes only the next
// game's, and a changed key byte, starting file or seed give it another.
TEST(ResultsFile, EachGameIsKnownByWhatItWasGiven) {
    const std::string secondGame = "23000 tap 1\n+8000 tap 5\n";
    const std::string firstGame = std::string(TwoGames).substr(0, std::string(TwoGames).find(secondGame));
    const std::string afterSpace = firstGame.substr(firstGame.find("16000 release space"));
    auto inputs = [](const std::string& script, bool settingsFile) {
        TempDir dir;
        dir.copyDataFiles();
        if (settingsFile) dir.write("ketralon.dat", {0x03, 0x00});  // the delay there is none: 3
        HeadlessRun run = runHeadless(dir.path(), script, {"--results", "results"});
        return inputsOf(readTextFile(dir.file("results")));
    };
    const std::vector<std::string> base = inputs(TwoGames, false);
    ASSERT_EQ(base.size(), 2u);
    static const struct {
        const char* what;
        std::string script;
        bool settingsFile;
        bool firstSame, secondSame;  // the second: false also when there is none
    } cases[] = {
        {"the session sent after its first game", firstGame, false, true, false},
        {"written in bytes, absolute times and a comment",
         "seed 5\n# the menu\n7100 byte 0x05\n7150 byte 0x85\n7400 byte 0x02\n7450 byte 0x82\n"
         "8400 press space\n" +
             afterSpace + secondGame,
         false, true, true},
        {"another name typed after the first game",
         firstGame.substr(0, firstGame.find("ze\\bed")) + "zo\\bed" +
             firstGame.substr(firstGame.find("ze\\bed") + 6) + secondGame,
         false, true, false},
        {"one key byte of the first game changed",
         "seed 5\n7100 tap 4\n+300 tap 1\n+1000 press up\n" + afterSpace + secondGame, false, false, false},
        {"the default settings in a file", TwoGames, true, false, false},
        {"another seed", "seed 6" + std::string(TwoGames).substr(6), false, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got = inputs(c.script, c.settingsFile);
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(got[0] == base[0], c.firstSame) << c.what;
        EXPECT_EQ(got.size() == 2 && got[1] == base[1], c.secondSame) << c.what;
    }
}

}  // namespace
