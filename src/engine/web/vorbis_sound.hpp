#pragma once
// Ogg Vorbis decoding with stb_vorbis: the sound decoder of the WebAssembly build, which has no
// libsndfile. Same results and limits as the desktop decoder for the game's .ogg clips.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>
#include <string>

#include "engine/assets/sound.hpp"

namespace velmora::engine {

// Reads an Ogg Vorbis stream's header; a malformed one raises platform::LoadError(file, reason).
SoundInfo probeVorbis(std::span<const std::uint8_t> bytes, const std::string& file);
// Decodes an Ogg Vorbis stream to interleaved 16-bit samples; raises LoadError when malformed.
Sound decodeVorbis(std::span<const std::uint8_t> bytes, const std::string& file);
// A stream over an Ogg Vorbis file's bytes (which it shares); raises LoadError when malformed.
std::unique_ptr<SoundStream> openVorbisStream(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& file);

}  // namespace velmora::engine
