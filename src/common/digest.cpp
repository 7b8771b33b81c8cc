/*
 * Hashes a byte string with MD5 through whichever library the build has, then spells the digest
 * out as hexadecimal text in a loop that both builds share.
 */
#include "common/digest.hpp"

// OpenSSL's digest; the WebAssembly build, which has no OpenSSL, uses libmd's MD5.
#if defined(__EMSCRIPTEN__)
#include <md5.h>
#else
#include <openssl/evp.h>
#endif

namespace velmora::common {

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
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
#endif
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first: byte 0x3f adds "3" and then "f", so a 16-byte digest fills 32
    // characters.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace velmora::common
