// game_results.cpp -- writes each game's score, delay and high-score entry as one JSON line.
#include "port/game_results.h"

#include <cerrno>

#include "game/world.h"
#include "scores/highscore_file.h"
#include "shell/settings.h"

namespace {

struct Pending {
    bool waiting = false;
    uint64_t game = 0;
    int32_t score = 0;
    int16_t delay = 0;
    FrameEnd end = FrameEnd::None;
    std::string input;
    bool readable = false;
    StoredTable before;
};

struct Results {
    FILE* out = nullptr;
    std::string tablePath;
    Pending pending;
    int failed = 0;
};

// Made when the file is opened, never during a game (the frame loop allocates nothing); lives to the end,
// since exit paths still write.
Results* Active = nullptr;

Results& results() {
    if (!Active) Active = new Results();
    return *Active;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    bytes.clear();
    for (int c; (c = std::fgetc(in)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    return true;
}

// The table the game makes when there is none: its default names, every score 0.
StoredTable defaultTable() {
    StoredTable t;
    for (int i = 0; i < 10; i++) {
        const char* name = DefaultHighScoreNames[9 - i];
        for (const char* c = name; *c; c++)
            t.names[i].push_back(static_cast<uint8_t>(*c));
        if (t.names[i].size() > NameStoreLimit) t.names[i].resize(NameStoreLimit);
    }
    return t;
}

bool readTableFile(const std::string& path, StoredTable& table) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        if (errno != ENOENT) return false;
        table = defaultTable();
        return true;
    }
    return readStoredTable(bytes, table);
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

bool readStoredTable(const std::vector<uint8_t>& bytes, StoredTable& table) {
    size_t at = 0;
    for (int record = 0; record < 20; record++) {
        if (at >= bytes.size()) return false;
        size_t length = bytes[at];
        if (at + 1 + length > bytes.size()) return false;
        PString text;
        for (size_t k = 0; k < length; k++)
            appendChar(text, static_cast<uint8_t>(bytes[at + 1 + k] - ScrambleByte));
        if (record < 10) {
            PString kept = leftPart(text, NameStoreLimit);
            table.names[record].assign(kept.chars, kept.chars + kept.length);
        } else {
            table.scores[record - 10] = scoreFromText(text);
        }
        at += 1 + length;
    }
    return at == bytes.size();
}

int placedEntry(const StoredTable& before, const StoredTable& after, int32_t score) {
    auto same = [](const StoredTable& a, int i, const StoredTable& b, int k) {
        return a.names[i] == b.names[k] && a.scores[i] == b.scores[k];
    };
    for (int p = 0; p < 10; p++) {
        if (after.scores[p] != score || after.scores[p] <= before.scores[p]) continue;
        bool fits = true;
        for (int i = 0; i < 10 && fits; i++) {
            if (i < p) fits = same(after, i, before, i + 1);
            if (i > p) fits = same(after, i, before, i);
        }
        if (fits) return p;
    }
    return -1;
}

namespace gameresults {

bool open(const std::string& path, const std::string& tablePath, std::string& error) {
    Results& r = results();
    if (r.out) std::fclose(r.out);
    r = Results{};
    r.out = std::fopen(path.c_str(), "w");
    if (!r.out) {
        error = "cannot write the results file " + path;
        return false;
    }
    r.tablePath = tablePath;
    return true;
}

void gameOver(uint64_t game, FrameEnd end, const std::string& input) {
    if (!Active || !Active->out) return;
    Results& r = results();
    settle();
    Pending& p = r.pending;
    p = Pending{};
    p.waiting = true;
    p.game = game;
    p.score = GameState.score;
    p.delay = delayRatio;
    p.end = end;
    p.input = input;
    p.readable = readTableFile(r.tablePath, p.before);
}

int settle() {
    if (!Active) return 0;
    Results& r = results();
    Pending& p = r.pending;
    if (!r.out || !p.waiting) return r.failed;
    p.waiting = false;
    StoredTable after;
    bool readable = p.readable && readTableFile(r.tablePath, after);
    int place = readable ? placedEntry(p.before, after, p.score) : -1;
    std::string entry =
        place < 0 ? "\"place\":null,\"name\":null"
                  : "\"place\":" + std::to_string(place) + ",\"name\":\"" + hex(after.names[place]) + "\"";
    const char* endText = p.end == FrameEnd::Esc ? "esc" : "health";
    // `input` last: the line before it is as it was before there was one.
    int written = std::fprintf(
        r.out, "{\"game\":%llu,\"score\":%d,\"delayRatio\":%d,\"end\":\"%s\",%s%s,\"input\":\"%s\"}\n",
        static_cast<unsigned long long>(p.game), p.score, p.delay, endText, entry.c_str(),
        readable ? "" : ",\"table\":\"unreadable\"", p.input.c_str());
    if ((written < 0 || std::fflush(r.out) != 0) && r.failed == 0) r.failed = errno ? errno : EIO;
    return r.failed;
}

int close() {
    if (!Active) return 0;
    Results& r = results();
    if (!r.out) return 0;
    settle();
    if (std::fclose(r.out) != 0 && r.failed == 0) r.failed = errno ? errno : EIO;
    r.out = nullptr;
    return r.failed;
}

}  // namespace gameresults
