#pragma once
// What both audio backends do alike: cut the next piece of a streamed clip, mix samples of more
// than two channels down to one, and play into nowhere by game time when there is no device.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/sound.hpp"
#include "engine/audio/clip_lookups.hpp"

namespace velmora::engine {

// What readStreamPiece gave.
struct StreamPiece {
  std::size_t frames = 0;  // frames decoded into the piece
  bool ended = false;      // the decoder has nothing more to give (or failed)
};

// Decodes up to frames frames of decoder into out (resized to frames x channels samples). A
// looping clip goes round within the piece, so its end and start play without a gap. A decoder
// that fails ends the stream there with one log line; what it decoded before stays in the piece.
StreamPiece readStreamPiece(SoundStream& decoder, bool loop, std::size_t frames,
                            std::vector<std::int16_t>& out, const AudioLogSink& log);

// Interleaved samples of channels channels as one channel, their mean, in out.
void downmixToMono(const std::int16_t* in, std::size_t frames, int channels,
                   std::vector<std::int16_t>& out);

// The output of a backend with no sound card pulling samples: advance mixes what the game's time
// step plays and throws it away, so sources end when they would have on speakers.
class SilentOutput {
 public:
  // Mixes dt seconds at rate through render(out, frames) (interleaved stereo floats); the part
  // of a frame left over is owed to the next step.
  template <class Render>
  void advance(float dt, int rate, Render&& render) {
    if (dt <= 0) return;
    debt_ += dt * static_cast<float>(rate);
    const int frames = static_cast<int>(debt_);
    debt_ -= static_cast<float>(frames);
    constexpr int kChunk = 4096;
    scratch_.resize(kChunk * 2);
    for (int done = 0; done < frames;) {
      const int n = frames - done < kChunk ? frames - done : kChunk;
      render(scratch_.data(), n);
      done += n;
    }
  }

 private:
  float debt_ = 0;
  std::vector<float> scratch_;
};

}  // namespace velmora::engine
