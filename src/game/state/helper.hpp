#pragma once
// The shared store of run values, and accessors that read and write the stored progress directly
// (nothing stored is cached here: every call goes to the stored settings).

#include <cstdint>

namespace velmora::game {

// Run values shared by the behaviours, and the stored-progress accessors.
class Helper {
 public:
  // The player character stands on something.
  static inline bool isGrounded = true;
  // The walk-in of a fresh player character is running.
  static inline bool playerEntrance = false;
  // Current track speed, units per second.
  static inline float scrollSpeed = 0;
  // Game time of the last death sequence.
  static inline float deathTime = 0;
  // Relative speed of the player's last contact.
  static inline float relativeVelocity = 0;
  // Level coins: coins of the current level not yet in the wallet.
  static inline std::int32_t coins = 0;
  // Score of the current run.
  static inline std::int32_t score = 0;
  // Current jump charge.
  static inline float jumpPower = 0;

  // Track speed.
  static float getSpeed() { return scrollSpeed; }
  // Sets the track speed.
  static void setSpeed(float input) { scrollSpeed = input; }
  // Run score.
  static std::int32_t getScore() { return score; }
  // Sets the run score.
  static void setScore(std::int32_t input) { score = input; }
  // Whether the walk-in runs.
  static bool getEntrance() { return playerEntrance; }
  // Sets the walk-in flag.
  static void setEntrance(bool input) { playerEntrance = input; }
  // Jump charge.
  static float getJumpPower() { return jumpPower; }
  // Sets the jump charge.
  static void setJumpPower(float input) { jumpPower = input; }
  // Ground contact flag.
  static bool getGrounded() { return isGrounded; }
  // Sets the ground contact flag.
  static void setGrounded(bool input) { isGrounded = input; }
  // Game time of the last death.
  static float getDeathTime() { return deathTime; }
  // Sets the game time of the last death.
  static void setDeathTime(float input) { deathTime = input; }
  // Relative speed of the last contact.
  static float getRelativeVelocity() { return relativeVelocity; }
  // Records the relative speed of a contact (the game's own spelling).
  static void seRelativeVelocity(float input) { relativeVelocity = input; }
  // Level coins.
  static std::int32_t getLevelCoins() { return coins; }
  // Sets the level coins.
  static void setLevelCoins(std::int32_t input) { coins = input; }

  // The wallet ("coins"); 0 when missing.
  static std::int32_t getCoins();
  // Stores the wallet.
  static void setCoins(std::int32_t input);
  // Adds one coin to the stored wallet at once.
  static void addCoins();
  // Best score of all runs ("VelmoraHighscore"); 0 when missing.
  static std::int32_t getHighScore();
  // Stores the best score.
  static void setHighScore(std::int32_t input);
  // List position of the current character ("Player"); 0 when missing.
  static std::int32_t getCurrentPlayer();
  // Stores the current character's list position.
  static void setCurrentPlayer(std::int32_t input);
  // Whether the character with that index is owned.
  static bool getPlayerAvailable(std::int32_t input);
  // Marks the character with that index owned, for good.
  static void setPlayerAvailable(std::int32_t input);
  // Adds one to the stored try counter ("tryCount").
  static void tryCount();
};

}  // namespace velmora::game
