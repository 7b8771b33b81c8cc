#pragma once
// The keys the game keeps in the stored settings, and how the composed ones are built.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::game::keys {

// The wallet: coins available for buying characters.
inline constexpr std::string_view kCoins = "coins";
// Best score of all runs.
inline constexpr std::string_view kHighscore = "VelmoraHighscore";
// List position of the current character.
inline constexpr std::string_view kPlayer = "Player";
// Number of runs started or retried.
inline constexpr std::string_view kTryCount = "tryCount";
// Number of retries.
inline constexpr std::string_view kRetryTimes = "RetryTimes";
// Index of the chosen world.
inline constexpr std::string_view kWorldIndex = "World.index";
// Name of the chosen world.
inline constexpr std::string_view kWorldName = "World.name";
// Short name of the chosen world (music).
inline constexpr std::string_view kWorldNickname = "World.nickname";
// Gravity of the chosen world.
inline constexpr std::string_view kWorldGravity = "World.gravity";
// Ground speed of the current character (a float).
inline constexpr std::string_view kCharacterScrollSpeed = "Character.scrollspeed";
// List position of the character last shown in the character menu.
inline constexpr std::string_view kCharacterNumber = "Character.number";
// Index of that character.
inline constexpr std::string_view kCharacterIndex = "Character.index";
// List position of the last owned character shown in the character menu: the one runs use while
// the menu shows (and "Player" holds) a locked one.
inline constexpr std::string_view kCharacterRun = "Character.run";
// The installation identifier.
inline constexpr std::string_view kUniqueId = "uniqueid";
// The player's registered name on the highscore service.
inline constexpr std::string_view kPlayerName = "PlayerName";

// Ownership flag of the character with that index: "Player100Available".
inline std::string playerAvailable(std::int32_t characterIndex) {
  return "Player" + std::to_string(characterIndex) + "Available";
}
// Level reached by a character in a world: "300_500".
inline std::string level(std::int32_t characterIndex, std::int32_t worldIndex) {
  return std::to_string(characterIndex) + "_" + std::to_string(worldIndex);
}

}  // namespace velmora::game::keys
