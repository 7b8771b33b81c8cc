/*
 * Takes a coin from the track into the wallet and, at a death, throws it back out of the player. A
 * collected coin is not destroyed but renamed and moved away, and update later recognises it by
 * that name.
 */
#include "game/track/coin_controller.hpp"

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/random.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

void CoinController::start() {
  platform::Object self = object();
  self.setTag("Scrollable");
  self.addRigidBody().setKinematic(true);
  self.addCollider().setTrigger(true);
  explodeCoins = false;
}

void CoinController::onTriggerBegin(platform::Object other) {
  if (GameState::isDead() || other.tag() != "Player") return;
  platform::Object self = object();
  // Without the "Scrollable" tag the coin no longer scrolls or bobs, so it stays where it is put.
  self.setTag("Untagged");
  self.setName("CoinObjCollected");
  Helper::addCoins();
  self.setPosition({127, 127, 127});
}

void CoinController::update() {
  platform::Object self = object();
  if (GameState::isDead() && !explodeCoins && self.name() == "CoinObjCollected") {
    Player = platform::scene::findByTag("Player");
    // Without its collider the coin falls through the ground and reaches the height where it is
    // destroyed.
    self.removeCollider();
    self.rigidBody().setKinematic(false);
    self.setPosition(Player.position());
    // The upper bound is exclusive, so this gives -5 to 4.
    const float a = static_cast<float>(platform::randomRange(-5, 5));
    const float b = static_cast<float>(platform::randomRange(5, 10));
    const float c = static_cast<float>(platform::randomRange(-1, 1));
    self.rigidBody().addImpulse({a, b, c});
    explodeCoins = true;
  }
  if (self.position().y < -5) platform::scene::destroy(self);
}

}  // namespace velmora::game
