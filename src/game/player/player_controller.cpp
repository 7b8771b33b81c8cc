#include "game/player/player_controller.hpp"

#include <cmath>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/errors.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/report.hpp"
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
  const float dt = platform::frameTime();
  const float now = platform::gameTime();

  // Turning by the rotate buttons; the step adds the quaternion's z component, as the game does.
  if (playerRotation != 0) {
    float qz = Player.rotation().z;
    Player.rotate({0, 0, qz + playerRotation}, Space::Self);
  }

  // Leaving the field ends the run.
  Vec3 position = Player.position();
  if (position.y < -1 && !GameState::isDead()) GameState::Change(gameStates::InitDeath);
  if (position.y > 25) {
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
    if (touches > 0 && !btnTrigger) {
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
  playerRigidbody.addImpulse({0, jumpPower, 0});
  platform::setReportValue("jumps", ++jumpsMade_);
  Helper::setGrounded(false);
  keyHoldtime = 0;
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
  playerRotation = 150 * platform::frameTime() * value;
}

void PlayerController::onContactBegin(const platform::Contact& contact) {
  if (replaced()) return;
  const float relativeSpeed = platform::length(contact.relativeVelocity);
  Helper::seRelativeVelocity(relativeSpeed);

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
    Helper::setGrounded(true);
    float top = contact.other.position().y + 0.5f * contact.other.worldScale().y;
    if (Player.position().y < top - 0.2f) doDeath();
  }
}

void PlayerController::doDeath() {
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
