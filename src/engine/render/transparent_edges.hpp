#pragma once
// The colour under a picture's transparent pixels. A filtered read across a picture's edge mixes
// its visible pixels with their transparent neighbours, colour and all; picture files store black
// there, so an edge drawn scaled or between pixels got a dark rim, and parts of one colour drawn
// overlapping (a bar made of a body and round ends) showed dark seams. Pure: no GL.

#include "engine/assets/image.hpp"

namespace velmora::engine {

// True when some pixel of picture is fully transparent.
bool hasTransparentPixel(const Image& picture);

// Gives every fully transparent pixel of picture the mean colour of its nearest visible pixels,
// ring by ring outwards (its alpha stays 0, so a read of that pixel alone still shows nothing);
// false, leaving the picture as it was, when it has no fully transparent pixel or no visible one.
bool fillTransparentColour(Image& picture);

}  // namespace velmora::engine
