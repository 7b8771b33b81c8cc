#pragma once
// The one shared, seedable random generator, and the rounding of track numbers.

namespace velmora::platform {

// A random integer in [a, b) (a when b <= a).
int randomRange(int a, int b);
// A random float in [a, b].
float randomRange(float a, float b);
// The nearest integer, an exact half going to the even neighbour (2.5 gives 2, 3.5 gives 4).
int roundHalfEven(float value);

}  // namespace velmora::platform
