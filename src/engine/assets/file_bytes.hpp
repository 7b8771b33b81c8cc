#pragma once
// Reading a whole asset file into memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace velmora::engine {

// The whole file, or nothing when there is no regular file there; a file that exists but cannot
// be read raises platform::LoadError.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file);

}  // namespace velmora::engine
