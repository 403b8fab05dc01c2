// guarded_server.h -- cpp-httplib's server with each request bounded in bytes and in time.
//
// cpp-httplib 0.11.4 bounds a request line and each header line (8 KB) and each read (the read timeout),
// but not the number of header lines, nor how long a client may go on dripping them. This server reads
// each connection through a stream that gives a request at most `requestBytes` (its head and body
// together) and `requestMs` of wall-clock time; past either the connection is closed. Keep-alive is its
// own loop: at most `keepAliveRequests` requests, each waited for at most `keepAliveMs`.
//
// The library would compress a response on its own wherever the client accepts it, on top of what the
// site's serving rules already compressed: the request's Accept-Encoding is handed to the routes as
// SiteAcceptEncoding instead, and the library sees none.
#pragma once

#include <httplib.h>

struct RequestBounds {
    size_t requestBytes = (size_t{1} << 20) + 65536;
    int requestMs = 30'000;
    int readTimeoutMs = 5'000;
    int writeTimeoutMs = 5'000;
    int keepAliveMs = 2'000;
    size_t keepAliveRequests = 100;
};

constexpr const char* SiteAcceptEncoding = "X-Ketralon-Accept-Encoding";

class GuardedServer : public httplib::Server {
  public:
    explicit GuardedServer(const RequestBounds& bounds) : bounds_(bounds) {}

  private:
    bool process_and_close_socket(socket_t sock) override;
    RequestBounds bounds_;
};
