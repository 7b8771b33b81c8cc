#pragma once
// The backends of a windowed run (SDL window and input, OpenGL renderer, OpenAL audio), and the
// offscreen renderer that writes screenshots of headless runs.

#include <memory>
#include <optional>
#include <string>

#include "engine/runtime/backends.hpp"
#include "engine/runtime/runtime.hpp"

namespace velmora::app {

// The window, input, renderer, audio and system backends for a windowed run (a window of
// config.width x config.height, or the whole screen); nothing (with the reason in error) when
// they cannot be made.
std::optional<engine::Backends> makeWindowBackends(const engine::RuntimeConfig& config,
                                                   bool fullscreen, std::string& error);

// A renderer drawing offscreen at config.width x config.height (no display needed); null with
// the reason in error when no OpenGL 3.3 context can be made.
std::unique_ptr<engine::RenderBackend> makeOffscreenRenderer(const engine::RuntimeConfig& config,
                                                             std::string& error);

}  // namespace velmora::app
