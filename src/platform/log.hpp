#pragma once
// The debug log: free-text lines to the log file (velmora.log in the state folder); the terminal
// shows them only when the game runs with --verbose.

#include <string_view>

namespace velmora::platform {

// Writes one line to the debug log.
void log(std::string_view line);

}  // namespace velmora::platform
