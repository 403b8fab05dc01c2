// site_main.cpp -- ketralon-site: serves the page's built site on loopback by the site's serving rules.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "site/guarded_server.h"
#include "site/site_http.h"

namespace {

const char* const Usage =
    "Usage: ketralon-site [--listen HOST:PORT] DIR\n"
    "Serves the built site in DIR (scripts/web.sh builds it into build/web/site) as the board serves it:\n"
    "compressed, application/wasm, revalidated on every load.\n"
    "  --listen HOST:PORT  where to answer (default 127.0.0.1:8080; port 0: one the system picks)\n";

[[noreturn]] void usageError(const std::string& why) {
    std::fprintf(stderr, "ketralon-site: %s\n%s", why.c_str(), Usage);
    std::exit(64);
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8080", dir;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--listen" && i + 1 < argc)
            listen = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && dir.empty())
            dir = arg;
        else
            usageError("unknown argument " + arg);
    }
    struct stat st;
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        usageError("DIR must be a folder");
    const size_t colon = listen.rfind(':');
    char* end = nullptr;
    const long port = colon == std::string::npos ? -1 : std::strtol(listen.c_str() + colon + 1, &end, 10);
    if (port < 0 || port > 65535 || end == listen.c_str() + colon + 1 || *end)
        usageError("--listen needs HOST:PORT");
    const std::string host = listen.substr(0, colon);

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    GuardedServer server{RequestBounds{}};
    SiteFiles site(dir);
    server.Get(R"(/.*)",
               [&](const httplib::Request& req, httplib::Response& res) { answerSite(site, req, res); });
    const int bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "ketralon-site: cannot listen on %s\n", listen.c_str());
        return 1;
    }
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.stop();
    });
    std::fprintf(stderr, "ketralon-site: serving %s on http://%s:%d/\n", dir.c_str(), host.c_str(), bound);
    server.listen_after_bind();
    // Stopped by a signal (the waiter's stop), or the server failed and the waiter must be woken.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
