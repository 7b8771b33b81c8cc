// The libcurl backend against real peers on 127.0.0.1: what arrives at a cpp-httplib server byte
// for byte, replies and failures, the body cap, TLS verification.
#include "engine/net/curl_http_backend.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/services/services.hpp"
#include "engine/services/system.hpp"
#include "support/loopback_http.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;
using platform::HttpResponse;
using test::CannedReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;

// Short limits so the failure cases finish quickly.
HttpLimits quickLimits() {
  // Only the two timeouts are shortened. The body cap keeps its default of 65536 bytes, which
  // LongBodiesAreCutAtTheCapAndLogged relies on.
  HttpLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(1000);
  limits.totalTimeout = std::chrono::milliseconds(1500);
  return limits;
}

// Gives each test a Services of its own on a headless system, with a data directory that lives as
// long as the test. The backends are handed only their limits, never the services; what they log
// is still looked up in services_->log().
class CurlHttpBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the directories apart when several test processes run
    // at the same time.
    dir_ = fs::temp_directory_path() /
           ("velmora-net-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run with the same process id would bring its old files along;
    // removing a path that does not exist is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ServicesConfig config;
    config.dataDir = dir_.string();
    config.logToStderr = false;
    // Services is built on a reference to the system, so the system comes first here and is
    // declared before services_, which makes it the last of the two to be destroyed.
    system_ = std::make_unique<HeadlessSystem>([](std::string_view) {});
    services_ = std::make_unique<Services>(config, *system_);
  }
  void TearDown() override {
    // The services go before the directory they were given as dataDir is deleted.
    services_.reset();
    fs::remove_all(dir_);
  }

  // Polls like the frame loop does until the request has finished (bounded wait).
  static HttpResponse awaitReply(CurlHttpBackend& http, std::uint64_t id) {
    // Longer than the 15 s total timeout of the default limits, so a request that runs into its
    // own timeout still ends as a reply and not as a failed wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!http.finished(id) && std::chrono::steady_clock::now() < deadline) {
      http.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After a missed deadline there may be nothing to take. The check is then recorded as failed
    // and the caller gets an empty response, so it can go on without reading an empty optional.
    auto reply = http.take(id);
    EXPECT_TRUE(reply.has_value()) << "the request never finished";
    return reply.value_or(HttpResponse{});
  }

  bool logged(std::string_view text) const { return services_->log().contains(text); }

  fs::path dir_;
  std::unique_ptr<HeadlessSystem> system_;
  std::unique_ptr<Services> services_;
};

// The method is left at its default, which GetArrivesAsSentAndTheReplyIsTakenOnce expects to be
// GET.
HttpRequest getRequest(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

TEST_F(CurlHttpBackendTest, GetArrivesAsSentAndTheReplyIsTakenOnce) {
  LoopbackHttpServer server([](const ReceivedRequest&) {
    return CannedReply{200, "hello", "text/plain"};
  });
  CurlHttpBackend http(quickLimits());
  // The query is already escaped and must pass through untouched: escaping it again would turn %20
  // into %2520, and decoding %26 would split the value at the ampersand.
  const std::string target = "/vantor/highscore/index.php?findplayer=a%20b%26c%2Bd%C3%A4";
  const auto id = http.send(getRequest(server.baseUrl() + target));
  const HttpResponse reply = awaitReply(http, id);
  EXPECT_FALSE(reply.failed());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "hello");
  EXPECT_EQ(reply.error, "");
  ASSERT_EQ(server.receivedCount(), 1u);
  EXPECT_EQ(server.received()[0].method, "GET");
  EXPECT_EQ(server.received()[0].target, target);
  // Taking a reply also forgets the request: a second take is empty and the id no longer counts as
  // finished.
  EXPECT_FALSE(http.take(id).has_value());
  EXPECT_FALSE(http.finished(id));
}

TEST_F(CurlHttpBackendTest, FormFieldsArriveInOrderEscapedByCurl) {
  LoopbackHttpServer server;
  CurlHttpBackend http(quickLimits());
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = server.baseUrl() + "/vantor/highscore/index.php";
  // Unescaped, the & and = inside the first value would be read as field separators. The field
  // with the empty value must still be sent, as "empty=".
  request.form = {{"name", "a b&c=d+e\xC3\xA4"}, {"world", "300"}, {"empty", ""}, {"try", "7"}};
  const HttpResponse reply = awaitReply(http, http.send(request));
  EXPECT_FALSE(reply.failed());
  ASSERT_EQ(server.receivedCount(), 1u);
  const ReceivedRequest got = server.received()[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, "/vantor/highscore/index.php");
  EXPECT_EQ(got.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(got.body, "name=a%20b%26c%3Dd%2Be%C3%A4&world=300&empty=&try=7");
}

TEST_F(CurlHttpBackendTest, EncodeFormTable) {
  struct Case {
    platform::HttpForm form;
    std::string body;
  };
  // A space becomes %20, not +, and the unreserved characters -._~ stay as they are. The control
  // character case gives its length of 4 because it contains a NUL, which must come out as %00
  // instead of ending the value.
  const Case cases[] = {
      {{}, ""},
      {{{"a", ""}}, "a="},
      {{{"k", "-._~AZaz09"}}, "k=-._~AZaz09"},
      {{{"k", std::string("\n\t\0x", 4)}}, "k=%0A%09%00x"},
      {{{"a b", "/?#"}, {"c", "%"}}, "a%20b=%2F%3F%23&c=%25"},
  };
  for (const Case& c : cases) EXPECT_EQ(CurlHttpBackend::encodeForm(c.form), c.body);
}

TEST_F(CurlHttpBackendTest, ErrorStatusIsAFailureWithItsBody) {
  LoopbackHttpServer server([](const ReceivedRequest&) {
    return CannedReply{500, "boom", "text/plain"};
  });
  CurlHttpBackend http(quickLimits());
  const HttpResponse reply = awaitReply(http, http.send(getRequest(server.baseUrl() + "/x")));
  // failed() covers more than networkError: here the server did answer, so the status and body are
  // kept although the request counts as failed.
  EXPECT_TRUE(reply.failed());
  EXPECT_FALSE(reply.networkError);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "boom");
  EXPECT_EQ(reply.error, "HTTP error 500");
}

TEST_F(CurlHttpBackendTest, NetworkFailuresAreReportedWithoutReply) {
  test::SilentServer silent;
  // The length is passed explicitly because the first byte is a NUL, which would otherwise make
  // the string empty.
  test::RawReplyServer garbage(std::string("\x00\xff\x13garbage\r\n\r\n\x7f", 16));
  struct Case {
    const char* what;
    std::string url;
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(test::refusedPort()) + "/"},
      {"never answers", silent.baseUrl() + "/"},
      {"not HTTP", garbage.baseUrl() + "/"},
      {"unsupported scheme", "ftp://127.0.0.1/"},
      {"malformed address", "http://[::1/"},
  };
  // One backend serves all the cases in turn, so a failed request must also leave it usable for
  // the next one.
  CurlHttpBackend http(quickLimits());
  for (const Case& c : cases) {
    const HttpResponse reply = awaitReply(http, http.send(getRequest(c.url)));
    EXPECT_TRUE(reply.networkError) << c.what;
    EXPECT_TRUE(reply.failed()) << c.what;
    EXPECT_EQ(reply.status, 0) << c.what;
    EXPECT_EQ(reply.body, "") << c.what;
    EXPECT_FALSE(reply.error.empty()) << c.what;
  }
}

TEST_F(CurlHttpBackendTest, BinaryBodiesArriveWhole) {
  std::string binary;
  // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values before repeating, starting
  // with a NUL. The 3000 bytes stay far below the body cap.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 37) & 0xff);
  LoopbackHttpServer server([&](const ReceivedRequest&) {
    return CannedReply{200, binary, "application/octet-stream"};
  });
  CurlHttpBackend http(quickLimits());
  const HttpResponse reply = awaitReply(http, http.send(getRequest(server.baseUrl() + "/")));
  EXPECT_FALSE(reply.failed());
  EXPECT_EQ(reply.body, binary);
}

TEST_F(CurlHttpBackendTest, LongBodiesAreCutAtTheCapAndLogged) {
  const std::string huge(10 * 1024 * 1024, 'x');
  LoopbackHttpServer server([&](const ReceivedRequest& r) {
    return CannedReply{200, r.path == "/exact" ? std::string(64 * 1024, 'y') : huge, "text/plain"};
  });
  CurlHttpBackend http(quickLimits());
  const HttpResponse cut = awaitReply(http, http.send(getRequest(server.baseUrl() + "/huge")));
  // Reaching the cap is not a failure: the status stays 200 and the first 64 KiB are delivered.
  EXPECT_FALSE(cut.failed());
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body.size(), 64u * 1024u);
  EXPECT_TRUE(logged("cut at 65536 bytes"));

  // A body of exactly the cap's size must arrive whole, which catches a limit that is off by one.
  const HttpResponse exact = awaitReply(http, http.send(getRequest(server.baseUrl() + "/exact")));
  EXPECT_EQ(exact.body, std::string(64 * 1024, 'y'));
}

TEST_F(CurlHttpBackendTest, RequestsOverlapAndFinishIndependently) {
  test::SilentServer silent;
  LoopbackHttpServer server([](const ReceivedRequest& r) {
    return CannedReply{200, r.path, "text/plain"};
  });
  // Held by pointer so that the test can destroy it while the stuck request is still open.
  auto http = std::make_unique<CurlHttpBackend>();  // the default limits: 5 s and 15 s
  EXPECT_EQ(http->limits().connectTimeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(http->limits().totalTimeout, std::chrono::milliseconds(15000));
  EXPECT_EQ(http->limits().maxBodyBytes, 65536u);
  const auto stuck = http->send(getRequest(silent.baseUrl() + "/"));
  const auto a = http->send(getRequest(server.baseUrl() + "/a"));
  const auto b = http->send(getRequest(server.baseUrl() + "/b"));
  // Awaited in the reverse of the order sent: polling for b also moves a along, and a's reply
  // waits under its id until it is taken.
  EXPECT_EQ(awaitReply(*http, b).body, "/b");
  EXPECT_EQ(awaitReply(*http, a).body, "/a");
  EXPECT_FALSE(http->finished(stuck));
  EXPECT_EQ(http->inFlight(), 1u);
  // A backend that goes away with a request in flight lets go of it cleanly.
  http.reset();
}

// A self-signed certificate for 127.0.0.1, made for the test.
struct SelfSigned {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  SelfSigned() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // X.509 versions are encoded from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The offsets are seconds from now: valid at once and for one hour.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as issuer is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers all the fields set above.
    X509_sign(cert, key, EVP_sha256());
  }
  // The certificate holds its own reference to the key, so both are released here.
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST_F(CurlHttpBackendTest, TlsPeersAreVerified) {
  SelfSigned identity;
  httplib::SSLServer server(identity.cert, identity.key);
  ASSERT_TRUE(server.is_valid());
  bool reached = false;
  server.Get(".*", [&](const httplib::Request&, httplib::Response& r) {
    reached = true;
    r.set_content("secret", "text/plain");
  });
  // Binding before the thread starts means the port is known when the address is built below.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  CurlHttpBackend http(quickLimits());
  const HttpResponse reply =
      awaitReply(http, http.send(getRequest("https://127.0.0.1:" + std::to_string(port) + "/")));
  // The server thread is joined before the checks, so reading reached cannot race with the handler
  // that writes it.
  server.stop();
  thread.join();
  EXPECT_TRUE(reply.networkError);
  // Looking for this word tells a rejected certificate from other network errors, such as a
  // refused connection.
  EXPECT_NE(reply.error.find("certificate"), std::string::npos) << reply.error;
  EXPECT_EQ(reply.body, "");
  // Verification fails during the handshake, before the request is sent, so the handler must not
  // have run.
  EXPECT_FALSE(reached);
}

}  // namespace
}  // namespace velmora::engine
