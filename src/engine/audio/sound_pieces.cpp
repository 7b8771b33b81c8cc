/*
 * Fills fixed-size pieces from a decoder and folds several channels into one. Both functions write
 * into a buffer the caller owns and can reuse from piece to piece.
 */
#include "engine/audio/sound_pieces.hpp"

#include <exception>
#include <string>

namespace velmora::engine {

StreamPiece readStreamPiece(SoundStream& decoder, bool loop, std::size_t frames,
                            std::vector<std::int16_t>& out, const AudioLogSink& log) {
  const auto channels = static_cast<std::size_t>(decoder.channels());
  out.resize(frames * channels);
  StreamPiece piece;
  try {
    // rewound is cleared whenever frames arrive, so a looping 100-frame clip fills a 1000-frame
    // piece in ten passes, while a clip that gives nothing right after a rewind ends the loop.
    for (bool rewound = false; piece.frames < frames;) {
      const std::size_t got =
          decoder.read(out.data() + piece.frames * channels, frames - piece.frames);
      piece.frames += got;
      if (got > 0) rewound = false;
      if (piece.frames == frames) break;
      if (got == 0) {
        if (!loop || rewound) break;  // the end (or a clip with nothing in it)
        decoder.rewind();
        rewound = true;
      }
    }
  } catch (const std::exception& e) {
    if (log) log(std::string("audio: ") + e.what() + "; the clip stops there");
    piece.ended = true;
  }
  // A short piece marks the end; out keeps its full size, so only piece.frames of it hold decoded
  // sound.
  if (piece.frames < frames) piece.ended = true;
  return piece;
}

void downmixToMono(const std::int16_t* in, std::size_t frames, int channels,
                   std::vector<std::int16_t>& out) {
  out.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    int sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += in[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    out[f] = static_cast<std::int16_t>(sum / channels);
  }
}

}  // namespace velmora::engine
