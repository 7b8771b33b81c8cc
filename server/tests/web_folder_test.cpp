// The built game folder served at "/" beside the highscore requests: media types, precompressed
// copies chosen by Accept-Encoding, cache lifetimes, and paths that must never leave the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "static_files.hpp"
#include "test_support.hpp"

namespace velmora::highscore::testing {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first, so a nested path works in one call. The temporary stream closes
// at the end of its statement, which puts the content on disk before the function returns.
void writeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A game folder inside a parent that also holds a file the service must never hand out.
class WebFolder {
 public:
  // Every file has its own short body, so a reply shows which file or which compressed copy was
  // served. The random number in the folder name keeps test runs at the same time apart.
  WebFolder() {
    std::random_device random;
    parent_ = fs::temp_directory_path() / ("velmora-web-test-" + std::to_string(random()));
    root_ = parent_ / "web";
    writeFile(parent_ / "secret.txt", "SECRET");
    writeFile(root_ / "index.html", "<p>home</p>");
    writeFile(root_ / "velmora.0123abcd.wasm", "WASM");
    writeFile(root_ / "velmora.0123abcd.wasm.br", "WASM-BR");
    writeFile(root_ / "velmora.0123abcd.wasm.gz", "WASM-GZ");
    writeFile(root_ / "velmora.js", "JS");
    // The script has a gzip copy but no Brotli one, which forces the fallback when a client
    // accepts both. The style sheet has no copy at all.
    writeFile(root_ / "velmora.js.gz", "JS-GZ");
    writeFile(root_ / "velmora-5e1f00aa99.data", "DATA");
    writeFile(root_ / "style.css", "CSS");
    writeFile(root_ / "levels/one/index.html", "<p>one</p>");
    writeFile(root_ / ".env", "HIDDEN");
    writeFile(root_ / "space name.txt", "SPACE");
    // Both links sit inside the served folder but lead out of it. Their request paths hold no
    // dot-dot, so only resolving the link can show that the target is outside.
    fs::create_symlink(parent_ / "secret.txt", root_ / "leak.txt");
    fs::create_directory_symlink(parent_, root_ / "up");
  }
  ~WebFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    // Links are removed and not followed, so "up", which points back at the parent, causes no
    // loop.
    std::error_code ignored;
    fs::remove_all(parent_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path parent_;
  fs::path root_;
};

// One request and the reply it must get. An empty acceptEncoding means the header is not sent. The
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct FileCase {
  const char* name;
  const char* target;
  const char* acceptEncoding;
  int status;
  const char* type;      // checked when status is 200
  const char* encoding;  // "" for none
  const char* body;
  const char* cache;
};

// Names with a hash may be cached for 31536000 seconds, which is 365 days, because changed content
// gets a new name. The other files get no-cache, which allows storing but asks for revalidation
// before each use. In the weight case, q=0 rules Brotli out although its copy exists, so gzip wins
// at 0.5. The 404 rows leave the remaining columns empty, since they are not compared.
const FileCase kFileCases[] = {
    {"RootIsIndex", "/", "", 200, "text/html; charset=utf-8", "", "<p>home</p>", "no-cache"},
    {"IndexByName", "/index.html", "", 200, "text/html; charset=utf-8", "", "<p>home</p>",
     "no-cache"},
    {"FolderIndex", "/levels/one/", "", 200, "text/html; charset=utf-8", "", "<p>one</p>",
     "no-cache"},
    {"WasmPlain", "/velmora.0123abcd.wasm", "", 200, "application/wasm", "", "WASM",
     "public, max-age=31536000, immutable"},
    {"WasmBrotliPreferred", "/velmora.0123abcd.wasm", "gzip, deflate, br", 200,
     "application/wasm", "br", "WASM-BR", "public, max-age=31536000, immutable"},
    {"WasmGzipOnly", "/velmora.0123abcd.wasm", "gzip", 200, "application/wasm", "gzip", "WASM-GZ",
     "public, max-age=31536000, immutable"},
    {"WasmBrotliRefusedByWeight", "/velmora.0123abcd.wasm", "br;q=0, gzip;q=0.5", 200,
     "application/wasm", "gzip", "WASM-GZ", "public, max-age=31536000, immutable"},
    {"JsWithoutBrotliCopyFallsBackToGzip", "/velmora.js", "br, gzip", 200,
     "text/javascript; charset=utf-8", "gzip", "JS-GZ", "no-cache"},
    {"JsIdentityWhenNothingAccepted", "/velmora.js", "identity", 200,
     "text/javascript; charset=utf-8", "", "JS", "no-cache"},
    {"DashHashedData", "/velmora-5e1f00aa99.data", "", 200, "application/octet-stream", "", "DATA",
     "public, max-age=31536000, immutable"},
    {"Css", "/style.css", "", 200, "text/css; charset=utf-8", "", "CSS", "no-cache"},
    {"EncodedSpace", "/space%20name.txt", "", 200, "text/plain; charset=utf-8", "", "SPACE",
     "no-cache"},
    {"QueryIgnored", "/style.css?v=3", "", 200, "text/css; charset=utf-8", "", "CSS", "no-cache"},
    {"Missing", "/nothing.js", "", 404, "", "", "", ""},
    {"DotDot", "/../secret.txt", "", 404, "", "", "", ""},
    {"DotDotInside", "/levels/../../secret.txt", "", 404, "", "", "", ""},
    {"EncodedDotDot", "/%2e%2e/secret.txt", "", 404, "", "", "", ""},
    {"EncodedSlashDotDot", "/levels%2f..%2f..%2fsecret.txt", "", 404, "", "", "", ""},
    {"Backslash", "/..%5csecret.txt", "", 404, "", "", "", ""},
    {"NulByte", "/index.html%00.png", "", 404, "", "", "", ""},
    {"BrokenEscape", "/index.html%zz", "", 404, "", "", "", ""},
    {"HiddenFile", "/.env", "", 404, "", "", "", ""},
    {"SymlinkToOutsideFile", "/leak.txt", "", 404, "", "", "", ""},
    {"SymlinkToOutsideFolder", "/up/secret.txt", "", 404, "", "", "", ""},
};

// GoogleTest finds this through the argument's namespace and prints the case's name in place of
// the struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// The fixture serves both TEST_P and TEST_F tests. GoogleTest treats these as two suites, so the
// folder, store and service are built once for each. TEST_F bodies must not call GetParam, as they
// have no parameter.
class WebFolderServing : public ::testing::TestWithParam<FileCase> {
 protected:
  static void SetUpTestSuite() {
    // The folder and the store location come first, because the service's options are taken from
    // them.
    folder_ = new WebFolder();
    location_ = new StoreLocation(Backend::Sqlite);
    ServiceOptions options;
    options.webRoot = folder_->root();
    service_ = new RunningService(location_->options(), options);
  }
  static void TearDownTestSuite() {
    // Teardown runs in reverse: the service stops before its store and its folder are removed from
    // under it.
    delete service_;
    delete location_;
    delete folder_;
  }
  static WebFolder* folder_;
  static StoreLocation* location_;
  static RunningService* service_;
};

WebFolder* WebFolderServing::folder_ = nullptr;
StoreLocation* WebFolderServing::location_ = nullptr;
RunningService* WebFolderServing::service_ = nullptr;

TEST_P(WebFolderServing, AnswersAsTheFolderHolds) {
  const FileCase& c = GetParam();
  httplib::Headers headers;
  // An empty table entry leaves the header out altogether, which is a different request from one
  // with an empty value.
  if (*c.acceptEncoding != '\0') headers.emplace("Accept-Encoding", c.acceptEncoding);
  const Reply reply = service_->get(c.target, headers);
  ASSERT_EQ(reply.status, c.status) << reply.body;
  // The leak checks come before the early return, so the body of a 404 is searched too.
  EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
  EXPECT_EQ(reply.body.find("HIDDEN"), std::string::npos);
  if (c.status != 200) return;
  EXPECT_EQ(reply.contentType, c.type);
  // header() gives an empty string for an absent header, so "" in the table demands that no
  // encoding is announced.
  EXPECT_EQ(reply.header("Content-Encoding"), c.encoding);
  EXPECT_EQ(reply.body, c.body);
  EXPECT_EQ(reply.header("Cache-Control"), c.cache);
  // The header must occur exactly once; comparing its value alone would miss a second one added
  // elsewhere.
  EXPECT_EQ(reply.headers.count("Cache-Control"), 1u);
}

// The generator replaces numeric suffixes with the case names, so a test reads as
// Files/WebFolderServing.AnswersAsTheFolderHolds/RootIsIndex.
INSTANTIATE_TEST_SUITE_P(Files, WebFolderServing, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without Vary, a shared cache could hand the gzip copy to a client that cannot unpack it. The
// style sheet has one form only, so its reply carries no Vary.
TEST_F(WebFolderServing, CompressedFileTellsCachesToKeyOnEncoding) {
  const Reply reply = service_->get("/velmora.js", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(reply.header("Vary"), "Accept-Encoding");
  const Reply plain = service_->get("/style.css");
  EXPECT_EQ(plain.header("Vary"), "");
}

TEST_F(WebFolderServing, RevalidationWithTheSameTagGets304) {
  const Reply first = service_->get("/index.html");
  // An empty tag would make the conditional request below meaningless, so the test stops here.
  ASSERT_FALSE(first.header("ETag").empty());
  const Reply again = service_->get("/index.html", {{"If-None-Match", first.header("ETag")}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  // The compressed copy is another representation with another tag.
  const Reply gz = service_->get("/velmora.js", {{"Accept-Encoding", "gzip"}});
  const Reply plain = service_->get("/velmora.js");
  // If both forms shared a tag, a cache holding one could have it confirmed as current for the
  // other.
  EXPECT_NE(gz.header("ETag"), plain.header("ETag"));
}

// With a web root set, the service's own paths must still be answered by their handlers. An
// unknown player is no error: the reply is 200 with an empty body, and no-store keeps caches from
// retaining it.
TEST_F(WebFolderServing, GameRequestsStillAnswerBesideTheFolder) {
  const Reply privacy = service_->get("/privacy-policy");
  EXPECT_EQ(privacy.status, 200);
  EXPECT_NE(privacy.body.find("privacy"), std::string::npos);
  const Reply lookup = service_->get(std::string(kGamePath) + "?findplayer=nobody");
  EXPECT_EQ(lookup.status, 200);
  EXPECT_EQ(lookup.body, "");
  EXPECT_EQ(lookup.header("Cache-Control"), "no-store");
}

// This test starts its own service, since the shared one has no allowed origin. The header must be
// absent both for a different origin and for a request without an Origin, not merely hold another
// value.
TEST(WebFolderOrigin, OnlyTheAllowedOriginGetsCrossOriginHeaders) {
  StoreLocation location(Backend::Sqlite);
  ServiceOptions options;
  options.allowedOrigin = "https://games.example";
  RunningService service(location.options(), options);
  const std::string lookup = std::string(kGamePath) + "?findplayer=nobody";
  const Reply allowed = service.get(lookup, {{"Origin", "https://games.example"}});
  EXPECT_EQ(allowed.header("Access-Control-Allow-Origin"), "https://games.example");
  const Reply other = service.get(lookup, {{"Origin", "https://evil.example"}});
  EXPECT_EQ(other.header("Access-Control-Allow-Origin"), "");
  const Reply none = service.get(lookup);
  EXPECT_EQ(none.header("Access-Control-Allow-Origin"), "");
}

// The hash needs a dot or dash before it and an extension after it. Eight hex digits are enough
// and seven are not. A wrong match would let a file whose name never changes be cached for a year.
TEST(WebFolderTypes, HashedNamesAreRecognised) {
  struct Name {
    const char* file;
    bool hashed;
  };
  for (const Name& n : {Name{"velmora.0123abcd.wasm", true}, Name{"a-deadbeef00.js", true},
                        Name{"velmora.wasm", false}, Name{"index.html", false},
                        Name{"velmora.0123abc.wasm", false}, Name{"xdeadbeef00.js", false},
                        Name{"deadbeefdeadbeef", false}}) {
    EXPECT_EQ(isHashedFileName(n.file), n.hashed) << n.file;
  }
}

}  // namespace
}  // namespace velmora::highscore::testing
