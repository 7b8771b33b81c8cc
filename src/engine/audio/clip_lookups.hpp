#pragma once
// What an audio backend is given to find the sound of a clip: the asset library's decoded clips,
// decoders for the clips it streams, and where its few log lines go.

#include <functional>
#include <memory>
#include <string_view>

#include "engine/assets/sound.hpp"
#include "platform/assets.hpp"

namespace velmora::engine {

// The decoded sound of a clip (null for none).
using AudioClipLookup = std::function<const Sound*(platform::AudioClip clip)>;
// A fresh decoder for a clip that is played as a stream (null for a clip that is not).
using AudioStreamLookup = std::function<std::unique_ptr<SoundStream>(platform::AudioClip clip)>;
// Where a backend's log lines go.
using AudioLogSink = std::function<void(std::string_view line)>;

}  // namespace velmora::engine
