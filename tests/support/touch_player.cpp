/*
 * Turns the state of the scene after a frame into scripted touches for the next one. observe()
 * rebuilds the runner's size and the lists of obstacles and steps from the live objects, and
 * afterFrame() feeds them to the autoplay's planner to decide when to press and for how long. The
 * hold, the pause after it and the fastest speed seen in the air carry over between calls, so
 * afterFrame() belongs after every frame.
 */
#include "support/touch_player.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace velmora::tests {

namespace {

using game::Autoplay;
using platform::Object;
using platform::Vec3;

// The side-view box of an object's solid collider, or of its children's when it has none.
bool colliderBox(Object object, Autoplay::Box& box) {
  bool any = false;
  auto add = [&](Object part) {
    if (!part.hasCollider() || part.collider().isTrigger()) return;
    const Vec3 scale = part.worldScale();
    // The collider's centre is local to the part, so it is scaled and then rotated before the
    // position is added. The half sizes are scaled but not rotated.
    const Vec3 center = part.collider().center();
    const Vec3 size = part.collider().size();
    const Vec3 middle =
        part.position() +
        part.rotation().rotate({center.x * scale.x, center.y * scale.y, center.z * scale.z});
    const float halfX = 0.5f * std::fabs(size.x * scale.x);
    const float halfY = 0.5f * std::fabs(size.y * scale.y);
    const Autoplay::Box b{middle.x - halfX, middle.x + halfX, middle.y - halfY, middle.y + halfY};
    if (!any) {
      box = b;
    } else {
      box = {std::min(box.minX, b.minX), std::max(box.maxX, b.maxX), std::min(box.minY, b.minY),
             std::max(box.maxY, b.maxY)};
    }
    any = true;
  };
  add(object);
  if (!any)
    for (int i = 0; i < object.childCount(); ++i) add(object.child(i));
  return any;
}

}  // namespace

TouchPlayer::TouchPlayer(engine::ScriptedInput& input, engine::Runtime& runtime)
    : input_(input), runtime_(runtime) {}

void TouchPlayer::observe(Object player) {
  runner_.position = player.position();
  Autoplay::Box own;
  // A player without a solid collider keeps the half sizes from before.
  if (colliderBox(player, own)) {
    runner_.halfWidth = 0.5f * (own.maxX - own.minX);
    runner_.halfHeight = 0.5f * (own.maxY - own.minY);
  }
  track_.obstacles.clear();
  track_.steps.clear();
  const float horizon = runner_.position.x + 32;
  platform::scene::findAllByTag("ObstacleUndone", found_);
  for (Object obstacle : found_) {
    Autoplay::Box box;
    if (!colliderBox(obstacle, box)) {
      // An obstacle without a solid collider still counts, as a box one unit wide and one unit
      // high standing on its position.
      const Vec3 p = obstacle.position();
      box = {p.x - 0.5f, p.x + 0.5f, p.y, p.y + 1};
    }
    // An obstacle stays listed until its right edge is 0.1 behind the runner's left edge.
    if (box.maxX > runner_.position.x - runner_.halfWidth - 0.1f && box.minX < horizon)
      track_.obstacles.push_back(box);
  }
  platform::scene::findAllByTag("Scrollable", found_);
  for (Object block : found_) {
    if (block.name().rfind("Terrain_", 0) != 0) continue;
    const Vec3 p = block.position();
    if (p.x < runner_.position.x - 4 || p.x > horizon) continue;
    track_.steps.push_back({p.x - 1, p.x + 1, p.y + 0.5f * block.worldScale().y});
  }
  std::sort(track_.steps.begin(), track_.steps.end(),
            [](const Autoplay::Step& a, const Autoplay::Step& b) { return a.minX < b.minX; });
}

void TouchPlayer::liftFinger() {
  if (!holding_) return;
  // The current frame has already run, so the event goes to the next one. The finger number then
  // moves on, which gives the next press a new id.
  input_.touch(static_cast<int>(runtime_.frameNumber()) + 1, finger_, platform::TouchPhase::Ended,
               spot);
  holding_ = false;
  ++finger_;
}

void TouchPlayer::afterFrame() {
  using game::GameState;
  using game::gameStates;
  using game::Helper;
  const std::uint64_t frame = runtime_.frameNumber();
  const int next = static_cast<int>(frame) + 1;
  if (GameState::state != gameStates::Play) {
    liftFinger();
    return;
  }
  const float speed = Helper::getSpeed();
  if (!Helper::getGrounded()) airSpeed_ = std::max(airSpeed_, speed);
  if (holding_) {
    if (frame >= releaseFrame_) {
      liftFinger();
      quietUntil_ = frame + 4;
    }
    return;
  }
  Object player = platform::scene::findByTag("Player");
  if (!player || frame < quietUntil_ || !Helper::getGrounded() || Helper::getEntrance()) return;
  observe(player);
  // The look-ahead grows with speed: at speed 5 a hazard further than 18.5 units away is left for
  // a later frame.
  if (Autoplay::hazardDistance(track_, runner_) > speed * 3.5f + 1) return;
  const float airSpeed = std::max(airSpeed_, speed);
  const float gravity = platform::gravity().y;
  const float dt = platform::frameTime();
  const float at = platform::gameTime();
  const Autoplay::Plan now =
      Autoplay::bestPlan(track_, runner_, 0, dt, speed, airSpeed, gravity, at);
  if (now.margin <= 0) return;
  const Autoplay::Plan later =
      Autoplay::bestPlan(track_, runner_, 2, dt, speed, airSpeed, gravity, at);
  // Waits while the later plan is better. A thin margin also waits as long as the later plan still
  // clears: 0.10 now and 0.05 later waits, 0.10 now and -0.2 later presses.
  if (now.margin + 1e-4f < later.margin && later.margin > 0) return;
  if (now.margin < 0.12f && later.margin > 0) return;
  input_.touch(next, finger_, platform::TouchPhase::Began, spot);
  holding_ = true;
  // With frame 100 and a hold of 12, the press lands in frame 101 and the release in frame 113.
  releaseFrame_ = frame + static_cast<std::uint64_t>(now.holdFrames);
}

}  // namespace velmora::tests
