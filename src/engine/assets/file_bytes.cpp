/*
 * Measures a file by seeking to its end, then reads it in one call.
 */
#include "engine/assets/file_bytes.hpp"

#include <fstream>
#include <system_error>

#include "platform/errors.hpp"

namespace velmora::engine {

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file) {
  std::error_code ec;
  // With ec, a failed status query gives nullopt instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw platform::LoadError(file.string(), "cannot open");
  std::vector<std::uint8_t> bytes;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg reports failure as -1, which the cast below would turn into a huge size.
  if (size < 0) throw platform::LoadError(file.string(), "cannot read");
  bytes.resize(static_cast<std::size_t>(size));
  // An empty file skips the read and gives an empty vector, not nullopt.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
    throw platform::LoadError(file.string(), "cannot read");
  return bytes;
}

}  // namespace velmora::engine
