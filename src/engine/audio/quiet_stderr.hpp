#pragma once
// Runs a call with the process's stderr sent to /dev/null: opening a sound device through ALSA
// without a card prints several lines of its own, and the backend says what happened in one.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace velmora::engine {

// Calls f() with stderr silenced and restored afterwards; returns what f returns.
template <class F>
auto withStderrQuiet(F&& f) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  auto result = f();
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

}  // namespace velmora::engine
