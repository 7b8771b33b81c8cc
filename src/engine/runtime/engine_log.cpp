#include "engine/runtime/engine_log.hpp"

#include <cstdio>

#include "engine/services/services.hpp"

namespace velmora::engine {

void logLine(std::string_view line) {
  if (Services::hasCurrent()) {
    Services::current().log().write(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace velmora::engine
