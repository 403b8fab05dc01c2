// windows_places.h -- where a Windows game keeps its files: its data beside the .exe, the rest in known folders.
#pragma once

#include <string>

#ifdef _WIN32
// The folder of the running .exe (UTF-8, "" when Windows cannot say).
std::string windowsProgramFolder();
// The user's roaming application data (%APPDATA%) and Pictures known folders, UTF-8; "" when unknown.
std::string windowsAppDataFolder();
std::string windowsPicturesFolder();
// Whether `path` names a place from a root: "C:\...", "C:/...", "\\server\...".
bool windowsAbsolute(const std::string& path);
#endif
