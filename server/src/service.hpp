#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http_message.hpp"
#include "http_server.hpp"
#include "limits.hpp"
#include "static_files.hpp"
#include "rate_limiter.hpp"
#include "store.hpp"

namespace velmora::highscore {

// The path every game request goes to.
inline constexpr const char* kGamePath = "/vantor/highscore/index.php";
// The privacy page the game's privacy button opens.
inline constexpr const char* kPrivacyPath = "/privacy-policy";

// Where log lines go: one line each, without its newline. Never given a request's identifiers,
// names, query or body.
using LogSink = std::function<void(std::string_view line)>;

// A sink writing to standard error.
LogSink stderrLog();

// The system's wall clock in whole seconds since 1970.
std::function<std::int64_t()> systemWallClock();

struct ServiceOptions {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: the system picks a free port
  std::size_t threads = 4;  // workers running requests (and the bound on store connections)
  HttpLimits http;
  RateLimit installationLimit = kInstallationLimit;
  RateLimit addressLimit = kAddressLimit;
  // Take the client address from X-Forwarded-For, for a service behind a load balancer.
  bool trustProxy = false;
  bool accessLog = true;
  // A built game folder served at "/" beside the game's requests; empty serves none.
  std::filesystem::path webRoot;
  // The origin of a game hosted elsewhere that may call the service from a browser ("*" for any);
  // empty allows none but the service's own.
  std::string allowedOrigin;
  SteadyClock clock = systemSteadyClock();
  // Seconds of the wall clock: when uploads arrive and name reservations end.
  std::function<std::int64_t()> wallClock = systemWallClock();
  // Keep the rate limiters' buckets in the store (PostgreSQL), shared by every process.
  bool sharedRateLimit = false;
  LogSink log = stderrLog();
};

// The highscore service: the game's three requests, the privacy page and, when given, the game
// folder, answered over the bounded HTTP server.
class Service {
 public:
  Service(ServiceOptions options, std::shared_ptr<Store> store);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket and returns its port; throws std::runtime_error on failure.
  int bind();
  // Serves requests until stop(); returns false if serving could not start.
  bool run();
  // Stops run() from another thread or a signal-waiting thread.
  void stop();
  // True while run() is serving.
  bool running() const;

 private:
  // Before the body is read: refuses a target over its bound and a client over its rate.
  std::optional<Response> screen(const Request& head);
  // A whole request.
  Response handle(const Request& request);
  void route(const Request& request, Response& response);
  void handleGet(const Request& request, Response& response);
  void handlePost(const Request& request, Response& response);
  void handlePrivacy(const Request& request, Response& response);
  void handleStatic(const Request& request, Response& response);
  // Adds the cross-origin headers when the request comes from the allowed origin.
  void allowOrigin(const Request& request, Response& response) const;
  // Takes a token from the bucket of installation `hash` when it is an installation
  // identifier; on refusal answers 429 and returns false.
  bool admit(std::string_view hash, Response& response);
  // One token from `key`'s bucket: the shared one in the store when so configured.
  RateLimiter::Decision take(RateLimiter& local, const RateLimit& limit, const std::string& key);
  void unavailable(const StoreError& error, Response& response);
  void logAccess(const std::string& method, const std::string& path, int status,
                 std::size_t bytes) const;

  ServiceOptions options_;
  std::shared_ptr<Store> store_;
  RateLimiter installations_;
  RateLimiter addresses_;
  std::unique_ptr<StaticFiles> web_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace velmora::highscore
