/*
 * Steps the interface through its screens, one state per call. An Init state sets up what is shown
 * and moves on, and the steady states do the small repeated work, such as fades and delayed
 * buttons. A death returns to the menu through InitDeath, Death and InitMenu. The screens share
 * buttons and labels, so each setup has to restate the texts, positions and visibility it relies
 * on.
 */
#include <cmath>
#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

// Sets the direct children; deeper ones keep their own flags.
void setAllChildrenActive(platform::Object parent, bool active) {
  for (int i = 0; i < parent.childCount(); ++i) parent.child(i).setActive(active);
}

}  // namespace

// Places three equal buttons with four equal gaps. At 1280 wide, w is 365.7 and the gap 45.7,
// giving centres at 228.6, 640 and 1051.4. The gap uses the width btnRestart has on entry, so this
// holds when that is already w. Restart and retry share the right slot.
void GameController::layoutMenuRow() {
  const int W = platform::input::screenWidth();
  auto f = [](int v) { return static_cast<float>(v); };
  const float w = f(W) / 3.5f;
  const float s = btnRestart.ui().size().x;
  const float gap = (f(W) - 3 * s) * 0.25f;
  const float restartY = btnRestart.position().y;
  btnBack.ui().setSize({w, buttonHeight});
  btnBack.setPosition({0.5f * w + gap, btnBack.position().y, 0});
  btnFriend.ui().setSize({w, buttonHeight});
  btnFriend.setPosition({f(W / 2), restartY, 0});
  btnRestart.ui().setSize({w, buttonHeight});
  btnRestart.setPosition({f(W) - 0.5f * w - gap, restartY, 0});
  btnRetry.ui().setSize({w, buttonHeight});
  btnRetry.setPosition({f(W) - 0.5f * w - gap, btnRestart.position().y, 0});
  for (Object button : {btnBack, btnFriend, btnRestart, btnRetry}) fitLabel(button);
}

void GameController::updateGUI() {
  const int W = platform::input::screenWidth();
  const int H = platform::input::screenHeight();
  auto f = [](int v) { return static_cast<float>(v); };
  auto best = [] { return std::to_string(Helper::getHighScore()); };

  switch (GameState::state) {
    case gameStates::InitStart:
      btnFriend.setActive(false);
      btnRestart.setActive(false);
      btnRetry.setActive(false);
      btnMenu.setActive(false);
      highscoreBar.setActive(false);
      GameState::Change(gameStates::InitMenu);
      break;

    case gameStates::Start:
      break;

    case gameStates::InitMenuWorld:
      btnFriend.setActive(false);
      scoreObj.setActive(false);
      btnBack.setActive(false);
      btnNext.setActive(false);
      btnRestart.setActive(false);
      btnRetry.setActive(false);
      btnDelete.setActive(true);
      btnBuyCoin.setActive(false);
      tipImage.setActive(false);
      worldTitleBackground.setActive(true);
      worldTitleText.setActive(true);
      highscoreBar.setActive(false);
      worldTitleText.ui().setText("Select your world");
      setAllChildrenActive(worldObjects, true);
      initMenuWorld();
      GameState::Change(gameStates::MenuWorld);
      break;

    case gameStates::MenuWorld:
      break;

    case gameStates::InitMenuCharacter: {
      btnFriend.setActive(false);
      btnBackText.ui().setText("Levels");
      scoreObj.setActive(false);
      btnRestartText.ui().setText("Select");
      initTerrain();
      initParallaxScroller();
      // Two buttons stand at one third and two thirds of the width here, unlike the three-slot row
      // that InitMenu restores through layoutMenuRow.
      button2Width = f(W) / 3.5f;
      buttonHeight = f(H / 6);
      btnRestart.setPosition({f(W - W / 3), f(H / 10), 0});
      btnRestart.ui().setSize({button2Width, buttonHeight});
      btnBack.setPosition({f(W / 3), f(H / 10), 0});
      btnBack.ui().setSize({button2Width, buttonHeight});
      // After the resize, because fitLabel works from the button's current size.
      fitLabel(btnRestart);
      fitLabel(btnBack);
      btnBack.setActive(false);
      btnNext.setActive(false);
      btnRetry.setActive(false);
      btnDelete.setActive(false);
      highscoreBar.setActive(true);
      worldTitleBackground.setActive(true);
      worldTitleText.setActive(true);
      platform::setGravity({0, platform::settings::getFloat(keys::kWorldGravity), 0});
      initMenuCharacter();
      setAllChildrenActive(worldObjects, false);
      tipImage.setActive(true);
      // The tip stays opaque for one second. Its colour is reset below because an earlier visit
      // may have faded it to 0.
      t = platform::gameTime() + 1;
      tipImage.ui().setColor({255, 255, 255, 255});
      highscoreListText.setActive(false);
      GameState::Change(gameStates::MenuCharacter);
      break;
    }

    case gameStates::MenuCharacter: {
      platform::Color32 color = tipImage.ui().color();
      if (color.a > 0 && platform::gameTime() > t) {
        float alpha =
            (static_cast<float>(color.a) / 255.0f) * 255.0f - 200.0f * platform::frameTime();
        // Fades by about 200 a second, cut to a whole number per call: with frames of 1/60 second,
        // 255 becomes 251.67 and is stored as 251. Results below 0 are held at 0, since the cast
        // to eight bits would wrap -1 to 255.
        int next = static_cast<int>(std::trunc(alpha));
        if (next < 0) next = 0;
        color.a = static_cast<std::uint8_t>(next);
        tipImage.ui().setColor(color);
      } else if (color.a == 0 && tipImage.isActive()) {
        tipImage.setActive(false);
      }
      break;
    }

    case gameStates::InitMenu: {
      btnRestartText.ui().setText("Start");
      btnBackText.ui().setText("Players");
      if (highscoreListText.isActive()) highscoreListText.setActive(false);
      setAllChildrenActive(worldObjects, false);
      layoutMenuRow();
      const float w = f(W) / 3.5f;

      const std::int32_t retries = platform::settings::getInt(keys::kRetryTimes);
      // Counts of 5, 10 and so on give the button its red look with a picture and a second line; 0
      // is ruled out first because 0 % 5 is also 0.
      if (retries >= 1 && retries % 5 == 0) {
        btnRetry.ui().setSprite(btnRed);
        btnRetryImage.setActive(true);
        btnRetryText2.setActive(true);
        btnRetryImage.ui().setSize({0.5f * buttonHeight, 0.5f * buttonHeight});
        // At 1280 by 720 the button is 120 high and 365.7 wide, so the 60-pixel picture is centred
        // at -122.9, leaving 30 pixels to the left edge. Both texts move right by 30.
        btnRetryImage.setLocalPosition({0.5f * buttonHeight - 0.5f * w, 0, 0});
        btnRetryText.setLocalPosition({0.25f * buttonHeight, 0, 0});
        btnRetryText2.setLocalPosition({0.25f * buttonHeight, -0.25f * buttonHeight, 0});
      } else {
        btnRetry.ui().setSprite(btnBlue);
        btnRetryImage.setActive(false);
        btnRetryText2.setActive(false);
        btnRetryText.setLocalPosition({0, 0, 0});
      }
      GameState::Change(gameStates::Menu);
      break;
    }

    case gameStates::Menu:
      // A hidden restart button returns half a second after deathTime, and the logo after one and
      // a half if btnMenu is hidden too.
      if (!btnRestart.isActive() && platform::gameTime() > deathTime + 0.5f) {
        btnRestart.setActive(true);
      }
      if (!btnMenu.isActive() && !logo.isActive() && platform::gameTime() > deathTime + 1.5f) {
        logo.setActive(true);
      }
      highscoreText.ui().setText(best());
      break;

    case gameStates::InitPlay:
      scoreObj.setActive(true);
      btnFriend.setActive(false);
      // Undoes the move to the centre made in InitDeath.
      scoreObj.setPosition(scorePosition);
      platform::log(std::string(" IS REATRY ") + (isRetry ? "True" : "False"));
      // A retry keeps the score text. The flag is cleared below, so it holds for one start.
      if (!isRetry) score.ui().setText("0");
      score.ui().setFontSize(110);
      btnBack.setActive(false);
      btnRetry.setActive(false);
      worldTitleBackground.setActive(false);
      worldTitleText.setActive(false);
      coinBar.setActive(true);
      highscoreBar.setActive(true);
      if (highscoreListText.isActive()) highscoreListText.setActive(false);
      tipImage.setActive(false);
      highscoreText.ui().setText(best());
      isRetry = false;
      GameState::Change(gameStates::Play);
      break;

    case gameStates::Play:
      updateCoins();
      break;

    case gameStates::InitDeath:
      scoreObj.setPosition({f(W / 2), f(H / 2), scoreObj.position().z});
      score.ui().setFontSize(220);
      highscoreText.ui().setText(best());
      highscoreBar.setActive(true);
      // Cleared before updateCoins, so the label falls back to Helper::getCoins alone.
      Helper::setLevelCoins(0);
      updateCoins();
      GameState::Change(gameStates::Death);
      break;

    case gameStates::Death:
      GameState::Change(gameStates::InitMenu);
      break;
  }
  // Runs in every state, so a message can finish after play has ended.
  showCenterText();
}

}  // namespace velmora::game
