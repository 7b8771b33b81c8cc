#pragma once
// A decoder over samples in memory for the audio tests, which can be told to fail after some
// frames as a damaged file does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/assets/sound.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

// Streams a Sound held elsewhere; raises platform::LoadError once failAfter frames are read.
class MemoryStream final : public SoundStream {
 public:
  explicit MemoryStream(const Sound& sound,
                        std::size_t failAfter = std::numeric_limits<std::size_t>::max())
      : sound_(sound), failAfter_(failAfter) {}
  int channels() const override { return sound_.channels; }
  int sampleRate() const override { return sound_.sampleRate; }
  std::size_t read(std::int16_t* out, std::size_t frames) override {
    if (at_ >= failAfter_) throw platform::LoadError("music.ogg", "cannot decode sound: bad page");
    const std::size_t n = std::min({frames, sound_.frames() - at_, failAfter_ - at_});
    std::copy_n(sound_.samples.begin() + static_cast<std::ptrdiff_t>(at_),
                n * static_cast<std::size_t>(sound_.channels), out);
    at_ += n;
    return n;
  }
  void rewind() override { at_ = 0; }

 private:
  const Sound& sound_;
  std::size_t failAfter_, at_ = 0;
};

}  // namespace velmora::engine
