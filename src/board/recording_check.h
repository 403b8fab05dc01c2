// recording_check.h -- what the board reads from a submitted recording before replaying it: whether it is
// one, whether it is whole, the versions and profile its header declares, and the hash that tells runs apart.
//
// The board does not parse the key lines: the headless machine that replays the recording does, and
// refuses what it cannot play.
#pragma once

#include <string>
#include <string_view>

struct RecordingFacts {
    bool recording = false;    // the first line is exactly "# ketralon recording"
    bool otherFormat = false;  // a first line of another kind of ketralon recording
    bool complete = false;     // "# end of recording" is one of its lines
    bool text = true;          // no NUL bytes and no other control characters than tab, CR and LF
    std::string gameVersion;   // from "# game V, port P"
    std::string portVersion;
    std::string profile;  // from "# machine NAME" (declared, never verified), "" for none
    // SHA-256 of every line that is not a comment, with the "# start" lines (the starting files are part of
    // what is replayed): a changed date, version or profile line gives the same hash.
    std::string hash;
};

RecordingFacts readRecordingFacts(std::string_view text);
// SHA-256 in hex.
std::string sha256Hex(std::string_view bytes);
// Why a submission is refused before any replay, "" when it is to be replayed.
std::string refusalBeforeReplay(const RecordingFacts& facts, const std::string& boardGameVersion);
