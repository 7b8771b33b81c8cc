/*
 * Looks up values in ordered name/value lists and converts raw request text. parseQuery cuts the
 * query into pieces and runs each name and value through formDecode. Header names match in any
 * case through sameName, while parameter names must match exactly.
 */
#include "http_message.hpp"

#include <strings.h>

namespace velmora::highscore {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  // The size test keeps a mere prefix from matching, and bounds the comparison for views that are
  // not terminated.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

bool Request::hasParam(std::string_view name) const { return paramCount(name) > 0; }

std::size_t Request::paramCount(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [key, value] : params) count += key == name ? 1 : 0;
  return count;
}

// An absent parameter and an empty one look the same here; hasParam tells them apart.
std::string Request::param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

void Response::setHeader(std::string name, std::string value) {
  for (auto& [key, old] : headers) {
    if (sameName(key, name)) {
      // The entry keeps its place and the existing spelling of its name.
      old = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

std::optional<std::string> formDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must be present: for "%4" at i = 0, 2 >= 2 holds and decoding fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    // Splitting before decoding keeps %26 and %3D as data. Without another '&', amp is npos and
    // substr takes the rest.
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto name = formDecode(pair.substr(0, eq));
    auto value = formDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    params.emplace_back(std::move(*name), std::move(*value));
  }
  return params;
}

std::string escapeForLog(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The limit counts input bytes; each escaped one takes four characters, so the output can be
  // longer.
  const std::size_t shown = text.size() < limit ? text.size() : limit;
  out.reserve(shown + 16);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The range starts at 0x21, so a space becomes \x20. Escaping the backslash keeps a literal
    // \x41 in the input distinct from an escaped byte.
    if (byte >= 0x21 && byte < 0x7f && byte != '\\') {
      out.push_back(static_cast<char>(byte));
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    }
  }
  if (shown < text.size()) out += "...";
  return out;
}

}  // namespace velmora::highscore
