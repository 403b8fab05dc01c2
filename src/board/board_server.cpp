// board_server.cpp -- routes, limits, the bounded connection queue and the verification workers.
#include "board/board_server.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "board/board_page.h"
#include "board/rate_limit.h"
#include "board/recording_check.h"
#include "site/guarded_server.h"
#include "site/site_http.h"

namespace {

int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

uint64_t steadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A fixed pool whose queue holds at most `limit` connections: past it, enqueue (called by the acceptor)
// waits for room.
class BoundedTaskQueue : public httplib::TaskQueue {
  public:
    BoundedTaskQueue(int threads, int limit) : limit_(static_cast<size_t>(limit)) {
        for (int i = 0; i < threads; i++)
            threads_.emplace_back([this] { work(); });
    }
    ~BoundedTaskQueue() override { shutdown(); }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < limit_ || shutdown_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (shutdown_ && threads_.empty()) return;
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                room_.notify_one();
            }
            fn();
        }
    }
    size_t limit_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    bool shutdown_ = false;
};

void json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "application/json");
}

void reasonJson(httplib::Response& res, int status, const std::string& key, const std::string& why) {
    json(res, status, nlohmann::json{{key, why}}.dump());
}

bool validRunId(const std::string& id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A whole decimal number in [low, high].
bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    value = v;
    return true;
}

struct Workers {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> keyed{false};  // every entry's game is counted (keyGames): new runs may be verified
};

void pause(Workers& workers) {
    std::unique_lock<std::mutex> lock(workers.mutex);
    workers.wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return workers.stopping; });
}

// The runs of a store made before games were counted are replayed once more to count their games, before
// any new run is verified: else a longer session of one of them would add its first game again. Each
// worker takes another of them. False once there are none left.
bool keyingOlderRuns(const BoardConfig& config, Store& store, Workers& workers, int index) {
    if (workers.keyed.load()) return false;
    try {
        if (std::optional<ClaimedRun> older = store.unkeyedRun(index)) {
            Verdict verdict = verifyRecording(config.verifier, older->recording);
            store.keyGames(older->id, verdict.entries);
            return true;
        }
        if (!store.unkeyedRun(0)) {
            workers.keyed = true;
            return false;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ketralon-board: counting the games of an older run failed: %s\n", e.what());
    }
    pause(workers);  // another worker is on the last of them, or the store did not answer
    return true;
}

void verifyLoop(const BoardConfig& config, Store& store, Workers& workers, int index) {
    const std::string worker = config.worker + "/" + std::to_string(index);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(workers.mutex);
            if (workers.stopping) return;
        }
        if (keyingOlderRuns(config, store, workers, index)) continue;
        std::optional<ClaimedRun> claimed;
        try {
            claimed = store.claim(worker, wallMs(), config.leaseMs);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ketralon-board: claiming a run failed: %s\n", e.what());
        }
        if (!claimed) {
            // Another process's submissions and runs whose lease ran out are found by looking again.
            pause(workers);
            continue;
        }
        Verdict verdict = verifyRecording(config.verifier, claimed->recording);
        try {
            store.finish(claimed->id, verdict, wallMs());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ketralon-board: recording the verdict of %s failed: %s\n",
                         claimed->id.c_str(), e.what());
        }
    }
}

}  // namespace

int serveBoard(const BoardConfig& config, Store& store, std::atomic<bool>& stop) {
    RequestBounds bounds;
    bounds.requestBytes = config.bodyLimit + 65536;
    bounds.requestMs = config.requestMs;
    bounds.readTimeoutMs = config.readTimeoutMs;
    GuardedServer server(bounds);
    server.new_task_queue = [&config] {
        return new BoundedTaskQueue(config.httpThreads, config.connectionQueue);
    };
    server.set_payload_max_length(config.bodyLimit);
    RateLimit rate(config.rateBurst, config.rateIntervalMs);
    SiteFiles site(config.siteDir);
    Workers workers;

    server.set_error_handler([&](const httplib::Request&, httplib::Response& res) {
        if (res.status == 413 && res.body.empty())
            reasonJson(res, 413, "refused",
                       "over the limit of " + std::to_string(config.bodyLimit) + " bytes");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "ketralon-board: %s\n", what.c_str());
        reasonJson(res, 500, "error", "the board could not answer");
    });

    server.Post("/api/runs", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string address =
            clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), config.trustProxy);
        uint64_t retryMs = 0;
        if (!rate.take(address, steadyMs(), retryMs)) {
            res.set_header("Retry-After", std::to_string((retryMs + 999) / 1000));
            reasonJson(res, 429, "error", "too many submissions from this address; try again later");
            return;
        }
        if (req.body.size() > config.bodyLimit) {
            reasonJson(res, 413, "refused",
                       "over the limit of " + std::to_string(config.bodyLimit) + " bytes");
            return;
        }
        RecordingFacts facts = readRecordingFacts(req.body);
        SubmittedRun run{req.body, facts.hash, facts.profile, refusalBeforeReplay(facts, config.gameVersion)};
        if (run.refusal.empty() && store.waitingCount() >= config.queueLimit) {
            res.set_header("Retry-After", "30");
            reasonJson(res, 503, "error", "the verification queue is full; try again later");
            return;
        }
        if (!run.refusal.empty()) run.recording = facts.text ? req.body.substr(0, 4096) : "";
        SubmitAnswer answer = store.submit(run, wallMs());
        if (answer.state == "waiting") workers.wake.notify_one();
        nlohmann::json body{{"id", answer.id}, {"state", answer.state}};
        if (!answer.reason.empty()) body["reason"] = answer.reason;
        res.set_header("Location", "/api/runs/" + answer.id);
        json(res, 202, body.dump());
    });

    server.Get(R"(/api/runs/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        RunView run = validRunId(id) ? store.run(id) : RunView{};
        if (!run.found) return reasonJson(res, 404, "error", "no such run");
        json(res, 200, runJson(id, run));
    });

    server.Get(R"(/api/runs/([^/]+)/recording)", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        std::optional<std::string> text = validRunId(id) ? store.recording(id) : std::nullopt;
        if (!text) return reasonJson(res, 404, "error", "no such entry");
        res.set_header("Content-Disposition", "attachment; filename=\"ketralon-" + id + ".replay\"");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(*text, "text/plain; charset=utf-8");
    });

    auto boardQuery = [](const httplib::Request& req, BoardQuery& q, std::string& why) {
        if (req.has_param("limit") && !parseNumber(req.get_param_value("limit"), 1, 1000, q.limit)) {
            why = "limit is a number from 1 to 1000";
            return false;
        }
        if (req.has_param("profile") && !req.get_param_value("profile").empty()) {
            q.profile = req.get_param_value("profile");
            if (q.profile->size() > 32) {
                why = "profile is at most 32 characters";
                return false;
            }
        }
        if (req.has_param("delay") && !req.get_param_value("delay").empty()) {
            int d = 0;
            if (!parseNumber(req.get_param_value("delay"), 0, 15, d)) {
                why = "delay is a number from 0 to 15";
                return false;
            }
            q.delay = d;
        }
        return true;
    };
    server.Get("/api/board", [&](const httplib::Request& req, httplib::Response& res) {
        BoardQuery q;
        std::string why;
        if (!boardQuery(req, q, why)) return reasonJson(res, 400, "error", why);
        json(res, 200, boardJson(store.board(q)));
    });
    server.Get("/board", [&](const httplib::Request& req, httplib::Response& res) {
        BoardQuery q;
        std::string why;
        if (!boardQuery(req, q, why)) {
            res.status = 400;
            res.set_content(why + "\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
        res.set_content(boardHtml(store.board(q), q), "text/html; charset=utf-8");
    });

    // Everything else is the page's site, by its one set of serving rules.
    auto serveSite = [&](const httplib::Request& req, httplib::Response& res) {
        if (config.siteDir.empty() || req.path.rfind("/api/", 0) == 0) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        answerSite(site, req, res);
        // The page offers to send a session only where a board serves it.
        res.set_header("Ketralon-Board", "/api/runs");
    };
    server.Get(R"(/.*)", serveSite);

    // Port 0: one the system picks, told on the listening line.
    int port = config.port;
    if (port == 0)
        port = server.bind_to_any_port(config.host);
    else if (!server.bind_to_port(config.host, port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "ketralon-board: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    std::vector<std::thread> verifiers;
    for (int i = 0; i < config.verifiers; i++)
        verifiers.emplace_back([&, i] { verifyLoop(config, store, workers, i); });
    std::thread listener([&] { server.listen_after_bind(); });
    std::fprintf(stderr, "ketralon-board: listening on http://%s:%d/\n", config.host.c_str(), port);
    const uint64_t started = steadyMs();
    while (!stop.load() && (config.exitAfterMs == 0 || steadyMs() - started < config.exitAfterMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    listener.join();
    {
        std::lock_guard<std::mutex> lock(workers.mutex);
        workers.stopping = true;
    }
    workers.wake.notify_all();
    for (std::thread& t : verifiers)
        t.join();
    return 0;
}
