/*
 * Turns Ogg Vorbis bytes held in memory into header facts, a whole decoded sound, or a stream read
 * piece by piece. All three routes open the decoder through one checked helper, so the same limits
 * apply before any sample is decoded. Lengths and positions are counted in frames (one sample per
 * channel), while buffers and the decoder's size argument count single samples. Failures to open
 * or rewind are thrown as LoadError, but data that stops early just yields fewer frames.
 */
#include "engine/web/vorbis_sound.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

// Decoded size bound, as on the desktop: an hour of 8-channel 48 kHz audio.
constexpr std::int64_t kMaxFrames = std::int64_t{48000} * 3600;
constexpr int kMaxChannels = 8;

// Lets unique_ptr close the decoder on every way out, including the throws in openChecked after a
// successful open.
struct Closer {
  void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};
using Decoder = std::unique_ptr<stb_vorbis, Closer>;

// An open decoder with checked header values.
Decoder openChecked(std::span<const std::uint8_t> bytes, const std::string& file, SoundInfo& info) {
  // The decoder takes the length as an int, so a larger size must be refused before the cast
  // below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw platform::LoadError(file, "sound file too large");
  int error = 0;
  // The decoder reads from these bytes without copying them, so they must outlive it.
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
  // Must come before decodeVorbis sizes its buffer from these values. At both limits that is
  // 172800000 * 8 = 1382400000 samples, which still fits a 32-bit size_t.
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
    // Room is in samples, not frames: in stereo a full 1048576 gives at most 524288 frames per
    // call. The cap also keeps the value within int.
    const int room = static_cast<int>(
        std::min<std::size_t>(sound.samples.size() - got * info.channels, 1 << 20));
    const int n = stb_vorbis_get_samples_short_interleaved(
        v.get(), info.channels, sound.samples.data() + got * info.channels, room);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Trims the unfilled tail when decoding stopped before the length the stream gave.
  sound.samples.resize(got * static_cast<std::size_t>(info.channels));
  return sound;
}

namespace {

class VorbisStream final : public SoundStream {
 public:
  VorbisStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& file)
      : bytes_(std::move(bytes)), file_(file), decoder_(openChecked(*bytes_, file, info_)) {}
  int channels() const override { return info_.channels; }
  int sampleRate() const override { return info_.sampleRate; }
  std::size_t read(std::int16_t* out, std::size_t frames) override {
    const std::int64_t left = info_.frames - position_;
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(std::min<std::size_t>(frames, 1 << 20)),
                               left));
    std::size_t got = 0;
    while (got < want) {
      const int n = stb_vorbis_get_samples_short_interleaved(
          decoder_.get(), info_.channels, out + got * static_cast<std::size_t>(info_.channels),
          static_cast<int>((want - got) * static_cast<std::size_t>(info_.channels)));
      if (n <= 0) {
        position_ = info_.frames;  // cut short: nothing more to read
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    position_ += static_cast<std::int64_t>(got);
    return got;
  }
  void rewind() override {
    if (!stb_vorbis_seek_start(decoder_.get()))
      throw platform::LoadError(file_, "cannot decode sound: cannot go back to its start");
    // Reached only when the seek succeeded, so the count stays in step with the decoder.
    position_ = 0;
  }

 private:
  // Declaration order matters: bytes_ comes before decoder_ so that it is destroyed after it, and
  // info_ comes before decoder_ because openChecked fills it while decoder_ is being initialised.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::string file_;
  SoundInfo info_;
  Decoder decoder_;
  std::int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<SoundStream> openVorbisStream(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& file) {
  // The constructor dereferences the pointer at once, so null has to be caught here.
  if (!bytes) throw platform::LoadError(file, "no sound data");
  return std::make_unique<VorbisStream>(std::move(bytes), file);
}

}  // namespace velmora::engine
