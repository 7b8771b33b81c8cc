#include "platform/math.hpp"

#include <cmath>

namespace velmora::platform {
namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

float wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  // fmod of a value just below 0 can round up to exactly 360.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

Quat axisAngle(float ax, float ay, float az, float degrees) {
  float half = degrees * kDegToRad * 0.5f;
  float s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

}  // namespace

float lerpAngle(float a, float b, float t) {
  float delta = wrap360(b - a);
  if (delta > 180.0f) delta -= 360.0f;
  return a + delta * clamp01(t);
}

Quat Quat::euler(Vec3 degrees) {
  return axisAngle(0, 1, 0, degrees.y) * axisAngle(1, 0, 0, degrees.x) *
         axisAngle(0, 0, 1, degrees.z);
}

Vec3 Quat::eulerDegrees() const {
  // Rotation matrix rows of q = qy * qx * qz: R12 = -sin(x), R02/R22 give y, R10/R11 give z.
  float r12 = 2 * (y * z - x * w);
  float r02 = 2 * (x * z + y * w);
  float r22 = 1 - 2 * (x * x + y * y);
  float r10 = 2 * (x * y + z * w);
  float r11 = 1 - 2 * (x * x + z * z);
  float sx = -r12;
  // cos(x) from the other two entries of the column keeps precision near the poles, where an
  // asin of a value close to 1 would not.
  float cx = std::sqrt(r02 * r02 + r22 * r22);
  Vec3 e;
  if (cx > 1e-6f) {
    e.x = std::atan2(sx, cx) * kRadToDeg;
    e.y = std::atan2(r02, r22) * kRadToDeg;
    e.z = std::atan2(r10, r11) * kRadToDeg;
  } else {
    // Looking straight up or down: fold the turn about z into y.
    float r00 = 1 - 2 * (y * y + z * z);
    float r20 = 2 * (x * z - y * w);
    e.x = sx > 0 ? 90.0f : -90.0f;
    e.y = std::atan2(-r20, r00) * kRadToDeg;
    e.z = 0;
  }
  return {wrap360(e.x), wrap360(e.y), wrap360(e.z)};
}

Color32 lerp(Color32 a, Color32 b, float t) {
  t = clamp01(t);
  auto channel = [t](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

}  // namespace velmora::platform
