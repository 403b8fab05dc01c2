// guarded_server.cpp -- the bounded stream and the keep-alive loop around cpp-httplib's request handling.
#include "site/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (events | POLLHUP)) != 0;
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if ((peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &length)
              : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

class BoundedStream : public httplib::Stream {
  public:
    BoundedStream(int fd, const RequestBounds& bounds) : fd_(fd), bounds_(bounds) {}
    void nextRequest() {
        used_ = 0;
        deadline_ = nowMs() + bounds_.requestMs;
    }
    // A read that fails, by its timeout or by the request's bounds, ends the connection.
    bool is_readable() const override {
        if (timeLeft(bounds_.readTimeoutMs) > 0 && waitFor(fd_, POLLIN, timeLeft(bounds_.readTimeoutMs)))
            return true;
        cut_ = true;
        return false;
    }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, bounds_.writeTimeoutMs); }
    ssize_t read(char* ptr, size_t size) override {
        if (used_ >= bounds_.requestBytes || timeLeft(bounds_.readTimeoutMs) <= 0) {
            cut_ = true;
            return -1;
        }
        if (!is_readable()) return -1;
        ssize_t n = ::recv(fd_, ptr, std::min(size, bounds_.requestBytes - used_), 0);
        if (n > 0) used_ += static_cast<size_t>(n);
        return n;
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }
    // A read failed: the connection is not read any further.
    bool cut() const { return cut_; }

  private:
    // The read timeout, or less where the request's own time runs out first.
    int timeLeft(int timeoutMs) const {
        int64_t left = deadline_ - nowMs();
        return static_cast<int>(left < timeoutMs ? (left < 0 ? 0 : left) : timeoutMs);
    }
    int fd_;
    RequestBounds bounds_;
    size_t used_ = 0;
    int64_t deadline_ = 0;
    mutable bool cut_ = false;
};

}  // namespace

bool GuardedServer::process_and_close_socket(socket_t sock) {
    BoundedStream stream(sock, bounds_);
    const std::function<void(httplib::Request&)> setup = [](httplib::Request& req) {
        auto [first, last] = req.headers.equal_range("Accept-Encoding");
        std::string accepted;
        for (auto it = first; it != last; ++it)
            accepted += (accepted.empty() ? "" : ", ") + it->second;
        req.headers.erase(first, last);
        if (!accepted.empty()) req.headers.emplace(SiteAcceptEncoding, accepted);
    };
    bool ok = false;
    for (size_t left = bounds_.keepAliveRequests; left > 0 && is_running(); left--) {
        const int wait = left == bounds_.keepAliveRequests ? bounds_.readTimeoutMs : bounds_.keepAliveMs;
        if (!waitFor(sock, POLLIN, wait)) break;
        stream.nextRequest();
        bool closed = false;
        ok = process_request(stream, left == 1, closed, setup);
        if (!ok || closed || stream.cut()) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
