/*
 * Turns each cube texel into a direction, the direction into longitude and latitude on the
 * panorama, and blends the four pixels around that point. skyCubeFaces picks the face size and
 * runs makeFace once per face, which calls sample for every texel. The picture is only read and
 * each face has its own vector, so the threads need no lock, but all must be joined before the
 * faces are returned.
 */
#include "engine/render/sky_cube.hpp"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#if !defined(__EMSCRIPTEN__)
#include <system_error>
#include <thread>
#endif

#include "engine/assets/image.hpp"

namespace velmora::engine {

namespace {

// Bilinear sample of the picture at (u, v) in [0, 1], u wrapping around.
void sample(const Image& image, float u, float v, std::uint8_t* out) {
  // Pixel centres lie half a pixel in, so u = 0 gives x = -0.5: an even blend of the last and
  // first columns.
  const float x = u * static_cast<float>(image.width) - 0.5f;
  const float y = std::clamp(v * static_cast<float>(image.height) - 0.5f, 0.0f,
                             static_cast<float>(image.height - 1));
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  for (int c = 0; c < 4; ++c) {
    float acc = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        // % keeps the sign in C++, so width is added before the second one: column -1 of 1024
        // becomes 1023.
        const int px = ((x0 + dx) % image.width + image.width) % image.width;
        const int py = std::min(y0 + dy, image.height - 1);
        const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
        acc += w * image.pixels[(static_cast<std::size_t>(py) * image.width + px) * 4 + c];
      }
    out[c] = static_cast<std::uint8_t>(std::clamp(acc + 0.5f, 0.0f, 255.0f));
  }
}

// Cube face f of the panorama, side x side texels.
void makeFace(const Image& image, int f, int side, std::vector<std::uint8_t>& face) {
  face.resize(static_cast<std::size_t>(side) * side * 4);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      std::uint8_t* out = &face[(static_cast<std::size_t>(j) * side + i) * 4];
      // Direction through texel (i, j) of cube face f (GL's face orientation).
      const float a = 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(side) - 1.0f;
      const float b = 2.0f * (static_cast<float>(j) + 0.5f) / static_cast<float>(side) - 1.0f;
      glm::vec3 d;
      switch (f) {
        case 0:
          d = {1, -b, -a};
          break;
        case 1:
          d = {-1, -b, a};
          break;
        case 2:
          d = {a, 1, b};
          break;
        case 3:
          d = {a, -1, -b};
          break;
        case 4:
          d = {a, -b, 1};
          break;
        default:
          d = {-a, -b, -1};
          break;
      }
      d = glm::normalize(d);
      // +Z lands at u = 0.5 and +X at 0.75; the seam is at -Z, where sample wraps.
      const float u = std::atan2(d.x, d.z) / (2.0f * glm::pi<float>()) + 0.5f;
      // Straight up gives v = 0, the top row. The clamp keeps a rounding error past 1 from making
      // asin return NaN.
      const float v = 0.5f - std::asin(std::clamp(d.y, -1.0f, 1.0f)) / glm::pi<float>();
      sample(image, u, v, out);
    }
}

}  // namespace

SkyCubeFaces skyCubeFaces(const Image& image) {
  SkyCubeFaces faces;
  if (!holdsPixels(image)) {
    for (auto& face : faces.pixels) face.assign(4, 255);
    return faces;
  }
  // Four faces span the full turn, so each gets a quarter of the width: 2048 gives 512, 40 is
  // raised to 16.
  faces.side = std::clamp(image.width / 4, 16, 512);
#if defined(__EMSCRIPTEN__)
  // The browser build has no threads.
  for (int f = 0; f < 6; ++f) makeFace(image, f, faces.side, faces.pixels[f]);
#else
  std::array<std::thread, 5> workers;
  for (int f = 1; f < 6; ++f) {
    try {
      workers[f - 1] =
          std::thread(makeFace, std::cref(image), f, faces.side, std::ref(faces.pixels[f]));
    } catch (const std::system_error&) {
      makeFace(image, f, faces.side, faces.pixels[f]);  // no thread to be had: made here
    }
  }
  makeFace(image, 0, faces.side, faces.pixels[0]);
  // A slot whose thread failed to start is still empty, and joining it would throw.
  for (auto& w : workers)
    if (w.joinable()) w.join();
#endif
  return faces;
}

}  // namespace velmora::engine
