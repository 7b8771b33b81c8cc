#include "game/player/player_controller.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/errors.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

using platform::Object;
using platform::Quat;
using platform::Space;
using platform::Vec3;

namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

Quat inverse(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

void PlayerController::start() {
  Player = object();
  // Engine defaults: a box fitted to the model and its parts, a dynamic body of mass kMass with
  // Bullet's friction kFriction and restitution kRestitution.
  Player.addCollider();
  playerRigidbody = Player.addRigidBody();
  dustParticles = platform::scene::findByName("DustParticles");
  Object controller = platform::scene::findByName("GameController");
  if (controller.audioSourceCount() > 0) audioSource = controller.audioSource(0);
  soundJump = platform::assets::loadClip("Sounds/jump");
  soundSplash = platform::assets::loadClip("Sounds/splash");
  runIntervalStep = 0.5f / Helper::getSpeed();
  initPlayerRotate();
  debugText = platform::scene::find("Canvas/TopBar/DebugText");
  // The template's pose of every body part, to put a broken character back together on a retry.
  partPoses_.clear();
  const Quat rootInverse = inverse(Player.rotation());
  for (int i = 0; i < Player.childCount(); ++i) {
    Object part = Player.child(i);
    partPoses_.push_back({part.localPosition(), rootInverse * part.rotation(), part.localScale()});
  }
}

void PlayerController::reassemble() {
  dying_ = false;
  for (int i = 0; i < Player.childCount() && i < static_cast<int>(partPoses_.size()); ++i) {
    Object part = Player.child(i);
    part.removeRigidBody();
    const PartPose& pose = partPoses_[static_cast<std::size_t>(i)];
    part.setLocalScale(pose.scale);
    part.setLocalPosition(pose.position);
    part.setRotation(Player.rotation() * pose.rotation);
  }
}

float PlayerController::jumpCap() const {
  const float gravity = -platform::gravity().y;
  if (!(gravity > 0)) return maxJumpPower;
  // The highest the centre may rise: a little below the top of the field, which ends the run.
  const float room = kFieldTop - kApexMargin - Player.position().y;
  if (room <= 0) return 0;
  // An upward impulse p on mass m starts at speed p / m and peaks (p / m)^2 / (2 g) higher.
  return std::min(maxJumpPower, kMass * std::sqrt(2 * gravity * room));
}

bool PlayerController::replaced() {
  if (replaced_) return true;
  if (GameState::isDead()) {
    sawDeath_ = true;
  } else if (sawDeath_) {
    // A run is on again after this character's death: a retry goes on with this same character,
    // a restart has made another one.
    sawDeath_ = false;
    platform::scene::findAllByTag("Player", players_);
    for (Object other : players_)
      if (other != Player) replaced_ = true;
  }
  return replaced_;
}

void PlayerController::update() {
  if (replaced()) return;
  // A paused game (time stands still) takes no presses: the pause overlay has them.
  if (platform::timeScale() == 0) return;
  const float dt = platform::frameTime();
  const float now = platform::gameTime();

  // A game pad's shoulders turn like the rotate buttons while a run is live; letting go of one
  // stops the turn as the release of a button does.
  if (GameState::state == gameStates::Play) {
    using platform::Key;
    namespace input = platform::input;
    if (input::keyPressed(Key::TurnLeft)) setPlayerRotate(1);
    if (input::keyPressed(Key::TurnRight)) setPlayerRotate(-1);
    if (input::keyReleased(Key::TurnLeft) || input::keyReleased(Key::TurnRight)) setPlayerRotate(0);
  }
  // Turning by the rotate buttons, at the same rate both ways and at any frame rate.
  if (playerRotation != 0) Player.rotate({0, 0, playerRotation * dt}, Space::Self);

  // Leaving the field ends the run.
  Vec3 position = Player.position();
  if (position.y < -1 && !GameState::isDead()) GameState::Change(gameStates::InitDeath);
  if (position.y > kFieldTop) {
    if (!GameState::isDead()) GameState::Change(gameStates::InitDeath);
    playerRigidbody.setKinematic(true);
  }
  if (position.x < -10 && !GameState::isDead()) {
    GameState::Change(gameStates::InitDeath);
    playerRigidbody.setKinematic(true);
  }
  // Pieces of a broken character freeze once it has fallen well below the track.
  for (int i = 0; i < Player.childCount(); ++i) {
    Object part = Player.child(i);
    if (part.hasRigidBody() && Player.position().y < -3) part.rigidBody().setKinematic(true);
  }

  if (GameState::isDead()) {
    keyHoldtime = 0;
    Helper::setJumpPower(0);
    // The broken body stays over the track, which is one unit deep: the sideways part of the
    // death push would otherwise slide it off the back and down out of the field.
    keepOnTrack(Player);
    for (int i = 0; i < Player.childCount(); ++i)
      if (Player.child(i).hasRigidBody()) keepOnTrack(Player.child(i));
  } else {
    position = Player.position();
    dustParticles.setPosition({position.x - 1, position.y, position.z});
    if (Helper::getEntrance()) runAnimation(30);

    // Lane keeping: back into the band 0.4 to 0.6 at one unit per second, on the ground only.
    position = Player.position();
    if (Helper::isGrounded && position.z > 0.6f) {
      position.z -= dt;
      Player.setPosition(position);
    }
    position = Player.position();
    if (Helper::isGrounded && position.z < 0.4f) {
      position.z += dt;
      Player.setPosition(position);
    }

    // Self-righting at 50 degrees per second; within a degree of upright nothing happens.
    Vec3 euler = Player.eulerDegrees();
    if (euler.z > 1 && euler.z < 180) Player.rotate({euler.x, euler.y, -50 * dt}, Space::Self);
    euler = Player.eulerDegrees();
    if (euler.z < 359 && euler.z > 180) Player.rotate({euler.x, euler.y, 50 * dt}, Space::Self);

    // Touches: only the last one in the list counts, and none while a rotate button is held.
    int touches = platform::input::touchCount();
    // A press that went down on an interface button (pause, the arrows) is that button's.
    if (touches > 0 && !btnTrigger && !platform::input::touch(touches - 1).onInterface) {
      if (platform::input::touch(touches - 1).phase == platform::TouchPhase::Began)
        keyHoldtime = now;
      if (platform::input::touch(touches - 1).phase == platform::TouchPhase::Ended) jumpKeyUp();
    }
    // The space key works whatever the rotate buttons do.
    if (platform::input::keyPressed(platform::Key::Space)) keyHoldtime = now;
    if (platform::input::keyReleased(platform::Key::Space)) jumpKeyUp();

    if (!Helper::getEntrance()) runAnimation(10);
  }

  // The live charge, uncapped, for the jump bar.
  if (keyHoldtime > 0)
    Helper::setJumpPower((now - keyHoldtime) * jumpPowerMultiplier);
  else
    Helper::setJumpPower(0);
}

void PlayerController::jumpKeyUp() {
  if (!(keyHoldtime > 0)) return;
  if (!Helper::getGrounded() || Helper::getEntrance()) {
    keyHoldtime = 0;
    jumpPower = 0;
    return;
  }
  dustParticles.particles().emit(8);
  jumpPower = (platform::gameTime() - keyHoldtime) * jumpPowerMultiplier;
  if (jumpPower > maxJumpPower) jumpPower = maxJumpPower;
  // Under weak gravity a full charge would carry the character out of the top of the field.
  jumpPower = std::min(jumpPower, jumpCap());
  playerRigidbody.addImpulse({0, jumpPower, 0});
  if (audioSource) audioSource.playOneShot(soundJump);
  Helper::setGrounded(false);
  keyHoldtime = 0;
}

void PlayerController::keepOnTrack(Object body) {
  if (!body.hasRigidBody() || body.rigidBody().isKinematic()) return;
  Vec3 position = body.position();
  if (position.z >= kTrackNear && position.z <= kTrackFar) return;
  position.z = std::clamp(position.z, kTrackNear, kTrackFar);
  body.setPosition(position);
  Vec3 velocity = body.rigidBody().velocity();
  body.rigidBody().setVelocity({velocity.x, velocity.y, 0});
}

void PlayerController::jumpKeyDown() { keyHoldtime = platform::gameTime(); }

void PlayerController::runAnimation(float speed) {
  float a = 4 * std::sin(platform::gameTime() * speed);
  Player.setEulerDegrees({a, 0, Player.eulerDegrees().z});
  if (a < 0 && runStepState != -1) {
    Vec3 scale = Player.localScale();
    Player.setLocalScale({scale.x, scale.y, -scale.z});
    runStepState = -1;
  }
  if (a >= 0 && runStepState != 1) {
    Vec3 scale = Player.localScale();
    Player.setLocalScale({scale.x, scale.y, -scale.z});
    runStepState = 1;
  }
  runInterval = 0;
}

void PlayerController::initPlayerRotate() {
  btnLeft = platform::scene::find("Canvas/BottomBar/BtnLeft");
  btnRight = platform::scene::find("Canvas/BottomBar/BtnRight");
  // The handlers outlive this character on the buttons; the token keeps a destroyed character's
  // handlers from touching it.
  std::weak_ptr<char> alive = life_.alive;
  auto handler = [this, alive](float value) {
    return [this, alive, value] {
      if (alive.expired()) return;
      setPlayerRotate(value);
    };
  };
  btnLeft.ui().onPointerDown(handler(1));
  btnRight.ui().onPointerDown(handler(-1));
  btnLeft.ui().onPointerUp(handler(0));
  btnRight.ui().onPointerUp(handler(0));
}

void PlayerController::setPlayerRotate(float value) {
  btnTrigger = value != 0;
  playerRotation = kTurnRate * value;
}

void PlayerController::onContactBegin(const platform::Contact& contact) {
  if (replaced()) return;
  const float relativeSpeed = platform::length(contact.relativeVelocity);
  Helper::seRelativeVelocity(relativeSpeed);
  // Once this body's death has begun, its tumbling pieces touch things without consequence.
  if (dying_ || GameState::isDead()) return;

  // Touching anything while tilted more than 70 degrees from upright is deadly.
  float tilt = Player.eulerDegrees().z;
  if (tilt > 70 && tilt < 290) doDeath();

  const std::string& other = contact.other.name();
  if (contains(other, "Trampoline")) {
    if (contact.other.position().y + 0.5f <= Player.position().y)
      playerRigidbody.addImpulse({0, relativeSpeed, 0});
    else
      doDeath();
  }
  if (contains(other, "Obstacle")) doDeath();
  if (contains(other, "Terrain")) {
    float top = contact.other.position().y + 0.5f * contact.other.worldScale().y;
    // Grounded only by standing on a top face: not by a side, and not while still rising from
    // a jump (a block touched in the first steps of a take-off would allow a second jump).
    // A centre above the top face means the body came down on it (a landing sinks the body in by
    // at most one step's fall, less than half its height).
    const float rising = -contact.relativeVelocity.y;
    if (Player.position().y >= top && rising <= kRestingSpeed) Helper::setGrounded(true);
    if (Player.position().y < top - 0.2f) doDeath();
  }
}

void PlayerController::doDeath() {
  // One contact can break two rules; the death, its splash and its splatter happen once.
  if (dying_) return;
  dying_ = true;
  GameState::Change(gameStates::InitDeath);
  if (audioSource) audioSource.playOneShot(soundSplash);
  platform::Template splatter;
  try {
    splatter = platform::assets::loadTemplate("_FX/FX_BloodSplatter");
  } catch (const platform::LoadError& error) {
    // No splatter to show; the death itself goes on.
    if (!toldNoSplatter_) platform::log(std::string("no blood splatter: ") + error.what());
    toldNoSplatter_ = true;
  }
  if (!splatter) return;
  Vec3 position = Player.position();
  blood = platform::scene::clone(
      splatter, {position.x, position.y + 0.5f * Player.worldScale().y, position.z},
      Quat::identity());
}

}  // namespace velmora::game
