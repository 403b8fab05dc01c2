// site_serving.h -- the one set of rules the page's site is served by, wherever it is served from.
//
//   - a path names a file under the site folder only: letters, digits, '.', '-', '_' and '/', no part
//     starting with '.', "/" for index.html; anything else is 404
//   - the type by the name's ending (application/wasm for .wasm, so that browsers compile it as it streams)
//   - compressed where the client accepts it and it pays (text, scripts, wasm, data; not images): brotli
//     from a NAME.br made beside the file at build time, else gzip from a NAME.gz beside it, else gzip made
//     once here and kept while the file is unchanged; a NAME.br or NAME.gz older than its file is not used
//   - "Cache-Control: no-cache" with a strong ETag of the file's bytes: a browser (and the service worker's
//     update check) asks again every time and gets 304 while nothing changed, so a new build is seen on the
//     next load and never mixed with an old one by a cache that guessed a lifetime
//   - Vary: Accept-Encoding, X-Content-Type-Options: nosniff
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SiteResponse {
    int status = 404;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class SiteFiles {
  public:
    explicit SiteFiles(std::string root);
    // `path` as the request gives it (already percent-decoded); the request's Accept-Encoding and
    // If-None-Match header values ("" for none). HEAD is answered as GET without the body by the caller.
    SiteResponse get(const std::string& path, const std::string& acceptEncoding,
                     const std::string& ifNoneMatch);

  private:
    struct Impl;
    std::string root_;
    std::shared_ptr<Impl> impl_;
};

// The type a file of this name is sent with.
std::string siteContentType(const std::string& name);
// Whether an Accept-Encoding header value accepts `coding` ("gzip", "br"; "*" accepts any, a q=0 refuses).
bool acceptsCoding(const std::string& acceptEncoding, const std::string& coding);
