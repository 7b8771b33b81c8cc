#pragma once
// What the device says about itself.

#include <string>

namespace velmora::platform {

// The device's unique identifier as text.
std::string deviceUniqueIdentifier();
// The local date and time as text in the platform's default format.
std::string localDateTimeText();
// 128 bits from the operating system's random source, as 32 lowercase hex digits.
std::string osRandomHex();

}  // namespace velmora::platform
