// site_serving.cpp -- the site's files with their types, compression and validators.
#include "site/site_serving.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace {

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; i++) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool safePath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.size() > 256) return false;
    char previous = '/';
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '/';
        if (!plain) return false;
        if (c == '.' && previous == '/') return false;  // no hidden files, no ".."
        previous = c;
    }
    return path.find("//") == std::string::npos;
}

bool readRegularFile(const std::string& path, std::string& bytes, struct stat& st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (64 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = got == bytes.size();
    }
    ::close(fd);
    return ok;
}

std::string gzipped(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : "";
}

bool compressible(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type == "application/wasm" || type == "application/json" ||
           type == "application/manifest+json" || type == "application/octet-stream" ||
           type == "image/svg+xml";
}

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Whether an If-None-Match value (a list of tags, weak ones too, or "*") names `tag`.
bool matches(const std::string& ifNoneMatch, const std::string& tag) {
    size_t at = 0;
    while (at < ifNoneMatch.size()) {
        size_t comma = ifNoneMatch.find(',', at);
        std::string one = ifNoneMatch.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? ifNoneMatch.size() : comma + 1;
        one.erase(0, one.find_first_not_of(" \t"));
        one.erase(one.find_last_not_of(" \t") + 1);
        if (one.rfind("W/", 0) == 0) one = one.substr(2);
        if (one == tag || one == "*") return true;
    }
    return false;
}

}  // namespace

std::string siteContentType(const std::string& name) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".data", "application/octet-stream"},
    };
    for (const auto& [ending, type] : types) {
        std::string e = ending;
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return type;
    }
    return "application/octet-stream";
}

bool acceptsCoding(const std::string& acceptEncoding, const std::string& coding) {
    std::string value = lowered(acceptEncoding);
    size_t at = 0;
    bool any = false;
    while (at < value.size()) {
        size_t comma = value.find(',', at);
        std::string part = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? value.size() : comma + 1;
        size_t semi = part.find(';');
        std::string name = part.substr(0, semi);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name != coding && name != "*") continue;
        bool taken = true;
        if (semi != std::string::npos) {
            std::string params = part.substr(semi + 1);
            size_t q = params.find("q=");
            if (q != std::string::npos) taken = std::atof(params.c_str() + q + 2) > 0;
        }
        // The coding named outright decides; "*" only for a coding not named.
        if (name == coding) return taken;
        any = taken;
    }
    return any;
}

struct SiteFiles::Impl {
    struct Kept {
        time_t mtime = 0;
        long mtimeNs = 0;
        off_t size = 0;
        std::string etag;
        // The compressed forms, made or read once while the file and the forms beside it stay as they were: a
        // build writes the forms just after the file, and what a request in between found is looked at again.
        std::string besideStamp;
        bool looked = false;
        std::string brotli;
        std::string gzip;
    };
    std::mutex mutex;
    std::map<std::string, Kept> kept;
};

SiteFiles::SiteFiles(std::string root) : root_(std::move(root)), impl_(std::make_shared<Impl>()) {}

SiteResponse SiteFiles::get(const std::string& requested, const std::string& acceptEncoding,
                            const std::string& ifNoneMatch) {
    SiteResponse response;
    std::string path = requested == "/" ? "/index.html" : requested;
    if (!path.empty() && path.back() == '/') path += "index.html";
    if (!safePath(path)) return response;
    std::string bytes;
    struct stat st;
    if (!readRegularFile(root_ + path, bytes, st)) return response;
    const std::string type = siteContentType(path);
    const bool compress = compressible(type);
    std::string besideStamp;
    for (const char* ending : {".br", ".gz"}) {
        struct stat fst;
        if (::stat((root_ + path + ending).c_str(), &fst) == 0)
            besideStamp += std::to_string(fst.st_mtim.tv_sec) + "." + std::to_string(fst.st_mtim.tv_nsec) +
                           ":" + std::to_string(fst.st_size) + ending;
    }
    std::string etag, coding, compressed;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        Impl::Kept& k = impl_->kept[path];
        if (k.etag.empty() || k.mtime != st.st_mtim.tv_sec || k.mtimeNs != st.st_mtim.tv_nsec ||
            k.size != st.st_size) {
            k = Impl::Kept{st.st_mtim.tv_sec,
                           st.st_mtim.tv_nsec,
                           st.st_size,
                           "\"" + sha256Hex(bytes).substr(0, 32) + "\"",
                           "",
                           false,
                           "",
                           ""};
        }
        if (k.besideStamp != besideStamp) k.looked = false;
        if (compress && !k.looked) {
            // A form made beside the file counts only when it is not older than the file.
            auto beside = [&](const char* ending) {
                std::string form;
                struct stat fst;
                return readRegularFile(root_ + path + ending, form, fst) && fst.st_mtime >= st.st_mtime ? form
                                                                                                        : "";
            };
            k.brotli = beside(".br");
            k.gzip = beside(".gz");
            if (k.gzip.empty()) k.gzip = gzipped(bytes);
            k.looked = true;
            k.besideStamp = besideStamp;
        }
        etag = k.etag;
        if (compress && !k.brotli.empty() && acceptsCoding(acceptEncoding, "br")) {
            coding = "br";
            compressed = k.brotli;
        } else if (compress && !k.gzip.empty() && acceptsCoding(acceptEncoding, "gzip")) {
            coding = "gzip";
            compressed = k.gzip;
        }
    }
    // Each form has a tag of its own, so that a cache never takes one form's 304 for another's bytes.
    const std::string tag = coding.empty() ? etag : etag.substr(0, etag.size() - 1) + "-" + coding + "\"";
    response.headers = {{"Content-Type", type},
                        {"Cache-Control", "no-cache"},
                        {"ETag", tag},
                        {"Vary", "Accept-Encoding"},
                        {"X-Content-Type-Options", "nosniff"}};
    if (matches(ifNoneMatch, tag)) {
        response.status = 304;
        return response;
    }
    response.status = 200;
    if (!coding.empty()) {
        response.headers.emplace_back("Content-Encoding", coding);
        response.body = std::move(compressed);
    } else {
        response.body = std::move(bytes);
    }
    return response;
}
