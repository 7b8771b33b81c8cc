// The whole game headless, played by touch alone: taps at the buttons' screen positions and
// swipes, through every screen (title → character menu → world menu → character menu → run →
// game over → retry → game over → start again), collecting coins in runs until a character can
// be bought, buying it and running with it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"
#include "support/touch_player.hpp"

namespace velmora::game {
namespace {

using platform::Object;
using platform::TouchPhase;

class ScreenWalk {
 public:
  explicit ScreenWalk(tests::GameFixture& game)
      : game_(game), player_(game.rt().input(), game.rt().runtime()) {}

  GameController& gc() { return game_.controller(); }
  int nextFrame() { return static_cast<int>(game_.rt().runtime().frameNumber()) + 1; }

  // Runs frames one by one; after each, nothing shown may stand at the screen's corner, where
  // an element the screen has not laid out yet sits (it would flash there for that frame).
  void run(int frames) {
    for (int i = 0; i < frames; ++i) {
      game_.run(1);
      if (misplaced_.empty())
        for (Object o : game_.allNamed(""))
          if (o.hasUi() && o.isActiveInScene() && std::abs(o.position().x) < 0.5f &&
              std::abs(o.position().y) < 0.5f)
            misplaced_ = o.name() + " at frame " + std::to_string(nextFrame() - 1);
    }
  }
  // The first element found shown at the corner ("" for none).
  const std::string& misplaced() const { return misplaced_; }

  // Taps an element where it is on the screen.
  void tap(Object element) {
    ASSERT_TRUE(element.isActiveInScene()) << element.name() << " is not on the screen";
    game_.rt().input().tap(nextFrame(), {element.position().x, element.position().y});
    run(3);
  }
  // A horizontal swipe across the middle of the screen.
  void swipe(float fromX, float toX) {
    const int f = nextFrame();
    game_.rt().input().touch(f, 0, TouchPhase::Began, {fromX, 360});
    game_.rt().input().touch(f + 1, 0, TouchPhase::Moved, {toX, 360});
    game_.rt().input().touch(f + 2, 0, TouchPhase::Ended, {toX, 360});
    run(35);  // the slide takes half a second
  }
  void waitFor(gameStates state, int maxFrames = 600) {
    for (int i = 0; i < maxFrames && GameState::state != state; ++i) run(1);
    ASSERT_EQ(GameState::state, state);
  }
  void waitUntilShown(Object element) {
    for (int i = 0; i < 120 && !element.isActiveInScene(); ++i) run(1);
    ASSERT_TRUE(element.isActiveInScene()) << element.name();
  }
  // Plays the running run by touch until it ends; returns the frames it lasted.
  int playToTheEnd() {
    int frames = 0;
    while (GameState::isStart() && frames < 20000) {
      run(1);
      player_.afterFrame();
      ++frames;
    }
    player_.liftFinger();
    return frames;
  }
  // Taps the start button on the game-over menu once it is shown; a run is then under way.
  void tapStartOnMenu() {
    waitFor(gameStates::Menu);
    waitUntilShown(gc().btnRestart);
    tap(gc().btnRestart);
    ASSERT_TRUE(GameState::isStart());
  }

 private:
  tests::GameFixture& game_;
  tests::TouchPlayer player_;
  std::string misplaced_;
};

TEST(ScreenWalkTest, EveryScreenByTouchAndACharacterBoughtWithCoinsFromRuns) {
  tests::GameFixture game;
  game.start(3);
  ScreenWalk walk(game);
  GameController& gc = walk.gc();
  ASSERT_EQ(Helper::getCoins(), 0);

  // Title menu → character menu ("Players").
  walk.waitUntilShown(gc.btnBack);
  EXPECT_EQ(gc.btnBackText.ui().text(), "Players");
  walk.tap(gc.btnBack);
  walk.waitFor(gameStates::MenuCharacter);
  EXPECT_EQ(gc.worldTitleText.ui().text(), "Ducky Duck");

  // A look at the next character: not owned, and there are no coins yet.
  walk.swipe(1000, 300);
  EXPECT_EQ(Helper::getCurrentPlayer(), 2);
  EXPECT_EQ(gc.worldTitleText.ui().text(), "5 coins");
  walk.tap(gc.btnBuyCoin);
  ASSERT_FALSE(gc.ctext.empty());
  EXPECT_EQ(gc.ctext.back().text, "Not enough coins");
  walk.swipe(300, 1000);
  EXPECT_EQ(Helper::getCurrentPlayer(), 1);

  // Character menu → world menu ("Levels"): the flat marathon track, then on.
  EXPECT_EQ(gc.btnBackText.ui().text(), "Levels");
  walk.tap(gc.btnBack);
  walk.waitFor(gameStates::MenuWorld);
  EXPECT_FALSE(gc.btnPrivacy.isActiveInScene()) << "no privacy address: nothing to open";
  EXPECT_EQ(gc.btnBackText.ui().text(), "Back");
  walk.tap(gc.worldObjects.child(0));
  EXPECT_EQ(platform::settings::getString(keys::kWorldName), "Marathon");
  walk.tap(gc.btnNext);
  walk.waitFor(gameStates::MenuCharacter);

  // Select → a run, played by touch → game over → retry → game over.
  EXPECT_EQ(gc.btnRestartText.ui().text(), "Select");
  walk.tap(gc.btnRestart);
  ASSERT_TRUE(GameState::isStart());
  walk.playToTheEnd();
  walk.waitFor(gameStates::Menu);
  walk.waitUntilShown(gc.btnRetry);
  const int scoreBeforeRetry = gc.scoreCount;
  walk.tap(gc.btnRetry);
  ASSERT_TRUE(GameState::isStart());
  EXPECT_EQ(platform::settings::getInt(keys::kRetryTimes), 1);
  walk.playToTheEnd();
  walk.waitFor(gameStates::Menu);
  EXPECT_GE(gc.scoreCount, scoreBeforeRetry);

  // Start again until the runs have brought in enough coins for the character.
  int runs = 2;
  while (Helper::getCoins() < 5 && runs < 40) {
    walk.tapStartOnMenu();
    walk.playToTheEnd();
    ++runs;
  }
  ASSERT_GE(Helper::getCoins(), 5) << "after " << runs << " runs";
  const int wallet = Helper::getCoins();

  // Game over → character menu → the chosen character, bought with those coins.
  walk.waitFor(gameStates::Menu);
  walk.waitUntilShown(gc.btnBack);
  EXPECT_EQ(gc.btnBackText.ui().text(), "Players");
  walk.tap(gc.btnBack);
  walk.waitFor(gameStates::MenuCharacter);
  walk.swipe(1000, 300);
  ASSERT_EQ(Helper::getCurrentPlayer(), 2);
  walk.tap(gc.btnBuyCoin);
  EXPECT_EQ(Helper::getCoins(), wallet - 5);
  EXPECT_TRUE(Helper::getPlayerAvailable(200));
  EXPECT_EQ(gc.worldTitleText.ui().text(), "Cool Chicken");
  EXPECT_FALSE(gc.btnBuyCoin.isActive());

  // Select → a run with the new character.
  walk.tap(gc.btnRestart);
  ASSERT_TRUE(GameState::isStart());
  Object runner = platform::scene::findByTag("Player");
  ASSERT_TRUE(runner);
  EXPECT_EQ(runner.name(), "chickencool(Clone)");
  walk.playToTheEnd();
  walk.waitFor(gameStates::Menu);
  EXPECT_TRUE(Helper::getPlayerAvailable(200)) << "a bought character stays bought";
  EXPECT_EQ(walk.misplaced(), "") << "shown before its screen laid it out";
}

}  // namespace
}  // namespace velmora::game
