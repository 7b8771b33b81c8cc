// Frame routine input: carousel swipes and their threshold, the arrow keys, and Return in the
// name panel.

#include <gtest/gtest.h>

#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using platform::TouchPhase;
using tests::GameFixture;

tests::HeadlessRuntime::Options phoneWidth() {
  tests::HeadlessRuntime::Options options;
  options.width = 1080;
  options.height = 1920;
  return options;
}

// Scripts a one-finger swipe from x0 to x1 over three frames starting after the current one.
void swipe(GameFixture& game, float x0, float x1) {
  const int f = static_cast<int>(game.rt().runtime().frameNumber()) + 1;
  game.rt().input().touch(f, 0, TouchPhase::Began, {x0, 900});
  game.rt().input().touch(f + 1, 0, TouchPhase::Moved, {x1, 900});
  game.rt().input().touch(f + 2, 0, TouchPhase::Ended, {x1, 900});
  game.run(3);
}

TEST(FrameRoutineTest, SwipesLongerThanATenthOfTheWidthMoveTheCarousel) {
  GameFixture game(phoneWidth());
  game.store("Player", 5);
  game.start(2);
  GameController& gc = game.controller();
  GameState::Change(gameStates::InitMenuCharacter);
  game.run(1);
  ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  ASSERT_EQ(platform::settings::getInt("Player"), 5);

  struct Case {
    float from, to;
    int player;  // stored selection afterwards
  };
  const Case cases[] = {
      {100, 208, 5},  // exactly 108 of 1080: too short
      {500, 300, 6},  // left swipe: next character
      {300, 409, 5},  // right swipe: previous character
      {0, 300, 5},    // starts at x = 0: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    swipe(game, c.from, c.to);
    EXPECT_EQ(platform::settings::getInt("Player"), c.player);
    // Every touch's end clears the measured points, swipe or not.
    EXPECT_EQ(gc.fp, (platform::Vec3{0, 0, 0}));
    EXPECT_EQ(gc.lp, (platform::Vec3{0, 0, 0}));
  }
}

// After a touch too short for a swipe, taps (still, or with a few pixels of jitter) are taps.
TEST(FrameRoutineTest, TapsAfterAShortSwipeLeaveTheCarouselAlone) {
  GameFixture game(phoneWidth());
  game.store("Player", 5);
  game.start(2);
  GameState::Change(gameStates::InitMenuCharacter);
  game.run(1);
  swipe(game, 100, 200);
  auto& in = game.rt().input();
  int f = static_cast<int>(game.rt().runtime().frameNumber()) + 1;
  in.touch(f, 0, TouchPhase::Began, {600, 900});
  in.touch(f + 1, 0, TouchPhase::Ended, {600, 900});
  in.touch(f + 3, 0, TouchPhase::Began, {400, 900});
  in.touch(f + 4, 0, TouchPhase::Moved, {403, 902});
  in.touch(f + 5, 0, TouchPhase::Ended, {403, 902});
  // A second finger's way does not count for the first one's release.
  in.touch(f + 7, 0, TouchPhase::Began, {500, 900});
  in.touch(f + 8, 1, TouchPhase::Began, {900, 900});
  in.touch(f + 9, 1, TouchPhase::Moved, {100, 900});
  in.touch(f + 10, 0, TouchPhase::Ended, {502, 900});
  game.run(12);
  EXPECT_EQ(platform::settings::getInt("Player"), 5);
}

TEST(FrameRoutineTest, SwipesInTheWorldMenuOnlyReset) {
  GameFixture game(phoneWidth());
  game.start(2);
  GameController& gc = game.controller();
  GameState::Change(gameStates::InitMenuWorld);
  game.run(1);
  ASSERT_EQ(GameState::state, gameStates::MenuWorld);
  const int before = platform::settings::getInt("Player");
  swipe(game, 800, 100);
  EXPECT_EQ(platform::settings::getInt("Player"), before);
  EXPECT_EQ(gc.fp, (platform::Vec3{0, 0, 0}));
  EXPECT_EQ(GameState::state, gameStates::MenuWorld);
}

struct ArrowCase {
  const char* name;
  gameStates state;  // entered before the key (InitPlay: a run is started)
  bool moves;
};

class ArrowKeys : public ::testing::TestWithParam<ArrowCase> {};

// The arrows move the carousel in the character menu and nowhere else: during a run they would
// change the running character's speed and the next run's character.
TEST_P(ArrowKeys, MoveTheSelectionOnlyInTheCharacterMenu) {
  const ArrowCase& c = GetParam();
  GameFixture game;
  game.start(2);
  if (c.state == gameStates::InitPlay)
    game.controller().gameRestart();
  else
    GameState::Change(c.state);
  game.run(3);
  const float speed = Helper::getSpeed();
  const int f = static_cast<int>(game.rt().runtime().frameNumber()) + 1;
  game.rt().input().press(f, platform::Key::Right);
  game.rt().input().release(f + 1, platform::Key::Right);
  game.run(2);
  EXPECT_EQ(platform::settings::getInt("Player"), c.moves ? 2 : 1);
  if (!c.moves) EXPECT_FLOAT_EQ(Helper::getSpeed(), speed);
  game.rt().input().press(f + 2, platform::Key::Left);
  game.run(1);
  EXPECT_EQ(platform::settings::getInt("Player"), 1);
}

INSTANTIATE_TEST_SUITE_P(States, ArrowKeys,
                         ::testing::Values(ArrowCase{"CharacterMenu", gameStates::InitMenuCharacter, true},
                                           ArrowCase{"TitleMenu", gameStates::Menu, false},
                                           ArrowCase{"WorldMenu", gameStates::InitMenuWorld, false},
                                           ArrowCase{"Run", gameStates::InitPlay, false}),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) {
                           return std::string(info.param.name);
                         });

// Typing into the name field types: no key of it reaches the game (here "R2", whose "2" would
// otherwise retry).
TEST(FrameRoutineTest, KeysTypedIntoTheNameFieldOnlyType) {
  tests::HeadlessRuntime::Options options;
  options.debugKeys = true;
  GameFixture game(std::move(options));
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(3);
  GameState::Change(gameStates::InitMenu);
  game.run(2);
  gc.nameInput.setActive(true);
  platform::Object field = platform::scene::find("Canvas/NameInput/InputField");
  ASSERT_TRUE(field);
  auto& in = game.rt().input();
  const int f = static_cast<int>(game.rt().runtime().frameNumber()) + 1;
  in.tap(f, {field.position().x, field.position().y});
  in.type(f + 3, "R2");
  in.press(f + 3, platform::Key::Num2);
  in.release(f + 4, platform::Key::Num2);
  in.press(f + 5, platform::Key::Right);
  in.press(f + 5, platform::Key::Space);
  const int retries = platform::settings::getInt("RetryTimes");
  game.run(8);
  EXPECT_EQ(platform::settings::getInt("RetryTimes"), retries);
  EXPECT_EQ(GameState::state, gameStates::Menu);
  EXPECT_TRUE(gc.nameInput.isActive());
  EXPECT_EQ(field.child(2).ui().text(), "R2");
  EXPECT_EQ(platform::settings::getInt("Player"), 1);
}

TEST(FrameRoutineTest, ReturnLooksUpTheNameOnlyWhileThePanelIsOpen) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  const int f = static_cast<int>(game.rt().runtime().frameNumber()) + 1;
  game.rt().input().press(f, platform::Key::Return);
  game.rt().input().release(f + 1, platform::Key::Return);
  game.run(2);
  EXPECT_FALSE(gc.blackBG.isActive());

  gc.nameInput.setActive(true);
  game.rt().input().press(f + 2, platform::Key::Return);
  game.run(1);
  // The lookup shows the dimming background and keeps the panel open.
  EXPECT_TRUE(gc.blackBG.isActive());
  EXPECT_TRUE(gc.nameInput.isActive());
}

}  // namespace
}  // namespace velmora::game
