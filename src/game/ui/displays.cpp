/*
 * Feeds the centre message, score and coin labels from the game's state. updateScore can queue a
 * message, and showCenterText works through the queue from the front, one at a time. updateScore
 * and updateCoins remember the value last shown and leave the label alone while it is unchanged.
 */
#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"

namespace velmora::game {

// The end time counts from queueing, so time spent waiting behind another message is part of the
// duration.
void GameController::queueCenterText(std::string text, float duration, int fontSize) {
  ctext.emplace_back(std::move(text), platform::gameTime() + duration, fontSize);
}

void GameController::showCenterText() {
  if (ctext.empty()) return;
  platform::UiElement container = centerTextContainer.ui();
  // An empty label marks a new message and restarts the fade-in, which reaches 1 after a quarter
  // of a second. Expiry empties the label for the next one.
  if (container.text().empty()) centerTextTime = 0;
  centerTextTime = centerTextTime + platform::frameTime() * 4;
  centerTextContainer.setLocalScale(platform::lerp(Vec3{0, 0, 0}, Vec3{1, 1, 1}, centerTextTime));
  container.setFaceColor(platform::lerp(platform::Color32{255, 255, 255, 0},
                                        platform::Color32{255, 255, 255, 255}, centerTextTime));
  container.setOutlineColor(platform::lerp(platform::Color32{0, 0, 0, 0},
                                           platform::Color32{0, 0, 0, 255}, centerTextTime));
  container.setText(ctext.front().text);
  if (ctext.front().endTime < platform::gameTime()) {
    ctext.erase(ctext.begin());
    container.setText("");
  }
}

void GameController::updateScore() {
  platform::UiElement text = score.ui();
  // The pop shrinks by 5 per call, so 220 is back at 110 after 22 calls.
  if (text.fontSize() > 110) text.setFontSize(text.fontSize() - 5);
  if (GameState::state != gameStates::Play || Helper::getScore() <= 0) return;
  if (scoreCount == Helper::getScore()) return;

  scoreCount = Helper::getScore();
  text.setFontSize(220);
  text.setText(std::to_string(scoreCount));
  if (scoreCount > Helper::getHighScore()) {
    if (!highscoreAnnouncement) {
      queueCenterText("New Highscore", 1.5f);
      highscoreAnnouncement = true;
      // Makes the code below skip its own sound and pitch reset this once; the next score change
      // restores the saved pitch.
      audioSourceScorePitchDone = true;
      audioSourceScorePitch = audioSourceScore.pitch();
      audioSourceScore.setPitch(audioSourceScore.pitch() + 0.1f);
      audioSourceScore.playOneShot(soundScore);
    }
    Helper::setHighScore(scoreCount);
    // The best-score bar follows a new best as it is made.
    highscoreText.ui().setText(std::to_string(scoreCount));
  }
  if (!audioSourceScorePitchDone) {
    audioSourceScore.setPitch(audioSourceScorePitch);
    audioSourceScore.playOneShot(soundScore);
  }
  audioSourceScorePitchDone = false;
}

void GameController::updateCoins() {
  const std::int32_t total = Helper::getCoins() + Helper::getLevelCoins();
  if (coins != total) {
    coins = total;
    coinText.ui().setText(std::to_string(total));
  }
}

}  // namespace velmora::game
