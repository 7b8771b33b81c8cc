#pragma once
// The HTTP backend of the WebAssembly build: emscripten_fetch (the browser's XMLHttpRequest),
// asynchronous, with the desktop client's limits: no reply headers within the connect timeout or
// no reply within the total timeout aborts the request as a network error, and a body longer
// than the cap is cut there (and the cut is logged). The browser itself follows redirects.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/net/http_limits.hpp"
#include "engine/runtime/backends.hpp"

namespace velmora::engine {

class FetchHttpBackend final : public HttpBackend {
 public:
  explicit FetchHttpBackend(HttpLimits limits = {});
  ~FetchHttpBackend() override;
  FetchHttpBackend(const FetchHttpBackend&) = delete;
  FetchHttpBackend& operator=(const FetchHttpBackend&) = delete;

  // Starts the request (the browser sends it when this frame returns); returns its id.
  std::uint64_t send(const HttpRequest& request) override;
  // Aborts requests past their connect timeout (replies arrive by themselves between frames).
  void poll() override;
  std::optional<platform::HttpResponse> take(std::uint64_t id) override;
  bool finished(std::uint64_t id) const override;

  // Engine use by the fetch callbacks: the request finished with this reply.
  void complete(std::uint64_t id, platform::HttpResponse response);

 private:
  struct Request;
  HttpLimits limits_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Request>> inFlight_;
  std::unordered_map<std::uint64_t, platform::HttpResponse> done_;
};

}  // namespace velmora::engine
