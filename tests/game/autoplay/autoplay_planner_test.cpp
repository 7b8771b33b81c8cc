// The autoplay's flight prediction on hand-made side views of the track.
#include <gtest/gtest.h>

#include <cmath>

#include "game/autoplay/autoplay.hpp"
#include "support/case_names.hpp"

namespace velmora::game {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kEarth = -9.8f;
constexpr float kMoon = -3.2f;

// Blocks two units long from x = -4 to 40; those starting at or after stepX have their top at
// stepTop, the others at 0.
Autoplay::Track flatTrack(float stepX = 1e9f, float stepTop = 0) {
  Autoplay::Track track;
  for (float x = -4; x < 40; x += 2) track.steps.push_back({x, x + 2, x >= stepX ? stepTop : 0.0f});
  return track;
}

Autoplay::Runner runner() {
  Autoplay::Runner r;
  r.position = {0, 0.5f, 0.5f};
  return r;
}

float powerOf(int holdFrames) { return std::fmin(20.0f, 10.0f * kFrame * holdFrames); }

TEST(AutoplayPlanner, NothingAheadIsNoHazard) {
  EXPECT_TRUE(std::isinf(Autoplay::hazardDistance(flatTrack(), runner())));
}

TEST(AutoplayPlanner, HazardDistanceIsFromTheFrontOfTheRunner) {
  Autoplay::Track track = flatTrack();
  track.obstacles.push_back({6, 7, 0, 1});
  EXPECT_FLOAT_EQ(Autoplay::hazardDistance(track, runner()), 5.5f);
  // A block one level up stops the runner at its side; a step down does not.
  EXPECT_FLOAT_EQ(Autoplay::hazardDistance(flatTrack(4, 1), runner()), 3.5f);
  EXPECT_TRUE(std::isinf(Autoplay::hazardDistance(flatTrack(4, -1), runner())));
}

struct HurdleCase {
  const char* what;
  Autoplay::Box obstacle;
  float gravity;
  friend void PrintTo(const HurdleCase& c, std::ostream* os) { *os << c.what; }
};

class AutoplayHurdles : public ::testing::TestWithParam<HurdleCase> {};

TEST_P(AutoplayHurdles, BestHoldClearsWhatATinyHopRunsInto) {
  const HurdleCase& c = GetParam();
  Autoplay::Track track = flatTrack();
  track.obstacles.push_back(c.obstacle);
  Autoplay::Plan plan = Autoplay::bestPlan(track, runner(), 0, kFrame, 3, 3, c.gravity, 30);
  EXPECT_GT(plan.margin, 0.12f) << c.what;
  EXPECT_GE(plan.holdFrames, 6);
  EXPECT_LE(plan.holdFrames, 120);
  // A hop of power 1 lands long before the hurdle and then runs into it.
  EXPECT_LT(Autoplay::predict(track, runner(), 0, 6, kFrame, 3, 3, c.gravity, 30), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Tracks, AutoplayHurdles,
                         ::testing::Values(HurdleCase{"fence", {8, 9, 0, 1}, kEarth},
                                           HurdleCase{"high wall", {9, 10, 0, 2.5f}, kEarth},
                                           HurdleCase{"fence on the moon", {8, 9, 0, 1}, kMoon}),
                         tests::CaseNames());

TEST(AutoplayPlanner, ClimbsAStepUp) {
  Autoplay::Track track = flatTrack(6, 1);
  Autoplay::Plan plan = Autoplay::bestPlan(track, runner(), 0, kFrame, 3, 3, kEarth, 30);
  EXPECT_GT(plan.margin, 0.12f);
  // Without a jump the runner meets the side of the higher block.
  EXPECT_LT(Autoplay::predict(track, runner(), 200, 6, kFrame, 3, 3, kEarth, 30), 0);
}

TEST(AutoplayPlanner, NeverLeavesTheFieldUpwards) {
  Autoplay::Track track = flatTrack();
  track.obstacles.push_back({8, 9, 0, 1});
  // A full jump on the moon rises about 62 units, far above the ceiling at 25.
  EXPECT_LT(Autoplay::predict(track, runner(), 0, 120, kFrame, 3, 3, kMoon, 30), 0);
  Autoplay::Plan plan = Autoplay::bestPlan(track, runner(), 0, kFrame, 3, 3, kMoon, 30);
  const float power = powerOf(plan.holdFrames);
  EXPECT_LT(0.5f + power * power / (2 * 3.2f), 25.0f);
}

TEST(AutoplayPlanner, AWallTooHighHasNoSafeHold) {
  Autoplay::Track track = flatTrack();
  track.obstacles.push_back({6, 7, 0, 30});
  EXPECT_LT(Autoplay::bestPlan(track, runner(), 0, kFrame, 3, 3, kEarth, 30).margin, 0);
}

TEST(AutoplayPlanner, ALandingRightBeforeTheNextHurdleIsUnsafe) {
  // Two fences so close that any jump over the first lands with no room before the second.
  Autoplay::Track track = flatTrack();
  track.obstacles.push_back({6, 7, 0, 1});
  track.obstacles.push_back({7.6f, 8.6f, 0, 1});
  Autoplay::Plan plan = Autoplay::bestPlan(track, runner(), 0, kFrame, 3, 3, kEarth, 30);
  // The best hold clears both at once.
  EXPECT_GT(plan.margin, 0);
  EXPECT_LT(Autoplay::predict(track, runner(), 0, 24, kFrame, 3, 3, kEarth, 30), plan.margin);
}

}  // namespace
}  // namespace velmora::game
