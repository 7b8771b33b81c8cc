#pragma once
// Reading the debug log a test's runtime wrote into its data folder.

#include <filesystem>
#include <string_view>

namespace velmora::tests {

// Number of lines of <dataDir>/velmora.log that contain part.
int logLinesWith(const std::filesystem::path& dataDir, std::string_view part);

}  // namespace velmora::tests
