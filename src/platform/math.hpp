#pragma once
// Small value types the game uses: vectors, quaternions, colours, and the interpolations it needs.

#include <cmath>
#include <cstdint>

namespace velmora::platform {

// Two floats: screen positions and interface sizes in pixels.
struct Vec2 {
  float x = 0, y = 0;
};

// Three 32-bit floats: positions in world units or pixels, Euler angles in degrees.
struct Vec3 {
  float x = 0, y = 0, z = 0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(float s, Vec3 a) { return a * s; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
};

// Euclidean length of a vector.
inline float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Distance between two points.
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }
// "Equal" as the game compares vectors: closer than 0.00001.
inline bool nearlyEqual(Vec3 a, Vec3 b) { return distance(a, b) < 1e-5f; }
// True when all three components are exactly zero.
inline bool isZero(Vec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Clamps t to [0, 1].
inline float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
// Linear interpolation from a to b at t clamped to [0, 1].
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
// Component-wise linear interpolation at t clamped to [0, 1].
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
  t = clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
// Interpolation of angles in degrees along the shorter way, t clamped to [0, 1].
float lerpAngle(float a, float b, float t);

// A rotation as a unit quaternion (x, y, z, w); the identity is "no rotation".
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  // The rotation of Euler angles in degrees: turn z about z, then x about x, then y about y (world
  // axes), that is q = qy * qx * qz.
  static Quat euler(Vec3 degrees);
  // The identity rotation.
  static Quat identity() { return {}; }
  // Euler angles of this rotation, each in [0, 360).
  Vec3 eulerDegrees() const;
  // This rotation followed by nothing: the Hamilton product a * b (apply b, then a).
  friend Quat operator*(Quat a, Quat b);
  // The vector v turned by this rotation.
  Vec3 rotate(Vec3 v) const;
  friend bool operator==(Quat a, Quat b) = default;
};

// (Inline: the scene turns vectors and composes rotations for every moved object every frame.)
inline Quat operator*(Quat a, Quat b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Vec3 Quat::rotate(Vec3 v) const {
  // v' = q v q*, expanded.
  const Vec3 u{x, y, z};
  auto cross = [](Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

// Four bytes r, g, b, a.
struct Color32 {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(Color32 a, Color32 b) = default;
};

// Per-channel interpolation of colours at t clamped to [0, 1] (each channel rounded to nearest).
Color32 lerp(Color32 a, Color32 b, float t);

}  // namespace velmora::platform
