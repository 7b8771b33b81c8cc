#pragma once
// Runs the velmora binary headless in a fresh data folder and reads what it leaves behind.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::e2e {

// One headless run of the binary.
struct ProcessRun {
  int exitCode = -1;
  nlohmann::json report;  // the gameplay fields (reproducible for one seed)
  nlohmann::json timing;  // the wall-clock fields taken out of the report (frame times)
  std::string dump;  // the scene dump at exit, as written
  std::string log;   // stdout and stderr of the process
};

// Moves the wall-clock fields (frame times) out of a report and returns them, leaving the fields
// that a seeded run reproduces.
nlohmann::json takeTiming(nlohmann::json& report);

// A new, empty folder under the system's temporary folder.
std::filesystem::path freshFolder(const std::string& prefix);

// Runs `velmora --headless --autoplay` for frames frames with seed in dataDir (created when
// missing), collecting the report and the scene dump.
ProcessRun runAutoplay(const std::filesystem::path& dataDir, int frames, int seed);

}  // namespace velmora::e2e
