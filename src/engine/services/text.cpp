// Text helpers of the platform: MD5 (shared with the highscore service), RFC 3986
// percent-encoding, floats.

#include "platform/text.hpp"

#include "common/digest.hpp"
#include "engine/support/shortest_number.hpp"

namespace velmora::platform::text {

std::string md5Hex(std::string_view bytes) { return common::md5Hex(bytes); }

// Works on bytes, not characters, so a UTF-8 "é" (C3 A9) becomes "%C3%A9", and a space becomes
// "%20", not "+".
std::string percentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  // The unsigned type matters: a negative char shifted right by 4 would index before the start of
  // kHex.
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string formatFloat(float value) {
  char buf[64];
  char* end = engine::writeShortest(buf, buf + sizeof buf, value);
  if (!end) return "0";
  // The end pointer bounds the text, since writeShortest adds no terminating zero.
  return std::string(buf, end);
}

}  // namespace velmora::platform::text
