#pragma once
// The player's options: music, sound effects and reduced motion. Each is kept in the stored
// settings under a key of its own (missing: the default, music and effects on, full motion) and
// applies the moment it is changed.

#include <string_view>

namespace velmora::game {

class GameController;

// Stored option keys (an integer each: 1 means the option's non-default choice).
namespace keys {
// 1: the music (title, ambience, game-over songs) is off.
inline constexpr std::string_view kMusicOff = "Options.musicOff";
// 1: the sound effects (jump, splash, score) are off.
inline constexpr std::string_view kEffectsOff = "Options.effectsOff";
// 1: no camera shake, no jump bar tremble, a gentler death zoom.
inline constexpr std::string_view kReduceMotion = "Options.reduceMotion";
}  // namespace keys

// Reading, storing and applying the options.
class Options {
 public:
  // Whether the music plays.
  static bool musicOn();
  // Whether the sound effects play.
  static bool effectsOn();
  // Whether motion is reduced.
  static bool reduceMotion();
  // Stores the music choice and applies it.
  static void setMusicOn(GameController& controller, bool on);
  // Stores the effects choice and applies it.
  static void setEffectsOn(GameController& controller, bool on);
  // Stores the motion choice (read by the camera and the jump bar every frame).
  static void setReduceMotion(bool on);
  // Mutes or unmutes the controller's audio sources as the stored options say.
  static void apply(GameController& controller);
};

}  // namespace velmora::game
