#pragma once
// The debug log: free-text lines to stderr and to a file in the data folder, with the latest
// lines kept in memory so tests and tools can read what was said.

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

namespace velmora::engine {

class Log {
 public:
  // Appends to file (none: no file); echo to stderr when toStderr.
  Log(std::string file, bool toStderr);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  // Writes one line (a line break inside it is kept as "\n" text so a line stays a line).
  void write(std::string_view line);
  // The latest lines, oldest first (at most kKept).
  const std::deque<std::string>& recent() const { return recent_; }
  // Whether any recent line contains the text.
  bool contains(std::string_view text) const;
  // How many lines were kept in memory at most.
  static constexpr std::size_t kKept = 4096;

 private:
  std::FILE* file_ = nullptr;
  bool toStderr_;
  std::deque<std::string> recent_;
};

}  // namespace velmora::engine
