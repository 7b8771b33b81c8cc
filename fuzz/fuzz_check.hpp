#pragma once
// What every fuzz target checks of a load error: it names the file it was given and is one line.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/errors.hpp"

namespace velmora::fuzz {

// Aborts (a finding) with the reason when ok is false.
inline void check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) {
    std::fprintf(stderr, "fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
  }
}

// The checks every LoadError of a loader must pass.
inline void checkLoadError(const platform::LoadError& e, const std::string& file) {
  check(e.file() == file, "the error names another file", e.what());
  check(!e.reason().empty(), "an error without a reason", e.what());
  check(std::string(e.what()).find('\n') == std::string::npos, "an error of more than one line",
        e.what());
}

}  // namespace velmora::fuzz
