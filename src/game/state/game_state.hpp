#pragma once
// Which screen or phase the game is in, and the small level-finish hand-over state. Both are
// process-wide holders shared by every behaviour; each Init state lasts one interface update.

#include <cstdint>

namespace velmora::game {

// The game's screens and phases.
enum class gameStates : std::int32_t {
  InitStart = 0,
  Start = 1,
  InitMenuWorld = 2,
  MenuWorld = 3,
  InitMenuCharacter = 4,
  MenuCharacter = 5,
  InitMenu = 6,
  Menu = 7,
  InitPlay = 8,
  Play = 9,
  InitDeath = 10,
  Death = 11,
};

// The current game state, shared by every behaviour.
class GameState {
 public:
  // The state every reader sees; InitStart at process start.
  static inline gameStates state = gameStates::InitStart;
  // Sets the state; nothing else happens.
  static void Change(gameStates stateTo) { state = stateTo; }
  // True when no run is live: the title/game-over menu and the death states.
  static bool isDead() {
    return state == gameStates::InitMenu || state == gameStates::Menu ||
           state == gameStates::InitDeath || state == gameStates::Death;
  }
  // True while a run is being set up or played.
  static bool isStart() { return state == gameStates::InitPlay || state == gameStates::Play; }
};

// The level-finish hand-over between an obstacle and the game controller.
enum class playStates : std::int32_t {
  None = 0,
  InitPlay = 1,
  Play = 2,
  InitFinish = 3,
  Finish = 4,
  InitBonus = 5,
  Bonus = 6,
};

// The current play state, shared by every behaviour.
class PlayState {
 public:
  // The state every reader sees; None at process start.
  static inline playStates state = playStates::None;
  // Sets the state; nothing else happens.
  static void Change(playStates stateTo) { state = stateTo; }
};

}  // namespace velmora::game
