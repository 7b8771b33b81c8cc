#pragma once
// Text helpers: MD5 digests and percent-encoding. Strings are UTF-8 bytes throughout.

#include <string>
#include <string_view>

namespace velmora::platform::text {

// MD5 digest (RFC 1321) of the bytes, as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);
// Percent-encodes a query value (RFC 3986: every byte but unreserved characters).
std::string percentEncode(std::string_view value);
// Decimal text of a float in the platform's default number format (shortest that reads back).
std::string formatFloat(float value);

}  // namespace velmora::platform::text
