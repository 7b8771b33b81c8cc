#pragma once
// The engine's own log lines (a missing asset at run time, a refused call): they go to the debug
// log the game writes to as well.

#include <string_view>

namespace velmora::engine {

// Writes one line to the debug log.
void logLine(std::string_view line);

}  // namespace velmora::engine
