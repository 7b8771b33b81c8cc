#include "engine/web/vorbis_sound.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <memory>

#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

// Decoded size bound, as on the desktop: an hour of 8-channel 48 kHz audio.
constexpr std::int64_t kMaxFrames = std::int64_t{48000} * 3600;
constexpr int kMaxChannels = 8;

struct Closer {
  void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};
using Decoder = std::unique_ptr<stb_vorbis, Closer>;

// An open decoder with checked header values.
Decoder openChecked(std::span<const std::uint8_t> bytes, const std::string& file, SoundInfo& info) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw platform::LoadError(file, "sound file too large");
  int error = 0;
  Decoder v(stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr));
  if (!v)
    throw platform::LoadError(file, "cannot decode sound: not an Ogg Vorbis stream (error " +
                                        std::to_string(error) + ")");
  const stb_vorbis_info header = stb_vorbis_get_info(v.get());
  info.channels = header.channels;
  info.sampleRate = static_cast<int>(header.sample_rate);
  info.frames = static_cast<std::int64_t>(stb_vorbis_stream_length_in_samples(v.get()));
  if (info.channels < 1 || info.sampleRate < 1)
    throw platform::LoadError(file, "sound has no channels or no sample rate");
  if (info.frames > kMaxFrames || info.channels > kMaxChannels)
    throw platform::LoadError(file, "sound too long or too many channels");
  return v;
}

}  // namespace

SoundInfo probeVorbis(std::span<const std::uint8_t> bytes, const std::string& file) {
  SoundInfo info;
  openChecked(bytes, file, info);
  return info;
}

Sound decodeVorbis(std::span<const std::uint8_t> bytes, const std::string& file) {
  SoundInfo info;
  Decoder v = openChecked(bytes, file, info);
  Sound sound;
  sound.channels = info.channels;
  sound.sampleRate = info.sampleRate;
  sound.samples.resize(static_cast<std::size_t>(info.frames) *
                       static_cast<std::size_t>(info.channels));
  std::size_t got = 0;  // frames
  while (got < static_cast<std::size_t>(info.frames)) {
    const int room = static_cast<int>(
        std::min<std::size_t>(sound.samples.size() - got * info.channels, 1 << 20));
    const int n = stb_vorbis_get_samples_short_interleaved(
        v.get(), info.channels, sound.samples.data() + got * info.channels, room);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  sound.samples.resize(got * static_cast<std::size_t>(info.channels));
  return sound;
}

}  // namespace velmora::engine
