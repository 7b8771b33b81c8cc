#pragma once
// The behaviour on every coin: makes it a trigger, picks it up into the wallet when the player
// touches it, and bursts it out of the player's body at a death.

#include "platform/behaviour.hpp"
#include "platform/object.hpp"

namespace velmora::game {

// Drives one coin.
class CoinController : public platform::BehaviourOf<CoinController> {
 public:
  // The running character, found by its tag when the coin bursts.
  platform::Object Player;
  // The coin has burst out of the dead player.
  bool explodeCoins = false;

  // Tags the coin "Scrollable" and gives it a kinematic body and a trigger box.
  void start() override;
  // The burst at a death and the removal once fallen.
  void update() override;
  // Picks the coin up when the player touches it during a run.
  void onTriggerBegin(platform::Object other) override;
};

}  // namespace velmora::game
