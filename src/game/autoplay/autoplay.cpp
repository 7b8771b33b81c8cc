#include "game/autoplay/autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

using platform::Object;
using platform::Vec3;

namespace {

// Frames between the pressing frame and the one after it that the timing compares with.
constexpr int kTimingLookAhead = 2;
// How much larger than its box the planner takes the character to be (world units).
constexpr float kInflate = 0.1f;
// A tilt in degrees from upright that the rotate buttons turn back in the air.
constexpr float kTiltToMend = 20.0f;

// The side-view box of an object's collider (or of its children's, when it has none itself).
bool colliderBox(Object object, Autoplay::Box& box) {
  bool any = false;
  auto add = [&](Object part) {
    if (!part.hasCollider() || part.collider().isTrigger()) return;
    Vec3 scale = part.worldScale();
    Vec3 center = part.collider().center();
    Vec3 size = part.collider().size();
    Vec3 offset =
        part.rotation().rotate({center.x * scale.x, center.y * scale.y, center.z * scale.z});
    Vec3 middle = part.position() + offset;
    float halfX = 0.5f * std::fabs(size.x * scale.x);
    float halfY = 0.5f * std::fabs(size.y * scale.y);
    Autoplay::Box b{middle.x - halfX, middle.x + halfX, middle.y - halfY, middle.y + halfY};
    if (!any) {
      box = b;
    } else {
      box.minX = std::min(box.minX, b.minX);
      box.maxX = std::max(box.maxX, b.maxX);
      box.minY = std::min(box.minY, b.minY);
      box.maxY = std::max(box.maxY, b.maxY);
    }
    any = true;
  };
  add(object);
  if (!any)
    for (int i = 0; i < object.childCount(); ++i) add(object.child(i));
  return any;
}

}  // namespace

void Autoplay::observe(Object player) {
  runner_.position = player.position();
  Box own;
  if (colliderBox(player, own)) {
    // A little larger than the box: the body rocks and tilts in flight.
    runner_.halfWidth = 0.5f * (own.maxX - own.minX) + kInflate;
    runner_.halfHeight = 0.5f * (own.maxY - own.minY) + kInflate * 0.5f;
  }
  track_.obstacles.clear();
  track_.steps.clear();
  const float horizon = runner_.position.x + 32;
  platform::scene::findAllByTag("ObstacleUndone", found_);
  for (Object obstacle : found_) {
    Box box;
    if (!colliderBox(obstacle, box)) {
      Vec3 p = obstacle.position();
      box = {p.x - 0.5f, p.x + 0.5f, p.y, p.y + 1};
    }
    if (box.maxX > runner_.position.x - runner_.halfWidth - 0.1f && box.minX < horizon)
      track_.obstacles.push_back(box);
  }
  platform::scene::findAllByTag("Scrollable", found_);
  for (Object block : found_) {
    const std::string& name = block.name();
    if (name.rfind("Terrain_", 0) != 0) continue;
    Vec3 p = block.position();
    if (p.x < runner_.position.x - 4 || p.x > horizon) continue;
    // Blocks are two units long; the top face is the block's centre plus half its height.
    track_.steps.push_back({p.x - 1, p.x + 1, p.y + 0.5f * block.worldScale().y});
  }
  std::sort(track_.steps.begin(), track_.steps.end(),
            [](const Step& a, const Step& b) { return a.minX < b.minX; });
}

void Autoplay::rotate(int want) {
  if (want == rotating_) return;
  if (rotating_ != 0) {
    platform::input::injectTouch({rotateFinger_, platform::TouchPhase::Ended, rotatePosition_});
    rotating_ = 0;
  }
  if (want == 0) return;
  Object button =
      platform::scene::find(want > 0 ? "Canvas/BottomBar/BtnLeft" : "Canvas/BottomBar/BtnRight");
  // Only a button that is on the screen can be pressed.
  if (!button || button.position().y < 0) return;
  rotatePosition_ = {button.position().x, button.position().y};
  rotateFinger_ = fingerId_++;
  platform::input::injectTouch({rotateFinger_, platform::TouchPhase::Began, rotatePosition_});
  rotating_ = want;
}

void Autoplay::update() {
  const std::uint64_t frame = platform::frameNumber();
  const float now = platform::gameTime();
  const float dt = platform::frameTime();

  if (tapPending_) {
    platform::input::injectTouch({fingerId_, platform::TouchPhase::Ended, tapPosition_});
    tapPending_ = false;
    ++fingerId_;
  }

  if (GameState::state != gameStates::Play) rotate(0);
  if (GameState::state == gameStates::Menu) {
    if (holding_) {
      platform::input::injectKey(platform::Key::Space, false);
      holding_ = false;
    }
    // Buttons are found only while they are shown. A run that may be retried is retried (every
    // other death), as players do, so that soak runs go through retries too.
    Object restart = platform::scene::find("Canvas/BottomBar/BtnRestart");
    Object retry = platform::scene::find("Canvas/BottomBar/BtnRetry");
    if (retry && retry.isActiveInScene() && restart) restart = retry;
    // The menu's buttons come up over a frame or two: look twice before choosing.
    if (!restart) menuSeenFrame_ = 0;
    if (restart && menuSeenFrame_ == 0) menuSeenFrame_ = frame;
    if (restart && frame >= menuSeenFrame_ + 2 && frame >= nextTapFrame_ && !tapPending_) {
      Vec3 p = restart.position();
      tapPosition_ = {p.x, p.y};
      platform::input::injectTouch({fingerId_, platform::TouchPhase::Began, tapPosition_});
      tapPending_ = true;
      nextTapFrame_ = frame + 30;
    }
    return;
  }

  Object player = platform::scene::findByTag("Player");
  if (!player || GameState::state != gameStates::Play) {
    if (holding_ && GameState::isDead()) {
      platform::input::injectKey(platform::Key::Space, false);
      holding_ = false;
    }
    return;
  }

  const float speed = Helper::getSpeed();
  if (!Helper::getGrounded()) airSpeed_ = std::max(airSpeed_, speed);

  // In the air, turn a tilted character back towards upright, as a player would.
  const float tilt = player.eulerDegrees().z;
  int want = 0;
  if (!Helper::getGrounded() && !holding_) {
    if (tilt > kTiltToMend && tilt < 180) want = -1;
    if (tilt >= 180 && tilt < 360 - kTiltToMend) want = 1;
  }
  rotate(want);
  if (rotating_ != 0) return;

  if (holding_) {
    if (frame >= releaseFrame_) {
      platform::input::injectKey(platform::Key::Space, false);
      holding_ = false;
      // Let the jump take effect before planning the next one.
      quietUntilFrame_ = frame + 4;
    }
    return;
  }
  if (frame < quietUntilFrame_ || !Helper::getGrounded() || Helper::getEntrance()) return;

  observe(player);
  if (hazardDistance(track_, runner_) > speed * lookAheadSeconds + 1) return;
  const float airSpeed = std::max(airSpeed_, speed);
  const float gravity = platform::gravity().y;
  Plan now0 = bestPlan(track_, runner_, 0, dt, speed, airSpeed, gravity, now);
  Plan later = bestPlan(track_, runner_, kTimingLookAhead, dt, speed, airSpeed, gravity, now);
  if (now0.holdFrames == 0 && later.holdFrames == 0) {
    // Nothing leaves room for what follows: clearing the hazard at hand still beats hitting it.
    now0 = bestPlan(track_, runner_, 0, dt, speed, airSpeed, gravity, now, false);
    later = bestPlan(track_, runner_, kTimingLookAhead, dt, speed, airSpeed, gravity, now, false);
  }
  if (now0.holdFrames == 0) return;
  // Press at the best moment: not while waiting would still give a better jump.
  if (later.holdFrames != 0 && later.value >= now0.value - 1e-4f) return;
  if (now0.margin < minimumMargin && later.holdFrames != 0) return;
  platform::input::injectKey(platform::Key::Space, true);
  holding_ = true;
  releaseFrame_ = frame + static_cast<std::uint64_t>(now0.holdFrames);
}

}  // namespace velmora::game
