/*
 * Launches the velmora program through the shell and gathers the files it leaves into a
 * ProcessRun. A test takes a folder from freshFolder, hands it to runAutoplay and removes it
 * itself afterwards. The report is split by takeTiming, so that what remains can be compared
 * between runs of one seed.
 */
#include "velmora_process.hpp"

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace velmora::e2e {

namespace {

// A file that can't be opened reads as empty.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The random number separates processes and the counter separates calls within one, so the same
// prefix can be used twice in a test.
std::filesystem::path freshFolder(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::random_device device;
  auto folder = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(device()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

nlohmann::json takeTiming(nlohmann::json& report) {
  nlohmann::json timing = nlohmann::json::object();
  // A null or discarded report passes through untouched.
  if (!report.is_object()) return timing;
  for (const char* key : {"frame_ms", "simulation_ms", "render_ms"}) {
    if (!report.contains(key)) continue;
    timing[key] = report[key];
    report.erase(key);
  }
  return timing;
}

ProcessRun runAutoplay(const std::filesystem::path& dataDir, int frames, int seed) {
  std::filesystem::create_directories(dataDir);
  const auto report = dataDir / "report.json";
  const auto dump = dataDir / "dump.jsonl";
  const auto output = dataDir / "output.txt";
  std::ostringstream command;
  command << '"' << VELMORA_BINARY_DIR << "/velmora\" --headless --autoplay --frames " << frames
          << " --seed " << seed << " --data-dir \"" << dataDir.string() << "\" --assets \""
          << VELMORA_SOURCE_DIR << "/assets\" --report \"" << report.string()
          << "\" --dump-scene \"" << dump.string() << "\" > \"" << output.string() << "\" 2>&1";
  ProcessRun run;
  const int status = std::system(command.str().c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = readFile(output);
  run.dump = readFile(dump);
  const std::string reportText = readFile(report);
  // A missing or broken report becomes a discarded value, so callers test is_object() first.
  run.report = nlohmann::json::parse(reportText, nullptr, false);
  run.timing = takeTiming(run.report);
  return run;
}

}  // namespace velmora::e2e
