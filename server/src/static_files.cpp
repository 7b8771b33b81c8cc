/*
 * Answers requests for files of a built web folder. serve() has resolve() turn the raw path into a
 * real file inside the root, then picks the media type and cache rule from that file's name. Next
 * it looks for precompressed copies, builds an entity tag for the file it will send, and reads the
 * content only if the client's tag does not match. A path that is refused and a file that is
 * missing both come back as nullopt, so the caller cannot tell them apart. Only the root is kept
 * between calls, and the folder is looked at afresh on each request.
 */
#include "static_files.hpp"

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace velmora::highscore {

namespace fs = std::filesystem;

namespace {

// A year: the longest lifetime caches are asked to keep a file for.
constexpr const char* kForeverCache = "public, max-age=31536000, immutable";
// Files whose name stays while their content changes (index.html, the loader) are revalidated on
// every use, which costs a 304 and nothing more.
constexpr const char* kRevalidateCache = "no-cache";

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

// Extensions are lower case because mediaType() lowers the name before comparing. The array size
// must equal the number of entries: a spare one would hold an empty extension, which every name
// ends with.
constexpr std::array<TypeByExtension, 24> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".txt", "text/plain; charset=utf-8"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".mp3", "audio/mpeg"},
    {".ttf", "font/ttf"},
    {".woff2", "font/woff2"},
    {".gz", "application/gzip"},
}};

// The cast matters because the character functions are undefined for negative values, which a
// plain char can hold for bytes above 127.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Percent-decodes a path; nullopt for a broken escape or a byte no file name may hold.
std::optional<std::string> decodePath(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // Both digits must be present: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 =
      // 65, the letter A. Decoding happens once, so "%252e" becomes "%2e" and not a dot.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int high = hexValue(raw[i + 1]);
      const int low = hexValue(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so "%00" and "%5c" are refused just like the raw bytes.
    if (c == '\0' || c == '\\') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// True when `path` (canonical) lies inside `root` (canonical).
bool inside(const fs::path& root, const fs::path& path) {
  // Compares whole path components rather than characters, so /srv/web2 does not count as inside
  // /srv/web.
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

// The canonical regular file `candidate` leads to when it stays inside `root`.
std::optional<fs::path> confinedFile(const fs::path& root, const fs::path& candidate) {
  std::error_code error;
  // Resolving links comes before the containment test, so the test sees where a link really leads.
  // A missing file fails here too.
  const fs::path real = fs::canonical(candidate, error);
  if (error || !inside(root, real)) return std::nullopt;
  if (!fs::is_regular_file(real, error) || error) return std::nullopt;
  return real;
}

std::optional<std::string> readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // yields an empty string, not nullopt.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

// Builds a quoted tag from size and modification time in hexadecimal. A size of 255 and a time
// count of 4096 give "ff-1000": each part is added with a dash, and the closing quote replaces the
// last one.
std::string entityTag(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  const auto modified = fs::last_write_time(file, error).time_since_epoch().count();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag = "\"";
  for (std::uint64_t value : {static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(modified)}) {
    std::string part;
    do {
      part.insert(part.begin(), kDigits[value & 0xf]);
      value >>= 4;
    } while (value != 0);
    tag += part + "-";
  }
  tag.back() = '"';
  return tag;
}

// Goes through the comma-separated tags of the header and ignores the weak mark, so W/"ff-1000"
// matches "ff-1000". A lone * matches whatever the file's tag is.
bool matchesTag(std::string_view ifNoneMatch, std::string_view tag) {
  while (!ifNoneMatch.empty()) {
    const auto comma = ifNoneMatch.find(',');
    std::string_view item = trim(ifNoneMatch.substr(0, comma));
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == tag) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string_view mediaType(std::string_view fileName) {
  const std::string name = lower(fileName);
  for (const auto& entry : kTypes) {
    // The name must be longer than the extension, so a file called just ".html" gets the default
    // type.
    if (name.size() > entry.extension.size() && name.ends_with(entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

bool isHashedFileName(std::string_view fileName) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    if (isHex(fileName[i])) {
      ++run;
      continue;
    }
    // Runs when a non-hex character ends a run. In "app.3f9a12bc.js" the run of 8 ends at index 12
    // and index 3 holds a dot, so the name counts as hashed. The first condition stops the index
    // from going below zero when the run opens the name, as in "deadbeef.js", which does not
    // count.
    const bool separatedBefore = i >= run + 1 && (fileName[i - run - 1] == '.' ||
                                                  fileName[i - run - 1] == '-');
    if (run >= 8 && separatedBefore && (fileName[i] == '.' || fileName[i] == '-')) return true;
    run = 0;
  }
  return false;
}

AcceptedCodings parseAcceptEncoding(std::string_view header) {
  AcceptedCodings accepted;
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    const auto semicolon = item.find(';');
    const std::string coding = lower(trim(item.substr(0, semicolon)));
    bool refused = false;
    if (semicolon != std::string_view::npos) {
      std::string parameter = lower(trim(item.substr(semicolon + 1)));
      if (parameter.starts_with("q=")) {
        // q=0, q=0.0, q=0.000 refuse the coding; any other weight accepts it.
        const std::string weight = parameter.substr(2);
        refused = !weight.empty() && weight.find_first_not_of("0.") == std::string::npos;
      }
    }
    if (refused) continue;
    // Weights only accept or refuse; they do not rank the codings, since serve() has its own
    // order. Unknown codings are ignored, and an empty header leaves both flags false.
    if (coding == "br") accepted.brotli = true;
    if (coding == "gzip" || coding == "x-gzip") accepted.gzip = true;
    if (coding == "*") accepted.brotli = accepted.gzip = true;
  }
  return accepted;
}

StaticFiles::StaticFiles(const fs::path& root) {
  std::error_code error;
  // The root is stored in canonical form because inside() compares it with canonical file paths.
  root_ = fs::canonical(root, error);
  if (error || !fs::is_directory(root_)) {
    throw std::runtime_error("the web folder is not a directory: " + root.string());
  }
}

std::optional<fs::path> StaticFiles::resolve(std::string_view rawPath) const {
  const auto decoded = decodePath(rawPath);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  fs::path candidate = root_;
  // The path is split after decoding, so an encoded slash or dot is treated like a plain one. A
  // segment holds no slash, so appending it cannot replace the root with an absolute path. Empty
  // segments are skipped: "/a//b.js" leads to a/b.js.
  std::string_view rest(*decoded);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (segment.empty()) continue;
    // "." and "..", and every hidden file or folder (.git, .env), are never served.
    if (segment.front() == '.') return std::nullopt;
    candidate /= std::string(segment);
  }
  std::error_code error;
  // A folder answers with its index page, with or without a trailing slash; "/" has no segments
  // and gets the root's own.
  if (fs::is_directory(candidate, error)) candidate /= "index.html";
  return confinedFile(root_, candidate);
}

std::optional<StaticReply> StaticFiles::serve(std::string_view rawPath,
                                              std::string_view acceptEncoding,
                                              std::string_view ifNoneMatch) const {
  const auto file = resolve(rawPath);
  if (!file) return std::nullopt;

  StaticReply reply;
  const std::string name = file->filename().string();
  // Taken from the original name, so a compressed copy of app.js is still sent as JavaScript.
  reply.contentType = std::string(mediaType(name));
  reply.cacheControl = isHashedFileName(name) ? kForeverCache : kRevalidateCache;

  // A precompressed copy beside the file, brotli before gzip, when the client takes it.
  const AcceptedCodings accepted = parseAcceptEncoding(acceptEncoding);
  fs::path chosen = *file;
  const std::pair<const char*, const char*> codings[] = {{".br", "br"}, {".gz", "gzip"}};
  // The loop goes on after a copy is chosen and also looks when the client takes none, because
  // varyOnEncoding depends on which copies exist, not on this client. The empty contentEncoding
  // test keeps the first match.
  for (const auto& [suffix, coding] : codings) {
    const auto copy = confinedFile(root_, fs::path(file->string() + suffix));
    if (!copy) continue;
    reply.varyOnEncoding = true;
    const bool takes = std::string_view(coding) == "br" ? accepted.brotli : accepted.gzip;
    if (takes && reply.contentEncoding.empty()) {
      chosen = *copy;
      reply.contentEncoding = coding;
    }
  }

  reply.etag = entityTag(chosen);
  // Gives each coding its own tag by inserting before the closing quote: "ff-1000" becomes
  // "ff-1000-br".
  if (!reply.contentEncoding.empty()) reply.etag.insert(reply.etag.size() - 1, "-" + reply.contentEncoding);
  // Returning before the read spares loading the file; the reply keeps its tag and cache headers.
  if (!ifNoneMatch.empty() && matchesTag(ifNoneMatch, reply.etag)) {
    reply.status = 304;
    return reply;
  }
  auto content = readWhole(chosen);
  // A file that vanished or became unreadable since it was resolved is answered like a missing
  // one.
  if (!content) return std::nullopt;
  reply.body = std::move(*content);
  return reply;
}

}  // namespace velmora::highscore
