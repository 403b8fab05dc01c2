// highscores_fuzz.cpp -- highscor.dat of any contents: loaded both ways and written back.
#include "fuzz_support.h"
#include "scores/highscore_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runWithFile("highscor.dat", data, size, [] {
        HighScoreTable table;
        loadHighScores(table, 255);
        loadHighScores(table, NameStoreLimit);
        // The table saved here was last loaded with NameStoreLimit, so reading it back under the
        // same limit must give the same ten names and scores; a difference in any of them traps.
        saveHighScores(table);
        HighScoreTable again;
        loadHighScores(again, NameStoreLimit);
        for (int i = 0; i < 10; i++)
            if (!(again.names[i] == table.names[i]) || again.scores[i] != table.scores[i]) __builtin_trap();
    });
    return 0;
}
