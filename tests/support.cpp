// support.cpp -- the shared test helpers.
#include "support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The folders of the TempDirs alive in this process. They are removed at exit and when the process dies of
// a fault or an abort too, so that a test that ends the program (no destructor runs) or crashes leaves no
// folder behind; a forked child (another pid) leaves them to its parent.
struct LiveFolders {
    pid_t owner = 0;
    std::vector<std::string> paths;
    struct sigaction previous[NSIG] = {};
};
LiveFolders& liveFolders() {
    static LiveFolders* live = new LiveFolders;  // never destroyed: the exit handler runs after destructors
    return *live;
}

void removeFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

void removeLiveFolders() {
    LiveFolders& live = liveFolders();
    if (live.owner != ::getpid()) return;
    for (const std::string& path : live.paths)
        removeFolder(path);
    live.paths.clear();
}

constexpr int FatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The folders removed, then the handler from before (the sanitizers' report, or the default death) takes
// the signal: one sent (an abort) is sent again, a fault comes again when the instruction runs again.
void onFatalSignal(int signal, siginfo_t* info, void*) {
    removeLiveFolders();
    ::sigaction(signal, &liveFolders().previous[signal], nullptr);
    if (info->si_code <= 0) ::raise(signal);
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer's report ends the process with _exit, past the exit handlers. Each runtime has its own end
// (with GCC, ASan and UBSan are two libraries): every loaded object that has one is told.
int tellSanitizerEnds(dl_phdr_info* info, size_t, void*) {
    void* object = ::dlopen(info->dlpi_name[0] ? info->dlpi_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!object) return 0;
    if (void* set = ::dlsym(object, "__sanitizer_set_death_callback"))
        reinterpret_cast<void (*)(void (*)())>(set)(removeLiveFolders);
    ::dlclose(object);
    return 0;
}
#endif

void removeLiveFoldersAtEnds() {
    LiveFolders& live = liveFolders();
    if (live.owner == ::getpid()) return;
    live.owner = ::getpid();
    std::atexit(removeLiveFolders);
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal : FatalSignals)
        ::sigaction(signal, &action, &live.previous[signal]);
#if defined(__SANITIZE_ADDRESS__)
    ::dl_iterate_phdr(tellSanitizerEnds, nullptr);
#endif
}

}  // namespace

TempDir::TempDir() {
    char pattern[] = "/tmp/ketralon-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
    removeLiveFoldersAtEnds();
    liveFolders().paths.push_back(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::filesystem::current_path(previous_);
    removeFolder(path_);
    auto& paths = liveFolders().paths;
    paths.erase(std::remove(paths.begin(), paths.end(), path_), paths.end());
}

void TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

void TempDir::copyDataFiles() const {
    for (const char* name : {"pic.dat", "font16.dat", "sprites.dat"})
        std::filesystem::copy_file(std::string(KETRALON_DATA_DIR) + "/" + name, file(name),
                                   std::filesystem::copy_options::overwrite_existing);
}

std::string makeDeviceNode(const std::string& path, MemoryDevice device) {
    const std::string name = path + ": ";
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, static_cast<unsigned>(device))) != 0)
        return name + "mknod: " + std::strerror(errno);
    auto refuse = [&](const std::string& why) {
        ::unlink(path.c_str());
        return name + why;
    };
    if (::chmod(path.c_str(), 0666) != 0) return refuse(std::string("chmod: ") + std::strerror(errno));
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return refuse(std::string("made, but does not open (a nodev mount?): ") + std::strerror(errno));
    // What the device does that no other file does: null reads nothing and takes a write, zero reads zeros
    // and takes one, full reads zeros and refuses one, urandom reads bytes that are not all zero.
    uint8_t bytes[16] = {};
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    errno = 0;
    const ssize_t put = ::write(fd, "x", 1);
    const int putError = errno;
    ::close(fd);
    const bool zeros = got == 16 && std::all_of(bytes, bytes + 16, [](uint8_t b) { return b == 0; });
    const bool behaves = device == MemoryDevice::Null   ? got == 0 && put == 1
                         : device == MemoryDevice::Zero ? zeros && put == 1
                         : device == MemoryDevice::Full ? zeros && put < 0 && putError == ENOSPC
                                                        : got == 16 && !zeros;
    return behaves ? "" : refuse("does not behave as the device it was made as");
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string traceWithoutTimes(const std::string& trace) {
    std::string out = trace;
    // Each field's name and its digits go, with the comma that joins it to the rest.
    auto cut = [&out](const std::string& field, bool commaAfter) {
        for (size_t at = out.find(field); at != std::string::npos; at = out.find(field, at)) {
            size_t end = at + field.size();
            while (end < out.size() && out[end] >= '0' && out[end] <= '9')
                end++;
            if (commaAfter && end < out.size() && out[end] == ',') end++;
            out.erase(at, end - at);
        }
    };
    cut("\"t\":", true);
    cut(",\"machineMs\":", false);
    return out;
}

HeadlessRun runHeadless(const std::string& dir, const std::string& script,
                        const std::vector<std::string>& args, const std::string& binary) {
    {
        std::ofstream out(dir + "/script.txt", std::ios::binary | std::ios::trunc);
        out << script;
    }
    std::vector<std::string> all = {"--script", "script.txt"};
    all.insert(all.end(), args.begin(), args.end());
    return runHeadlessWith(dir, all, binary);
}

HeadlessRun runHeadlessWith(const std::string& dir, const std::vector<std::string>& args,
                            const std::string& binary) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        FILE* out = std::freopen((dir + "/stdout.txt").c_str(), "w", stdout);
        FILE* err = std::freopen((dir + "/stderr.txt").c_str(), "w", stderr);
        if (!out || !err) _exit(98);
        std::vector<std::string> all = {binary.empty() ? std::string(KETRALON_HEADLESS) : binary};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(97);
    }
    int status = 0;
    waitpid(child, &status, 0);
    HeadlessRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readTextFile(dir + "/stdout.txt");
    run.err = readTextFile(dir + "/stderr.txt");
    return run;
}
