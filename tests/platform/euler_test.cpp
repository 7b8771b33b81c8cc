// Euler angles and quaternions: q = qy * qx * qz, angles read back in [0, 360).

#include <gtest/gtest.h>

#include <cmath>

#include "platform/math.hpp"

namespace velmora::platform {
namespace {

// Difference of two angles in degrees, the short way round (0 and 359.99 are 0.01 apart).
float angleGap(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180 ? 360 - d : d;
}

struct ReadBack {
  Vec3 in;
  Vec3 out;
};

TEST(EulerTest, ReadBackTable) {
  const ReadBack cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 0, 70}, {0, 0, 70}},  // the tilt limits the player's rules test against
      {{0, 0, 290}, {0, 0, 290}},
      {{0, 0, -70}, {0, 0, 290}},
      {{0, 0, 69.9f}, {0, 0, 69.9f}},
      {{0, 0, 290.1f}, {0, 0, 290.1f}},
      {{0, 0, 359.9f}, {0, 0, 359.9f}},  // near 0/360 both ways
      {{0, 0, -0.1f}, {0, 0, 359.9f}},
      {{0, 0, 0.05f}, {0, 0, 0.05f}},
      {{0, 0, 360}, {0, 0, 0}},
      {{0, 0, 720.5f}, {0, 0, 0.5f}},
      {{4, 0, 0}, {4, 0, 0}},  // the run animation's rocking
      {{-4, 0, 180}, {356, 0, 180}},
      {{-4, 0, 290}, {356, 0, 290}},
      {{30, 45, 60}, {30, 45, 60}},
      {{-30, 200, 10}, {330, 200, 10}},
      {{89.5f, 10, 0}, {89.5f, 10, 0}},  // near the pole, still read precisely
      {{0, 90, 0}, {0, 90, 0}},
      {{0, -90, 0}, {0, 270, 0}},
      {{120, 0, 0}, {60, 180, 180}},  // x beyond 90 reads back as the same rotation
  };
  for (const ReadBack& c : cases) {
    Vec3 e = Quat::euler(c.in).eulerDegrees();
    SCOPED_TRACE(::testing::Message() << "in (" << c.in.x << ", " << c.in.y << ", " << c.in.z
                                      << ") read (" << e.x << ", " << e.y << ", " << e.z << ")");
    for (float v : {e.x, e.y, e.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
    EXPECT_LT(angleGap(e.x, c.out.x), 2e-3f);
    EXPECT_LT(angleGap(e.y, c.out.y), 2e-3f);
    EXPECT_LT(angleGap(e.z, c.out.z), 2e-3f);
  }
}

TEST(EulerTest, TurnsAreAboutWorldAxesInTheOrderZXY) {
  // Turn z by 90 first (x axis goes to y), then y by 90: the x axis stays on y.
  Vec3 v = Quat::euler({0, 90, 90}).rotate({1, 0, 0});
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, 1, 1e-6f);
  EXPECT_NEAR(v.z, 0, 1e-6f);
  // About y by 90 takes x to -z (left-handed, y up, as the engine draws it).
  v = Quat::euler({0, 90, 0}).rotate({1, 0, 0});
  EXPECT_NEAR(v.z, -1, 1e-6f);
  // About x by 90 takes y to z.
  v = Quat::euler({90, 0, 0}).rotate({0, 1, 0});
  EXPECT_NEAR(v.z, 1, 1e-6f);
}

TEST(EulerTest, StraightUpOrDownFoldsTheZTurnIntoY) {
  Vec3 e = Quat::euler({90, 30, 20}).eulerDegrees();
  EXPECT_NEAR(e.x, 90, 1e-2f);
  EXPECT_NEAR(e.z, 0, 1e-2f);
  EXPECT_NEAR(e.y, 10, 1e-2f);  // y - z when looking straight down the x turn
  Quat a = Quat::euler({90, 30, 20}), b = Quat::euler(e);
  Vec3 p = a.rotate({1, 2, 3}), q = b.rotate({1, 2, 3});
  EXPECT_LT(distance(p, q), 1e-3f);
}

}  // namespace
}  // namespace velmora::platform
