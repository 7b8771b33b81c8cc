/*
 * Writes each log line to up to three places: the terminal, an append-only file and a bounded list
 * in memory. The constructor opens the file, and write() masks the line for terminal and file,
 * rotates when the line would not fit, then flushes. The in-memory copy skips the masking. A null
 * file_ means no file output, while the other two go on working.
 */
#include "engine/services/log.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace velmora::engine {

namespace fs = std::filesystem;

namespace {

// Query and form keys whose values name a player or identify an installation.
constexpr std::array<std::string_view, 5> kPrivateKeys = {"findPlayer", "findplayer", "name",
                                                          "hash", "hash2"};

// Looks backwards from the '=' at equals for a listed key. In "?hash2=ab", "hash" is compared with
// "ash2" and fails, then "hash2" matches.
bool isPrivateKeyAt(std::string_view line, std::size_t equals, std::size_t& keyStart) {
  for (std::string_view key : kPrivateKeys) {
    // Keeps the unsigned subtraction below from wrapping when the line is shorter than the key.
    if (equals < key.size()) continue;
    const std::size_t start = equals - key.size();
    if (line.substr(start, key.size()) != key) continue;
    // The key must start a query or form field, not end a longer word ("username=").
    if (start == 0 || line[start - 1] == '?' || line[start - 1] == '&' || line[start - 1] == ' ') {
      keyStart = start;
      return true;
    }
  }
  return false;
}

std::string timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Continues at the terminator strftime left; the padding turns 7 ms into ".007Z".
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
  return text;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "debug";
}

}  // namespace

Log::Log(LogConfig config) : config_(std::move(config)) { openFile(); }

Log::~Log() {
  if (file_) std::fclose(file_);
}

void Log::openFile() {
  if (config_.file.empty()) return;
  std::error_code ec;
  const fs::path path(config_.file);
  // A failure here is not reported on its own, because the fopen below then fails too.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  file_ = std::fopen(config_.file.c_str(), "a");
  if (!file_) {
    if (config_.terminal) std::fprintf(stderr, "velmora: cannot append to the log %s\n", config_.file.c_str());
    return;
  }
  // Append mode keeps earlier content, so its size has to count towards the rotation limit.
  const auto size = fs::file_size(path, ec);
  fileBytes_ = ec ? 0 : size;
}

// Needs an open file_. With keptFiles 2, file.2 is deleted, file.1 becomes file.2 and the current
// file becomes file.1.
void Log::rotate() {
  std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  const std::string base = config_.file;
  if (config_.keptFiles <= 0) {
    fs::remove(base, ec);
  } else {
    fs::remove(base + "." + std::to_string(config_.keptFiles), ec);
    // Goes from the oldest down, so each target name is free before a rename. Missing files only
    // set ec, which is ignored.
    for (int i = config_.keptFiles - 1; i >= 1; --i)
      fs::rename(base + "." + std::to_string(i), base + "." + std::to_string(i + 1), ec);
    fs::rename(base, base + ".1", ec);
  }
  fileBytes_ = 0;
  openFile();
}

std::string Log::masked(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    std::size_t keyStart = 0;
    // The key itself is already in out, so only the value is replaced: "?name=Bob&x=1" gives
    // "?name=[hidden]&x=1".
    if (c == '=' && isPrivateKeyAt(line, i, keyStart)) {
      out += '=';
      std::size_t end = i + 1;
      while (end < line.size() && line[end] != '&' && line[end] != ' ' && line[end] != '\n') ++end;
      if (end > i + 1) out += "[hidden]";
      // The loop's ++i then lands on the delimiter, which is copied or escaped like other
      // characters.
      i = end - 1;
      continue;
    }
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

void Log::write(LogLevel level, std::string_view line) {
  // Unlike masked(), this copy drops carriage returns and leaves other control characters as they
  // are.
  std::string kept;
  kept.reserve(line.size());
  for (char c : line) {
    if (c == '\n') {
      kept += "\\n";
    } else if (c != '\r') {
      kept += c;
    }
  }
  const bool toTerminal =
      level == LogLevel::Debug ? config_.debugToTerminal : config_.terminal;
  if (toTerminal || file_) {
    const std::string shown = masked(line);
    if (toTerminal) std::fprintf(stderr, "velmora: %s%s\n",
                                 level == LogLevel::Debug ? "" : (std::string(levelName(level)) + ": ").c_str(),
                                 shown.c_str());
    if (file_) {
      const std::string text = timestamp() + " " + levelName(level) + " " + shown + "\n";
      // The fileBytes_ > 0 test lets a line longer than the limit go into an empty file instead of
      // rotating for nothing. A rotateBytes of 0 turns rotation off.
      if (config_.rotateBytes > 0 && fileBytes_ > 0 && fileBytes_ + text.size() > config_.rotateBytes)
        rotate();
      // Checked again because rotate() leaves file_ null when reopening fails.
      if (file_) {
        std::fputs(text.c_str(), file_);
        std::fflush(file_);
        fileBytes_ += text.size();
      }
    }
  }
  recent_.push_back(std::move(kept));
  if (recent_.size() > kKept) recent_.pop_front();
}

// Searches the unmasked copies, where a line break is stored as backslash and n; an empty text
// matches as soon as one line is kept.
bool Log::contains(std::string_view text) const {
  for (const auto& l : recent_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace velmora::engine
