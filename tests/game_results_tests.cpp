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
    EXPECT_EQ(readTextFile(dir.file("results")),
              "{\"game\":1,\"score\":" + scores[0] +
                  ",\"delayRatio\":4,\"end\":\"health\",\"eventLine\":4,\"place\":9,\"name\":\"" +
                  hexOf("zed# the brave pilo") + "\"}\n" +
                  "{\"game\":2,\"score\":0,\"delayRatio\":4,\"end\":" +
                  "\"health\",\"eventLine\":11,\"place\":null,\"name\":null}\n");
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
    for (size_t at = 0; (at = results.find("\"place\":null,\"name\":null}", at)) != std::string::npos; at++)
        withoutPlace++;
    EXPECT_EQ(lines, 2u) << results;
    EXPECT_EQ(withoutPlace, 2u) << results;
}

}  // namespace
