// site_serving_tests.cpp -- the site's serving rules: paths, types, compression, validators.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "site/site_serving.h"

namespace {

class Site : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/ketralon-site-test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        root = dir;
        ::mkdir((root + "/site").c_str(), 0755);
        write("site/index.html", "<!doctype html><title>k</title>" + std::string(2000, ' '));
        write("site/ketralon.wasm", std::string(4000, '\0') + "wasm");
        write("site/icon.png", std::string(3000, 'p'));
        write("secret.txt", "outside");
        write("site/.hidden", "hidden");
        ::symlink((root + "/secret.txt").c_str(), (root + "/site/link.txt").c_str());
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(root + "/" + name, std::ios::binary) << bytes;
    }
    std::string header(const SiteResponse& r, const std::string& name) {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        return "";
    }
    static std::string gunzip(const std::string& bytes) {
        z_stream z{};
        inflateInit2(&z, 15 + 16);
        std::string out(1 << 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    }
    std::string root;
};

TEST_F(Site, PathsOutsideTheSiteOrHiddenAreNotFound) {
    SiteFiles site(root + "/site");
    for (const char* path : {"/../secret.txt", "/link.txt", "/.hidden", "/%2e%2e/secret.txt", "//index.html",
                             "/index.html\\", "relative", "/missing.js", "/site/../../secret.txt"})
        EXPECT_EQ(site.get(path, "", "").status, 404) << path;
    EXPECT_EQ(site.get("/", "", "").status, 200);
}

TEST_F(Site, TypesCompressionAndRevalidation) {
    SiteFiles site(root + "/site");
    SiteResponse wasm = site.get("/ketralon.wasm", "gzip, deflate, br", "");
    ASSERT_EQ(wasm.status, 200);
    EXPECT_EQ(header(wasm, "Content-Type"), "application/wasm");
    EXPECT_EQ(header(wasm, "Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(wasm.body), std::string(4000, '\0') + "wasm");
    EXPECT_LT(wasm.body.size(), 200u);
    EXPECT_EQ(header(wasm, "Cache-Control"), "no-cache");
    EXPECT_EQ(header(wasm, "Vary"), "Accept-Encoding");

    SiteResponse plain = site.get("/ketralon.wasm", "gzip;q=0, identity", "");
    EXPECT_EQ(header(plain, "Content-Encoding"), "");
    EXPECT_EQ(plain.body.size(), 4004u);
    EXPECT_NE(header(plain, "ETag"), header(wasm, "ETag")) << "each encoding has a tag of its own";

    SiteResponse png = site.get("/icon.png", "gzip", "");
    EXPECT_EQ(header(png, "Content-Type"), "image/png");
    EXPECT_EQ(header(png, "Content-Encoding"), "") << "images are not compressed again";

    SiteResponse again = site.get("/ketralon.wasm", "gzip", "W/" + header(wasm, "ETag"));
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    // A new build of the file: the old tag no longer matches.
    write("site/ketralon.wasm", "new wasm");
    SiteResponse changed = site.get("/ketralon.wasm", "", header(plain, "ETag"));
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "new wasm");
}

// A form made beside the file at build time is sent as it is (its bytes are not checked: the build makes
// them), brotli first where the client takes it; one older than its file is stale and not sent.
TEST_F(Site, FormsMadeBesideTheFile) {
    write("site/page.js", std::string(3000, 'j'));
    write("site/page.js.br", "made by the build: br");
    write("site/page.js.gz", "made by the build: gz");
    SiteFiles site(root + "/site");
    SiteResponse br = site.get("/page.js", "gzip, deflate, br", "");
    EXPECT_EQ(header(br, "Content-Encoding"), "br");
    EXPECT_EQ(br.body, "made by the build: br");
    SiteResponse gz = site.get("/page.js", "gzip, br;q=0", "");
    EXPECT_EQ(header(gz, "Content-Encoding"), "gzip");
    EXPECT_EQ(gz.body, "made by the build: gz");
    EXPECT_NE(header(br, "ETag"), header(gz, "ETag"));
    EXPECT_EQ(site.get("/page.js", "gzip", header(br, "ETag")).status, 200)
        << "a br tag is not the gzip form's";

    // The file rebuilt after its forms: they are older, and gzip is made here instead.
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (root + "/site/page.js.br").c_str(), past, 0);
    ::utimensat(AT_FDCWD, (root + "/site/page.js.gz").c_str(), past, 0);
    write("site/page.js", std::string(3001, 'k'));
    SiteResponse fresh = site.get("/page.js", "gzip, br", "");
    EXPECT_EQ(header(fresh, "Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(fresh.body), std::string(3001, 'k'));
    // The build's forms of the new file, written just after it: taken from the next request on.
    write("site/page.js.br", "made again: br");
    SiteResponse again = site.get("/page.js", "gzip, br", "");
    EXPECT_EQ(header(again, "Content-Encoding"), "br");
    EXPECT_EQ(again.body, "made again: br");
}

TEST(AcceptsCoding, HeaderValues) {
    static const struct {
        const char* value;
        const char* coding;
        bool accepted;
    } cases[] = {{"gzip", "gzip", true},
                 {"GZIP", "gzip", true},
                 {"deflate, gzip;q=0.5", "gzip", true},
                 {"gzip;q=0", "gzip", false},
                 {"br", "gzip", false},
                 {"", "gzip", false},
                 {"*", "gzip", true},
                 {"identity", "gzip", false},
                 {"x-gzip2, br", "gzip", false},
                 {" gzip ", "gzip", true},
                 {"gzip, deflate, br, zstd", "br", true},
                 {"gzip, deflate", "br", false},
                 {"*, br;q=0", "br", false},
                 {"*;q=0", "br", false},
                 {"brotli", "br", false}};
    for (const auto& c : cases)
        EXPECT_EQ(acceptsCoding(c.value, c.coding), c.accepted) << c.value << " for " << c.coding;
}

}  // namespace
