#pragma once
// Decoded sounds: OGG Vorbis or WAV files decoded to interleaved 16-bit PCM.

#include <cstdint>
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

}  // namespace velmora::engine
