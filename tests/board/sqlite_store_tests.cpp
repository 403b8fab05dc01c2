// sqlite_store_tests.cpp -- runs kept in an SQLite file: taken once, claimed with a lease, judged once, each
// game counted once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "board/sandbox.h"
#include "board/store.h"

namespace {

// An entry of game `game` counted by `key` (the verifier gives its number and input digest: here any text).
GameEntry entry(int game, const char* nameHex, int32_t score, int delay, const std::string& key) {
    return GameEntry{game, nameHex, score, delay, key};
}

class SqliteStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/ketralon-store-test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        root = dir;
        path = root + "/deep/board.sqlite";
        store = open();
    }
    void TearDown() override {
        store.reset();
        removeTree(root);
    }
    std::unique_ptr<Store> open() {
        std::string error;
        auto s = openStore("sqlite:" + path, error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    SubmitAnswer submit(const std::string& hash, int64_t at, const std::string& profile = "486") {
        return store->submit({"text of " + hash, hash, profile, ""}, at);
    }
    std::string root, path;
    std::unique_ptr<Store> store;
};

TEST_F(SqliteStoreTest, WalAndFullSynchronousOnTheFile) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(access((root + "/deep").c_str(), R_OK), 0) << "the folder is made";
}

TEST_F(SqliteStoreTest, TheSameLinesAreTakenOnceUntilRefused) {
    SubmitAnswer first = submit("h1", 1000);
    EXPECT_EQ(first.state, "waiting");
    EXPECT_EQ(first.id.size(), 16u);
    SubmitAnswer again = submit("h1", 1001);
    EXPECT_EQ(again.state, "refused");
    EXPECT_EQ(again.reason, "the same recording was already taken (run " + first.id + ")");
    EXPECT_EQ(store->run(again.id).state, "refused");
    // A refused run gives its lines back: sent again, they are verified again.
    ASSERT_TRUE(store->claim("w", 2000, 10000));
    ASSERT_TRUE(store->finish(first.id, Verdict{false, "no entry", {}}, 2100));
    EXPECT_EQ(submit("h1", 3000).state, "waiting");
    // Refused at once for a reason of its own, a run takes no lines.
    EXPECT_EQ(store->submit({"x", "h2", "", "cut off"}, 3100).state, "refused");
    EXPECT_EQ(submit("h2", 3200).state, "waiting");
}

TEST_F(SqliteStoreTest, ClaimsLeaseTheOldestAndAVerdictIsRecordedOnce) {
    SubmitAnswer a = submit("a", 100), b = submit("b", 200);
    EXPECT_EQ(store->waitingCount(), 2u);
    std::optional<ClaimedRun> c1 = store->claim("w1", 1000, 5000);
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->id, a.id);
    EXPECT_EQ(c1->recording, "text of a");
    std::optional<ClaimedRun> c2 = store->claim("w2", 1000, 5000);
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->id, b.id);
    EXPECT_FALSE(store->claim("w3", 1000, 5000)) << "both are leased";
    // w1 dies: when its lease ends, another claims its run.
    std::optional<ClaimedRun> again = store->claim("w3", 6001, 5000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, a.id);
    Verdict v{true, "", {entry(1, "7a6564", 14, 4, "ka1"), entry(3, "61", 9, 0, "ka3")}};
    EXPECT_TRUE(store->finish(a.id, v, 7000));
    EXPECT_FALSE(store->finish(a.id, v, 7001)) << "a second verdict is not recorded";
    EXPECT_FALSE(store->finish(a.id, Verdict{false, "late", {}}, 7002));
    RunView view = store->run(a.id);
    EXPECT_EQ(view.state, "verified");
    ASSERT_EQ(view.entries.size(), 2u);
    EXPECT_EQ(view.entries[0].nameHex, "7a6564");
    EXPECT_EQ(store->board({}).size(), 2u);
    EXPECT_FALSE(store->run("0123456789abcdef").found);
}

// The one process that serves an SQLite store was killed mid-verification: started again, it claims the
// run at once.
TEST_F(SqliteStoreTest, AStartLetsGoOfTheLeasesOfTheProcessBefore) {
    SubmitAnswer a = submit("a", 100);
    ASSERT_TRUE(store->claim("killed", 1000, 120000));
    store.reset();
    store = open();
    EXPECT_FALSE(store->claim("new", 2000, 120000)) << "the lease holds until the store is served again";
    store->startServing();
    std::optional<ClaimedRun> c = store->claim("new", 2000, 120000);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, a.id);
}

TEST_F(SqliteStoreTest, ARunWhoseVerificationNeverEndsIsRefused) {
    SubmitAnswer a = submit("a", 100);
    int64_t t = 1000;
    for (int i = 0; i < MaxVerificationAttempts; i++, t += 10000)
        ASSERT_TRUE(store->claim("w", t, 5000)) << i;
    EXPECT_FALSE(store->claim("w", t, 5000));
    RunView view = store->run(a.id);
    EXPECT_EQ(view.state, "refused");
    EXPECT_EQ(view.reason, "its verification was started 3 times and never finished");
}

TEST_F(SqliteStoreTest, BoardOrderFiltersRemovalAndAReopenedFile) {
    struct Run {
        const char* hash;
        const char* profile;
        int64_t at;
        std::vector<GameEntry> entries;
    };
    const Run runs[] = {
        {"r1", "486", 100, {entry(1, "61", 30, 3, "k11"), entry(2, "62", 10, 0, "k12")}},
        {"r2", "386", 200, {entry(1, "63", 30, 3, "k21")}},  // ties with r1's first: the older goes first
        {"r3", "486", 300, {entry(1, "64", 50, 15, "k31")}},
    };
    std::vector<std::string> ids;
    for (const Run& r : runs) {
        std::string id = submit(r.hash, r.at, r.profile).id;
        ASSERT_TRUE(store->claim("w", r.at + 1, 1000));
        ASSERT_TRUE(store->finish(id, Verdict{true, "", r.entries}, r.at + 2));
        ids.push_back(id);
    }
    auto names = [&](const BoardQuery& q) {
        std::string s;
        for (const BoardRow& row : store->board(q))
            s += row.nameHex + " ";
        return s;
    };
    EXPECT_EQ(names({}), "64 61 63 62 ");
    EXPECT_EQ(names({2, {}, {}}), "64 61 ");
    EXPECT_EQ(names({100, std::string("486"), {}}), "64 61 62 ");
    EXPECT_EQ(names({100, {}, 3}), "61 63 ");
    EXPECT_EQ(names({100, std::string("' OR 1=1 --"), {}}), "") << "bound, never spliced";
    EXPECT_TRUE(store->remove(ids[2], "a program wrote it"));
    EXPECT_FALSE(store->remove(ids[2], "twice"));
    EXPECT_EQ(names({}), "61 63 62 ");
    EXPECT_FALSE(store->recording(ids[2])) << "a removed entry's recording is not offered";
    EXPECT_EQ(store->recording(ids[0]).value_or(""), "text of r1");
    store.reset();
    store = open();
    EXPECT_EQ(names({}), "61 63 62 ");
    EXPECT_EQ(store->run(ids[2]).removed, "a program wrote it");
}

// A session sent after its first game, then whole after its second, then with another name typed for the
// first: each game's entry is added once. Removed from the board, a game stays counted.
TEST_F(SqliteStoreTest, EachGameIsCountedOnceWhateverRunHoldsIt) {
    auto verify = [&](const std::string& hash, int64_t at, std::vector<GameEntry> entries) {
        std::string id = submit(hash, at).id;
        EXPECT_TRUE(store->claim("w", at + 1, 1000));
        EXPECT_TRUE(store->finish(id, Verdict{true, "", std::move(entries)}, at + 2));
        return id;
    };
    auto entries = [&](const std::string& id) {
        std::string s;
        for (const GameEntry& e : store->run(id).entries)
            s += std::to_string(e.game) + ":" + e.nameHex + " ";
        return s;
    };
    const std::string first = verify("after one", 100, {entry(1, "61", 30, 3, "game one")});
    EXPECT_EQ(entries(first), "1:61 ");
    EXPECT_EQ(store->run(first).reason, "");
    const std::string whole =
        verify("whole", 200, {entry(1, "61", 30, 3, "game one"), entry(2, "62", 40, 3, "game two")});
    EXPECT_EQ(store->run(whole).state, "verified");
    EXPECT_EQ(entries(whole), "2:62 ");
    EXPECT_EQ(store->run(whole).reason,
              "game 1 (run " + first + ") was already taken; each game counts once");
    const std::string renamed =
        verify("renamed", 300, {entry(1, "7a", 30, 3, "game one"), entry(2, "7a", 40, 3, "game two")});
    EXPECT_EQ(store->run(renamed).state, "verified");
    EXPECT_EQ(entries(renamed), "");
    EXPECT_EQ(store->run(renamed).reason, "nothing new: game 1 (run " + first + ") and game 2 (run " + whole +
                                              ") were already taken; each game counts once");
    EXPECT_EQ(store->board({}).size(), 2u);
    // One changed key byte is another game, counted as its own.
    const std::string changed = verify("changed", 400, {entry(1, "61", 35, 3, "game one, changed")});
    EXPECT_EQ(entries(changed), "1:61 ");
    ASSERT_TRUE(store->remove(first, "written by a program"));
    const std::string again = verify("again", 500, {entry(1, "61", 30, 3, "game one")});
    EXPECT_EQ(entries(again), "") << "a removed game came back";
    std::string scores;
    for (const BoardRow& row : store->board({}))
        scores += std::to_string(row.score) + " ";
    EXPECT_EQ(scores, "40 35 ");
}

// A store the board made before it counted games (its tables as they were, two verified runs) is served
// with its entries; their games are counted by the keys their replays give again, and a new run holding one
// of them adds nothing. A replay that no longer gives the stored entry counts it by a key of its run alone.
TEST_F(SqliteStoreTest, AStoreOfTheTablesBeforeKeepsItsEntriesAndCountsTheirGames) {
    store.reset();
    const std::string old = root + "/old.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
    const char* before =
        "CREATE TABLE runs (id TEXT PRIMARY KEY, hash TEXT NOT NULL, recording TEXT NOT NULL, profile TEXT "
        "NOT NULL, submitted INTEGER NOT NULL, state TEXT NOT NULL CHECK (state IN ('waiting', 'verified', "
        "'refused')), reason TEXT NOT NULL DEFAULT '', lease_owner TEXT NOT NULL DEFAULT '', lease_until "
        "INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0, finished INTEGER NOT NULL DEFAULT "
        "0, removed TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX runs_waiting ON runs (state, submitted);"
        "CREATE TABLE taken (hash TEXT PRIMARY KEY, run_id TEXT NOT NULL);"
        "CREATE TABLE entries (run_id TEXT NOT NULL REFERENCES runs (id), game INTEGER NOT NULL, name TEXT "
        "NOT NULL, score INTEGER NOT NULL, delay INTEGER NOT NULL, PRIMARY KEY (run_id, game));"
        "CREATE INDEX entries_score ON entries (score DESC);"
        "INSERT INTO runs (id, hash, recording, profile, submitted, state, finished) VALUES "
        "('00000000000000aa', 'h0', 'text a', '486', 50, 'verified', 60), "
        "('00000000000000bb', 'h9', 'text b', '486', 70, 'verified', 80);"
        "INSERT INTO taken VALUES ('h0', '00000000000000aa'), ('h9', '00000000000000bb');"
        "INSERT INTO entries VALUES ('00000000000000aa', 1, '6f6c64', 77, 3), "
        "('00000000000000bb', 1, '62', 9, 3);";
    ASSERT_EQ(sqlite3_exec(db, before, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    path = old;
    store = open();
    ASSERT_TRUE(store);
    std::vector<BoardRow> rows = store->board({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].nameHex, "6f6c64");
    EXPECT_EQ(rows[0].score, 77);
    EXPECT_EQ(submit("h0", 100).state, "refused") << "its lines are still taken";
    // The oldest first, each worker another.
    std::optional<ClaimedRun> first = store->unkeyedRun(0), second = store->unkeyedRun(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id + " " + first->recording, "00000000000000aa text a");
    EXPECT_EQ(second->id, "00000000000000bb");
    EXPECT_FALSE(store->unkeyedRun(2));
    store->keyGames(first->id, {entry(1, "6f6c64", 77, 3, "old game")});
    store->keyGames(second->id, {entry(1, "62", 10, 3, "b's game, another score now")});
    EXPECT_FALSE(store->unkeyedRun(0)) << "every entry's game is counted";
    std::string a = submit("h1", 200).id, b = submit("h2", 300).id;
    ASSERT_TRUE(store->claim("w", 400, 1000));
    ASSERT_TRUE(store->finish(a, Verdict{true, "", {entry(1, "6f6c64", 77, 3, "old game")}}, 401));
    ASSERT_TRUE(store->claim("w", 500, 1000));
    ASSERT_TRUE(
        store->finish(b, Verdict{true, "", {entry(1, "62", 10, 3, "b's game, another score now")}}, 501));
    EXPECT_EQ(store->run(a).reason,
              "nothing new: game 1 (run 00000000000000aa) was already taken; each game counts once");
    EXPECT_EQ(store->run(b).entries.size(), 1u) << "a key the older run did not give again is not its";
    EXPECT_EQ(store->board({}).size(), 3u);
}

}  // namespace
