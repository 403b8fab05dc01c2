// windows_places.cpp -- the Windows build's folders: the .exe's own, and the user's known folders.
#include "port/windows_places.h"

#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

std::string narrow(const wchar_t* text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string knownFolder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    std::string result;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) result = narrow(path);
    ::CoTaskMemFree(path);
    return result;
}

}  // namespace

std::string windowsProgramFolder() {
    std::wstring path(32768, L'\0');
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return "";
    path.resize(n);
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return "";
    path.resize(slash);
    return narrow(path.c_str());
}

std::string windowsAppDataFolder() {
    return knownFolder(FOLDERID_RoamingAppData);
}

std::string windowsPicturesFolder() {
    return knownFolder(FOLDERID_Pictures);
}

bool windowsAbsolute(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

#endif
