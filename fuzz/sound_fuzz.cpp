// Fuzz target of sound decoding: any bytes give either a header and samples that agree with it or
// one load error naming the file, never a crash or an allocation a lying header asks for.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/assets/sound.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::check;
  const std::string file = "Sounds/fuzz.ogg";
  const std::span bytes(data, size);
  velmora::engine::SoundInfo info;
  try {
    info = velmora::engine::probeSound(bytes, file);
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
    return 0;
  }
  check(info.channels >= 1 && info.channels <= 8 && info.sampleRate >= 1 && info.frames >= 0,
        "a header outside the accepted range was accepted");
  try {
    const auto sound = velmora::engine::decodeSound(bytes, file);
    check(sound.channels == info.channels && sound.sampleRate == info.sampleRate,
          "the decoded sound disagrees with its header");
    check(sound.samples.size() % static_cast<std::size_t>(sound.channels) == 0,
          "a partial frame was decoded");
    check(static_cast<std::int64_t>(sound.frames()) <= info.frames,
          "more frames decoded than the header holds");
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
  }
  return 0;
}
