// The navigation behaviour in the running game: which navigation controls show on which screen,
// the retry offer once per fresh run, and the name panel opened from the best-score bar. Every
// step is a tap at an element's screen position.
#include <gtest/gtest.h>

#include <string>

#include "engine/headless/scripted_http.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using platform::Object;

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override { game_.start(3); }

  GameController& gc() { return game_.controller(); }
  int nextFrame() { return static_cast<int>(game_.rt().runtime().frameNumber()) + 1; }
  // A tap at a screen point, then frames for the click and the state it leads to.
  void tapAt(float x, float y) {
    game_.rt().input().tap(nextFrame(), {x, y});
    game_.run(3);
  }
  void tap(Object element) {
    ASSERT_TRUE(element.isActiveInScene()) << element.name() << " is not shown";
    tapAt(element.position().x, element.position().y);
  }
  // Runs until the state is reached (bounded).
  void runUntil(gameStates state, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames && GameState::state != state; ++i) game_.run(1);
    ASSERT_EQ(GameState::state, state);
  }
  // Taps the start button on the menu once it is shown; a run is then under way.
  void tapStart() {
    runUntil(gameStates::Menu);
    for (int i = 0; i < 60 && !gc().btnRestart.isActive(); ++i) game_.run(1);
    tap(gc().btnRestart);
    ASSERT_TRUE(GameState::isStart());
  }
  // Starts a run from the menu with the start button and lets it end by itself.
  void playAndDie() {
    tapStart();
    runUntil(gameStates::Menu);
  }
  std::string backLabel() { return gc().btnBackText.ui().text(); }

  tests::GameFixture game_;
};

TEST_F(NavigationTest, ControlsPerScreen) {
  // Title menu: the back button comes up with the start button, labelled "Players".
  EXPECT_FALSE(gc().btnBack.isActive());
  game_.run(30);
  ASSERT_TRUE(gc().btnRestart.isActive());
  EXPECT_TRUE(gc().btnBack.isActive());
  EXPECT_EQ(backLabel(), "Players");
  EXPECT_FALSE(gc().btnRetry.isActive()) << "no run has ended yet";
  EXPECT_FALSE(gc().btnPrivacy.isActive());
  EXPECT_FALSE(gc().btnMenu.isActive());
  EXPECT_FALSE(gc().btnFriend.isActive());
  EXPECT_FALSE(gc().btnNext.isActive()) << "the next button belongs to the world menu";

  tap(gc().btnBack);
  ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  EXPECT_TRUE(gc().btnBack.isActive());
  EXPECT_EQ(backLabel(), "Levels");
  EXPECT_FALSE(gc().btnPrivacy.isActive());

  tap(gc().btnBack);
  ASSERT_EQ(GameState::state, gameStates::MenuWorld);
  EXPECT_TRUE(gc().btnBack.isActive()) << "the world menu leads back to the character menu";
  EXPECT_EQ(backLabel(), "Back");
  EXPECT_FALSE(gc().btnPrivacy.isActive()) << "no privacy address is set: nothing to open";
  EXPECT_FALSE(gc().btnNext.isActive());
  tap(gc().worldObjects.child(3));
  EXPECT_EQ(platform::settings::getString(keys::kWorldName), "Candyland");
  tap(gc().btnNext);
  ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  EXPECT_FALSE(gc().btnPrivacy.isActive());
  EXPECT_TRUE(gc().btnBack.isActive());
  for (int i = 0; i < gc().worldObjects.childCount(); ++i)
    EXPECT_FALSE(gc().worldObjects.child(i).isActive());

  // The select button starts a run; no navigation control shows during it.
  tap(gc().btnRestart);
  ASSERT_TRUE(GameState::isStart());
  game_.run(10);
  EXPECT_FALSE(gc().btnBack.isActive());
  EXPECT_FALSE(gc().btnRetry.isActive());
  EXPECT_FALSE(gc().btnPrivacy.isActive());
  EXPECT_FALSE(gc().btnNext.isActive());
}

TEST_F(NavigationTest, RetryIsOfferedOncePerFreshRun) {
  playAndDie();
  EXPECT_FALSE(gc().btnRetry.isActive()) << "not before the start button";
  for (int i = 0; i < 60 && !gc().btnRestart.isActive(); ++i) game_.run(1);
  ASSERT_TRUE(gc().btnRestart.isActive());
  ASSERT_TRUE(gc().btnRetry.isActive());
  // The middle slot of the bottom row.
  EXPECT_FLOAT_EQ(gc().btnRetry.position().x, 1280 / 2);
  EXPECT_FLOAT_EQ(gc().btnRetry.position().y, gc().btnRestart.position().y);
  EXPECT_TRUE(gc().btnBack.isActive());
  EXPECT_EQ(backLabel(), "Players");

  const int score = gc().scoreCount;
  tap(gc().btnRetry);
  ASSERT_TRUE(GameState::isStart());
  EXPECT_EQ(platform::settings::getInt(keys::kRetryTimes), 1);
  EXPECT_EQ(gc().scoreCount, score);
  EXPECT_FALSE(gc().btnRetry.isActive());
  runUntil(gameStates::Menu);
  game_.run(90);
  EXPECT_TRUE(gc().btnRestart.isActive());
  EXPECT_FALSE(gc().btnRetry.isActive()) << "a retried run offers no second retry";

  // A fresh run earns the offer again.
  playAndDie();
  game_.run(40);
  EXPECT_TRUE(gc().btnRetry.isActive());
}

TEST_F(NavigationTest, BestScoreBarOpensTheNamePanelOnTheMenu) {
  playAndDie();
  game_.run(40);
  ASSERT_TRUE(gc().highscoreBar.isActiveInScene());
  ASSERT_TRUE(gc().btnRetry.isActive());
  tap(gc().highscoreBar);
  EXPECT_TRUE(gc().nameInput.isActive());
  EXPECT_TRUE(gc().blackBG.isActive());
  // The confirm button has the retry's slot while the panel is open; the back button waits too.
  EXPECT_FALSE(gc().btnRetry.isActive());
  EXPECT_FALSE(gc().btnBack.isActive());
  EXPECT_FLOAT_EQ(gc().btnConfirm.position().x, gc().btnRetry.position().x);
  // A tap inside the panel keeps it; a tap on the dimmed background around it closes it.
  tapAt(640, 300);
  EXPECT_TRUE(gc().nameInput.isActive());
  tapAt(60, 400);
  EXPECT_FALSE(gc().nameInput.isActive());
  EXPECT_FALSE(gc().blackBG.isActive());
  EXPECT_TRUE(gc().btnRetry.isActive());
  EXPECT_TRUE(gc().btnBack.isActive());
  EXPECT_EQ(GameState::state, gameStates::Menu);
  // The start button stays usable under the panel; starting a run closes the panel.
  tap(gc().highscoreBar);
  ASSERT_TRUE(gc().nameInput.isActive());
  tap(gc().btnRestart);
  EXPECT_NE(GameState::state, gameStates::Menu);
  EXPECT_FALSE(gc().nameInput.isActive());
  EXPECT_FALSE(gc().blackBG.isActive());
  runUntil(gameStates::Menu);
  game_.run(40);
  // Elsewhere than on the menu the bar opens nothing.
  tap(gc().btnBack);
  ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  tap(gc().highscoreBar);
  EXPECT_FALSE(gc().nameInput.isActive());
}

}  // namespace
}  // namespace velmora::game
