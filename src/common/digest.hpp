#pragma once
// Digests both ends of the highscore wire format compute.

#include <string>
#include <string_view>

namespace velmora::common {

// MD5 of the bytes as 32 lowercase hexadecimal digits; empty when no digest can be made (an
// OpenSSL without MD5).
std::string md5Hex(std::string_view bytes);

}  // namespace velmora::common
