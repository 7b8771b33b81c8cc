#pragma once
// The engine's own log lines (a missing asset at run time, a refused call): they go to the log
// the game writes to as well.

#include <string_view>

namespace velmora::engine {

// Writes one debug line to the log (its file only, unless debug lines are asked for).
void logLine(std::string_view line);
// Writes one warning to the log: its file and the terminal.
void logWarning(std::string_view line);

}  // namespace velmora::engine
