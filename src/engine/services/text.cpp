// Text helpers of the platform: MD5 (OpenSSL's EVP; libmd's in the WebAssembly build, which has
// no OpenSSL), RFC 3986 percent-encoding, floats.

#include "platform/text.hpp"

#if defined(__EMSCRIPTEN__)
#include <md5.h>
#else
#include <openssl/evp.h>
#endif

#include "engine/support/shortest_number.hpp"

namespace velmora::platform::text {

std::string md5Hex(std::string_view bytes) {
#if defined(__EMSCRIPTEN__)
  unsigned char digest[MD5_DIGEST_LENGTH];
  const unsigned int length = MD5_DIGEST_LENGTH;
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  MD5Final(digest, &context);
#else
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
#endif
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

std::string percentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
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
  return std::string(buf, end);
}

}  // namespace velmora::platform::text
