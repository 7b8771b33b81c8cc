#pragma once
// The persistent key-value store of 32-bit integers, floats and strings. Every write is stored at
// once (or, while the device cannot take it, kept and stored in order as soon as it can). A missing key reads 0, 0 or the empty string. An integer read of a float key yields the
// float truncated toward zero; a float read of an integer key yields it converted; a string read
// of a number, or a number read of a string, yields the missing value.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::platform::settings {

// The integer under key.
std::int32_t getInt(std::string_view key);
// Stores an integer under key.
void setInt(std::string_view key, std::int32_t value);
// The float under key.
float getFloat(std::string_view key);
// Stores a float under key.
void setFloat(std::string_view key, float value);
// The string under key.
std::string getString(std::string_view key);
// Stores a string under key.
void setString(std::string_view key, std::string_view value);

// Makes the writes made during its lifetime one transaction (a purchase): all are kept or none.
class WriteGroup {
 public:
  WriteGroup();
  ~WriteGroup();
  WriteGroup(const WriteGroup&) = delete;
  WriteGroup& operator=(const WriteGroup&) = delete;
};

// The message to show the player, once, when progress cannot be saved ("" otherwise).
std::string takeSaveNotice();

}  // namespace velmora::platform::settings
