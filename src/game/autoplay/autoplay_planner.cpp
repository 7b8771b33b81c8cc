// The autoplay's prediction: from a side view of the track, how a hold of the jump would fly and
// how close it would come to what ends a run.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "game/autoplay/autoplay.hpp"

namespace velmora::game {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Holds tried, in frames at 60 per second: 0.1 s to 2 s (the cap) in steps of 0.1 s.
constexpr int kShortestHold = 6;
constexpr int kLongestHold = 120;
constexpr int kHoldStep = 6;
// The centre of the character above this ends the run.
constexpr float kCeiling = 25.0f;
// Below this the character has fallen off the field.
constexpr float kFloor = -1.0f;
// A block's side is deadly when the character's centre is this far below its top.
constexpr float kSideTolerance = 0.2f;
// Seconds of running a landing must leave before the next hazard, so another jump can be held.
constexpr float kRecoverySeconds = 0.45f;
// Landing clearance counts up to this much (a far landing is not better than a safe one).
constexpr float kLandingCap = 1.0f;

// The highest block top under [minX, maxX] after the track has moved by shift; -inf over a gap.
// Blocks lie end to end on a two-unit grid, sorted by x, so the ones under a span are found by
// index; a track that is not on one grid is scanned.
float groundTop(const Autoplay::Track& track, float minX, float maxX, float shift) {
  const std::vector<Autoplay::Step>& steps = track.steps;
  float top = -kInfinity;
  if (steps.empty()) return top;
  const float base = steps.front().minX - shift;
  const float last = steps.back().minX - shift;
  const bool onGrid =
      std::fabs((last - base) - 2.0f * static_cast<float>(steps.size() - 1)) < 0.01f;
  if (!onGrid) {
    for (const Autoplay::Step& step : steps)
      if (step.minX - shift < maxX && step.maxX - shift > minX) top = std::max(top, step.top);
    return top;
  }
  const int count = static_cast<int>(steps.size());
  const int first = std::max(0, static_cast<int>(std::floor((minX - base) / 2.0f)));
  const int end = std::min(count - 1, static_cast<int>(std::floor((maxX - base) / 2.0f)));
  for (int i = first; i <= end; ++i)
    if (steps[i].minX - shift < maxX && steps[i].maxX - shift > minX)
      top = std::max(top, steps[i].top);
  return top;
}

}  // namespace

float Autoplay::hazardDistance(const Track& track, const Runner& runner) {
  const float front = runner.position.x + runner.halfWidth;
  const float bottom = runner.position.y - runner.halfHeight;
  float nearest = kInfinity;
  for (const Box& box : track.obstacles)
    if (box.maxX > runner.position.x - runner.halfWidth && box.maxY > bottom)
      nearest = std::min(nearest, box.minX - front);
  // A block whose top is higher than the character can step onto stops it at its side.
  for (const Step& step : track.steps)
    if (step.minX > runner.position.x && step.top > bottom + (runner.halfHeight + kSideTolerance))
      nearest = std::min(nearest, step.minX - front);
  return nearest;
}

float Autoplay::predict(const Track& track, const Runner& runner, int delayFrames, int holdFrames,
                        float frameTime, float groundSpeed, float airSpeed, float gravity,
                        float gameTime, float cutoff) {
  // On the ground until the release takes effect: the press and the release each reach the
  // character one frame after they are made.
  const int groundFrames = delayFrames + holdFrames + 1;
  float shift = groundSpeed * frameTime * static_cast<float>(groundFrames);
  const float hazard = hazardDistance(track, runner);
  float margin = hazard - shift;
  if (margin < 0) return margin;

  const float power = std::min(20.0f, 10.0f * frameTime * static_cast<float>(holdFrames));
  const float x = runner.position.x;
  const float takeOffBottom = runner.position.y - runner.halfHeight;
  float y = runner.position.y;
  float vy = power;
  float ease = 0;
  // Edges of blocks higher than the take-off level must be cleared from above.
  float highEdges[64];
  int highEdgeCount = 0;
  for (const Step& step : track.steps)
    if (step.top > takeOffBottom + 0.3f && highEdgeCount < 64)
      highEdges[highEdgeCount++] = step.minX;
  float highTops[64];
  for (int i = 0, n = 0; i < static_cast<int>(track.steps.size()) && n < highEdgeCount; ++i)
    if (track.steps[i].top > takeOffBottom + 0.3f) highTops[n++] = track.steps[i].top;
  float now = gameTime + frameTime * static_cast<float>(groundFrames);
  for (int frame = 0; frame < 600; ++frame) {
    now += frameTime;
    // The track eases towards the air speed at the game's own rate.
    ease += now * frameTime / 10;
    const float speed = platform::lerp(groundSpeed, airSpeed, ease);
    const float previousBottom = y - runner.halfHeight;
    vy += gravity * frameTime;
    y += vy * frameTime;
    shift += speed * frameTime;
    if (y > kCeiling - 0.5f || y < kFloor) return -1;
    const float minX = x - runner.halfWidth, maxX = x + runner.halfWidth;
    const float bottom = y - runner.halfHeight, top = y + runner.halfHeight;

    for (const Box& box : track.obstacles) {
      const float boxMinX = box.minX - shift, boxMaxX = box.maxX - shift;
      if (boxMaxX < minX - 3 || boxMinX > maxX + 3) continue;
      const float gapX = std::max(boxMinX - maxX, minX - boxMaxX);
      const float gapY = std::max(box.minY - top, bottom - box.maxY);
      const float clearance = std::max(gapX, gapY);
      if (clearance < 0) return clearance;
      margin = std::min(margin, clearance);
    }
    for (int i = 0; i < highEdgeCount; ++i) {
      const float stepMinX = highEdges[i] - shift;
      if (stepMinX < maxX || stepMinX > maxX + 3) continue;
      margin = std::min(margin, std::max(stepMinX - maxX, bottom - highTops[i]));
    }
    if (margin < cutoff) return margin;

    const float ground = groundTop(track, minX + 0.05f, maxX - 0.05f, shift);
    if (bottom < ground) {
      // Coming down onto a top face lands; anything else is a side the character runs into.
      const bool fromAbove = vy <= 0 && previousBottom >= ground - 0.02f;
      if (!fromAbove && y < ground - kSideTolerance) return -1;
      if (!fromAbove) margin = std::min(margin, 0.0f);
      // A hop that comes down before the hazard only wastes the time to get over it.
      if (shift <= hazard) return -1;
      Runner landed = runner;
      landed.position.y = ground + runner.halfHeight;
      Track ahead = track;
      for (Box& box : ahead.obstacles) box.minX -= shift, box.maxX -= shift;
      for (Step& step : ahead.steps) step.minX -= shift, step.maxX -= shift;
      const float room = hazardDistance(ahead, landed) - groundSpeed * kRecoverySeconds;
      return std::min(margin, std::min(room, kLandingCap));
    }
  }
  return -1;
}

Autoplay::Plan Autoplay::bestPlan(const Track& track, const Runner& runner, int delayFrames,
                                  float frameTime, float groundSpeed, float airSpeed, float gravity,
                                  float gameTime) {
  Plan best;
  const float framesPerSixtieth = (1.0f / 60.0f) / frameTime;
  for (int hold = kShortestHold; hold <= kLongestHold; hold += kHoldStep) {
    const int frames = std::max(1, static_cast<int>(std::lround(hold * framesPerSixtieth)));
    const float margin = predict(track, runner, delayFrames, frames, frameTime, groundSpeed,
                                 airSpeed, gravity, gameTime, best.margin);
    if (margin > best.margin + 1e-4f) best = {frames, margin};
  }
  return best;
}

}  // namespace velmora::game
