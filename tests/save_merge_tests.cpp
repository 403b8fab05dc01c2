// save_merge_tests.cpp -- a high-score save placed into the table another tab wrote meanwhile.
#include <gtest/gtest.h>

#include "platform/save_merge.h"
#include "score_fixtures.h"

namespace {

using Entries = std::vector<std::pair<std::string, int>>;  // entry 0 (lowest) first

FileBytes tableBytes(const Entries& entries) {
    ScoreFile file;
    for (const auto& [name, score] : entries) {
        file.names.push_back(name);
        file.scores.push_back(std::to_string(score));
    }
    return scoreFileBytes(file);
}

const Entries Base = {{"e0", 10}, {"e1", 20}, {"e2", 30}, {"e3", 40}, {"e4", 50},
                      {"e5", 60}, {"e6", 70}, {"e7", 80}, {"e8", 90}, {"e9", 100}};
// Base with alice (75) placed by another tab: e0 dropped out.
const Entries TheirsAlice = {{"e1", 20}, {"e2", 30},    {"e3", 40}, {"e4", 50}, {"e5", 60},
                             {"e6", 70}, {"alice", 75}, {"e7", 80}, {"e8", 90}, {"e9", 100}};

struct MergeCase {
    const char* what;
    Entries ours;
    Entries theirs;
    Entries expected;
};

class SaveMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SaveMerge, PlacesOurResultIntoTheStoredTable) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(mergeHighScores(tableBytes(Base), tableBytes(c.ours), tableBytes(c.theirs)),
              tableBytes(c.expected))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveMerge,
                         ::testing::Values(MergeCase{"bob 55 joins alice",
                                                     {{"e1", 20},
                                                      {"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"bob", 55},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100}},
                                                     TheirsAlice,
                                                     {{"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"bob", 55},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"alice", 75},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100}}},
                                           MergeCase{"a tie goes below the older entry",
                                                     {{"e1", 20},
                                                      {"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"bob", 75},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100}},
                                                     TheirsAlice,
                                                     {{"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"bob", 75},
                                                      {"alice", 75},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100}}},
                                           MergeCase{"the best result on top",
                                                     {{"e1", 20},
                                                      {"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100},
                                                      {"bob", 500}},
                                                     TheirsAlice,
                                                     {{"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"alice", 75},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100},
                                                      {"bob", 500}}},
                                           MergeCase{"our result no longer makes the table",
                                                     {{"bob", 15},
                                                      {"e1", 20},
                                                      {"e2", 30},
                                                      {"e3", 40},
                                                      {"e4", 50},
                                                      {"e5", 60},
                                                      {"e6", 70},
                                                      {"e7", 80},
                                                      {"e8", 90},
                                                      {"e9", 100}},
                                                     {{"x1", 20},
                                                      {"x2", 30},
                                                      {"x3", 40},
                                                      {"x4", 50},
                                                      {"x5", 60},
                                                      {"x6", 70},
                                                      {"x7", 80},
                                                      {"x8", 90},
                                                      {"x9", 100},
                                                      {"x10", 110}},
                                                     {{"x1", 20},
                                                      {"x2", 30},
                                                      {"x3", 40},
                                                      {"x4", 50},
                                                      {"x5", 60},
                                                      {"x6", 70},
                                                      {"x7", 80},
                                                      {"x8", 90},
                                                      {"x9", 100},
                                                      {"x10", 110}}},
                                           MergeCase{"ours is not one result placed: ours as written",
                                                     {{"n0", 1},
                                                      {"n1", 2},
                                                      {"n2", 3},
                                                      {"n3", 4},
                                                      {"n4", 5},
                                                      {"n5", 6},
                                                      {"n6", 7},
                                                      {"n7", 8},
                                                      {"n8", 9},
                                                      {"n9", 10}},
                                                     TheirsAlice,
                                                     {{"n0", 1},
                                                      {"n1", 2},
                                                      {"n2", 3},
                                                      {"n3", 4},
                                                      {"n4", 5},
                                                      {"n5", 6},
                                                      {"n6", 7},
                                                      {"n7", 8},
                                                      {"n8", 9},
                                                      {"n9", 10}}}));

TEST(SaveMergeCases, NobodyElseWroteOrNothingOfOursChanged) {
    FileBytes base = tableBytes(Base), theirs = tableBytes(TheirsAlice);
    FileBytes ours = tableBytes({{"e1", 20},
                                 {"e2", 30},
                                 {"e3", 40},
                                 {"e4", 50},
                                 {"bob", 55},
                                 {"e5", 60},
                                 {"e6", 70},
                                 {"e7", 80},
                                 {"e8", 90},
                                 {"e9", 100}});
    EXPECT_EQ(mergeHighScores(base, ours, base), ours) << "storage as we read it";
    EXPECT_EQ(mergeHighScores(base, ours, std::nullopt), ours) << "nothing in storage";
    EXPECT_EQ(mergeHighScores(base, base, theirs), theirs) << "a save without a new result";
    FileBytes cut(theirs.begin(), theirs.end() - 1);
    EXPECT_EQ(mergeHighScores(base, ours, cut), ours) << "a stored table that is not 20 records";
}

}  // namespace
