#pragma once
// The limits every HTTP request of the game is sent with, the same for every HTTP backend.

#include <chrono>
#include <cstddef>

namespace velmora::engine {

// Limits every request is sent with.
struct HttpLimits {
  // Time allowed to establish the connection (TCP and TLS; in the browser: until the reply's
  // headers arrive).
  std::chrono::milliseconds connectTimeout{5000};
  // Time allowed for the whole request, connection included.
  std::chrono::milliseconds totalTimeout{15000};
  // Largest reply body kept; the transfer stops at this size and the body is cut there.
  std::size_t maxBodyBytes = 64 * 1024;
};

}  // namespace velmora::engine
