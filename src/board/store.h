// store.h -- where a board keeps its runs and entries: SQLite on one machine, PostgreSQL for several.
//
// A run is a submitted recording: waiting, then verified (with the entries its games made) or refused (with
// one line of reason). Waiting runs are claimed for verification with a lease, so that a process that dies
// mid-verification leaves its run to be claimed again; a verdict is recorded only while the run still
// waits, so each run's result is recorded exactly once. `taken` holds the hash of every run that is waiting
// or verified: a second run of the same lines is refused at once. `games` holds the key of every game
// whose entry was added (GameEntry::key): a game is counted once, however many recordings hold it, so a
// longer session sent again adds only its new games. A verified run that adds none says so in its reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GameEntry {
    int game = 0;
    std::string nameHex;  // the bytes the game stored, in hex
    int32_t score = 0;
    int delay = 0;
    // Its number and the digest of what it was given up to its end (the replay's `input`): the same for
    // the same game in any recording that holds it.
    std::string key;
};

struct Verdict {
    bool verified = false;
    std::string reason;  // why it was refused
    std::vector<GameEntry> entries;
};

struct SubmittedRun {
    std::string recording;
    std::string hash;
    std::string profile;  // as the recording declares it, "" for none
    std::string refusal;  // "" to wait for verification; else refused at once with this reason
};

struct SubmitAnswer {
    std::string id;
    std::string state;  // waiting or refused
    std::string reason;
};

struct ClaimedRun {
    std::string id;
    std::string recording;
};

struct RunView {
    bool found = false;
    std::string state;    // waiting, verified, refused
    std::string reason;   // why refused; for a verified run, which of its games were counted already
    std::string removed;  // the reason it was taken off the board, "" while it is on it
    std::string profile;
    int64_t submittedMs = 0;
    std::vector<GameEntry> entries;
};

struct BoardRow {
    std::string nameHex;
    int32_t score = 0;
    int delay = 0;
    std::string profile;
    int64_t whenMs = 0;
    std::string run;
    int game = 0;
};

struct BoardQuery {
    int limit = 100;
    std::optional<std::string> profile;
    std::optional<int> delay;
};

// A claimed run whose verification was started this many times without a verdict is refused.
constexpr int MaxVerificationAttempts = 3;

class Store {
  public:
    virtual ~Store() = default;
    // A board starting to serve: on a store only one process serves (SQLite), the leases of the one before
    // it (killed mid-verification) are let go at once instead of when they end.
    virtual void startServing() {}
    // Committed before it returns: the id it gives is never lost.
    virtual SubmitAnswer submit(const SubmittedRun& run, int64_t nowMs) = 0;
    virtual uint64_t waitingCount() = 0;
    // The oldest waiting run whose lease has run out, leased to `worker` until nowMs + leaseMs.
    virtual std::optional<ClaimedRun> claim(const std::string& worker, int64_t nowMs, int64_t leaseMs) = 0;
    // Records the verdict if the run still waits; false when it did not (another process recorded it).
    // Adds the entries of the games not counted yet, in the same transaction that counts them.
    virtual bool finish(const std::string& id, const Verdict& verdict, int64_t nowMs) = 0;
    // A store made before games were counted holds entries whose games have no key: the verifiers replay
    // those runs once more, before any new run, so that a longer session of one of them adds only its new
    // games. The oldest such verified run but `skip`; none once every entry's game is counted.
    virtual std::optional<ClaimedRun> unkeyedRun(int skip) = 0;
    // Counts the games of the entries of run `id` that have no key, by the keys its replay gave now
    // (`replayed`: the entries of that replay). An entry the replay does not give again the same, or whose
    // game another run counted first, is counted by a key of its own run: kept, never tried again.
    virtual void keyGames(const std::string& id, const std::vector<GameEntry>& replayed) = 0;
    virtual RunView run(const std::string& id) = 0;
    virtual std::vector<BoardRow> board(const BoardQuery& query) = 0;
    virtual std::optional<std::string> recording(const std::string& id) = 0;
    // Takes a verified run's entries off the board, keeping the reason; false for no such verified run.
    virtual bool remove(const std::string& id, const std::string& reason) = 0;
};

// A game of a verified run that was counted already, from `run`.
struct CountedGame {
    int game = 0;
    std::string run;
};
// The key a game is counted by: its own (GameEntry::key), or for an entry given none, one of its run's.
std::string gameKeyOf(const std::string& runId, const GameEntry& entry);
// The key its replay gave now to an entry stored before games were counted: that of the same game with the
// same entry, "" for none.
std::string replayedKey(const GameEntry& stored, const std::vector<GameEntry>& replayed);
// A verified run's reason when some of its games were counted already; `all`: every one of them was.
std::string countedReason(const std::vector<CountedGame>& counted, bool all);

// `where`: postgresql://... (or postgres://...), sqlite:PATH, or a plain path of an SQLite file.
// nullptr with `error` when it cannot be opened.
std::unique_ptr<Store> openStore(const std::string& where, std::string& error);
// The default store: $XDG_DATA_HOME/ketralon-board/board.sqlite (~/.local/share/... without it).
std::string defaultStorePath();
// 16 random hex digits.
std::string newRunId();
