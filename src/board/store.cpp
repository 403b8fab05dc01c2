// store.cpp -- the choice of store from its address, the default place and run ids.
#include "board/store.h"

#include <cstdlib>
#include <random>

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error);
std::unique_ptr<Store> openPostgresStore(const std::string& url, std::string& error);

std::unique_ptr<Store> openStore(const std::string& where, std::string& error) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return openPostgresStore(where, error);
    return openSqliteStore(where.rfind("sqlite:", 0) == 0 ? where.substr(7) : where, error);
}

std::string defaultStorePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home && *home ? home : ".") + "/.local/share";
    return base + "/ketralon-board/board.sqlite";
}

std::string gameKeyOf(const std::string& runId, const GameEntry& entry) {
    return entry.key.empty() ? "run " + runId + " game " + std::to_string(entry.game) : entry.key;
}

std::string replayedKey(const GameEntry& stored, const std::vector<GameEntry>& replayed) {
    for (const GameEntry& r : replayed)
        if (r.game == stored.game && r.nameHex == stored.nameHex && r.score == stored.score &&
            r.delay == stored.delay)
            return r.key;
    return "";
}

std::string countedReason(const std::vector<CountedGame>& counted, bool all) {
    std::string games;
    for (size_t i = 0; i < counted.size(); i++) {
        games += i == 0 ? "" : i + 1 == counted.size() ? " and " : ", ";
        games += "game " + std::to_string(counted[i].game) + " (run " + counted[i].run + ")";
    }
    const std::string taken =
        games + (counted.size() == 1 ? " was" : " were") + " already taken; each game counts once";
    return all ? "nothing new: " + taken : taken;
}

std::string newRunId() {
    static thread_local std::random_device device;  // the system's random source, not a seeded sequence
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; i++) {
        uint32_t v = device();
        for (int k = 0; k < 4; k++, v >>= 4)
            id += digits[v & 15];
    }
    return id;
}
