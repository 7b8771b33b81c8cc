#pragma once
// Work split over a few threads for the length of one call (decoding, meshing at load).

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::engine {

// Runs work on this thread and on up to helpers threads more at once (fewer when the system
// gives no more), and returns once every run has returned; work takes its items itself (from an
// atomic counter, say) until none are left.
inline void runSideBySide(std::size_t helpers, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace velmora::engine
