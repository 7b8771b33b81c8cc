// The scenery band and the ground material of each world.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

// Names must match in full, including the "(Clone)" suffix where there is one. The sort makes the
// result independent of the order in which the scene search returns the pieces.
std::vector<float> xsOf(const std::vector<platform::Object>& scenery, std::string_view name) {
  std::vector<float> xs;
  for (platform::Object o : scenery)
    if (o.name() == name) xs.push_back(o.position().x);
  std::sort(xs.begin(), xs.end());
  return xs;
}

std::vector<platform::Object> scenery() {
  std::vector<platform::Object> out;
  platform::scene::findAllByTag("Parallax", out);
  return out;
}

TEST(ParallaxTest, UrbanBandLayout) {
  GameFixture game;
  game.start(2);
  auto pieces = scenery();
  // 20 houses, 20 roads, 5 billboards, one police car and one helicopter make 47.
  EXPECT_EQ(pieces.size(), 47u);
  std::vector<float> houses, roads;
  for (int i = 0; i < 20; ++i) {
    // Houses stand 12 apart from -120 to 108, roads 4 apart from -40 to 36.
    houses.push_back(-120.0f + 12 * i);
    roads.push_back(-40.0f + 4 * i);
  }
  // Compares sizes first, which also keeps the index into b within range, then allows 0.001 per
  // position for float rounding.
  auto near = [](const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1e-3f) return false;
    return true;
  };
  EXPECT_TRUE(near(xsOf(pieces, "Houses(Clone)"), houses));
  EXPECT_TRUE(near(xsOf(pieces, "Road(Clone)"), roads));
  // Billboards stand 48 apart, four times the distance between houses.
  EXPECT_TRUE(near(xsOf(pieces, "Billboard(Clone)"), {-121.2f, -73.2f, -25.2f, 22.8f, 70.8f}));
  EXPECT_TRUE(near(xsOf(pieces, "PoliceCar"), {-121.2f}));
  EXPECT_TRUE(near(xsOf(pieces, "Helicopter(Clone)"), {-121.2f}));
  for (platform::Object o : pieces) {
    if (o.name() == "Houses(Clone)") {
      EXPECT_EQ(o.position().y, -3);
    }
    if (o.name() == "Road(Clone)") {
      EXPECT_EQ(o.position().z, 8);
    }
    if (o.name() == "PoliceCar") {
      EXPECT_EQ(o.position(), (platform::Vec3{-121.2f, -1.9f, 9}));
    }
    if (o.name() == "Helicopter(Clone)") {
      EXPECT_EQ(o.position().y, 7);
    }
  }
  EXPECT_EQ(platform::scene::find("GroundPlane").renderer().material().path(), "Materials/Asphalt");
}

TEST(ParallaxTest, EachWorldHasItsGroundAndScenery) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  struct Case {
    const char* world;
    const char* ground;
    std::size_t pieces;
  };
  // The rows run in order on one scene, so the 0 pieces for Candyland also show that Marathon's 20
  // stands are gone. The last row is a name no world has: it gets the ground and the piece count
  // of the urban worlds.
  const Case cases[] = {{"Marathon", "Materials/Grass", 20},
                        {"Candyland", "Materials/Candy", 0},
                        {"To the moon and back", "Materials/Moon", 0},
                        {"Urban city night", "Materials/Asphalt", 47},
                        {"Somewhere else", "Materials/Asphalt", 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    platform::settings::setString("World.name", c.world);
    // Takes the world from the stored World.name, so the setting has to be written before this
    // call.
    gc.initParallaxScroller();
    game.run(1);  // the old scenery leaves at the end of the frame
    auto pieces = scenery();
    EXPECT_EQ(pieces.size(), c.pieces);
    EXPECT_EQ(gc.groundPlane.renderer().material().path(), c.ground);
    if (std::string(c.world) == "Marathon") {
      auto xs = xsOf(pieces, "Stand(Clone)");
      // Stops here on a wrong count, because front and back on an empty vector are undefined.
      ASSERT_EQ(xs.size(), 20u);
      // Stands run from -120 to 108, the same ends as the houses: 19 gaps of 12 make 228.
      EXPECT_FLOAT_EQ(xs.front(), -120);
      EXPECT_FLOAT_EQ(xs.back(), 108);
      for (platform::Object o : pieces) {
        EXPECT_EQ(o.position().y, -2);
        EXPECT_EQ(o.position().z, 15);
      }
    }
  }
}

}  // namespace
}  // namespace velmora::game
