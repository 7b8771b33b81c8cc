#include "game/ui/pause_menu.hpp"

#include <string>

#include "game/controller/game_controller.hpp"
#include "game/player/player_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/ui/options.hpp"
#include "game/ui/ui_tree.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

namespace {

void show(platform::Object element, bool shown) {
  if (element && element.isActive() != shown) element.setActive(shown);
}

void label(platform::Object button, const std::string& text) {
  platform::Object t = childNamed(button, "Text");
  if (t && t.ui().text() != text) t.ui().setText(text);
}

}  // namespace

void PauseMenu::start() {
  controller_ = object().behaviour<GameController>();
  if (!controller_) {
    if (platform::Object holder = platform::scene::find("GameController"))
      controller_ = holder.behaviour<GameController>();
  }
  overlay_ = canvasElement("PauseOverlay");
  panel_ = childNamed(overlay_, "Panel");
  button_ = canvasElement("BtnPause");
  resume_ = childNamed(panel_, "BtnResume");
  music_ = childNamed(panel_, "BtnMusic");
  effects_ = childNamed(panel_, "BtnEffects");
  motion_ = childNamed(panel_, "BtnMotion");
  quit_ = childNamed(panel_, "BtnQuit");
  if (!controller_ || !overlay_) return;
  GameController* gc = controller_;
  button_.ui().onClick([this] { pause(); });
  resume_.ui().onClick([this] { resume(); });
  music_.ui().onClick([this, gc] {
    Options::setMusicOn(*gc, !Options::musicOn());
    refreshLabels();
  });
  effects_.ui().onClick([this, gc] {
    Options::setEffectsOn(*gc, !Options::effectsOn());
    refreshLabels();
  });
  motion_.ui().onClick([this] {
    Options::setReduceMotion(!Options::reduceMotion());
    refreshLabels();
  });
  quit_.ui().onClick([this] { quitToTitle(); });
  // Taps on the dimmed screen around the panel go nowhere (not to a jump either).
  childNamed(overlay_, "Dim").ui().onClick([] {});
  Options::apply(*gc);
  refreshLabels();
}

void PauseMenu::refreshLabels() {
  label(music_, Options::musicOn() ? "Music: On" : "Music: Off");
  label(effects_, Options::effectsOn() ? "Effects: On" : "Effects: Off");
  label(motion_, Options::reduceMotion() ? "Reduce motion: On" : "Reduce motion: Off");
}

void PauseMenu::layout() {
  const float W = static_cast<float>(platform::input::screenWidth());
  const float H = static_cast<float>(platform::input::screenHeight());
  const float k = GameController::interfaceFit();
  // The panel keeps its designed size down to the fit of small screens, and never exceeds the
  // screen's height.
  const float s = std::min(k, (H - 20) / 560.0f);
  panel_.setLocalScale({s, s, 1});
  panel_.setPosition({W / 2, H / 2, 0});
  childNamed(panel_, "Title").setLocalPosition({0, 226, 0});
  float y = 140;
  for (platform::Object b : {resume_, music_, effects_, motion_, quit_}) {
    b.setLocalPosition({0, y, 0});
    y -= 88;
  }
  // The pause button: top right, under the best-score bar (the score has the middle).
  GameController& gc = *controller_;
  const float barBottom = gc.highscoreBar.position().y - 0.5f * gc.highscoreBar.ui().size().y * k;
  button_.setLocalScale({k, k, 1});
  const float side = button_.ui().size().x * k;
  button_.setPosition({W - W / 24 - 0.5f * side, barBottom - 12 * k - 0.5f * side, 0});
}

void PauseMenu::pause() {
  if (paused_ || !GameState::isStart() || !controller_) return;
  paused_ = true;
  platform::setTimeScale(0);
  // A charge held when the game paused is dropped: the finger that held it is on the overlay now.
  GameController& gc = *controller_;
  if (auto* player = gc.Player.behaviour<PlayerController>()) player->keyHoldtime = 0;
  Helper::setJumpPower(0);
  layout();
  refreshLabels();
  show(overlay_, true);
  // The run's own messages ("Hold", "Release") wait under the overlay, not over it.
  show(gc.centerTextContainer, false);
}

void PauseMenu::resume() {
  if (!paused_) return;
  paused_ = false;
  platform::setTimeScale(1);
  show(overlay_, false);
  if (controller_) show(controller_->centerTextContainer, true);
}

void PauseMenu::quitToTitle() {
  if (!controller_) return;
  GameController& gc = *controller_;
  resume();
  if (!GameState::isStart()) return;
  // The run ends here without a death: its score still counts online as it does on the device.
  gc.sendHighscore();
  // Hidden at once, so that nothing in this frame takes it for a character that died; gone at
  // the end of the frame.
  if (gc.Player) {
    gc.Player.setActive(false);
    platform::scene::destroy(gc.Player);
  }
  gc.dustParticles.particles().stop();
  Helper::setJumpPower(0);
  Helper::setLevelCoins(0);
  gc.updateCoins();
  gc.scoreObj.setActive(false);
  gc.initAudioCrossFade("ambient-gameover");
  gc.gameMenu();
}

void PauseMenu::afterUpdate() {
  if (!controller_ || !overlay_) return;
  // A run restarted or ended while paused (a key, a death before the pause took hold) closes
  // the overlay; the time is the run's own again.
  if (paused_ && (!GameState::isStart() || platform::timeScale() != 0)) {
    paused_ = false;
    show(overlay_, false);
    show(controller_->centerTextContainer, true);
  }
  // Back from the background during a run: stay paused until the player resumes.
  if (platform::input::focusRegained() && GameState::isStart()) pause();
  const int W = platform::input::screenWidth(), H = platform::input::screenHeight();
  if (W != width_ || H != height_) {
    width_ = W;
    height_ = H;
    layout();
  }
  show(button_, GameState::state == gameStates::Play && !paused_);
}

}  // namespace velmora::game
