// score_fixtures.h -- high-score and settings files built and taken apart by hand, for the score tests.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scores/highscore_file.h"

// One stored record: the plain length byte, then each character plus ScrambleByte.
inline std::vector<uint8_t> storedRecord(const std::string& text) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size())};
    for (unsigned char c : text)
        bytes.push_back(static_cast<uint8_t>((c + ScrambleByte) & 0xFF));
    return bytes;
}

struct ScoreFile {
    std::vector<std::string> names;   // entry 0 first
    std::vector<std::string> scores;  // the texts as stored
};

inline std::vector<uint8_t> scoreFileBytes(const ScoreFile& file) {
    std::vector<uint8_t> bytes;
    for (const auto& n : file.names) {
        auto r = storedRecord(n);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    for (const auto& s : file.scores) {
        auto r = storedRecord(s);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// The 20 records of a file, unscrambled; `ok` is false when the bytes are not exactly 20 records.
inline ScoreFile decodeScoreFile(const std::vector<uint8_t>& bytes, bool& ok) {
    ScoreFile file;
    size_t at = 0;
    ok = true;
    for (int record = 0; record < 20; record++) {
        if (at >= bytes.size() || at + 1 + bytes[at] > bytes.size()) {
            ok = false;
            return file;
        }
        std::string text;
        for (size_t i = 0; i < bytes[at]; i++)
            text += static_cast<char>((bytes[at + 1 + i] - ScrambleByte) & 0xFF);
        at += 1 + bytes[at];
        (record < 10 ? file.names : file.scores).push_back(text);
    }
    ok = at == bytes.size();
    return file;
}

// The default names in table order: entry 0 holds the last of the screen-order list.
inline std::vector<std::string> defaultNamesByEntry() {
    std::vector<std::string> names;
    for (int i = 9; i >= 0; i--)
        names.push_back(DefaultHighScoreNames[i]);
    return names;
}

// What is in the folder besides the given files (a temporary file left behind, say).
inline std::vector<std::string> otherFiles(const std::string& dir, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        bool isKnown = false;
        for (const auto& k : known)
            isKnown = isKnown || k == name;
        if (!isKnown) others.push_back(name);
    }
    return others;
}

inline unsigned permissionsOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}
