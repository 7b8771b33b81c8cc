// The character a run uses is always an owned one, whatever the carousel shows or the store holds.

#include <gtest/gtest.h>

#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

struct RunCharacterCase {
  const char* name;
  int shown;           // stored "Player" at launch
  int lastOwned;       // stored "Character.run" at launch (0: none)
  bool frogOwned;      // list position 3, "Froggy frog"
  const char* runner;  // the clone that runs
};

class RunCharacter : public ::testing::TestWithParam<RunCharacterCase> {};

TEST_P(RunCharacter, ARunNeverUsesALockedCharacter) {
  const RunCharacterCase& c = GetParam();
  GameFixture game;
  game.store("Player", c.shown);
  if (c.lastOwned) game.store("Character.run", c.lastOwned);
  if (c.frogOwned) game.store("Player1400Available", 1);
  game.start();
  game.controller().gameRestart();
  platform::Object player = platform::scene::findByTag("Player");
  ASSERT_TRUE(player);
  EXPECT_EQ(player.name(), c.runner);
  game.run(3);
  // The track runs at the running character's speed, and the track was laid for it.
  EXPECT_FLOAT_EQ(Helper::getSpeed(), game.controller().currentCharacter().scrollSpeed);
  EXPECT_FLOAT_EQ(platform::settings::getFloat("Character.scrollspeed"),
                  game.controller().currentCharacter().scrollSpeed);
}

INSTANTIATE_TEST_SUITE_P(
    Store, RunCharacter,
    ::testing::Values(
        RunCharacterCase{"OwnedShown", 3, 0, true, "frog(Clone)"},
        RunCharacterCase{"LockedShownNoneRemembered", 4, 0, false, "duck(Clone)"},
        RunCharacterCase{"LockedShownOwnedRemembered", 4, 3, true, "frog(Clone)"},
        RunCharacterCase{"LockedShownLockedRemembered", 4, 3, false, "duck(Clone)"},
        // A stored 0 (the coin gift) is taken back to the first character at launch.
        RunCharacterCase{"CoinGiftStored", 0, 3, true, "duck(Clone)"}),
    [](const ::testing::TestParamInfo<RunCharacterCase>& info) {
      return std::string(info.param.name);
    });

// A swipe past the owned characters to a locked one, then Start: the last owned one shown runs,
// also after a relaunch.
TEST(RunCharacterTest, SwipingToALockedCharacterKeepsTheLastOwnedOneForRuns) {
  GameFixture game;
  game.store("Player1400Available", 1);
  game.start();
  GameController& gc = game.controller();
  GameState::Change(gameStates::InitMenuCharacter);
  game.run(3);
  gc.MenuCharacterSwiper(1);  // Cool Chicken, locked
  gc.MenuCharacterSwiper(1);  // Froggy frog, owned
  game.run(2);
  gc.MenuCharacterSwiper(1);  // Tor Vemby, locked
  game.run(2);
  ASSERT_EQ(Helper::getCurrentPlayer(), 4);
  gc.gameRestart();
  EXPECT_EQ(platform::scene::findByTag("Player").name(), "frog(Clone)");
  EXPECT_EQ(platform::settings::getInt("Character.run"), 3);
}

}  // namespace
}  // namespace velmora::game
