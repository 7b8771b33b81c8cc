// Fuzz target of PNG decoding: any bytes give either a picture whose pixel buffer matches its size
// or one load error naming the file, never a crash or an allocation a lying header asks for.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/assets/image.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = "Images/fuzz.png";
  try {
    const auto image = velmora::engine::decodePng(std::span(data, size), file);
    velmora::fuzz::check(image.width > 0 && image.height > 0, "a picture without pixels");
    velmora::fuzz::check(image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                    static_cast<std::size_t>(image.height) * 4,
                         "the pixel buffer does not match the size");
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
  }
  return 0;
}
