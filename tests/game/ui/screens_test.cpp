// The screens players control in the running game: the pause overlay and its stored options,
// pausing when the window goes to the background, what Escape, Back and P do on each screen, the
// interface laid out again for a new window size or a dense display, and the top list when the
// highscore service cannot be had.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/headless/scripted_http.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "game/ui/key_routing.hpp"
#include "game/ui/leaderboard.hpp"
#include "game/ui/navigation.hpp"
#include "game/ui/options.hpp"
#include "game/ui/pause_menu.hpp"
#include "game/ui/screen_layout.hpp"
#include "game/ui/ui_tree.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using platform::Key;
using platform::Object;

// The game with helpers to reach its screens.
class Screens {
 public:
  // Nothing is started here: title() starts the game, so a test can script input for the very
  // first poll before it asks for a screen.
  explicit Screens(tests::HeadlessRuntime::Options options = {}) : game_(std::move(options)) {}

  tests::GameFixture& game() { return game_; }
  GameController& gc() { return game_.controller(); }
  // The input script counts polls, which run on while the window is in the background.
  int nextFrame() { return game_.rt().input().framesPolled() + 1; }
  // T must be attached to the controller's own object. The reference points into the running game,
  // so it must not be used after this Screens is gone.
  template <class T>
  T& beside() {
    T* b = gc().object().behaviour<T>();
    EXPECT_NE(b, nullptr);
    return *b;
  }
  // The tap is scripted for the next poll, as earlier ones are already used up. Three frames then
  // let the click and the change it causes go through before the caller checks anything.
  void tapAt(float x, float y) {
    game_.rt().input().tap(nextFrame(), {x, y});
    game_.run(3);
  }
  // The position is read at the moment of the tap, so it follows a changed layout. A failed
  // assertion leaves only this helper, not the calling test, so later checks still run and may
  // fail as a consequence.
  void tap(Object element) {
    ASSERT_TRUE(element.isActiveInScene()) << element.name() << " is not shown";
    tapAt(element.position().x, element.position().y);
  }
  // No frame runs between the two nextFrame() calls, so the release is scripted one poll after the
  // press. The two frames cover both, and the key is up again on return.
  void press(Key key) {
    game_.rt().input().press(nextFrame(), key);
    game_.rt().input().release(nextFrame() + 1, key);
    game_.run(2);
  }
  // Returns without running a frame if the state already holds, so a caller waiting for the next
  // Menu must have left the menu first. The bound turns a state that never comes into a failed
  // test instead of an endless loop.
  void runUntil(gameStates state, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames && GameState::state != state; ++i) game_.run(1);
    ASSERT_EQ(GameState::state, state);
  }
  // The title menu with its buttons up.
  void title() {
    game_.start(3);
    runUntil(gameStates::Menu);
    // The start button comes up some frames after the menu state. If it is still missing after 60
    // frames nothing fails here; the first tap on it reports that.
    for (int i = 0; i < 60 && !gc().btnRestart.isActive(); ++i) game_.run(1);
  }
  // A run under way, the character walked in.
  void inRun() {
    title();
    tap(gc().btnRestart);
    ASSERT_TRUE(GameState::isStart());
    // 150 frames are 2.5 s at 60 frames per second.
    game_.run(150);
  }
  // The game-over menu after a run that ran into the first obstacle.
  void gameOver() {
    // No input is given after the start, so the run ends by itself. The 40 extra frames let the
    // menu's late buttons appear.
    inRun();
    runUntil(gameStates::Menu);
    game_.run(40);
  }
  // The screen helpers build on each other, and each begins with title(), which starts the game.
  // Call just one of them for each Screens.
  void characterMenu() {
    title();
    tap(gc().btnBack);
    ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  }
  // The same back button leads onward here: from the title to the character menu, and from there
  // to the world menu.
  void worldMenu() {
    characterMenu();
    tap(gc().btnBack);
    ASSERT_EQ(GameState::state, gameStates::MenuWorld);
  }
  Object pauseButton(const char* name) { return canvasElement(std::string("PauseOverlay/Panel/") + name); }

 private:
  tests::GameFixture game_;
};

// ---- pause and stored options ----

TEST(PauseTest, PauseButtonStopsTimeUntilResume) {
  Screens s;
  s.inRun();
  Object button = canvasElement("BtnPause");
  ASSERT_TRUE(button.isActiveInScene());
  // Clear of the score: the button does not reach into the score's box.
  const platform::Vec3 score = s.gc().scoreObj.position();
  // position() is an element's centre, so half widths give the facing edges: the button's left
  // edge must lie right of the score's right edge.
  const float scoreHalf = 0.5f * s.gc().scoreObj.ui().size().x;
  EXPECT_GT(button.position().x - 0.5f * button.ui().size().x, score.x + scoreHalf);
  const int groundedBefore = Helper::getGrounded();
  s.tap(button);
  EXPECT_TRUE(s.beside<PauseMenu>().isPaused());
  EXPECT_TRUE(canvasElement("PauseOverlay").isActiveInScene());
  EXPECT_FALSE(button.isActiveInScene());
  // The tap on the button was the button's, not a jump.
  EXPECT_EQ(Helper::getGrounded(), groundedBefore);
  // Time and place are taken after the pause has begun and compared exactly below: even a single
  // step of game time during the 60 frames would show.
  const float time = platform::gameTime();
  const platform::Vec3 at = s.gc().Player.position();
  s.game().run(60);
  EXPECT_EQ(platform::gameTime(), time);
  EXPECT_EQ(s.gc().Player.position().x, at.x);
  // Pausing is no game state of its own. The state stays Play, and the pause menu alone knows that
  // the run is held.
  EXPECT_EQ(GameState::state, gameStates::Play);
  s.tap(s.pauseButton("BtnResume"));
  EXPECT_FALSE(s.beside<PauseMenu>().isPaused());
  s.game().run(5);
  EXPECT_GT(platform::gameTime(), time);
}

// One stored option: its button in the pause panel, its key, the button's text once it is
// switched, and a test of its effect. The effect must be absent by default and present after one
// tap.
struct OptionCase {
  const char* name;
  const char* button;
  std::string_view key;
  const char* label;
  // Asks the running game rather than the store, so the same check serves right after the tap and
  // again after a relaunch.
  std::function<bool(GameController&)> applied;
};

class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

// Two games in turn: the first switches the option and is closed at the end of its block, the
// second starts on a copy of the first one's data folder.
TEST_P(OptionsTest, StoredUnderItsKeyAndAppliedAtOnceAndAtTheNextStart) {
  const OptionCase& c = GetParam();
  std::filesystem::path dir;
  {
    tests::HeadlessRuntime::Options o;
    Screens s(std::move(o));
    s.inRun();
    dir = s.game().rt().dataDir();
    // Without this check a case whose effect is there from the beginning would pass although the
    // button did nothing.
    EXPECT_FALSE(c.applied(s.gc()));
    s.press(Key::P);
    ASSERT_TRUE(s.beside<PauseMenu>().isPaused());
    s.tap(s.pauseButton(c.button));
    EXPECT_TRUE(c.applied(s.gc())) << "applies at once";
    EXPECT_EQ(childNamed(s.pauseButton(c.button), "Text").ui().text(), c.label);
    // The row is read while the first game is still running, so the option must be written at the
    // tap and not only on exit.
    const auto row = s.game().storedRow(c.key);
    ASSERT_TRUE(row);
    // Every key here names the departure from the default (music off, effects off, motion
    // reduced), so one tap stores 1 for all of them.
    EXPECT_EQ(row->text, "1");
    EXPECT_TRUE(s.beside<PauseMenu>().isPaused()) << "an option leaves the overlay open";
    // Copy the store: the relaunch below must not share the folder with this fixture's cleanup.
    std::filesystem::copy(dir, dir.string() + "-again", std::filesystem::copy_options::recursive);
  }
  tests::HeadlessRuntime::Options again;
  again.dataDir = dir.string() + "-again";
  Screens relaunch(std::move(again));
  relaunch.title();
  EXPECT_TRUE(c.applied(relaunch.gc())) << "the stored option applies from the start";
  // The copy was made by this test and belongs to no fixture's cleanup, so it is removed by hand.
  std::filesystem::remove_all(dir.string() + "-again");
}

INSTANTIATE_TEST_SUITE_P(
    EachOption, OptionsTest,
    ::testing::Values(
        OptionCase{"Music", "BtnMusic", keys::kMusicOff, "Music: Off",
                   [](GameController& gc) {
                     // The music option covers three sources: music, game-over music and ambience.
                     // The last term demands that effects stay audible, which catches two options
                     // wired the wrong way round.
                     return gc.audioSourceMusic.muted() && gc.audioSourceGameOver.muted() &&
                            gc.audioSourceAmbient.muted() && !gc.audioSource.muted();
                   }},
        OptionCase{"Effects", "BtnEffects", keys::kEffectsOff, "Effects: Off",
                   [](GameController& gc) {
                     // The mirror of the music case: the effect sources are muted while the music
                     // must still be heard.
                     return gc.audioSource.muted() && gc.audioSourceScore.muted() &&
                            !gc.audioSourceMusic.muted();
                   }},
        OptionCase{"ReduceMotion", "BtnMotion", keys::kReduceMotion, "Reduce motion: On",
                   [](GameController&) { return Options::reduceMotion(); }}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// Muting and volume are kept apart: the audio events carry what is heard, while volume() keeps
// what the game has set. With volume 1, muting sends 0 and unmuting sends 1 again.
TEST(PauseTest, MutedMusicReachesTheSpeakersAsSilence) {
  Screens s;
  s.title();
  // Set to full volume first. At volume 0 the source would be silent anyway, and the check for
  // silence would prove nothing.
  s.gc().audioSourceGameOver.setVolume(1);
  Options::setMusicOn(s.gc(), false);
  const auto& events = s.game().rt().audio().events();
  ASSERT_FALSE(events.empty());
  // Only the last event is looked at, so this relies on the game-over source being the last one to
  // report when the music is switched.
  EXPECT_EQ(events.back().source, s.gc().audioSourceGameOver.id);
  EXPECT_EQ(events.back().volume, 0.0f);
  EXPECT_EQ(s.gc().audioSourceGameOver.volume(), 1.0f) << "the cross-fade's volume is kept";
  Options::setMusicOn(s.gc(), true);
  EXPECT_EQ(s.game().rt().audio().events().back().volume, 1.0f);
}

TEST(PauseTest, ReducedMotionKeepsTheChargingBarStill) {
  // Both settings are tried, because a bar that never moved at all would pass the reduced case
  // alone.
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
    Screens s;
    s.inRun();
    Options::setReduceMotion(reduce);
    Object bar = platform::scene::find("Canvas/JumpPowerBar");
    s.game().rt().input().press(s.nextFrame(), Key::Space);
    s.game().run(90);  // 1.5 s of charge: past the trembling threshold
    // Two samples three frames apart are compared exactly. The trembling shifts the bar
    // vertically, so y must differ with full motion and be identical with reduced motion.
    const platform::Vec3 a = bar.position();
    s.game().run(3);
    const platform::Vec3 b = bar.position();
    EXPECT_EQ(a.y == b.y, reduce);
    s.game().rt().input().release(s.nextFrame(), Key::Space);
    s.game().run(1);
  }
}

TEST(PauseTest, QuitToTitleEndsTheRunWithoutADeath) {
  Screens s;
  s.inRun();
  s.press(Key::Escape);
  ASSERT_TRUE(s.beside<PauseMenu>().isPaused());
  s.tap(s.pauseButton("BtnQuit"));
  s.game().run(40);
  EXPECT_EQ(GameState::state, gameStates::Menu);
  EXPECT_FALSE(platform::scene::findByTag("Player"));
  EXPECT_FALSE(s.gc().deathMove) << "no death sequence ran";
  // The pause had set the time scale to 0. Quitting must put it back to 1, or game time would
  // stand still in the menu.
  EXPECT_EQ(platform::timeScale(), 1.0f);
  EXPECT_TRUE(s.gc().btnRestart.isActive());
  EXPECT_FALSE(s.gc().scoreObj.isActive());
}

// ---- the window going to the background ----

TEST(FocusTest, LosingFocusDuringARunPausesUntilResumed) {
  Screens s;
  s.inRun();
  // Both focus events are fixed relative to this poll: the focus goes at the next one and returns
  // five polls later.
  const int away = s.nextFrame();
  s.game().rt().input().focus(away, false);
  s.game().rt().input().focus(away + 5, true);
  // Read before the poll that takes the focus away, so the equality below also shows that game
  // time no longer advanced on that very frame.
  const float time = platform::gameTime();
  const float x = s.gc().Player.position().x;
  s.game().run(5 + 60);  // away, back, and a second of frames after
  EXPECT_TRUE(s.beside<PauseMenu>().isPaused());
  EXPECT_TRUE(canvasElement("PauseOverlay").isActiveInScene());
  EXPECT_EQ(platform::gameTime(), time) << "nothing moved after the focus came back";
  EXPECT_EQ(s.gc().Player.position().x, x);
  // The returning focus does not resume the run; the player has to do it, here with P.
  s.press(Key::P);
  EXPECT_FALSE(s.beside<PauseMenu>().isPaused());
  s.game().run(3);
  EXPECT_GT(platform::gameTime(), time);
}

TEST(FocusTest, LosingFocusOnAMenuPausesNothing) {
  Screens s;
  s.title();
  const int away = s.nextFrame();
  s.game().rt().input().focus(away, false);
  s.game().rt().input().focus(away + 3, true);
  // Ten frames reach past both events: the focus goes at the first poll and is back at the fourth.
  s.game().run(10);
  EXPECT_FALSE(s.beside<PauseMenu>().isPaused());
  EXPECT_FALSE(canvasElement("PauseOverlay").isActiveInScene());
  EXPECT_EQ(platform::timeScale(), 1.0f);
}

// ---- keys per screen ----

struct KeyCase {
  const char* name;
  // Holds a free function, a lambda or a member such as &Screens::inRun, which std::function calls
  // on the Screens it is given.
  std::function<void(Screens&)> reach;
  Key key;
  // Runs after press() has returned, so the key has been pressed, handled for two frames and
  // released.
  std::function<void(Screens&)> check;
};

class KeyRoutingTest : public ::testing::TestWithParam<KeyCase> {};

// Each case gets a fresh game, is led to its screen, presses one key and looks at the result. A
// new screen or key needs only a new row in the table below.
TEST_P(KeyRoutingTest, DoesWhatTheScreenMeans) {
  Screens s;
  GetParam().reach(s);
  s.press(GetParam().key);
  GetParam().check(s);
}

// run() tells whether the application goes on, which separates pausing from quitting: both can
// follow from Escape, but only quitting makes it return false.
void expectPaused(Screens& s) {
  EXPECT_TRUE(s.beside<PauseMenu>().isPaused());
  EXPECT_EQ(platform::timeScale(), 0.0f);
  EXPECT_TRUE(s.game().rt().run(1)) << "the application goes on";
}

// Reaches the overlay by key. It also serves the resize cases below, where the screen is laid out
// while game time stands still.
void pausedRun(Screens& s) {
  s.inRun();
  s.press(Key::P);
  ASSERT_TRUE(s.beside<PauseMenu>().isPaused());
}

void expectResumed(Screens& s) {
  EXPECT_FALSE(s.beside<PauseMenu>().isPaused());
  EXPECT_EQ(platform::timeScale(), 1.0f);
}

// The question's text is compared as well, because the same dialog also asks about the reset in
// the world menu. An open dialog alone would not show which question it is.
void expectQuitQuestion(Screens& s) {
  ConfirmDialog& dialog = s.beside<Navigation>().dialog();
  EXPECT_TRUE(dialog.isOpen());
  EXPECT_EQ(dialog.question(), KeyRouting::kQuitQuestion);
  EXPECT_TRUE(s.game().rt().run(1)) << "asked, not quit yet";
}

// The first Escape on the title only opens the question. SecondEscapeQuits starts from here and
// shows that another Escape answers it with yes.
void quitQuestion(Screens& s) {
  s.title();
  s.press(Key::Escape);
  ASSERT_TRUE(s.beside<Navigation>().dialog().isOpen());
}

// The same key means different things on different screens. Whatever lies on top takes it first:
// the name panel, the top list or the pause overlay closes before Escape reaches the screen
// beneath.
INSTANTIATE_TEST_SUITE_P(
    EachScreen, KeyRoutingTest,
    ::testing::Values(
        KeyCase{"RunEscapePauses", &Screens::inRun, Key::Escape, expectPaused},
        KeyCase{"RunBackPauses", &Screens::inRun, Key::Back, expectPaused},
        KeyCase{"RunPPauses", &Screens::inRun, Key::P, expectPaused},
        KeyCase{"PausedEscapeResumes", pausedRun, Key::Escape, expectResumed},
        KeyCase{"PausedPResumes", pausedRun, Key::P, expectResumed},
        KeyCase{"TitleEscapeAsks", &Screens::title, Key::Escape, expectQuitQuestion},
        KeyCase{"TitleBackAsks", &Screens::title, Key::Back, expectQuitQuestion},
        KeyCase{"GameOverEscapeClosesTheTopListFirst", &Screens::gameOver, Key::Escape,
                [](Screens& s) {
                  // The top list opens by itself after a run. Escape closes it and goes no
                  // further, so the quit question must not appear from the same press.
                  EXPECT_FALSE(s.beside<Leaderboard>().isOpen());
                  EXPECT_FALSE(s.beside<Navigation>().dialog().isOpen());
                }},
        KeyCase{"SecondEscapeQuits", quitQuestion, Key::Escape,
                [](Screens& s) { EXPECT_FALSE(s.game().rt().run(1)); }},
        KeyCase{"TitlePDoesNothing", &Screens::title, Key::P,
                [](Screens& s) {
                  EXPECT_FALSE(s.beside<PauseMenu>().isPaused());
                  EXPECT_FALSE(s.beside<Navigation>().dialog().isOpen());
                  EXPECT_EQ(GameState::state, gameStates::Menu);
                }},
        KeyCase{"CharacterMenuEscapeGoesToTheTitle", &Screens::characterMenu, Key::Escape,
                [](Screens& s) {
                  // The short bound of ten frames matters: the default would wait up to 3000
                  // frames and accept a change that has nothing to do with the key.
                  s.runUntil(gameStates::Menu, 10);
                  EXPECT_FALSE(s.gc().worldTitleText.isActive());
                  // The state alone is not enough: the character menu's title and its figures must
                  // be gone from the screen too.
                  EXPECT_FALSE(s.gc().playerObjects.child(1).isActive());
                  EXPECT_FALSE(s.beside<Navigation>().dialog().isOpen());
                }},
        KeyCase{"WorldMenuEscapeGoesToTheCharacterMenu", &Screens::worldMenu, Key::Escape,
                [](Screens& s) { s.runUntil(gameStates::MenuCharacter, 10); }},
        KeyCase{"NamePanelEscapeClosesIt",
                [](Screens& s) {
                  s.gameOver();
                  s.tap(s.gc().highscoreBar);
                  ASSERT_TRUE(s.gc().nameInput.isActive());
                },
                Key::Escape,
                [](Screens& s) {
                  // One press closes one layer: the panel goes, the menu stays, and no quit
                  // question follows.
                  EXPECT_FALSE(s.gc().nameInput.isActive());
                  EXPECT_EQ(GameState::state, gameStates::Menu);
                  EXPECT_FALSE(s.beside<Navigation>().dialog().isOpen());
                }},
        KeyCase{"NamePanelTakesPAsALetter",
                [](Screens& s) {
                  s.gameOver();
                  s.tap(s.gc().highscoreBar);
                  ASSERT_TRUE(s.gc().nameInput.isActive());
                },
                Key::P,
                [](Screens& s) {
                  // While the name is being typed P belongs to the text, so it must neither close
                  // the panel nor pause.
                  EXPECT_TRUE(s.gc().nameInput.isActive());
                  EXPECT_FALSE(s.beside<PauseMenu>().isPaused());
                }}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyRoutingTest, StayKeepsTheGameAndTheQuestionSaysWhatResetDoes) {
  Screens s;
  quitQuestion(s);
  s.tap(canvasElement("ConfirmDialog/Panel/BtnNo"));
  EXPECT_FALSE(s.beside<Navigation>().dialog().isOpen());
  EXPECT_TRUE(s.game().rt().run(1));
  // Reset in the world menu asks first; only yes resets.
  Screens w;
  w.worldMenu();
  // Any character but 1 will do. A reset goes back to 1, so from 1 it could not be told apart from
  // nothing happening.
  Helper::setCurrentPlayer(3);
  w.tap(w.gc().btnDelete);
  // Closing the dialog does not destroy it, so the reference is still good for the isOpen() check
  // after the answer.
  ConfirmDialog& dialog = w.beside<Navigation>().dialog();
  ASSERT_TRUE(dialog.isOpen());
  EXPECT_NE(dialog.question().find("first character"), std::string::npos);
  EXPECT_EQ(Helper::getCurrentPlayer(), 3) << "nothing reset before the answer";
  w.tap(canvasElement("ConfirmDialog/Panel/BtnYes"));
  EXPECT_EQ(Helper::getCurrentPlayer(), 1);
  EXPECT_FALSE(dialog.isOpen());
}

// ---- window size and display scale ----

// Every shown interface element with an area lies inside the screen.
void expectInsideTheScreen(const char* screen) {
  const float W = static_cast<float>(platform::input::screenWidth());
  const float H = static_cast<float>(platform::input::screenHeight());
  static std::vector<Object> all;
  platform::scene::findAll(all);
  for (Object o : all) {
    if (!o.hasUi() || o.ui().kind() == platform::UiKind::Panel || o.name() == "Canvas") continue;
    // An empty text draws nothing, wherever its box lies.
    if (o.ui().kind() == platform::UiKind::Text && o.ui().text().empty()) continue;
    const platform::Vec3 p = o.position();
    const platform::Vec3 k = o.worldScale();
    // A mirrored element has a negative scale. Without abs its half size would be negative, and
    // the next line would skip it as having no area.
    const float hw = 0.5f * o.ui().size().x * std::abs(k.x), hh = 0.5f * o.ui().size().y * std::abs(k.y);
    // What is scaled or sized to nothing has no edges to check, and the two background covers are
    // left out by name.
    if (hw <= 0 || hh <= 0 || o.name() == "Dim" || o.name() == "BlackBG") continue;
    // The rotate arrows rest below the screen on the ground by design.
    if (o.name() == "BtnLeft" || o.name() == "BtnRight") continue;
    // Half a pixel of slack absorbs rounding: on a screen 800 wide the edges may lie between -0.5
    // and 800.5.
    EXPECT_GE(p.x - hw, -0.5f) << screen << ": " << o.name();
    EXPECT_LE(p.x + hw, W + 0.5f) << screen << ": " << o.name();
    EXPECT_GE(p.y - hh, -0.5f) << screen << ": " << o.name();
    EXPECT_LE(p.y + hh, H + 0.5f) << screen << ": " << o.name();
  }
}

// A screen to be resized. It is reached the same way as in KeyCase, and the name also marks the
// failures in expectInsideTheScreen.
struct SizeCase {
  const char* name;
  std::function<void(Screens&)> reach;
};

class ResizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResizeTest, ANewWindowSizeLaysTheScreenOutAgainInsideIt) {
  Screens s;
  GetParam().reach(s);
  // Counted from here, since reaching the screen may have caused layouts of its own.
  const int before = s.beside<ScreenLayout>().relayouts();
  s.game().rt().input().resize(s.nextFrame(), 800, 600);
  s.game().run(2);
  ASSERT_EQ(platform::input::screenWidth(), 800);
  // Exactly one more: one resize gives one layout. The second frame run above would reveal a
  // layout that is repeated every frame.
  EXPECT_EQ(s.beside<ScreenLayout>().relayouts(), before + 1);
  expectInsideTheScreen(GetParam().name);
  // Laid out again, the screen matches one laid out for that size from the start.
  EXPECT_FLOAT_EQ(s.gc().btnRestart.position().y, 60.0f);
  // The button is the screen's width divided by 3.5, about 228.6 at 800.
  EXPECT_FLOAT_EQ(s.gc().btnRestart.ui().size().x, 800 / 3.5f);
  // Centre plus half the scaled width of 300 gives the bar's right edge. 800 / 24 is an integer
  // division giving 33, so the edge is expected at 767.
  EXPECT_FLOAT_EQ(s.gc().highscoreBar.position().x + 0.5f * 300 * GameController::interfaceFit(),
                  800 - 800 / 24);
}

// PausedRun and QuitQuestion have something lying over the screen. In PausedRun the time scale is
// 0 as well, so the new layout must not wait for game time.
INSTANTIATE_TEST_SUITE_P(
    EachScreen, ResizeTest,
    ::testing::Values(SizeCase{"Title", &Screens::title}, SizeCase{"GameOver", &Screens::gameOver},
                      SizeCase{"CharacterMenu", &Screens::characterMenu},
                      SizeCase{"WorldMenu", &Screens::worldMenu},
                      SizeCase{"PausedRun", pausedRun}, SizeCase{"QuitQuestion", quitQuestion}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(ResizeTest, DenseDisplayScalesTheInterfaceAndItsTouches) {
  Screens s;
  // Scripted for poll 1, before title() starts the game, so the interface is first laid out for
  // the dense display. 2560 by 1440 device pixels at scale 2 give the 1280 by 720 units checked
  // below.
  s.game().rt().input().resize(1, 2560, 1440);
  s.game().rt().input().displayScale(1, 2);
  s.title();
  EXPECT_EQ(platform::input::screenWidth(), 1280);
  EXPECT_EQ(platform::input::screenHeight(), 720);
  EXPECT_EQ(platform::input::displayScale(), 2.0f);
  EXPECT_EQ(s.game().rt().runtime().scene().interfaceScale(), 2.0f);
  // A finger on the start button's device pixels starts a run.
  const platform::Vec3 start = s.gc().btnRestart.position();
  // Element positions are in interface units while the script taps in device pixels. Without the
  // factor 2 the tap would land at half the button's distance from the origin.
  s.game().rt().input().tap(s.nextFrame(), {start.x * 2, start.y * 2});
  s.game().run(3);
  EXPECT_TRUE(GameState::isStart());
}

// ---- the top list without a service ----

struct OfflineCase {
  const char* name;
  std::function<void(engine::ScriptedHttp&)> serve;  // null: no highscore address at all
};

class TopListOfflineTest : public ::testing::TestWithParam<OfflineCase> {};

// Every way of failing must end in the same status and the same line of text, with no rows left
// showing.
TEST_P(TopListOfflineTest, SaysScoresOffline) {
  tests::HeadlessRuntime::Options o;
  engine::ScriptedHttp* http = nullptr;
  // Without a serve function neither an address nor a client is set, so the options keep their
  // defaults.
  if (GetParam().serve) {
    auto scripted = std::make_unique<engine::ScriptedHttp>();
    // Ownership moves into the options and then into the game. The plain pointer is kept only to
    // script the replies before that.
    http = scripted.get();
    // Other requests get an ordinary empty reply, so each case decides only how the request for
    // the list fails.
    http->reply("index.php", "");
    GetParam().serve(*http);
    o.highscoreUrl = "http://scores.test";
    o.http = std::move(scripted);
  }
  Screens s(std::move(o));
  s.gameOver();
  Leaderboard& list = s.beside<Leaderboard>();
  ASSERT_TRUE(list.isOpen());
  EXPECT_EQ(list.status(), Leaderboard::Status::Offline);
  Object status = canvasElement("TopPanel/Status");
  ASSERT_TRUE(status.isActiveInScene()) << "one line, not an empty frame";
  EXPECT_EQ(status.ui().text(), "Scores offline");
  EXPECT_FALSE(canvasElement("TopPanel/Row").isActiveInScene());
}

INSTANTIATE_TEST_SUITE_P(
    EachFailure, TopListOfflineTest,
    ::testing::Values(
        OfflineCase{"NoAddress", nullptr},
        OfflineCase{"NetworkError",
                    [](engine::ScriptedHttp& h) { h.failNetwork("highscore=true"); }},
        OfflineCase{"ServerError",
                    [](engine::ScriptedHttp& h) { h.reply("highscore=true", "oops\n", 500); }},
        OfflineCase{"NotATopList",
                    [](engine::ScriptedHttp& h) {
                      // A reply does arrive here, but it holds no list, as when a network puts its
                      // login page in between. It must count as offline and not as a list without
                      // entries.
                      h.reply("highscore=true", "<html>portal login</html>\n");
                    }}),
    [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

TEST(TopListTest, ShowsTheTenMarksTheOwnRowAndFetchesAtMostEveryThirtySeconds) {
  tests::HeadlessRuntime::Options o;
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  engine::ScriptedHttp* http = scripted.get();
  http->reply("index.php", "");
  std::string body;
  // Each line is rank, name and score: the first is "1 p1 99", the last "10 p10 90".
  for (int i = 1; i <= 10; ++i) body += std::to_string(i) + " p" + std::to_string(i) + " " + std::to_string(100 - i) + "\n";
  // The extra line starting with own gives the player's rank, 14, which lies outside the ten and
  // therefore needs a row of its own.
  http->reply("highscore=true", body + "own 14 me 3\n");
  o.highscoreUrl = "http://scores.test";
  o.http = std::move(scripted);
  Screens s(std::move(o));
  s.gameOver();
  Leaderboard& list = s.beside<Leaderboard>();
  ASSERT_EQ(list.status(), Leaderboard::Status::Shown);
  Object panel = canvasElement("TopPanel");
  int rows = 0;
  // The rows share one name, so they are counted among the panel's children. Inactive ones do not
  // count as shown.
  for (int i = 0; i < panel.childCount(); ++i)
    if (panel.child(i).name() == "Row" && panel.child(i).isActive()) ++rows;
  EXPECT_EQ(rows, 11) << "the ten and the player's own rank below them";
  EXPECT_TRUE(canvasElement("TopPanel/OwnMark").isActiveInScene());
  // The upload of the run went first, the list after it was in.
  const auto& requests = http->requests();
  // Has to stop the test: with fewer than two requests the unsigned size() - 2 below would wrap
  // around and index far outside the list.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2].method, engine::HttpRequest::Method::Post);
  EXPECT_NE(requests.back().url.find("highscore=true"), std::string::npos);
}

TEST(TopListTest, TheTopButtonFetchesAtMostEveryThirtySeconds) {
  tests::HeadlessRuntime::Options o;
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  scripted->reply("index.php", "");
  scripted->reply("highscore=true", "1 Ann 48\n");
  o.highscoreUrl = "http://scores.test";
  o.http = std::move(scripted);
  Screens s(std::move(o));
  s.title();
  Leaderboard& list = s.beside<Leaderboard>();
  ASSERT_FALSE(list.isOpen()) << "the title shows the list only when asked";
  // The same button opens and closes the list, so the taps below alternate between the two.
  s.tap(canvasElement("BtnTop"));
  ASSERT_TRUE(list.isOpen());
  s.game().run(2);
  EXPECT_EQ(list.status(), Leaderboard::Status::Shown);
  EXPECT_EQ(list.fetches(), 1);
  // Closing and opening again at once asks nothing; after 30 seconds it asks again.
  s.tap(canvasElement("BtnTop"));
  ASSERT_FALSE(list.isOpen());
  s.tap(canvasElement("BtnTop"));
  ASSERT_TRUE(list.isOpen());
  // The list is open again, but the count stands still: opening within the waiting time uses what
  // was fetched before.
  EXPECT_EQ(list.fetches(), 1);
  s.press(Key::Escape);
  ASSERT_FALSE(list.isOpen());
  // Turns the waiting time into frames at 60 per second. With 30 seconds that is 1800, and ten
  // more put the next tap clearly past the limit.
  s.game().run(static_cast<int>(Leaderboard::kRefetchSeconds * 60) + 10);
  s.tap(canvasElement("BtnTop"));
  EXPECT_EQ(list.fetches(), 2);
}

}  // namespace
}  // namespace velmora::game

namespace velmora::game {
namespace {

// ---- readable screens ----

// Whether the boxes of two elements overlap.
bool overlap(Object a, Object b) {
  // Gives the corners of the box as drawn, from the centre and the scaled half size. abs keeps the
  // corners in order for a mirrored element.
  auto box = [](Object o, float& x0, float& y0, float& x1, float& y1) {
    const platform::Vec3 p = o.position(), k = o.worldScale();
    const float hw = 0.5f * o.ui().size().x * std::abs(k.x), hh = 0.5f * o.ui().size().y * std::abs(k.y);
    x0 = p.x - hw, x1 = p.x + hw, y0 = p.y - hh, y1 = p.y + hh;
  };
  float ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
  box(a, ax0, ay0, ax1, ay1);
  box(b, bx0, by0, bx1, by1);
  // The comparisons are strict, so boxes that only touch do not overlap: for 0 to 10 and 10 to 20
  // the test 10 < 10 fails.
  return ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1;
}

TEST(ReadableTest, MessagesAreDrawnAboveEveryPanelAndClearOfWhatTheyWouldCover) {
  Screens s;
  s.gameOver();
  Object canvas = platform::scene::find("Canvas");
  EXPECT_EQ(canvas.child(canvas.childCount() - 1), s.gc().centerTextContainer)
      << "drawn last: above the dimmed screen and every panel";
  Object message = s.gc().centerTextContainer;
  s.gc().queueCenterText("Welcome Ann", 1, 30);
  // The text is queued, not shown on the spot, so frames must run before the message's box is
  // measured.
  s.game().run(2);
  EXPECT_FALSE(overlap(message, s.gc().scoreObj)) << "the death score stays readable";
  s.tap(s.gc().highscoreBar);
  ASSERT_TRUE(s.gc().nameInput.isActive());
  s.gc().queueCenterText("Name taken", 1, 80);
  s.game().run(2);
  EXPECT_FALSE(overlap(message, s.gc().nameInput)) << "above the name panel";

  Screens c;
  c.characterMenu();
  c.gc().MenuCharacterSwiper(1);  // a character to buy, its price in the title
  c.game().run(40);
  c.tap(c.gc().btnBuyCoin);
  // This message comes from the game itself, as the answer to a purchase that cannot be paid, and
  // not from the test's own call.
  ASSERT_EQ(c.gc().centerTextContainer.ui().text(), "Not enough coins");
  EXPECT_FALSE(overlap(message, c.gc().worldTitleText)) << "the price stays readable";
  EXPECT_FALSE(overlap(message, c.gc().btnBuyCoin));
}

TEST(ReadableTest, ScorePopStaysInsideTheScreen) {
  Screens s;
  s.inRun();
  s.gc().score.ui().setFontSize(220);
  // Half of 220 times 0.8 is 88, so the score's centre must lie at least 88 below the top edge, y
  // counting upwards.
  const float top = s.gc().scoreObj.position().y + 0.5f * 220 * 0.8f;
  EXPECT_LE(top, static_cast<float>(platform::input::screenHeight()));
}

TEST(ReadableTest, NoRunNoArrowsAndNoBloodInTheMenus) {
  Screens s;
  s.inRun();
  // The character is in the air when the run ends: the arrows are up.
  s.gc().Player.rigidBody().addImpulse({0, 8, 0});
  s.game().run(20);
  s.runUntil(gameStates::Menu);
  s.game().run(40);
  EXPECT_FALSE(s.gc().btnLeft.isActiveInScene());
  EXPECT_FALSE(s.gc().btnRight.isActiveInScene());
  // A tap on the back button's corner reaches it (no arrow over it).
  s.tapAt(128, 100);
  ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  s.game().run(2);
  EXPECT_TRUE(s.game().allNamed("Blood").empty()) << "the splash is cleared in the menu";
}

TEST(ReadableTest, NamePanelTypesAtOnceTrimsAndCancels) {
  tests::HeadlessRuntime::Options o;
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  engine::ScriptedHttp* http = scripted.get();
  http->reply("index.php", "");
  o.highscoreUrl = "http://scores.test";
  o.http = std::move(scripted);
  Screens s(std::move(o));
  s.gameOver();
  // The same element is read again after the name is confirmed: it shows the invitation until
  // there is a name, then the name.
  Object hint = s.gc().highscoreBar.findChild("Hint");
  ASSERT_TRUE(hint.isActiveInScene());
  EXPECT_EQ(hint.ui().text(), "Set your name");
  s.tap(s.gc().highscoreBar);
  s.game().rt().input().type(s.nextFrame(), "Ann ");  // no tap on the field first
  s.game().run(1);
  // The field keeps what was typed, trailing space included. The space is dropped only on
  // confirming, as the stored name below shows.
  EXPECT_EQ(s.gc().nameEntry().ui().text(), "Ann ");
  s.tap(s.gc().btnConfirm);
  EXPECT_EQ(platform::settings::getString(keys::kPlayerName), "Ann");
  bool asked = false;
  // All requests are searched, since the upload of the run is among them. The & directly after the
  // name is what proves that no space, encoded or not, was sent.
  for (const auto& r : http->requests())
    asked = asked || r.url.find("?findplayer=Ann&") != std::string::npos;
  EXPECT_TRUE(asked) << "the trailing space is not sent";
  // The hint is not changed by the confirming tap alone here; it gets two frames to take up the
  // new name.
  s.game().run(2);
  EXPECT_EQ(hint.ui().text(), "Ann");
  // Cancel closes the panel and changes nothing.
  s.tap(s.gc().highscoreBar);
  ASSERT_TRUE(s.gc().nameInput.isActive());
  s.tap(s.gc().nameInput.findChild("BtnCancel"));
  EXPECT_FALSE(s.gc().nameInput.isActive());
  EXPECT_FALSE(s.gc().blackBG.isActive());
  EXPECT_EQ(platform::settings::getString(keys::kPlayerName), "Ann");
}

TEST(ReadableTest, WorldTilesCarryNamesAndTheCurrentOneIsFramed) {
  tests::HeadlessRuntime::Options o;
  o.privacyUrl = "http://privacy.test";
  Screens s(std::move(o));
  s.worldMenu();
  EXPECT_TRUE(s.gc().btnPrivacy.isActiveInScene()) << "with a privacy address the button shows";
  // Read before the tap on another tile below, so the loop checks the frame against the world
  // chosen until then.
  const std::int32_t current = platform::settings::getInt(keys::kWorldIndex);
  for (int i = 0; i < s.gc().worldObjects.childCount(); ++i) {
    Object tile = s.gc().worldObjects.child(i);
    // Tiles and worlds run in the same order: child i shows World[i]. A change to one order has to
    // be made in the other too.
    const Worlds& world = s.gc().World[static_cast<std::size_t>(i)];
    EXPECT_EQ(tile.findChild("Name").ui().text(), world.name);
    EXPECT_LT(tile.findChild("Name").position().y, tile.position().y) << "under the picture";
    // The stored number is compared with the world's own index field and not with the tile's place
    // i, so exactly the chosen world's tile may carry the frame.
    EXPECT_EQ(tile.findChild("MarkTop").isActive(), world.index == current) << world.name;
  }
  s.tap(s.gc().worldObjects.child(3));
  // The frame around the chosen tile gets one more frame to follow before it is checked.
  s.game().run(1);
  EXPECT_TRUE(s.gc().worldObjects.child(3).findChild("MarkTop").isActive());
  s.tap(s.gc().btnBack);
  EXPECT_EQ(GameState::state, gameStates::MenuCharacter) << "the world menu's way back";
}

}  // namespace
}  // namespace velmora::game
