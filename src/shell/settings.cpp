// settings.cpp -- the delay ratio and ketralon.dat: two bytes, little-endian, signed, nothing else.
#include "shell/settings.h"

#include "machine/runtime.h"

int16_t delayRatio = 3;

namespace {
constexpr const char* SettingsFileName = "ketralon.dat";
}

void loadSettings() {
    DataFile file;
    // A file that cannot be opened, for whatever reason, just means the default.
    if (tryOpenDataFile(file, SettingsFileName, FileAccess::ReadWrite) != 0) {
        delayRatio = 3;
        return;
    }
    uint8_t bytes[2];
    readData(file, bytes, 2);
    delayRatio = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    closeData(file);
}

void saveSettings() {
    uint8_t bytes[2] = {static_cast<uint8_t>(delayRatio),
                        static_cast<uint8_t>(static_cast<uint16_t>(delayRatio) >> 8)};
    DataFile file;
    beginSave(file, SettingsFileName);
    writeData(file, bytes, 2);
    finishSave(file);
}
