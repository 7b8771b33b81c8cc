#pragma once
// The real HTTP backend: libcurl's multi interface, advanced once per frame without blocking.
// Every request has a connect timeout and an overall timeout, verifies TLS peers and host names,
// speaks only HTTP and HTTPS, follows no redirects, and reads at most a capped number of body
// bytes (a longer reply is cut there and the cut is logged).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/net/http_limits.hpp"
#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// libcurl multi-interface HTTP backend.
class CurlHttpBackend final : public HttpBackend {
 public:
  // A backend whose requests use the given limits.
  explicit CurlHttpBackend(HttpLimits limits = {});
  ~CurlHttpBackend() override;
  CurlHttpBackend(const CurlHttpBackend&) = delete;
  CurlHttpBackend& operator=(const CurlHttpBackend&) = delete;

  // Starts the request and lets curl make its first step at once; returns its id.
  std::uint64_t send(const HttpRequest& request) override;
  // Lets curl advance every request in flight (never waits) and collects finished ones.
  void poll() override;
  // The reply of a finished request, once.
  std::optional<platform::HttpResponse> take(std::uint64_t id) override;
  // Whether the request has finished.
  bool finished(std::uint64_t id) const override;

  // Number of requests still in flight.
  std::size_t inFlight() const;
  // The limits requests are sent with.
  const HttpLimits& limits() const { return limits_; }

  // The body of a URL-encoded form, each name and value escaped by libcurl, in field order.
  static std::string encodeForm(const platform::HttpForm& fields);

 private:
  struct Transfer;
  // Starts libcurl and the multi handle at the first request.
  void start();
  void finish(Transfer& transfer, int curlCode);

  HttpLimits limits_;
  void* multi_ = nullptr;  // CURLM*, made at the first request
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> inFlight_;
  std::unordered_map<std::uint64_t, platform::HttpResponse> done_;
};

}  // namespace velmora::engine
