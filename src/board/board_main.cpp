// board_main.cpp -- ketralon-board: a high-score board that takes a score only from its own replay of a
// recording; also `submit` (send a recording to a board) and `remove` (take an entry off, with a reason).
#include <httplib.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "board/board_server.h"
#include "board/name_text.h"
#include "port/version.h"

namespace {

const char* const Usage =
    "Usage: ketralon-board [OPTION]...              serve a board\n"
    "       ketralon-board submit URL FILE          send a recording to the board at URL, wait for its "
    "verdict\n"
    "       ketralon-board remove RUN [--reason TEXT] [--database WHERE]\n"
    "                                               take a run's entries off the board, keeping the reason\n"
    "\n"
    "  --listen HOST:PORT     where to answer (default 127.0.0.1:8080)\n"
    "  --database WHERE       postgresql://... shared by several boards, or an SQLite file (default\n"
    "                         $XDG_DATA_HOME/ketralon-board/board.sqlite)\n"
    "  --site DIR             serve the page's site from DIR as well\n"
    "  --verifier PROGRAM     the replaying program (default: ketralon-headless beside this one)\n"
    "  --data-dir DIR         the game's data files (default: found as the game finds them)\n"
    "  --work-dir DIR         where verification folders are made (default: a new one under $TMPDIR)\n"
    "  --verifiers N          verifications at once (default: the number of processors)\n"
    "  --queue-limit N        waiting runs before submissions are answered 503 (default 1000)\n"
    "  --rate-burst N         submissions one address may make at once (default 20)\n"
    "  --rate-interval-ms MS  then one per MS (default 3000)\n"
    "  --trust-proxy          count submissions by the last X-Forwarded-For hop\n"
    "  --request-seconds N    a whole request's time, head and body (default 30)\n"
    "  --cpu-seconds N        a replay's CPU time (default 30)\n"
    "  --memory-mb N          a replay's address space (default 512)\n"
    "  --wall-seconds N       a replay's wall-clock time (default 60)\n"
    "  --game-minutes N       a replay's game time (default 120)\n"
    "  --lease-seconds N      how long a claimed run is kept from other processes (default 120)\n"
    "  --exit-after-seconds N stop by itself after N seconds\n"
    "  -h, --help, --version\n";

std::atomic<bool> Stop{false};

void onSignal(int) {
    Stop.store(true);
}

[[noreturn]] void usageError(const std::string& why) {
    std::fprintf(stderr, "ketralon-board: %s\n", why.c_str());
    std::exit(64);
}

uint64_t number(const std::string& option, const char* text, uint64_t low, uint64_t high) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || end == text || *end || *text == '-' || v < low || v > high)
        usageError("option " + option + " needs a number from " + std::to_string(low) + " to " +
                   std::to_string(high));
    return v;
}

std::string executableFolder() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// As the game finds its data: the build's data folder beside the program, or the install's share/ketralon.
std::string defaultDataDir(const std::string& exeDir) {
    for (const std::string& d :
         {exeDir + "/data", exeDir + "/../share/ketralon", exeDir + "/../share/games/ketralon"})
        if (isFile(d + "/pic.dat")) return d;
    return exeDir + "/../share/ketralon";
}

std::string absolute(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

int submit(const std::string& url, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) usageError("cannot read " + file);
    std::ostringstream text;
    text << in.rdbuf();
    httplib::Client client(url);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    httplib::Result posted = client.Post("/api/runs", text.str(), "text/plain; charset=utf-8");
    if (!posted) {
        std::fprintf(stderr, "ketralon-board: cannot reach %s (%s)\n", url.c_str(),
                     httplib::to_string(posted.error()).c_str());
        return 1;
    }
    nlohmann::json answer = nlohmann::json::parse(posted->body, nullptr, false);
    if (posted->status != 202 || !answer.is_object() || !answer["id"].is_string()) {
        std::string why =
            answer.is_object() && answer.contains("refused") ? answer["refused"].get<std::string>()
            : answer.is_object() && answer.contains("error") ? answer["error"].get<std::string>()
                                                             : posted->body;
        std::printf("refused: %s (HTTP %d)\n", why.c_str(), posted->status);
        return 1;
    }
    const std::string id = answer["id"];
    std::printf("run %s\n", id.c_str());
    for (int tries = 0; tries < 600; tries++) {
        if (answer["state"] != "waiting") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        httplib::Result got = client.Get(("/api/runs/" + id).c_str());
        if (!got || got->status != 200) continue;
        answer = nlohmann::json::parse(got->body, nullptr, false);
        if (!answer.is_object()) return 1;
    }
    if (answer["state"] == "verified") {
        std::printf("verified:");
        for (const auto& e : answer["entries"])
            std::printf(" %s %d (delay %d);", e["name"].get<std::string>().c_str(), e["score"].get<int>(),
                        e["delay"].get<int>());
        // The games it holds that were counted already, from the same session sent before.
        if (answer.contains("reason") && answer["reason"].is_string())
            std::printf(" %s", answer["reason"].get<std::string>().c_str());
        std::printf("\n");
        return 0;
    }
    if (answer["state"] == "refused") {
        std::printf("refused: %s\n", answer["reason"].get<std::string>().c_str());
        return 1;
    }
    std::printf("still waiting; ask again at %s/api/runs/%s\n", url.c_str(), id.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string database, listen = "127.0.0.1:8080", verifier, dataDir, workDir, reason;
    BoardConfig config;
    config.gameVersion = GameVersion;
    unsigned processors = std::thread::hardware_concurrency();
    config.verifiers = static_cast<int>(processors ? processors : 1);
    uint64_t leaseSeconds = 120;
    std::vector<std::string> words;
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (opt == "--version") {
            std::printf("ketralon-board %s (plays game %s)\n", PortVersion, GameVersion);
            return 0;
        }
        if (opt == "--trust-proxy") {
            config.trustProxy = true;
            continue;
        }
        if (opt.rfind("--", 0) != 0) {
            words.push_back(opt);
            continue;
        }
        if (i + 1 >= argc) usageError("option " + opt + " needs a value");
        const char* value = argv[++i];
        if (opt == "--listen")
            listen = value;
        else if (opt == "--database")
            database = value;
        else if (opt == "--site")
            config.siteDir = absolute(value);
        else if (opt == "--verifier")
            verifier = absolute(value);
        else if (opt == "--data-dir")
            dataDir = absolute(value);
        else if (opt == "--work-dir")
            workDir = absolute(value);
        else if (opt == "--reason")
            reason = value;
        else if (opt == "--verifiers")
            config.verifiers = static_cast<int>(number(opt, value, 1, 256));
        else if (opt == "--queue-limit")
            config.queueLimit = number(opt, value, 1, 1'000'000);
        else if (opt == "--rate-burst")
            config.rateBurst = static_cast<uint32_t>(number(opt, value, 1, 1'000'000));
        else if (opt == "--rate-interval-ms")
            config.rateIntervalMs = number(opt, value, 0, 86'400'000);
        else if (opt == "--cpu-seconds")
            config.verifier.limits.cpuSeconds = number(opt, value, 1, 3600);
        else if (opt == "--memory-mb")
            config.verifier.limits.memoryBytes = number(opt, value, 16, 65536) << 20;
        else if (opt == "--wall-seconds")
            config.verifier.limits.wallMs = number(opt, value, 1, 3600) * 1000;
        else if (opt == "--game-minutes")
            config.verifier.maxGameMs = number(opt, value, 1, 100'000) * 60'000;
        else if (opt == "--request-seconds")
            config.requestMs = static_cast<int>(number(opt, value, 1, 3600) * 1000);
        else if (opt == "--lease-seconds")
            leaseSeconds = number(opt, value, 1, 86'400);
        else if (opt == "--exit-after-seconds")
            config.exitAfterMs = number(opt, value, 1, 86'400 * 365) * 1000;
        else
            usageError("unknown option " + opt);
    }
    config.leaseMs = static_cast<int64_t>(leaseSeconds * 1000);
    if (database.empty()) database = defaultStorePath();

    if (!words.empty() && words[0] == "submit") {
        if (words.size() != 3) usageError("submit needs a URL and a FILE");
        return submit(words[1], words[2]);
    }
    std::string error;
    if (!words.empty() && words[0] == "remove") {
        if (words.size() != 2) usageError("remove needs a RUN");
        std::unique_ptr<Store> store = openStore(database, error);
        if (!store) usageError(error);
        if (!store->remove(words[1], reason)) {
            std::fprintf(stderr, "ketralon-board: no verified run %s on the board\n", words[1].c_str());
            return 1;
        }
        std::printf("run %s taken off the board: %s\n", words[1].c_str(),
                    reason.empty() ? "removed" : reason.c_str());
        return 0;
    }
    if (!words.empty()) usageError("unknown command " + words[0]);

    size_t colon = listen.rfind(':');
    if (colon == std::string::npos) usageError("--listen needs HOST:PORT");
    config.host = listen.substr(0, colon);
    config.port = static_cast<int>(number("--listen", listen.c_str() + colon + 1, 0, 65535));
    const std::string exeDir = executableFolder();
    config.verifier.program = verifier.empty() ? exeDir + "/ketralon-headless" : verifier;
    config.verifier.dataDir = dataDir.empty() ? defaultDataDir(exeDir) : dataDir;
    if (!isFile(config.verifier.program)) usageError("no verifier at " + config.verifier.program);
    if (!isFile(config.verifier.dataDir + "/pic.dat"))
        usageError("no game data in " + config.verifier.dataDir);
    bool ownWorkDir = workDir.empty();
    if (ownWorkDir) {
        const char* tmp = std::getenv("TMPDIR");
        workDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ketralon-board.XXXXXX";
        if (!::mkdtemp(workDir.data())) usageError("cannot make a work folder under " + workDir);
    } else if (::mkdir(workDir.c_str(), 0711) != 0 && errno != EEXIST) {
        usageError("cannot make the work folder " + workDir);
    }
    ::chmod(workDir.c_str(), 0711);
    clearWorkFolder(workDir);
    config.verifier.workDir = workDir;
    char host[256] = "board";
    ::gethostname(host, sizeof host - 1);
    config.worker = std::string(host) + ":" + std::to_string(::getpid());

    std::unique_ptr<Store> store = openStore(database, error);
    if (!store) usageError(error);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    if (std::string notes = sandboxNotes(); !notes.empty())
        std::fprintf(stderr, "ketralon-board: sandbox: %s\n", notes.c_str());
    int status = serveBoard(config, *store, Stop);
    clearWorkFolder(workDir);
    if (ownWorkDir) ::rmdir(workDir.c_str());
    return status;
}
