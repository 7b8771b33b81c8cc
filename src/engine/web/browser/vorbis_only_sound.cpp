// The sound decoder of the WebAssembly build: the game's clips are Ogg Vorbis, decoded by
// stb_vorbis (the desktop decodes through libsndfile, which also reads WAV).

#include <cstring>
#include <utility>

#include "engine/assets/sound.hpp"
#include "engine/web/vorbis_sound.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

void requireOgg(std::span<const std::uint8_t> bytes, const std::string& file) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0)
    throw platform::LoadError(file, "cannot decode sound: only Ogg Vorbis plays in the browser");
}

}  // namespace

SoundInfo probeSound(std::span<const std::uint8_t> bytes, const std::string& file) {
  requireOgg(bytes, file);
  return probeVorbis(bytes, file);
}

Sound decodeSound(std::span<const std::uint8_t> bytes, const std::string& file) {
  requireOgg(bytes, file);
  return decodeVorbis(bytes, file);
}

std::unique_ptr<SoundStream> openSoundStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                             const std::string& file) {
  if (bytes) requireOgg(*bytes, file);
  return openVorbisStream(std::move(bytes), file);
}

}  // namespace velmora::engine
