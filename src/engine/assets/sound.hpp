#pragma once
// Decoded sounds: OGG Vorbis or WAV files decoded to interleaved 16-bit PCM.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora::engine {

// Interleaved signed 16-bit samples.
struct Sound {
  int channels = 0;
  int sampleRate = 0;
  std::vector<std::int16_t> samples;  // frames * channels
  // Number of frames (samples per channel).
  std::size_t frames() const {
    return channels ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
  // Length in seconds.
  float length() const {
    return sampleRate ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0.0f;
  }
};

// What a sound file's header says, read without decoding it.
struct SoundInfo {
  int channels = 0;
  int sampleRate = 0;
  std::int64_t frames = 0;
  // Length in seconds.
  float length() const {
    return sampleRate ? static_cast<float>(frames) / static_cast<float>(sampleRate) : 0.0f;
  }
};

// Reads and checks a sound file's header (the same checks as decoding); a malformed header
// raises platform::LoadError(file, reason).
SoundInfo probeSound(std::span<const std::uint8_t> bytes, const std::string& file);

// Decodes a sound file's bytes (any format libsndfile reads: OGG Vorbis, WAV, ...); a malformed
// file raises platform::LoadError(file, reason).
Sound decodeSound(std::span<const std::uint8_t> bytes, const std::string& file);

// A sound decoded a piece at a time, for clips too long to keep whole in memory (music).
class SoundStream {
 public:
  virtual ~SoundStream() = default;
  // Channels of every frame read.
  virtual int channels() const = 0;
  // Frames per second.
  virtual int sampleRate() const = 0;
  // Decodes up to frames frames into out (room for frames * channels samples) and returns how
  // many it decoded: fewer only at the end of the sound, 0 after it. Raises platform::LoadError
  // when the data cannot be decoded.
  virtual std::size_t read(std::int16_t* out, std::size_t frames) = 0;
  // Starts again from the first frame (a looping clip); raises platform::LoadError when it cannot.
  virtual void rewind() = 0;
};

// Opens a stream over a sound file's bytes, which it shares; raises platform::LoadError as
// decodeSound does. Read to the end it gives exactly decodeSound's samples.
std::unique_ptr<SoundStream> openSoundStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                             const std::string& file);

}  // namespace velmora::engine
