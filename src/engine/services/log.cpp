#include "engine/services/log.hpp"

#include <filesystem>

namespace velmora::engine {

Log::Log(std::string file, bool toStderr) : toStderr_(toStderr) {
  if (file.empty()) return;
  std::error_code ec;
  auto parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  file_ = std::fopen(file.c_str(), "a");
  if (!file_ && toStderr_) std::fprintf(stderr, "log: cannot append to %s\n", file.c_str());
}

Log::~Log() {
  if (file_) std::fclose(file_);
}

void Log::write(std::string_view line) {
  std::string text;
  text.reserve(line.size());
  for (char c : line) {
    if (c == '\n') {
      text += "\\n";
    } else if (c != '\r') {
      text += c;
    }
  }
  if (toStderr_) std::fprintf(stderr, "%s\n", text.c_str());
  if (file_) {
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
  }
  recent_.push_back(std::move(text));
  if (recent_.size() > kKept) recent_.pop_front();
}

bool Log::contains(std::string_view text) const {
  for (const auto& l : recent_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace velmora::engine
