/*
 * Counts a matching line once however often the text occurs in it; an unopenable log gives 0.
 */
#include "support/log_lines.hpp"

#include <fstream>
#include <string>

namespace velmora::tests {

int logLinesWith(const std::filesystem::path& dataDir, std::string_view part) {
  std::ifstream in(dataDir / "velmora.log");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace velmora::tests
