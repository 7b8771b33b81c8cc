// Fuzz target of the settings store reading a foreign file: any bytes where the store should be
// give a store that answers reads and takes writes, never a crash. A file that is moved aside is
// moved byte for byte; a write reported committed reads back after reopening.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/services/settings_store.hpp"
#include "fuzz_check.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("velmora-store-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::check;
  const fs::path dir = workDir() / "data";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "settings.db").string();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));

  bool committed = false;
  {
    velmora::engine::SettingsStore store(file, nullptr);
    if (!store.movedAsidePath().empty()) {
      check(readBytes(store.movedAsidePath()) == bytes, "the moved-aside copy differs");
    }
    // Every kind of read of what the file held answers without harm.
    for (const char* key : {"coins", "VelmoraHighscore", "World.name", "World.gravity", ""}) {
      (void)store.getInt(key);
      (void)store.getFloat(key);
      (void)store.getString(key);
    }
    committed = store.setInt("coins", 7) && store.setString("World.name", "Candyland");
  }
  if (committed) {
    velmora::engine::SettingsStore again(file, nullptr);
    check(again.movedAsidePath().empty(), "a store that took writes was moved aside");
    check(again.getInt("coins") == 7 && again.getString("World.name") == "Candyland",
          "a committed write did not read back");
  }
  return 0;
}
