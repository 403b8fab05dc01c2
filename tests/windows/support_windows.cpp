// support_windows.cpp -- what the tests share, on Windows: temporary folders in %TEMP%, runs by CreateProcessW.
#include "support.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "display/vesa_screen.h"
#include "machine/pc_testing.h"

namespace {

std::wstring wide(const std::string& utf8) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

std::string narrow(const std::wstring& text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

void removeFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
}

// The folders of the TempDirs alive, removed at exit too (a test that ends the program runs no destructor).
std::vector<std::string>& liveFolders() {
    static auto* live = new std::vector<std::string>;
    return *live;
}

void removeLiveFolders() {
    for (const std::string& path : liveFolders()) removeFolder(path);
    liveFolders().clear();
}

// An argument as CommandLineToArgvW reads it back: quoted, with its quotes and the backslashes before
// them doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            slashes++;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

TempDir::TempDir() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0) throw std::runtime_error("GetTempPathW failed");
    std::string pattern = narrow(temp) + "ketralon-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
    if (liveFolders().empty()) std::atexit(removeLiveFolders);
    liveFolders().push_back(path_);
    previous_ = narrow(std::filesystem::current_path().wstring());
    std::filesystem::current_path(std::filesystem::u8path(path_));
}

TempDir::~TempDir() {
    std::filesystem::current_path(std::filesystem::u8path(previous_));
    removeFolder(path_);
    auto& paths = liveFolders();
    paths.erase(std::remove(paths.begin(), paths.end(), path_), paths.end());
}

void TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(std::filesystem::u8path(file(name)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> TempDir::read(const std::string& name) const {
    std::ifstream in(std::filesystem::u8path(file(name)), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::u8path(file(name)));
}

void TempDir::copyDataFiles() const {
    for (const char* name : {"pic.dat", "font16.dat", "sprites.dat"})
        std::filesystem::copy_file(std::string(KETRALON_DATA_DIR) + "/" + name, std::filesystem::u8path(file(name)),
                                   std::filesystem::copy_options::overwrite_existing);
}

std::string makeDeviceNode(const std::string& path, MemoryDevice) {
    return path + ": Windows has no device nodes in folders";
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

HeadlessRun runHeadless(const std::string& dir, const std::string& script,
                        const std::vector<std::string>& args, const std::string& binary) {
    {
        std::ofstream out(std::filesystem::u8path(dir + "/script.txt"), std::ios::binary | std::ios::trunc);
        out << script;
    }
    std::vector<std::string> all = {"--script", "script.txt"};
    all.insert(all.end(), args.begin(), args.end());
    return runHeadlessWith(dir, all, binary);
}

HeadlessRun runHeadlessWith(const std::string& dir, const std::vector<std::string>& args,
                            const std::string& binary) {
    HeadlessRun run;
    const std::string program = binary.empty() ? std::string(KETRALON_HEADLESS) : binary;
    std::wstring line = quoted(wide(program));
    for (const std::string& a : args) line += L" " + quoted(wide(a));
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    auto output = [&](const char* name) {
        return ::CreateFileW(wide(dir + "/" + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = output("stdout.txt"), err = output("stderr.txt");
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child = {};
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          wide(dir).c_str(), &start, &child);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) {
        run.exitCode = 97;
        return run;
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    run.exitCode = static_cast<int>(code);
    run.out = readTextFile(dir + "/stdout.txt");
    run.err = readTextFile(dir + "/stderr.txt");
    return run;
}
