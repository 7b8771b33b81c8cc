#pragma once
// The smaller levels of a picture's mipmap chain, made on the processor. A software rasteriser
// makes glGenerateMipmap build and compile a blit program for each level of each picture, which
// costs far more at start-up than averaging the pixels here. Pure: no GL.

#include <vector>

#include "engine/assets/image.hpp"

namespace velmora::engine {

// Levels 1 to the last of picture's chain: each half the size of the one before (rounded down,
// at least 1) down to 1 x 1, every pixel the area-weighted mean of the pixels it covers in the
// level before (so an odd size loses no row or column). Empty for a 1 x 1 or empty picture.
std::vector<Image> mipLevels(const Image& picture);

}  // namespace velmora::engine
