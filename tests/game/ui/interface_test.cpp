// Interface binding on a 1920 x 1080 screen, the per-state interface work, and the score, coin and
// message displays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/headless/recording_audio.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

using tests::GameFixture;

// Options for a 1920 x 1080 run at 60 frames per second by default. The tip test passes other
// frame times through the parameter; tests that build GameFixture without this keep the fixture's
// own options.
tests::HeadlessRuntime::Options fullHd(float frameTime = 1.0f / 60.0f) {
  tests::HeadlessRuntime::Options options;
  options.width = 1920;
  options.height = 1080;
  options.frameTime = frameTime;
  return options;
}

// Compares x and y only, within 0.01 of a pixel, so z goes unchecked. The object's name is added
// to a failure because one test calls this for many elements.
void expectAt(platform::Object o, float x, float y) {
  EXPECT_NEAR(o.position().x, x, 0.01f) << o.name();
  EXPECT_NEAR(o.position().y, y, 0.01f) << o.name();
}

TEST(InterfaceTest, BindingPlacesTheElementsOnFullHd) {
  GameFixture game(fullHd());
  // The wallet has to be stored before start, because binding reads it: the checks at the end
  // expect 37 both in the coin text and in gc.coins.
  game.store("coins", 37);
  game.start(1);
  GameController& gc = game.controller();
  // Sizes and places are fractions of the screen, with y growing upward: width 1920 / 3.5 =
  // 548.571, height 1080 / 6 = 180, bottom row at 0.1 x 1080 = 108, side buttons at 0.1 and 0.9 of
  // the width (192 and 1728).
  EXPECT_NEAR(gc.button2Width, 1920 / 3.5f, 1e-3f);
  EXPECT_EQ(gc.buttonHeight, 180);
  expectAt(gc.btnMenu, 640, 108);
  expectAt(gc.btnBuyCoin, 1280, 108);
  expectAt(gc.btnLeft, 192, 108);
  expectAt(gc.btnRight, 1728, 108);
  EXPECT_NEAR(gc.btnBuyCoin.ui().size().x, 548.571f, 0.01f);
  EXPECT_EQ(gc.btnBuyCoin.ui().size().y, 180);
  EXPECT_EQ(gc.btnLeft.ui().size().x, 180);
  expectAt(gc.btnDelete, 1728, 972);
  expectAt(gc.btnPrivacy, 1728, 864);
  expectAt(gc.scoreObj, 960, 972);
  EXPECT_EQ(gc.scorePosition.y, 972);
  // The version line stands under the coin bar (at the top middle the logo would cover it).
  expectAt(gc.versionInfo, gc.coinBar.position().x,
           gc.coinBar.position().y - 0.5f * gc.coinBar.ui().size().y - 16);
  // The logo is 800 wide and 800 / 3.66 = 218.6 high. Its centre lies half that height plus a
  // margin of 30 below the top edge, at about y = 940.7.
  const float L = 1920 / 2.4f;
  EXPECT_NEAR(gc.logo.ui().size().x, L, 1e-3f);
  expectAt(gc.logo, 960, 1080 - 0.5f * (L / 3.66f) - 30);
  expectAt(gc.worldTitleText, 960, 675);

  // Five world tiles of side 300 with gaps of 70, at y = 405.
  auto tiles = GameFixture::children(gc.worldObjects);
  // An assertion rather than an expectation, since the loop below indexes five tiles and would
  // read past the end of a shorter list.
  ASSERT_EQ(tiles.size(), 5u);
  const char* names[] = {"Marathon", "To the moon and back", "Urban city", "Candyland",
                         "Urban city night"};
  for (int i = 0; i < 5; ++i) {
    platform::Object tile = tiles[static_cast<std::size_t>(i)];
    EXPECT_EQ(tile.name(), std::string("World ") + names[i]);
    EXPECT_NEAR(tile.ui().size().x, 300, 1e-3f);
    // Tile centres are 300 + 70 = 370 apart, from 220 to 1700, which puts the third at 960, the
    // middle of the screen, and leaves 70 free at either side.
    expectAt(tile, 220.0f + 370.0f * i, 405);
  }

  // The coin text starts at the wallet; the start screen shows the restart button and the logo.
  EXPECT_EQ(gc.coinText.ui().text(), "37");
  EXPECT_EQ(gc.coins, 37);
  EXPECT_TRUE(gc.logo.isActive());
  for (platform::Object hidden :
       {gc.btnRetry, gc.btnBack, gc.btnBuyCoin, gc.btnMenu, gc.btnFriend, gc.nameInput, gc.blackBG,
        gc.tipImage, gc.btnDelete, gc.debugText, gc.scoreObj}) {
    EXPECT_FALSE(hidden.isActive()) << hidden.name();
  }
  EXPECT_EQ(gc.score.ui().text(), "0");
  EXPECT_EQ(gc.highscoreListText.ui().fontSize(), 70);
}

TEST(InterfaceTest, FirstFrameShowsNothingTheTitleScreenHides) {
  // Whatever the first frame draws stays on the title screen after it: an element drawn for that
  // frame alone flashes at every launch (and is uploaded and laid out for nothing).
  GameFixture game;
  game.start(1);
  // Lists the UI elements that are really visible, which needs active parents too. Each is written
  // as its path from the root, so that elements of the same name under different parents stay
  // distinct.
  auto shown = [&game] {
    std::vector<std::string> paths;
    for (platform::Object o : game.allNamed("")) {
      if (!o.hasUi() || !o.isActiveInScene()) continue;
      std::string path = o.name();
      for (platform::Object up = o.parent(); up; up = up.parent()) path = up.name() + "/" + path;
      paths.push_back(path);
    }
    return paths;
  };
  const std::vector<std::string> first = shown();
  game.run(1);
  const std::vector<std::string> second = shown();
  // The comparison goes one way only: an element may appear in the second frame, but none from the
  // first may be gone.
  for (const std::string& path : first)
    EXPECT_NE(std::find(second.begin(), second.end(), path), second.end())
        << path << " is drawn in the first frame only";
  for (platform::Object tile : GameFixture::children(game.controller().worldObjects))
    EXPECT_FALSE(tile.isActiveInScene()) << tile.name() << ": the world menu is not open";
}

TEST(InterfaceTest, MenuLaysOutTheBottomRowAndStylesTheRetryButton) {
  GameFixture game(fullHd());
  game.start(2);
  GameController& gc = game.controller();
  // Three buttons of 548.571 leave 274.286 of the width, split into four equal gaps of 68.571. The
  // centres are then 342.857, 960 and 1577.143. Retry takes the same place as restart.
  const float w = 1920 / 3.5f;
  const float gap = (1920 - 3 * w) * 0.25f;
  EXPECT_NEAR(gc.btnBack.position().x, 0.5f * w + gap, 0.01f);
  EXPECT_NEAR(gc.btnFriend.position().x, 960, 0.01f);
  EXPECT_NEAR(gc.btnRestart.position().x, 1920 - 0.5f * w - gap, 0.01f);
  EXPECT_EQ(gc.btnRetry.position(), gc.btnRestart.position());

  struct Case {
    int retries;
    bool red;
  };
  // Red needs a positive multiple of 5, so 0 and -5 stay blue. Blue cases follow red ones on the
  // same controller, which also proves that the image, second line and text offset are undone.
  const Case cases[] = {{0, false}, {4, false}, {5, true}, {6, false}, {10, true}, {-5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    platform::settings::setInt("RetryTimes", c.retries);
    // The styling happens while InitMenu is handled, so each case enters that state again and runs
    // a frame after storing its retry count.
    GameState::Change(gameStates::InitMenu);
    game.run(1);
    EXPECT_EQ(gc.btnRetry.ui().sprite(), c.red ? gc.btnRed : gc.btnBlue);
    EXPECT_EQ(gc.btnRetryImage.isActive(), c.red);
    EXPECT_EQ(gc.btnRetryText2.isActive(), c.red);
    if (c.red) {
      // Positions are relative to the button's centre. The left edge is at -274.286, so the
      // image's centre sits 90, half the button height, inside it.
      EXPECT_NEAR(gc.btnRetryImage.localPosition().x, 90 - 0.5f * w, 0.01f);
      EXPECT_EQ(gc.btnRetryText.localPosition(), (platform::Vec3{45, 0, 0}));
      EXPECT_EQ(gc.btnRetryText2.localPosition(), (platform::Vec3{45, -45, 0}));
    } else {
      EXPECT_EQ(gc.btnRetryText.localPosition(), (platform::Vec3{0, 0, 0}));
    }
  }
  EXPECT_EQ(gc.btnRestartText.ui().text(), "Start");
  EXPECT_EQ(gc.btnBackText.ui().text(), "Players");
}

TEST(InterfaceTest, FirstMenuShowsTheRestartButtonAfterHalfASecond) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  // The button is checked before each frame runs, so the frame that passes 0.5 s is not itself
  // checked. The one after the loop must then show the button.
  while (platform::gameTime() <= 0.5f) {
    EXPECT_FALSE(gc.btnRestart.isActive()) << platform::gameTime();
    game.run(1);
  }
  game.run(1);
  EXPECT_TRUE(gc.btnRestart.isActive());
  EXPECT_FALSE(gc.highscoreBar.isActive());
}

TEST(InterfaceTest, TipFadesOutAtAnyFrameTime) {
  for (float frameTime : {1.0f / 60, 0.02f, 0.1f}) {
    SCOPED_TRACE(frameTime);
    GameFixture game(fullHd(frameTime));
    game.start(2);
    GameController& gc = game.controller();
    GameState::Change(gameStates::InitMenuCharacter);
    game.run(1);
    ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
    ASSERT_TRUE(gc.tipImage.isActive());
    const float shownAt = platform::gameTime();
    // Fully visible for 1 s, then 200 alpha steps per second, then hidden.
    int frames = 0;
    // The frame limit ends the loop if the tip never hides; the expectation after it then reports
    // the failure.
    while (gc.tipImage.isActive() && frames < 1000) {
      if (platform::gameTime() < shownAt + 1) {
        EXPECT_EQ(gc.tipImage.ui().color().a, 255);
      }
      game.run(1);
      ++frames;
    }
    EXPECT_FALSE(gc.tipImage.isActive());
    EXPECT_EQ(gc.tipImage.ui().color().a, 0);
    // Each step takes 200 x frame time off, cut toward zero, so a step may take one more.
    const float fade = platform::gameTime() - shownAt - 1;
    const float step = 200 * frameTime;
    // At 1/60 s a step is 3.33, and cutting 251.67 to 251 makes it 4. The bounds allow for steps
    // between 3.33 and 4.33 plus some frames of slack, here about 0.96 s to 1.31 s.
    EXPECT_GE(fade, 255 / (step + 1) * frameTime - frameTime);
    EXPECT_LE(fade, 255 / step * frameTime + 2 * frameTime);
  }
}

TEST(InterfaceTest, MessagesShowOneAtATimeUntilTheirEndTimes) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  const float start = platform::gameTime();
  // End times count from the moment of queueing, not of showing. "Hold" therefore appears when
  // "Press" ends at 1 s and lasts only until 2 s.
  gc.queueCenterText("Press", 1);
  gc.queueCenterText("Hold", 2);
  gc.queueCenterText("Gone", -1);  // already over when it reaches the head
  gc.queueCenterText("Release", 3);
  std::vector<std::pair<std::string, float>> shown;
  // 220 frames at 60 per second are about 3.7 s, enough to outlast the last message. Only a change
  // of text is recorded, with the time it was first seen.
  for (int i = 0; i < 220; ++i) {
    game.run(1);
    const std::string& text = gc.centerTextContainer.ui().text();
    if (!text.empty() && (shown.empty() || shown.back().first != text)) {
      shown.emplace_back(text, platform::gameTime() - start);
    }
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].first, "Press");
  EXPECT_EQ(shown[1].first, "Hold");
  EXPECT_EQ(shown[2].first, "Release");
  EXPECT_NEAR(shown[1].second, 1, 0.05f);
  EXPECT_NEAR(shown[2].second, 2, 0.05f);
  EXPECT_TRUE(gc.ctext.empty());
  EXPECT_EQ(gc.centerTextContainer.ui().text(), "");
  // A new message grows from nothing to full size in 0.25 s.
  gc.queueCenterText("Again", 1);
  game.run(1);
  // One frame of 1/60 s is 4/60 of the 0.25 s growth. The 20 frames that follow go past its end,
  // so the scale must also stop at 1.
  EXPECT_NEAR(gc.centerTextContainer.localScale().x, 4.0f / 60, 1e-4f);
  game.run(20);
  EXPECT_EQ(gc.centerTextContainer.localScale(), (platform::Vec3{1, 1, 1}));
  EXPECT_EQ(gc.centerTextContainer.ui().faceColor().a, 255);
}

TEST(InterfaceTest, ScorePopsAndSoundsOncePerChange) {
  GameFixture game;
  // A stored best of 2 lets the first step equal it without beating it.
  game.store("VelmoraHighscore", 2);
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(2);
  ASSERT_EQ(GameState::state, gameStates::Play);
  auto& audio = game.rt().audio();
  // Returns the pitches of the score source's one-shots and then empties the whole event log, so
  // each call covers only what happened since the previous one.
  auto scoreShots = [&] {
    std::vector<float> pitches;
    for (const auto& e : audio.events()) {
      if (e.kind == engine::RecordingAudio::Event::Kind::OneShot &&
          e.source == gc.audioSourceScore.id) {
        pitches.push_back(e.pitch);
      }
    }
    audio.clearEvents();
    return pitches;
  };
  // Without the clip among the assets the one-shots are not recorded; the rest still holds.
  const bool withSound = static_cast<bool>(gc.soundScore);
  // Throws away sounds made during start and restart, which would otherwise count towards the
  // first step.
  scoreShots();
  const float base = gc.audioSourceScore.pitch();

  struct Step {
    int score;
    std::vector<float> pitches;  // relative to the base pitch
    int best;
  };
  // The steps depend on their order, as each one starts from the score and the stored best that
  // the one before it left.
  const Step steps[] = {
      {2, {0}, 2},     // below or equal to the best: base pitch
      {5, {0.1f}, 5},  // several points at once, first to beat the best: raised only
      {6, {0}, 6},     // beats it again: base pitch, stored, no second announcement
      {6, {}, 6},      // no change, no sound
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.score);
    Helper::setScore(s.score);
    game.run(1);
    EXPECT_EQ(gc.score.ui().text(), std::to_string(s.score));
    auto pitches = scoreShots();
    // With no clip there is nothing to compare, so the expected list stands in and the size check
    // passes; text and best score are still tested.
    if (!withSound) pitches = s.pitches;
    ASSERT_EQ(pitches.size(), s.pitches.size());
    for (std::size_t i = 0; i < pitches.size(); ++i) {
      if (withSound) {
        EXPECT_NEAR(pitches[i], base + s.pitches[i], 1e-5f);
      }
    }
    EXPECT_EQ(platform::settings::getInt("VelmoraHighscore"), s.best);
  }
  int announcements = 0;
  for (const CenterText& m : gc.ctext) announcements += m.text == "New Highscore";
  EXPECT_EQ(announcements, 1);

  // The pop: 220 back to 110 in 22 frames.
  Helper::setScore(7);
  game.run(1);
  // The size drops by 5 a frame: 220 on the frame of the change, 220 - 21 x 5 = 115 after 21 more,
  // then 110. Three further frames show that it stops there.
  EXPECT_EQ(gc.score.ui().fontSize(), 220);
  game.run(21);
  EXPECT_EQ(gc.score.ui().fontSize(), 115);
  game.run(1);
  EXPECT_EQ(gc.score.ui().fontSize(), 110);
  game.run(3);
  EXPECT_EQ(gc.score.ui().fontSize(), 110);
  // Skipping comes last so that every check that needs no sound has already run.
  if (!withSound) GTEST_SKIP() << "score sound not among the assets: pitches unchecked";
}

TEST(InterfaceTest, CoinDisplayFollowsWalletAndLevelCoins) {
  GameFixture game;
  game.start(2);
  GameController& gc = game.controller();
  Helper::setCoins(10);
  Helper::setLevelCoins(3);
  gc.updateCoins();
  EXPECT_EQ(gc.coinText.ui().text(), "13");
  // The marker reveals a write: had updateCoins set the text again for the same total of 13, it
  // would be gone.
  gc.coinText.ui().setText("marker");
  gc.updateCoins();
  EXPECT_EQ(gc.coinText.ui().text(), "marker");  // unchanged total, untouched text
  Helper::setLevelCoins(0);
}

TEST(InterfaceTest, DeathMovesTheScoreToTheMiddle) {
  GameFixture game(fullHd());
  game.start(2);
  GameController& gc = game.controller();
  gc.gameRestart();
  game.run(3);
  Helper::setLevelCoins(4);
  // One frame handles InitDeath and moves on to Death. In it the score goes to the screen's centre
  // at double its resting size of 110, and the 4 level coins are cleared.
  GameState::Change(gameStates::InitDeath);
  game.run(1);
  expectAt(gc.scoreObj, 960, 540);
  EXPECT_EQ(gc.score.ui().fontSize(), 220);
  EXPECT_TRUE(gc.highscoreBar.isActive());
  EXPECT_EQ(Helper::getLevelCoins(), 0);
  EXPECT_EQ(GameState::state, gameStates::Death);
}

}  // namespace
}  // namespace velmora::game
