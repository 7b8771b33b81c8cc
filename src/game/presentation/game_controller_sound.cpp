// The game controller's sound: five audio sources on its object, the named music cross-fades and
// the per-frame fading step.
#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/assets.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

// Which source a named cross-fade fades out, starts and fades in, and stops at its end.
struct CrossFadeSources {
  platform::AudioSource fadeOut, fadeIn, stopAtEnd;
};

}  // namespace

void GameController::initSound() {
  Object self = object();
  // A clip that is missing leaves its source silent; the loader names it once in the log.
  audioSource = self.addAudioSource();
  audioSourceScore = self.addAudioSource();
  soundScore = platform::assets::loadClip("Sounds/score");
  audioSourceScorePitch = audioSourceScore.pitch();
  audioSourceAmbient = self.addAudioSource();
  soundAmbientGeneral = platform::assets::loadClip("Sounds/ambient_general");
  soundAmbientMoon = platform::assets::loadClip("Sounds/ambient_moon");
  audioSourceMusic = self.addAudioSource();
  soundTitleSong = platform::assets::loadClip("Sounds/title");
  audioSourceGameOver = self.addAudioSource();
  soundGameOverSong = platform::assets::loadClip("Sounds/gameover");

  audioSourceScore.setVolume(0.2f);

  audioSourceAmbient.stop();
  audioSourceAmbient.setLoop(true);
  audioSourceAmbient.setClip(soundAmbientGeneral);
  audioSourceAmbient.setVolume(0.4f);

  audioSourceMusic.stop();
  audioSourceMusic.setLoop(true);
  audioSourceMusic.setClip(soundTitleSong);
  audioSourceMusic.setVolume(1);

  // The game-over song is also the music of the start screen: it plays from the first frame.
  audioSourceGameOver.stop();
  audioSourceGameOver.setLoop(true);
  audioSourceGameOver.setClip(soundGameOverSong);
  audioSourceGameOver.setVolume(1);
  audioSourceGameOver.play();
}

void GameController::initAudioCrossFade(std::string audioName) {
  audioCrossFade = audioName;
  audioTime = 0;
  // The ambience follows the world at every cross-fade, also when it is the one fading out.
  if (platform::settings::getString(keys::kWorldNickname) == "moon") {
    platform::log(" MOoonit ");
    audioSourceAmbient.setClip(soundAmbientMoon);
  } else {
    audioSourceAmbient.setClip(soundAmbientGeneral);
  }
  if (audioName == "title-ambient" || audioName == "gameover-ambient") audioSourceAmbient.play();
  if (audioName == "gameover-title") audioSourceMusic.play();
  if (audioName == "ambient-gameover") audioSourceGameOver.play();
}

void GameController::setAudioCrossFade() {
  if (audioCrossFade.empty()) return;
  audioTime += platform::frameTime() * 2 * platform::timeScale();
  const float fadeIn = platform::lerp(0.0f, 1.0f, audioTime);
  const float fadeOut = platform::lerp(1.0f, 0.0f, audioTime);

  CrossFadeSources sources;
  if (audioCrossFade == "title-ambient") {
    sources = {audioSourceMusic, audioSourceAmbient, audioSourceMusic};
  } else if (audioCrossFade == "gameover-ambient") {
    sources = {audioSourceGameOver, audioSourceAmbient, audioSourceGameOver};
  } else if (audioCrossFade == "ambient-gameover") {
    sources = {audioSourceAmbient, audioSourceGameOver, audioSourceAmbient};
  } else if (audioCrossFade == "gameover-title") {
    sources = {audioSourceGameOver, audioSourceMusic, audioSourceGameOver};
  }
  // A name outside the four fades nothing and stops nothing, but still ends.
  if (sources.fadeOut) sources.fadeOut.setVolume(fadeOut);
  if (sources.fadeIn) sources.fadeIn.setVolume(fadeIn);
  if (fadeIn == 1 && fadeOut == 0) {
    if (sources.stopAtEnd) sources.stopAtEnd.stop();
    audioCrossFade = "";
  }
}

}  // namespace velmora::game
