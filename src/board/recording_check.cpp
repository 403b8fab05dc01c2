// recording_check.cpp -- the header lines, the whole-ness and the hash of a submitted recording.
#include "board/recording_check.h"

#include <openssl/evp.h>

namespace {

constexpr std::string_view FirstLine = "# ketralon recording";
constexpr std::string_view EndLine = "# end of recording";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; i++) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

RecordingFacts readRecordingFacts(std::string_view text) {
    RecordingFacts facts;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) facts.text = false;
    std::string kept;
    bool first = true;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = trimmed(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (first) {
            facts.recording = line == FirstLine;
            facts.otherFormat = !facts.recording && line.substr(0, FirstLine.size()) == FirstLine;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        if (line == EndLine) facts.complete = true;
        if (line.front() == '#') {
            if (line.substr(0, 7) == "# game " && facts.gameVersion.empty()) {
                std::string_view rest = line.substr(7);
                size_t comma = rest.find(',');
                facts.gameVersion = trimmed(rest.substr(0, comma));
                if (comma != std::string_view::npos) {
                    std::string_view port = trimmed(rest.substr(comma + 1));
                    if (port.substr(0, 5) == "port ") facts.portVersion = trimmed(port.substr(5));
                }
            } else if (line.substr(0, 10) == "# machine " && facts.profile.empty()) {
                facts.profile = trimmed(line.substr(10));
            }
            if (line.substr(0, 8) != "# start ") continue;
        }
        kept += line;
        kept += '\n';
    }
    facts.hash = sha256Hex(kept);
    return facts;
}

std::string refusalBeforeReplay(const RecordingFacts& facts, const std::string& boardGameVersion) {
    if (facts.otherFormat) return "another recording format than this board plays";
    if (!facts.recording || !facts.text) return "not a recording";
    if (!facts.complete) return "cut off before \"# end of recording\"";
    if (facts.gameVersion != boardGameVersion)
        return "a recording of game version " + (facts.gameVersion.empty() ? "(none)" : facts.gameVersion) +
               "; this board plays " + boardGameVersion;
    if (facts.profile.size() > 32) return "a machine profile name longer than 32 characters";
    return "";
}
