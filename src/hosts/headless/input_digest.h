// input_digest.h -- SHA-256, for the digest of what a game was given (the results file's `input`).
//
// The digest a run keeps: the starting save files (each one's name, whether it is there, its length and
// bytes), the seed, then each event the game took (a key byte, a quit, a lost display) with the number of
// the machine call it came in (waits and poll points counted from the start), in that order, each number
// as 8 little-endian bytes:
//   "file" NAME 0|1 LENGTH BYTES ...   "seed" SEED   ("event" CALL KIND BYTE) ...
// Two runs give a game the same digest exactly when it started from the same files and seed and took the
// same bytes at the same calls, however the script or recording wrote them down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Written out here: the headless machine links no cryptography library.
class Sha256 {
  public:
    Sha256();
    void add(const void* bytes, size_t length);
    void addNumber(uint64_t value);  // 8 bytes, little-endian
    void addText(const std::string& text) { add(text.data(), text.size()); }
    // The digest of what was added so far, in hex; more can be added after.
    std::string hex() const;

  private:
    void block(const uint8_t* p);
    uint32_t state_[8];
    uint8_t buffer_[64];
    uint64_t length_ = 0;  // bytes added
};
