// postgres_store.cpp -- the store in a PostgreSQL database that several board processes share: claims with
// SELECT ... FOR UPDATE SKIP LOCKED and a lease, every statement bound, every change one transaction.
#include <mutex>
#include <pqxx/pqxx>
#include <utility>

#include "board/store.h"

namespace {

const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS runs (
  id TEXT PRIMARY KEY,
  hash TEXT NOT NULL,
  recording TEXT NOT NULL,
  profile TEXT NOT NULL,
  submitted BIGINT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('waiting', 'verified', 'refused')),
  reason TEXT NOT NULL DEFAULT '',
  lease_owner TEXT NOT NULL DEFAULT '',
  lease_until BIGINT NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  finished BIGINT NOT NULL DEFAULT 0,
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

class PostgresStore : public Store {
  public:
    explicit PostgresStore(const std::string& url)
        : url_(url), connection_(std::make_unique<pqxx::connection>(url)) {}

    SubmitAnswer submit(const SubmittedRun& run, int64_t nowMs) override {
        return withWork([&](pqxx::work& w) {
            SubmitAnswer answer{newRunId(), "waiting", ""};
            std::string refusal = run.refusal;
            if (refusal.empty()) {
                pqxx::result took = w.exec_params(
                    "INSERT INTO taken (hash, run_id) VALUES ($1, $2) ON CONFLICT (hash) DO NOTHING",
                    run.hash, answer.id);
                if (took.affected_rows() == 0) {
                    pqxx::result who = w.exec_params("SELECT run_id FROM taken WHERE hash = $1", run.hash);
                    refusal = "the same recording was already taken" +
                              (who.empty() ? std::string() : " (run " + who[0][0].as<std::string>() + ")");
                }
            }
            if (!refusal.empty()) answer = SubmitAnswer{answer.id, "refused", refusal};
            w.exec_params(
                "INSERT INTO runs (id, hash, recording, profile, submitted, state, reason, finished) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                answer.id, run.hash, run.recording, run.profile, nowMs, answer.state, answer.reason,
                refusal.empty() ? int64_t{0} : nowMs);
            w.commit();
            return answer;
        });
    }

    uint64_t waitingCount() override {
        return withWork([&](pqxx::work& w) {
            return w.exec("SELECT count(*) FROM runs WHERE state = 'waiting'")[0][0].as<uint64_t>();
        });
    }

    std::optional<ClaimedRun> claim(const std::string& worker, int64_t nowMs, int64_t leaseMs) override {
        return withWork([&](pqxx::work& w) -> std::optional<ClaimedRun> {
            std::string why = "its verification was started " + std::to_string(MaxVerificationAttempts) +
                              " times and never finished";
            pqxx::result worn = w.exec_params(
                "UPDATE runs SET state = 'refused', reason = $1, finished = $2 WHERE id IN (SELECT id FROM "
                "runs "
                "WHERE state = 'waiting' AND lease_until < $2 AND attempts >= $3 FOR UPDATE SKIP LOCKED) "
                "RETURNING id",
                why, nowMs, MaxVerificationAttempts);
            for (const auto& row : worn)
                w.exec_params("DELETE FROM taken WHERE run_id = $1", row[0].as<std::string>());
            pqxx::result pick = w.exec_params(
                "SELECT id, recording FROM runs WHERE state = 'waiting' AND lease_until < $1 "
                "ORDER BY submitted, id LIMIT 1 FOR UPDATE SKIP LOCKED",
                nowMs);
            if (pick.empty()) {
                w.commit();
                return std::nullopt;
            }
            ClaimedRun claimed{pick[0][0].as<std::string>(), pick[0][1].as<std::string>()};
            w.exec_params(
                "UPDATE runs SET lease_owner = $1, lease_until = $2, attempts = attempts + 1 WHERE id = $3",
                worker, nowMs + leaseMs, claimed.id);
            w.commit();
            return claimed;
        });
    }

    bool finish(const std::string& id, const Verdict& verdict, int64_t nowMs) override {
        return withWork([&](pqxx::work& w) {
            pqxx::result updated = w.exec_params(
                "UPDATE runs SET state = $1, reason = $2, finished = $3, lease_until = 0 "
                "WHERE id = $4 AND state = 'waiting'",
                std::string(verdict.verified ? "verified" : "refused"), verdict.reason, nowMs, id);
            if (updated.affected_rows() != 1) return false;
            if (verdict.verified) {
                std::vector<CountedGame> counted;
                for (const GameEntry& e : verdict.entries) {
                    // A board finishing a run with the same game at once waits here for the other's
                    // commit, then finds the key taken.
                    pqxx::result took = w.exec_params(
                        "INSERT INTO games (key, run_id, game) VALUES ($1, $2, $3) ON CONFLICT (key) DO "
                        "NOTHING",
                        gameKeyOf(id, e), id, e.game);
                    if (took.affected_rows() == 0) {
                        pqxx::result who =
                            w.exec_params("SELECT run_id FROM games WHERE key = $1", gameKeyOf(id, e));
                        counted.push_back(
                            {e.game, who.empty() ? std::string() : who[0][0].as<std::string>()});
                        continue;
                    }
                    w.exec_params(
                        "INSERT INTO entries (run_id, game, name, score, delay) VALUES ($1, $2, $3, $4, $5)",
                        id, e.game, e.nameHex, e.score, e.delay);
                }
                if (!counted.empty())
                    w.exec_params("UPDATE runs SET reason = $1 WHERE id = $2",
                                  countedReason(counted, counted.size() == verdict.entries.size()), id);
            } else {
                w.exec_params("DELETE FROM taken WHERE run_id = $1", id);
            }
            w.commit();
            return true;
        });
    }

    std::optional<ClaimedRun> unkeyedRun(int skip) override {
        return withWork([&](pqxx::work& w) -> std::optional<ClaimedRun> {
            pqxx::result pick = w.exec_params(
                "SELECT r.id, r.recording FROM runs r WHERE r.state = 'verified' AND EXISTS (SELECT 1 FROM "
                "entries e WHERE e.run_id = r.id AND NOT EXISTS (SELECT 1 FROM games g WHERE g.run_id = "
                "e.run_id AND g.game = e.game)) ORDER BY r.submitted, r.id LIMIT 1 OFFSET $1",
                skip);
            if (pick.empty()) return std::nullopt;
            return ClaimedRun{pick[0][0].as<std::string>(), pick[0][1].as<std::string>()};
        });
    }

    void keyGames(const std::string& id, const std::vector<GameEntry>& replayed) override {
        withWork([&](pqxx::work& w) {
            pqxx::result unkeyed = w.exec_params(
                "SELECT e.game, e.name, e.score, e.delay FROM entries e WHERE e.run_id = $1 AND NOT EXISTS "
                "(SELECT 1 FROM games g WHERE g.run_id = e.run_id AND g.game = e.game)",
                id);
            for (const auto& r : unkeyed) {
                GameEntry e{
                    r[0].as<int>(), r[1].as<std::string>(), r[2].as<int32_t>(), r[3].as<int>(), {}};
                for (const std::string& key :
                     {replayedKey(e, replayed), gameKeyOf(id, GameEntry{e.game, {}, 0, 0, {}})}) {
                    if (key.empty()) continue;
                    pqxx::result took = w.exec_params(
                        "INSERT INTO games (key, run_id, game) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                        key, id, e.game);
                    if (took.affected_rows() == 1) break;
                }
            }
            w.commit();
        });
    }

    RunView run(const std::string& id) override {
        return withWork([&](pqxx::work& w) {
            RunView view;
            pqxx::result get = w.exec_params(
                "SELECT state, reason, removed, profile, submitted FROM runs WHERE id = $1", id);
            if (get.empty()) return view;
            view = RunView{true,
                           get[0][0].as<std::string>(),
                           get[0][1].as<std::string>(),
                           get[0][2].as<std::string>(),
                           get[0][3].as<std::string>(),
                           get[0][4].as<int64_t>(),
                           {}};
            for (const auto& r : w.exec_params(
                     "SELECT game, name, score, delay FROM entries WHERE run_id = $1 ORDER BY game", id))
                view.entries.push_back(
                    {r[0].as<int>(), r[1].as<std::string>(), r[2].as<int32_t>(), r[3].as<int>(), {}});
            return view;
        });
    }

    std::vector<BoardRow> board(const BoardQuery& q) override {
        return withWork([&](pqxx::work& w) {
            std::vector<BoardRow> out;
            pqxx::result rows = w.exec_params(
                "SELECT e.name, e.score, e.delay, r.profile, r.submitted, r.id, e.game FROM entries e "
                "JOIN runs r ON r.id = e.run_id WHERE r.removed = '' "
                "AND ($1 = 0 OR r.profile = $2) AND ($3 = 0 OR e.delay = $4) "
                "ORDER BY e.score DESC, r.submitted, r.id, e.game LIMIT $5",
                int{q.profile.has_value()}, q.profile.value_or(""), int{q.delay.has_value()},
                q.delay.value_or(0), q.limit);
            for (const auto& r : rows)
                out.push_back({r[0].as<std::string>(), r[1].as<int32_t>(), r[2].as<int>(),
                               r[3].as<std::string>(), r[4].as<int64_t>(), r[5].as<std::string>(),
                               r[6].as<int>()});
            return out;
        });
    }

    std::optional<std::string> recording(const std::string& id) override {
        return withWork([&](pqxx::work& w) -> std::optional<std::string> {
            pqxx::result get = w.exec_params(
                "SELECT recording FROM runs WHERE id = $1 AND state = 'verified' AND removed = ''", id);
            if (get.empty()) return std::nullopt;
            return get[0][0].as<std::string>();
        });
    }

    bool remove(const std::string& id, const std::string& reason) override {
        return withWork([&](pqxx::work& w) {
            pqxx::result updated = w.exec_params(
                "UPDATE runs SET removed = $1 WHERE id = $2 AND state = 'verified' AND removed = ''",
                reason.empty() ? std::string("removed") : reason, id);
            w.commit();
            return updated.affected_rows() == 1;
        });
    }

    void setUp() {
        pqxx::work w(*connection_);
        w.exec(
            "SELECT pg_advisory_xact_lock(4240522)");  // two processes starting at once make the tables once
        w.exec(Schema);
        w.commit();
    }

  private:
    // One connection per process, used by one thread at a time; a broken one is opened again once.
    template <typename F>
    auto withWork(F body) -> decltype(body(std::declval<pqxx::work&>())) {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            pqxx::work w(*connection_);
            return body(w);
        } catch (const pqxx::broken_connection&) {
            connection_ = std::make_unique<pqxx::connection>(url_);
            pqxx::work w(*connection_);
            return body(w);
        }
    }

    std::string url_;
    std::unique_ptr<pqxx::connection> connection_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url, std::string& error) {
    try {
        auto store = std::make_unique<PostgresStore>(url);
        store->setUp();
        return store;
    } catch (const std::exception& e) {
        error = std::string("cannot open the database: ") + e.what();
        return nullptr;
    }
}
