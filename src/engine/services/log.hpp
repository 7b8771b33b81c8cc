#pragma once
// The game's log: one line per event. Every line goes to a file (timestamped, rotated, with player
// names and installation identifiers masked) and is kept in memory so tests and tools can read
// what was said; warnings and errors also go to the terminal, debug lines only when asked.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

namespace velmora::engine {

// How much a line matters: debug lines are for developers, warnings and errors for the user too.
enum class LogLevel { Debug, Warning, Error };

// Where a log writes.
struct LogConfig {
  std::string file;                        // the file appended to ("" none)
  bool terminal = true;                    // warnings and errors to stderr
  bool debugToTerminal = false;            // debug lines to stderr as well
  std::uintmax_t rotateBytes = 1u << 20;   // a file that reaches this size is rotated
  int keptFiles = 2;                       // rotated files kept: file.1 (newest) .. file.N
};

class Log {
 public:
  explicit Log(LogConfig config);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  // Writes one debug line (a line break inside it is kept as "\n" text so a line stays a line).
  void write(std::string_view line) { write(LogLevel::Debug, line); }
  // Writes one line of the given level.
  void write(LogLevel level, std::string_view line);
  // The latest lines as written by the game (no timestamp, nothing masked), oldest first.
  const std::deque<std::string>& recent() const { return recent_; }
  // Whether any recent line contains the text.
  bool contains(std::string_view text) const;
  // How many lines are kept in memory at most.
  static constexpr std::size_t kKept = 4096;

  // The line as it goes to the file and terminal: names and identifiers in request addresses
  // and forms replaced by a mark, control characters escaped.
  static std::string masked(std::string_view line);

 private:
  void openFile();
  void rotate();

  LogConfig config_;
  std::FILE* file_ = nullptr;
  std::uintmax_t fileBytes_ = 0;
  std::deque<std::string> recent_;
};

}  // namespace velmora::engine
