#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "service.hpp"
#include "store.hpp"

namespace velmora::highscore::testing {

// A clock the test moves by hand, so rate limits never depend on how fast the test runs.
class ManualClock {
 public:
  SteadyClock clock() const;
  // The same time as whole seconds of a wall clock.
  std::function<std::int64_t()> wallClock() const;
  void advance(std::chrono::milliseconds by);

 private:
  std::shared_ptr<std::atomic<std::int64_t>> nanos_ =
      std::make_shared<std::atomic<std::int64_t>>(std::int64_t{1'000'000} * 1'000'000'000);
};

// A well-formed installation identifier, different for each n.
std::string installationHash(int n);

// Percent-encodes everything but RFC 3986's unreserved characters, as the game's client does.
std::string percentEncode(std::string_view text);

// The body of a score upload with the fields in the game's order; hash2 is computed from the
// score and try texts unless given.
std::string uploadBody(std::string_view name, std::string_view world, std::string_view hash,
                       std::string_view score, std::string_view tries,
                       std::optional<std::string_view> hash2 = std::nullopt);

// What a request got back.
struct Reply {
  int status = 0;  // 0 when no reply came
  std::string body;
  std::string contentType;
  std::string retryAfter;
  httplib::Headers headers;
  // The value of header `name`, empty when absent.
  std::string header(const std::string& name) const;
};

enum class Backend { Sqlite, Postgres };

// How GoogleTest names a backend in its messages.
inline void PrintTo(Backend backend, std::ostream* out) {
  *out << (backend == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

// Where one test keeps its store: a temporary directory, or a fresh database on the shared
// PostgreSQL test server. Removed again at the end.
class StoreLocation {
 public:
  explicit StoreLocation(Backend backend);
  ~StoreLocation();
  StoreLocation(const StoreLocation&) = delete;
  StoreLocation& operator=(const StoreLocation&) = delete;

  // Set when this backend cannot run here; the test is then skipped with it.
  const std::optional<std::string>& skipReason() const { return skipReason_; }
  StoreOptions options() const;
  // PostgreSQL: makes the server end every connection to this test's database, as a restart
  // of the server would.
  void dropConnections() const;

 private:
  Backend backend_;
  std::optional<std::string> skipReason_;
  std::filesystem::path dir_;
  std::string database_;
  std::string url_;
};

// The service running in this process on 127.0.0.1, on a free port, over its own store.
class RunningService {
 public:
  RunningService(const StoreOptions& store, ServiceOptions options);
  ~RunningService();
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  int port() const { return port_; }
  Reply get(const std::string& target, const httplib::Headers& headers = {}) const;
  Reply post(const std::string& body, const std::string& path = kGamePath) const;
  // Every line the service logged so far.
  std::vector<std::string> logLines() const;

 private:
  struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  std::shared_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  int port_ = 0;
};

// A raw TCP connection to the service on loopback, for requests no well-behaved client sends.
// Every wait is bounded by a guard so a test can never hang.
class RawConnection {
 public:
  // Connects to `port` on 127.0.0.1, from `source` (another loopback address) when given.
  explicit RawConnection(int port, const std::string& source = "");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Fixes the kernel's send buffer of this connection at `bytes`, so what send() accepts is
  // close to what the peer has taken.
  void limitSendBuffer(int bytes);
  // Sends all of `bytes`; false once the peer has closed or reset the connection.
  bool send(std::string_view bytes);
  // True when the peer has answered or closed: a reply, an end of stream or a reset is waiting.
  bool peerHasSpoken();
  // Reads what the peer sends until it closes or a whole reply with its body is in, waiting at
  // most `guard`.
  std::string readReply(std::chrono::milliseconds guard = std::chrono::seconds(20));
  // Waits at most `guard` for the peer to close the connection; true when it did.
  bool waitForClose(std::chrono::milliseconds guard);

 private:
  int fd_ = -1;
  std::string pending_;
};

// The status code of a raw reply text; 0 when there is none.
int statusOf(std::string_view reply);

// An HTTP client for 127.0.0.1:port that sends targets exactly as given.
std::unique_ptr<httplib::Client> loopbackClient(int port);

// Turns a client result into a Reply.
Reply toReply(const httplib::Result& result);

}  // namespace velmora::highscore::testing
