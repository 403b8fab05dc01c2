// data_error.h -- the one kind of failure of the data-file tool: a broken rule, told in one line.
#pragma once

#include <stdexcept>
#include <string>

struct DataError : std::runtime_error {
    explicit DataError(const std::string& message) : std::runtime_error(message) {}
};

// Reads a whole text file; a missing file is a DataError naming it.
std::string readTextFile(const std::string& path);
