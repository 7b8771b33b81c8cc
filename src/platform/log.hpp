#pragma once
// The debug log: free-text lines, to stderr and to the data folder's velmora.log.

#include <string_view>

namespace velmora::platform {

// Writes one line to the debug log.
void log(std::string_view line);

}  // namespace velmora::platform
