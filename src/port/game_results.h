// game_results.h -- each game's result as a run gives it: the final score, the delay it was played at,
// and the entry its name prompt put into the high-score table (for the board that verifies recordings).
//
// One JSON line per game that ended, written once the game-over screen is behind it (at the next game's
// first frame, or when the program ends):
//   {"game":1,"score":37,"delayRatio":3,"end":"health","place":4,"name":"6a6f65","input":"9f86..."}
// `input` is the headless machine's digest of what the game had been given when it ended (its starting
// files, seed and key bytes with the calls they came at: hosts/headless/input_digest.h), "" when it keeps
// none: a longer recording of the same session gives its first games the same digests, so the board counts
// each game once by it. `place` is the entry's index in the
// table (0 the lowest) and `name` its stored bytes in hex; both are null when the result took no place. The
// entry is found by comparing the table as the game ended with the table saved after it, so nothing of the
// starting table is ever taken for a result. `"table": "unreadable"` (place and name null) says one of the
// two was not twenty records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"

// The high-score table as the game reads it: names cut to what it keeps, scores as their values.
struct StoredTable {
    std::vector<uint8_t> names[10];
    int32_t scores[10] = {};
};

// highscor.dat's bytes as the game reads them; false for anything but twenty records.
bool readStoredTable(const std::vector<uint8_t>& bytes, StoredTable& table);
// The place at which `after` is `before` with one entry put in (entries 1..p moved down, entry 0 gone)
// with score `score`; -1 for none.
int placedEntry(const StoredTable& before, const StoredTable& after, int32_t score);

namespace gameresults {

// Results go to `path`, the table is read from `tablePath`. False with `error` when the file cannot be made.
bool open(const std::string& path, const std::string& tablePath, std::string& error);
// At the last frame of game `game`: its score and delay, the digest of its input, and the table as it
// stands before its save.
void gameOver(uint64_t game, FrameEnd end, const std::string& input = "");
// The game-over screen is behind: the pending game's line. 0, or the error number of a failed write.
int settle();
// Settles and closes; 0, or the error number of the first failed write.
int close();

}  // namespace gameresults
