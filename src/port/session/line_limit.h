// line_limit.h -- the one line length that the script reader takes and that the recorder writes within.
#pragma once

#include <cstddef>

// The longest line the script reader takes (a longer one is refused, naming its line).
constexpr size_t ScriptLineLimit = size_t{4} << 20;
// A recording's starting file larger than this is noted as too large and never read whole. The game reads
// at most 5120 bytes of its table (20 records of a length byte and up to 255 characters) and 2 of its
// settings, but it plays a larger file as well, so a start is kept far past that: up to what one line of
// hex holds with room for the line's start. So the recorder never writes a line the reader refuses.
constexpr size_t StartingFileLimit = ScriptLineLimit / 4;
