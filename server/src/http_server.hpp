#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http_message.hpp"

namespace velmora::highscore {

// The bounds every connection lives within.
struct HttpLimits {
  // Request line and header fields together.
  std::size_t headerBytes = 8 * 1024;
  // Request body, counted after any transfer coding is undone, so chunked bodies are bound too.
  std::size_t bodyBytes = 2 * 1024;
  // A whole request, from its first byte to its last.
  std::chrono::milliseconds requestTime{10'000};
  // A keep-alive connection waiting for its next request.
  std::chrono::milliseconds idleTime{5'000};
  // Writing one reply.
  std::chrono::milliseconds writeTime{10'000};
  // Open connections from one client address (IPv6 by its /64); 0 for no cap.
  std::size_t connectionsPerAddress = 32;
  // Open connections in all.
  std::size_t connections = 20'000;
  // After a stop: how long requests in flight may still take before their connections close.
  std::chrono::milliseconds stopGrace{1'500};
};

// What the HTTP layer asks of the service.
struct HttpHandler {
  // Called with a request's head (no body yet); an answer refuses the request before its body
  // is read (a rate limit, a target too long).
  std::function<std::optional<Response>(const Request& head)> screen;
  // True when `screen` may wait (for a database): it then runs on a worker as well.
  bool screenWaits = false;
  // Answers a complete request; runs on a worker thread, so it may wait for the store.
  std::function<Response(const Request& request)> handle;
  // One access line: method, raw path, status, body bytes (never the query or the body).
  std::function<void(const std::string& method, const std::string& path, int status,
                     std::size_t bytes)>
      access;
};

// An event-driven HTTP/1.1 server: one thread runs every connection's input and output, a small
// pool of workers runs the handler. Every connection is bounded in memory and time.
class HttpServer {
 public:
  HttpServer(HttpLimits limits, HttpHandler handler, std::size_t workers);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the port. Throws std::runtime_error on failure.
  int bind(const std::string& address, int port);
  // Serves until stop() has taken effect; false if serving could not start.
  bool run();
  // Stops accepting, closes idle connections, lets requests in flight finish within the grace
  // time, then returns from run(). Safe from any thread.
  void stop();
  // True while run() is serving.
  bool running() const;

  // What the server's connections share; defined beside them.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmora::highscore
