/*
 * Sends the engine's log lines to the current Services' log, or to stderr, without their level,
 * while there is none.
 */
#include "engine/runtime/engine_log.hpp"

#include <cstdio>

#include "engine/services/services.hpp"

namespace velmora::engine {

namespace {

void write(LogLevel level, std::string_view line) {
  if (Services::hasCurrent()) {
    Services::current().log().write(level, line);
    return;
  }
  // The precision bounds the output, because a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

void logLine(std::string_view line) { write(LogLevel::Debug, line); }

void logWarning(std::string_view line) { write(LogLevel::Warning, line); }

}  // namespace velmora::engine
