#pragma once
// The one error type that crosses the platform boundary: content that cannot be loaded.

#include <stdexcept>
#include <string>

namespace velmora::platform {

// A file that is missing where it is required, or malformed. Raised at load time only; the
// program turns it into one log line naming the file and the reason, and exit status 2.
class LoadError : public std::runtime_error {
 public:
  // file: the path as the user would look for it; reason: what is wrong, in a few words.
  LoadError(std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason),
        file_(std::move(file)),
        reason_(std::move(reason)) {}
  // The file that failed.
  const std::string& file() const { return file_; }
  // What is wrong with it.
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

}  // namespace velmora::platform
