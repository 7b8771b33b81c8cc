#pragma once
// World-wide physics settings.

#include "platform/math.hpp"

namespace velmora::platform {

// Sets the world gravity vector (units per second squared).
void setGravity(Vec3 gravity);
// The world gravity vector.
Vec3 gravity();

}  // namespace velmora::platform
