#pragma once
// Game time, frame time and the time scale.

#include <cstdint>

namespace velmora::platform {

// Seconds of game time since the game started (scaled by the time scale); 0 in the first frame.
float gameTime();
// Seconds of game time this frame took (capped at 0.333 s; fixed in headless runs).
float frameTime();
// The time scale (1 unless set).
float timeScale();
// Sets the time scale.
void setTimeScale(float scale);
// Number of the current frame, from 1.
std::uint64_t frameNumber();

}  // namespace velmora::platform
