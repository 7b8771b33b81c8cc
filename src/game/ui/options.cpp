#include "game/ui/options.hpp"

#include "game/controller/game_controller.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace settings = platform::settings;

bool Options::musicOn() { return settings::getInt(keys::kMusicOff) != 1; }
bool Options::effectsOn() { return settings::getInt(keys::kEffectsOff) != 1; }
bool Options::reduceMotion() { return settings::getInt(keys::kReduceMotion) == 1; }

void Options::setMusicOn(GameController& controller, bool on) {
  settings::setInt(keys::kMusicOff, on ? 0 : 1);
  apply(controller);
}

void Options::setEffectsOn(GameController& controller, bool on) {
  settings::setInt(keys::kEffectsOff, on ? 0 : 1);
  apply(controller);
}

void Options::setReduceMotion(bool on) { settings::setInt(keys::kReduceMotion, on ? 1 : 0); }

void Options::apply(GameController& controller) {
  // Muting leaves every volume as the cross-fades set it, so switching back on resumes exactly
  // where the music is.
  const bool musicMuted = !musicOn();
  controller.audioSourceAmbient.setMuted(musicMuted);
  controller.audioSourceMusic.setMuted(musicMuted);
  controller.audioSourceGameOver.setMuted(musicMuted);
  const bool effectsMuted = !effectsOn();
  controller.audioSource.setMuted(effectsMuted);  // jump and splash
  controller.audioSourceScore.setMuted(effectsMuted);
}

}  // namespace velmora::game
