// sqlite_store.cpp -- the store in one SQLite file: WAL, synchronous=FULL, bound statements, claims inside
// BEGIN IMMEDIATE transactions (one process at a time writes).
#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>
#include <stdexcept>

#include "board/store.h"

namespace {

const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS runs (
  id TEXT PRIMARY KEY,
  hash TEXT NOT NULL,
  recording TEXT NOT NULL,
  profile TEXT NOT NULL,
  submitted INTEGER NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('waiting', 'verified', 'refused')),
  reason TEXT NOT NULL DEFAULT '',
  lease_owner TEXT NOT NULL DEFAULT '',
  lease_until INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  finished INTEGER NOT NULL DEFAULT 0,
  removed TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS runs_waiting ON runs (state, submitted);
CREATE TABLE IF NOT EXISTS taken (hash TEXT PRIMARY KEY, run_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS entries (
  run_id TEXT NOT NULL REFERENCES runs (id),
  game INTEGER NOT NULL,
  name TEXT NOT NULL,
  score INTEGER NOT NULL,
  delay INTEGER NOT NULL,
  PRIMARY KEY (run_id, game)
);
CREATE INDEX IF NOT EXISTS entries_score ON entries (score DESC);
CREATE TABLE IF NOT EXISTS games (
  key TEXT PRIMARY KEY,
  run_id TEXT NOT NULL REFERENCES runs (id),
  game INTEGER NOT NULL,
  UNIQUE (run_id, game)
);
)";

// The oldest verified run but ?1 with an entry whose game has no key.
const char* const UnkeyedRunSql =
    "SELECT r.id, r.recording FROM runs r WHERE r.state = 'verified' AND EXISTS (SELECT 1 FROM entries e "
    "WHERE e.run_id = r.id AND NOT EXISTS (SELECT 1 FROM games g WHERE g.run_id = e.run_id AND g.game = "
    "e.game)) ORDER BY r.submitted, r.id LIMIT 1 OFFSET ?1";
const char* const UnkeyedEntriesSql =
    "SELECT e.game, e.name, e.score, e.delay FROM entries e WHERE e.run_id = ?1 AND NOT EXISTS (SELECT 1 "
    "FROM games g WHERE g.run_id = e.run_id AND g.game = e.game)";

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, const std::string& s) {
        check(sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }

  private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore : public Store {
  public:
    explicit SqliteStore(sqlite3* db) : db_(db) {}
    ~SqliteStore() override { sqlite3_close(db_); }

    SubmitAnswer submit(const SubmittedRun& run, int64_t nowMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Transaction t(db_);
        SubmitAnswer answer{newRunId(), "waiting", ""};
        std::string refusal = run.refusal;
        if (refusal.empty()) {
            Statement take(db_,
                           "INSERT INTO taken (hash, run_id) VALUES (?1, ?2) ON CONFLICT (hash) DO NOTHING");
            take.bind(1, run.hash).bind(2, answer.id).step();
            if (sqlite3_changes(db_) == 0) {
                Statement who(db_, "SELECT run_id FROM taken WHERE hash = ?1");
                who.bind(1, run.hash);
                refusal = "the same recording was already taken" +
                          std::string(who.step() ? " (run " + who.text(0) + ")" : "");
            }
        }
        if (!refusal.empty()) answer = SubmitAnswer{answer.id, "refused", refusal};
        Statement insert(
            db_,
            "INSERT INTO runs (id, hash, recording, profile, submitted, state, reason, finished) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        insert.bind(1, answer.id)
            .bind(2, run.hash)
            .bind(3, run.recording)
            .bind(4, run.profile)
            .bind(5, nowMs);
        insert.bind(6, answer.state).bind(7, answer.reason).bind(8, refusal.empty() ? 0 : nowMs).step();
        t.commit();
        return answer;
    }

    void startServing() override {
        std::lock_guard<std::mutex> lock(mutex_);
        exec(db_, "UPDATE runs SET lease_until = 0 WHERE state = 'waiting'");
    }

    uint64_t waitingCount() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement count(db_, "SELECT count(*) FROM runs WHERE state = 'waiting'");
        count.step();
        return static_cast<uint64_t>(count.integer(0));
    }

    std::optional<ClaimedRun> claim(const std::string& worker, int64_t nowMs, int64_t leaseMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Transaction t(db_);
        refuseWornOut(nowMs);
        Statement pick(db_,
                       "SELECT id, recording FROM runs WHERE state = 'waiting' AND lease_until < ?1 "
                       "ORDER BY submitted, id LIMIT 1");
        pick.bind(1, nowMs);
        if (!pick.step()) {
            t.commit();  // what refuseWornOut refused
            return std::nullopt;
        }
        ClaimedRun claimed{pick.text(0), pick.text(1)};
        Statement lease(
            db_, "UPDATE runs SET lease_owner = ?1, lease_until = ?2, attempts = attempts + 1 WHERE id = ?3");
        lease.bind(1, worker).bind(2, nowMs + leaseMs).bind(3, claimed.id).step();
        t.commit();
        return claimed;
    }

    bool finish(const std::string& id, const Verdict& verdict, int64_t nowMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Transaction t(db_);
        Statement update(db_,
                         "UPDATE runs SET state = ?1, reason = ?2, finished = ?3, lease_until = 0 "
                         "WHERE id = ?4 AND state = 'waiting'");
        update.bind(1, std::string(verdict.verified ? "verified" : "refused")).bind(2, verdict.reason);
        update.bind(3, nowMs).bind(4, id).step();
        if (sqlite3_changes(db_) != 1) return false;
        if (verdict.verified) {
            std::vector<CountedGame> counted;
            for (const GameEntry& e : verdict.entries) {
                Statement count(db_,
                                "INSERT INTO games (key, run_id, game) VALUES (?1, ?2, ?3) "
                                "ON CONFLICT (key) DO NOTHING");
                count.bind(1, gameKeyOf(id, e)).bind(2, id).bind(3, e.game).step();
                if (sqlite3_changes(db_) == 0) {
                    Statement who(db_, "SELECT run_id FROM games WHERE key = ?1");
                    who.bind(1, gameKeyOf(id, e));
                    counted.push_back({e.game, who.step() ? who.text(0) : std::string()});
                    continue;
                }
                Statement insert(
                    db_,
                    "INSERT INTO entries (run_id, game, name, score, delay) VALUES (?1, ?2, ?3, ?4, ?5)");
                insert.bind(1, id)
                    .bind(2, e.game)
                    .bind(3, e.nameHex)
                    .bind(4, e.score)
                    .bind(5, e.delay)
                    .step();
            }
            if (!counted.empty()) {
                Statement note(db_, "UPDATE runs SET reason = ?1 WHERE id = ?2");
                note.bind(1, countedReason(counted, counted.size() == verdict.entries.size())).bind(2, id);
                note.step();
            }
        } else {
            Statement release(db_, "DELETE FROM taken WHERE run_id = ?1");
            release.bind(1, id).step();
        }
        t.commit();
        return true;
    }

    std::optional<ClaimedRun> unkeyedRun(int skip) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement pick(db_, UnkeyedRunSql);
        pick.bind(1, int64_t{skip});
        if (!pick.step()) return std::nullopt;
        return ClaimedRun{pick.text(0), pick.text(1)};
    }

    void keyGames(const std::string& id, const std::vector<GameEntry>& replayed) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Transaction t(db_);
        Statement unkeyed(db_, UnkeyedEntriesSql);
        unkeyed.bind(1, id);
        std::vector<GameEntry> entries;
        while (unkeyed.step())
            entries.push_back({static_cast<int>(unkeyed.integer(0)),
                               unkeyed.text(1),
                               static_cast<int32_t>(unkeyed.integer(2)),
                               static_cast<int>(unkeyed.integer(3)),
                               {}});
        for (const GameEntry& e : entries) {
            for (const std::string& key :
                 {replayedKey(e, replayed), gameKeyOf(id, GameEntry{e.game, {}, 0, 0, {}})}) {
                if (key.empty()) continue;
                Statement count(
                    db_, "INSERT INTO games (key, run_id, game) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
                count.bind(1, key).bind(2, id).bind(3, e.game).step();
                if (sqlite3_changes(db_) == 1) break;
            }
        }
        t.commit();
    }

    RunView run(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        RunView view;
        Statement get(db_, "SELECT state, reason, removed, profile, submitted FROM runs WHERE id = ?1");
        get.bind(1, id);
        if (!get.step()) return view;
        view = RunView{true, get.text(0), get.text(1), get.text(2), get.text(3), get.integer(4), {}};
        Statement entries(db_,
                          "SELECT game, name, score, delay FROM entries WHERE run_id = ?1 ORDER BY game");
        entries.bind(1, id);
        while (entries.step())
            view.entries.push_back({static_cast<int>(entries.integer(0)),
                                    entries.text(1),
                                    static_cast<int32_t>(entries.integer(2)),
                                    static_cast<int>(entries.integer(3)),
                                    {}});
        return view;
    }

    std::vector<BoardRow> board(const BoardQuery& q) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement rows(db_,
                       "SELECT e.name, e.score, e.delay, r.profile, r.submitted, r.id, e.game FROM entries e "
                       "JOIN runs r ON r.id = e.run_id WHERE r.removed = '' "
                       "AND (?1 = 0 OR r.profile = ?2) AND (?3 = 0 OR e.delay = ?4) "
                       "ORDER BY e.score DESC, r.submitted, r.id, e.game LIMIT ?5");
        rows.bind(1, int64_t{q.profile.has_value()}).bind(2, q.profile.value_or(""));
        rows.bind(3, int64_t{q.delay.has_value()})
            .bind(4, int64_t{q.delay.value_or(0)})
            .bind(5, int64_t{q.limit});
        std::vector<BoardRow> out;
        while (rows.step())
            out.push_back({rows.text(0), static_cast<int32_t>(rows.integer(1)),
                           static_cast<int>(rows.integer(2)), rows.text(3), rows.integer(4), rows.text(5),
                           static_cast<int>(rows.integer(6))});
        return out;
    }

    std::optional<std::string> recording(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement get(db_,
                      "SELECT recording FROM runs WHERE id = ?1 AND state = 'verified' AND removed = ''");
        get.bind(1, id);
        if (!get.step()) return std::nullopt;
        return get.text(0);
    }

    bool remove(const std::string& id, const std::string& reason) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement update(
            db_, "UPDATE runs SET removed = ?1 WHERE id = ?2 AND state = 'verified' AND removed = ''");
        update.bind(1, reason.empty() ? std::string("removed") : reason).bind(2, id).step();
        return sqlite3_changes(db_) == 1;
    }

  private:
    // BEGIN IMMEDIATE: the write lock is taken at the start, so two claims never pick the same run.
    class Transaction {
      public:
        explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
        ~Transaction() {
            if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            exec(db_, "COMMIT");
            done_ = true;
        }

      private:
        sqlite3* db_;
        bool done_ = false;
    };

    static void exec(sqlite3* db, const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string why = message ? message : "error";
            sqlite3_free(message);
            throw std::runtime_error(why);
        }
    }

    void refuseWornOut(int64_t nowMs) {
        Statement worn(db_,
                       "SELECT id FROM runs WHERE state = 'waiting' AND lease_until < ?1 AND attempts >= ?2");
        worn.bind(1, nowMs).bind(2, int64_t{MaxVerificationAttempts});
        std::vector<std::string> ids;
        while (worn.step())
            ids.push_back(worn.text(0));
        for (const std::string& id : ids) {
            Statement refuse(db_,
                             "UPDATE runs SET state = 'refused', reason = ?1, finished = ?2 WHERE id = ?3");
            refuse.bind(1, std::string("its verification was started ") +
                               std::to_string(MaxVerificationAttempts) + " times and never finished");
            refuse.bind(2, nowMs).bind(3, id).step();
            Statement release(db_, "DELETE FROM taken WHERE run_id = ?1");
            release.bind(1, id).step();
        }
    }

    sqlite3* db_;
    std::mutex mutex_;
};

bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    return true;
}

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error) {
    makeFolders(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open the store " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    for (const char* sql :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON", Schema}) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            error = "cannot set up the store " + path + ": " + (message ? message : "error");
            sqlite3_free(message);
            sqlite3_close(db);
            return nullptr;
        }
    }
    return std::make_unique<SqliteStore>(db);
}
