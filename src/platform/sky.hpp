#pragma once
// The sky drawn behind the scene, and the ambient light taken from it.

#include "platform/assets.hpp"

namespace velmora::platform {

// Sets the texture of the sky material (empty: the sky shows no texture).
void setSkyTexture(Texture texture);
// The texture of the sky material.
Texture skyTexture();
// Recomputes the ambient light from the current sky.
void refreshAmbientLight();

}  // namespace velmora::platform
