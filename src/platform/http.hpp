#pragma once
// HTTP requests as awaitables for resumable tasks: `HttpResponse r = co_await http::get(url);`.
// The request is sent when the call is made; the reply is collected without blocking a frame.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/coroutine.hpp"

namespace velmora::platform {

// The outcome of a request.
struct HttpResponse {
  // No reply was had: connection refused, timeout, no address configured, ...
  bool networkError = false;
  // HTTP status code (0 without a reply).
  long status = 0;
  // Reply body (cut at the client's size cap).
  std::string body;
  // Error text for the log when the request failed ("" on success).
  std::string error;
  // A network error or an HTTP error status (400 and above).
  bool failed() const { return networkError || status >= 400; }
};

// Form fields in their order, URL-encoded when sent.
using HttpForm = std::vector<std::pair<std::string, std::string>>;

// An awaitable request in flight.
class HttpCall {
 public:
  // Engine use: wraps a request id.
  explicit HttpCall(std::uint64_t id) : id_(id) {}
  bool await_ready() const noexcept;
  void await_suspend(coro::coroutine_handle<> handle) const;
  HttpResponse await_resume() const;

 private:
  std::uint64_t id_;
};

namespace http {
// Sends a GET request now.
HttpCall get(std::string url);
// Sends a POST of a URL-encoded form now.
HttpCall postForm(std::string url, HttpForm fields);
}  // namespace http

}  // namespace velmora::platform
