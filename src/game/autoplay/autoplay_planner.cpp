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
// Clearance beyond this is no better (world units).
constexpr float kComfortable = 0.7f;
// What a second of holding costs in the choice, in units of clearance.
constexpr float kHoldCost = 0.1f;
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

namespace {

// The first thing a runner on the ground at x (bottom at level, half width w) would run into
// once the track has moved by shift: its distance from the runner's front, and how high it stands
// above the runner's level where it is met.
float firstHazard(const Autoplay::Track& track, float x, float level, float w, float h, float shift,
                  float& height) {
  const float front = x + w;
  float nearest = kInfinity;
  height = 0;
  // Every obstacle ahead stands on the ground the runner would be on when it gets there.
  for (const Autoplay::Box& box : track.obstacles) {
    if (box.maxX - shift <= x - w || box.minX - shift - front >= nearest) continue;
    nearest = box.minX - shift - front;
    height = box.maxY - box.minY;
  }
  // Along the blocks ahead, in order: a block higher than the runner can step onto from the one
  // before stops it at its side; lower blocks are simply dropped onto.
  for (const Autoplay::Step& step : track.steps) {
    const float minX = step.minX - shift;
    if (minX <= x) continue;
    if (minX - front >= nearest) break;
    if (step.top > level + h + kSideTolerance) {
      height = step.top - level;
      return minX - front;
    }
    level = step.top;
  }
  return nearest;
}

// Room a runner needs before a hazard of that height to charge and rise over its front edge.
float neededRoom(float height, float speed, float gravity) {
  const float g = std::fabs(gravity) > 0.1f ? std::fabs(gravity) : 0.1f;
  const float rise = height + 0.35f;
  const float power = std::min(20.0f, std::sqrt(2 * g * rise) * 1.15f);
  const float reach = power * power - 2 * g * rise;
  const float riseTime = reach > 0 ? (power - std::sqrt(reach)) / g : power / g;
  return speed * (power / 10 + riseTime + 0.05f);
}

}  // namespace

float Autoplay::hazardDistance(const Track& track, const Runner& runner) {
  float height = 0;
  return firstHazard(track, runner.position.x, runner.position.y - runner.halfHeight,
                     runner.halfWidth, runner.halfHeight, 0, height);
}

float Autoplay::predict(const Track& track, const Runner& runner, int delayFrames, int holdFrames,
                        float frameTime, float groundSpeed, float airSpeed, float gravity,
                        float gameTime, float cutoff, bool demandRoom) {
  // On the ground until the release takes effect: the press and the release each reach the
  // character one frame after they are made.
  const int groundFrames = delayFrames + holdFrames + 1;
  float shift = groundSpeed * frameTime * static_cast<float>(groundFrames);
  const float hazard = hazardDistance(track, runner);
  float margin = hazard - shift;
  if (margin < 0) return margin;

  const float power = std::min(20.0f, 10.0f * frameTime * static_cast<float>(holdFrames));
  const float x = runner.position.x;
  // Running off a step down before the release, the runner takes off from the lower block.
  float takeOffBottom = runner.position.y - runner.halfHeight;
  const float below =
      groundTop(track, x - runner.halfWidth + 0.05f, x + runner.halfWidth - 0.05f, shift);
  if (below < takeOffBottom && below > -kInfinity) takeOffBottom = below;
  float y = takeOffBottom + runner.halfHeight;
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
      const bool fromAbove = vy <= 0 && previousBottom >= ground - 0.02f;
      if (!fromAbove) {
        // Meeting a block's edge below its top: deep is a side the runner dies on, shallow is a
        // step it is lifted onto.
        const float lift = bottom - (ground - 0.25f) - 0.1f;
        if (lift < 0) return lift;
        margin = std::min(margin, lift);
      }
      // A hop that comes down before the hazard only wastes the time to get over it.
      if (shift <= hazard) return -1;
      // After landing there must be room to charge for whatever comes next.
      float height = 0;
      const float next =
          firstHazard(track, x, ground, runner.halfWidth, runner.halfHeight, shift, height);
      const float room = demandRoom ? next - neededRoom(height, groundSpeed, gravity) : next;
      return std::min(margin, std::min(room, kLandingCap));
    }
  }
  return -1;
}

Autoplay::Plan Autoplay::bestPlan(const Track& track, const Runner& runner, int delayFrames,
                                  float frameTime, float groundSpeed, float airSpeed, float gravity,
                                  float gameTime, bool demandRoom) {
  Plan best;
  const float framesPerSixtieth = (1.0f / 60.0f) / frameTime;
  for (int hold = kShortestHold; hold <= kLongestHold; hold += kHoldStep) {
    const int frames = std::max(1, static_cast<int>(std::lround(hold * framesPerSixtieth)));
    const float holdSeconds = frameTime * static_cast<float>(frames);
    // A hold can only beat the best one if its clearance could: stop predicting below that.
    const float needed = std::min(best.value + kHoldCost * holdSeconds, kComfortable);
    const float margin = predict(track, runner, delayFrames, frames, frameTime, groundSpeed,
                                 airSpeed, gravity, gameTime, needed, demandRoom);
    const float value = std::min(margin, kComfortable) - kHoldCost * holdSeconds;
    if (margin >= 0 && value > best.value + 1e-4f) best = {frames, margin, value};
    if (best.holdFrames == 0 && margin > best.margin) best.margin = margin;
  }
  return best;
}

}  // namespace velmora::game
