/*
 * Assigns start values to the game's static fields without touching a runtime or scene, so it
 * belongs between two games, not during one.
 */
#include "support/game_statics.hpp"

#include "game/presentation/audio_script.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"

namespace velmora::tests {

void resetGameStatics() {
  using game::Helper;
  game::GameState::state = game::gameStates::InitStart;
  game::PlayState::state = game::playStates::None;
  Helper::isGrounded = true;
  Helper::playerEntrance = false;
  Helper::scrollSpeed = 0;
  Helper::deathTime = 0;
  Helper::relativeVelocity = 0;
  Helper::coins = 0;
  Helper::score = 0;
  Helper::jumpPower = 0;
  // GameFixture's constructor resets the other fields too, but not this one.
  game::AudioScript::audioJump = {};
}

}  // namespace velmora::tests
