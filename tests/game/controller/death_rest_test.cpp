// After a death the broken character lies on the track: neither its root nor its pieces sink
// through the blocks, and the death happens once however long the body tumbles.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/state/game_state.hpp"
#include "platform/clock.hpp"
#include "platform/object.hpp"
#include "platform/scene.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

TEST(DeathRestTest, TheBrokenBodyRestsOnTheTrack) {
  GameFixture game;
  game.start(40);
  game.controller().gameRestart();
  platform::Object player = platform::scene::findByTag("Player");
  for (int i = 0; i < 60 * 30 && !GameState::isDead(); ++i) game.run(1);
  ASSERT_TRUE(GameState::isDead());
  const float diedAt = platform::gameTime();
  float lowestRoot = player.position().y, lowestPart = lowestRoot;
  GameController& gc = game.controller();
  bool onGameOver = false;
  while (platform::gameTime() < diedAt + 10) {
    game.run(1);
    if (!onGameOver && GameState::state == gameStates::Menu) {
      onGameOver = true;
      gc.nameInput.setActive(true);  // the player opens the name panel
    }
    if (onGameOver) {
      // The tumbling pieces never take the game-over screen back into the death.
      ASSERT_EQ(GameState::state, gameStates::Menu) << platform::gameTime() - diedAt << " s";
      ASSERT_TRUE(gc.nameInput.isActive()) << platform::gameTime() - diedAt << " s";
    }
    lowestRoot = std::min(lowestRoot, player.position().y);
    for (int i = 0; i < player.childCount(); ++i)
      lowestPart = std::min(lowestPart, player.child(i).position().y);
  }
  // The track's lowest top face is at y = 0.
  EXPECT_GT(lowestRoot, -0.6f) << "the root sank";
  EXPECT_GT(lowestPart, -0.6f) << "a piece sank";
  EXPECT_TRUE(onGameOver);
  EXPECT_EQ(gc.deathsReported(), 1);
}

}  // namespace
}  // namespace velmora::game
