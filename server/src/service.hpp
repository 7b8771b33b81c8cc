#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "limits.hpp"
#include "rate_limiter.hpp"
#include "store.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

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

struct ServiceOptions {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: the system picks a free port
  std::size_t threads = 16;
  RateLimit installationLimit = kInstallationLimit;
  RateLimit addressLimit = kAddressLimit;
  // Take the client address from X-Forwarded-For, for a service behind a load balancer.
  bool trustProxy = false;
  bool accessLog = true;
  SteadyClock clock = systemSteadyClock();
  LogSink log = stderrLog();
};

// The HTTP side of the highscore service: the game's three requests and the privacy page.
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
  void handleGet(const httplib::Request& request, httplib::Response& response);
  void handlePost(const httplib::Request& request, httplib::Response& response);
  void handlePrivacy(const httplib::Request& request, httplib::Response& response);
  // Takes a token from the client address's bucket and, when `hash` is an installation
  // identifier, from that installation's; on refusal answers 429 and returns false.
  bool admit(const httplib::Request& request, std::string_view hash, httplib::Response& response);
  void unavailable(const StoreError& error, httplib::Response& response);

  ServiceOptions options_;
  std::shared_ptr<Store> store_;
  RateLimiter installations_;
  RateLimiter addresses_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace velmora::highscore
