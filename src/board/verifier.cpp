// verifier.cpp -- the verification folder, the replay's command line and the reading of what it gave.
#include "board/verifier.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

// The headless machine's exit statuses (its --help gives them).
constexpr int ExitBadInput = 64;
constexpr int ExitTimeLimit = 124;

std::string lastLine(const std::string& output) {
    std::string text = output;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    size_t nl = text.rfind('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    return line.size() > 200 ? line.substr(0, 200) : line;
}

// The headless machine's one line about a recording it does not play, without its own name and the path.
std::string replayMessage(const std::string& output) {
    std::istringstream lines(output);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ketralon-headless: ", 0) != 0) continue;
        found = line.substr(19);
        if (found.rfind("../recording ", 0) == 0) found = found.substr(13);
        break;
    }
    return found.size() > 200 ? found.substr(0, 200) : found;
}

// SHA-256 in hex, as the headless machine writes a game's input.
bool validDigest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

Verdict refused(const std::string& why) {
    return Verdict{false, why, {}};
}

// Removes the folder when the verification is over, whatever way it ends.
struct FolderGuard {
    std::string path;
    ~FolderGuard() {
        if (!path.empty()) removeTree(path);
    }
};

}  // namespace

Verdict judgeReplay(const VerifierConfig& config, const SandboxOutcome& outcome, const std::string& results) {
    if (!outcome.started)
        return refused("the board could not start its verifier: " + lastLine(outcome.output));
    if (outcome.wallLimit)
        return refused("the replay did not finish within the wall-clock limit of " +
                       std::to_string(config.limits.wallMs / 1000) + " s");
    if (outcome.cpuLimit)
        return refused("the replay went over the CPU-time limit of " +
                       std::to_string(config.limits.cpuSeconds) + " s");
    if (!outcome.exited)
        return refused("the replay did not finish (signal " + std::to_string(outcome.signal) + ")");
    if (outcome.exitCode == ExitBadInput)
        return refused("not a recording the game plays: " + replayMessage(outcome.output));
    if (outcome.exitCode == ExitTimeLimit)
        return refused("over the game-time limit of " + std::to_string(config.maxGameMs / 60000) +
                       " minutes");
    // A session whose display went away ends as the window ended it, with 1 and its one line: what was
    // played before is as real as any.
    const bool displayLost =
        outcome.exitCode == 1 && outcome.output.find("ketralon: the connection to the display was lost") !=
                                     std::string::npos;
    if (outcome.exitCode != 0 && !displayLost)
        return refused("the replay did not finish (exit " + std::to_string(outcome.exitCode) + ": " +
                       lastLine(outcome.output) + ")");
    Verdict verdict{true, "", {}};
    std::istringstream lines(results);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json game = nlohmann::json::parse(line, nullptr, false);
        if (game.is_discarded() || !game.is_object() || !game["game"].is_number_integer() ||
            !game["score"].is_number_integer() || !game["delayRatio"].is_number_integer())
            return refused("the verifier's results do not read");
        const int delay = game["delayRatio"].get<int>();
        if (delay < 0 || delay > 15)
            return refused("game " + std::to_string(game["game"].get<int>()) + " was played at delay " +
                           std::to_string(delay) + "; only delays the menu can set (0..15) are taken");
        if (game.contains("table")) return refused("its starting high-score table is not one the game reads");
        if (!game["name"].is_string()) continue;
        // Without the digest of its input a game cannot be told from the same game in another recording.
        if (!game["input"].is_string() || !validDigest(game["input"].get<std::string>()))
            return refused("the verifier's results do not read");
        verdict.entries.push_back(
            {game["game"].get<int>(), game["name"].get<std::string>(), game["score"].get<int32_t>(), delay,
             "game " + std::to_string(game["game"].get<int>()) + " " + game["input"].get<std::string>()});
    }
    if (verdict.entries.empty()) return refused("no game of it made an entry in the high-score table");
    return verdict;
}

Verdict verifyRecording(const VerifierConfig& config, const std::string& recording) {
    std::string folder = config.workDir + "/run-XXXXXX";
    if (!::mkdtemp(folder.data())) return refused("the board could not make a folder for the replay");
    FolderGuard guard{folder};
    const std::string game = folder + "/game", out = folder + "/out";
    {
        std::ofstream file(folder + "/recording", std::ios::binary);
        file.write(recording.data(), static_cast<std::streamsize>(recording.size()));
        if (!file.flush()) return refused("the board could not write the recording for the replay");
    }
    if (::chmod((folder + "/recording").c_str(), 0444) != 0 || ::chmod(folder.c_str(), 0711) != 0 ||
        ::mkdir(game.c_str(), 0700) != 0 || ::mkdir(out.c_str(), 0700) != 0)
        return refused("the board could not make a folder for the replay");
    SandboxRun run;
    run.program = config.program;
    run.args = {
        "--replay",     "../recording", "--save-dir",     ".",          "--data-dir",
        config.dataDir, "--results",    "../out/results", "--max-time", std::to_string(config.maxGameMs)};
    run.folder = game;
    run.owned = {game, out};
    SandboxOutcome outcome = runSandboxed(run, config.limits);
    std::string results;
    if (outcome.exited) {
        // Read without following a link the child may have put in place of its results.
        int fd = ::open((out + "/results").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && results.size() < (1u << 20);)
                results.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
    }
    return judgeReplay(config, outcome, results);
}

void clearWorkFolder(const std::string& workDir) {
    DIR* dir = ::opendir(workDir.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        if (std::strncmp(e->d_name, "run-", 4) == 0) names.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names)
        removeTree(workDir + "/" + name);
}
