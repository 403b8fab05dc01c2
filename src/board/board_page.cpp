// board_page.cpp -- the board's JSON and HTML: names as the game's font shows them, escaped for each.
#include "board/board_page.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "board/name_text.h"

std::string utcTime(int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string boardJson(const std::vector<BoardRow>& rows) {
    nlohmann::json entries = nlohmann::json::array();
    int rank = 0;
    for (const BoardRow& r : rows)
        entries.push_back({{"rank", ++rank},
                           {"name", fontText(r.nameHex)},
                           {"score", r.score},
                           {"delay", r.delay},
                           {"profile", r.profile},
                           {"when", utcTime(r.whenMs)},
                           {"run", r.run}});
    // Replacement characters for anything not UTF-8 (a declared profile is the player's text).
    return nlohmann::json{{"entries", entries}}.dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace);
}

std::string runJson(const std::string& id, const RunView& run) {
    nlohmann::json j{
        {"id", id}, {"state", run.state}, {"profile", run.profile}, {"submitted", utcTime(run.submittedMs)}};
    if (run.state == "refused") j["reason"] = run.reason;
    if (run.state == "verified") {
        nlohmann::json entries = nlohmann::json::array();
        for (const GameEntry& e : run.entries)
            entries.push_back(
                {{"game", e.game}, {"name", fontText(e.nameHex)}, {"score", e.score}, {"delay", e.delay}});
        j["entries"] = entries;
        // Which of its games were counted already, from other runs ("nothing new: ..." when all were).
        if (!run.reason.empty()) j["reason"] = run.reason;
        if (!run.removed.empty()) j["removed"] = run.removed;
    }
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The declared profile is the player's own text: shown only as far as it is plain.
std::string plainText(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

std::string boardHtml(const std::vector<BoardRow>& rows, const BoardQuery& query) {
    std::string page =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>ketralon high-score board</title>"
        "<style>body{font-family:sans-serif;max-width:56em;margin:1em auto;padding:0 1em;line-height:1.4}"
        "table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:.2em .5em;"
        "border-bottom:1px solid #ccc}td.n{text-align:right}</style></head><body>\n"
        "<h1>ketralon high-score board</h1>\n"
        "<p>Every entry here is what this board's own replay of a recording produced: the score each game "
        "ended with and the name typed at its prompt, played from the starting files the recording names. "
        "Nothing a player sends is taken as a number. Each game played counts once: a session sent again "
        "after another game adds only the games it has not counted yet.</p>\n"
        "<p>What it cannot prove: that a person pressed the keys (a program can write a recording), or the "
        "speed the player saw. The delay is verified (it is part of the game; only 0 to 15, the menu's "
        "range, are taken); the machine profile is only what the recording declares.</p>\n"
        "<form method=\"get\" action=\"/board\"><label>Declared profile <input name=\"profile\" value=\"" +
        htmlEscaped(plainText(query.profile.value_or(""))) +
        "\" size=\"8\"></label> <label>Delay <input name=\"delay\" value=\"" +
        (query.delay ? std::to_string(*query.delay) : std::string()) +
        "\" size=\"3\"></label> <button>Show</button></form>\n"
        "<table><thead><tr><th>#</th><th>Name</th><th>Score</th><th>Delay</th><th>Declared profile</th>"
        "<th>When (UTC)</th><th>Recording</th></tr></thead><tbody>\n";
    int rank = 0;
    for (const BoardRow& r : rows) {
        page += "<tr><td class=\"n\">" + std::to_string(++rank) + "</td><td>" +
                htmlEscaped(fontText(r.nameHex)) + "</td><td class=\"n\">" + std::to_string(r.score) +
                "</td><td class=\"n\">" + std::to_string(r.delay) + "</td><td>" +
                htmlEscaped(plainText(r.profile)) + "</td><td>" + utcTime(r.whenMs) +
                "</td><td><a href=\"/api/runs/" + r.run + "/recording\" download>" + r.run +
                ".replay</a></td></tr>\n";
    }
    if (rows.empty()) page += "<tr><td colspan=\"7\">No entries yet.</td></tr>\n";
    page +=
        "</tbody></table>\n<p>Watch a recording with <code>ketralon --replay FILE</code>. Send your own with "
        "<code>ketralon-board submit URL last-session.replay</code>; the game keeps your last session in its "
        "save folder.</p>\n</body></html>\n";
    return page;
}
