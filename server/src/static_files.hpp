#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::highscore {

// What the service answers for a file of the game folder.
struct StaticReply {
  int status = 200;
  std::string contentType;
  std::string contentEncoding;  // "br" or "gzip" when a precompressed copy was chosen
  std::string cacheControl;
  std::string etag;
  bool varyOnEncoding = false;  // a precompressed copy exists, so caches must key on it
  std::string body;             // empty for 304
};

// The media type of a file, by its extension; application/octet-stream when unknown.
std::string_view mediaType(std::string_view fileName);

// True when the file name carries a content hash (a dot- or dash-separated run of at least 8
// hexadecimal digits), so its content never changes under that name and may be cached for good.
bool isHashedFileName(std::string_view fileName);

// The codings the client accepts, from its Accept-Encoding header.
struct AcceptedCodings {
  bool brotli = false;
  bool gzip = false;
};
AcceptedCodings parseAcceptEncoding(std::string_view header);

// A built game folder served read-only at "/". Paths are confined to the folder: "..", dot
// files, NUL and backslashes are refused, and a symbolic link that leads outside is not
// followed.
class StaticFiles {
 public:
  // Throws std::runtime_error when `root` is not a directory.
  explicit StaticFiles(const std::filesystem::path& root);

  // The reply for the raw (still percent-encoded) request path, or nullopt when no file of the
  // folder answers it. `acceptEncoding` and `ifNoneMatch` are the request's headers.
  std::optional<StaticReply> serve(std::string_view rawPath, std::string_view acceptEncoding,
                                   std::string_view ifNoneMatch) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  // The file a raw path names inside the folder, or nullopt when it is refused or missing.
  std::optional<std::filesystem::path> resolve(std::string_view rawPath) const;

  std::filesystem::path root_;
};

}  // namespace velmora::highscore
