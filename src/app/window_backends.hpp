#pragma once
// The backends of a windowed run (SDL window and input, OpenGL renderer, OpenAL audio).

#include <optional>
#include <string>

#include "engine/runtime/backends.hpp"
#include "engine/runtime/runtime.hpp"

namespace velmora::app {

// The window, input, renderer and audio backends for a windowed run; nothing (with the reason
// in error) when they cannot be made.
std::optional<engine::Backends> makeWindowBackends(const engine::RuntimeConfig& config,
                                                   std::string& error);

}  // namespace velmora::app
