/*
 * Keeps the player's coins, high score, chosen character, unlocks and try count in the platform
 * settings, with no cached copy here, so each getter asks the settings afresh.
 */
#include "game/state/helper.hpp"

#include <limits>

#include "game/state/stored_keys.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace settings = platform::settings;

std::int32_t Helper::getCoins() { return settings::getInt(keys::kCoins); }

void Helper::setCoins(std::int32_t input) { settings::setInt(keys::kCoins, input); }

void Helper::addCoins() {
  // A full wallet stays full instead of wrapping to a negative count.
  const std::int32_t wallet = settings::getInt(keys::kCoins);
  // At 2147483647 nothing is written; at 2147483646 the last coin still fits. Testing before
  // adding matters because signed overflow is undefined.
  if (wallet < std::numeric_limits<std::int32_t>::max()) settings::setInt(keys::kCoins, wallet + 1);
}

std::int32_t Helper::getHighScore() { return settings::getInt(keys::kHighscore); }

void Helper::setHighScore(std::int32_t input) { settings::setInt(keys::kHighscore, input); }

std::int32_t Helper::getCurrentPlayer() { return settings::getInt(keys::kPlayer); }

void Helper::setCurrentPlayer(std::int32_t input) { settings::setInt(keys::kPlayer, input); }

bool Helper::getPlayerAvailable(std::int32_t input) {
  // Each number has its own key, and any nonzero value counts as available; the setter below
  // stores 1.
  return settings::getInt(keys::playerAvailable(input)) != 0;
}

void Helper::setPlayerAvailable(std::int32_t input) {
  settings::setInt(keys::playerAvailable(input), 1);
}

void Helper::tryCount() {
  settings::setInt(keys::kTryCount, settings::getInt(keys::kTryCount) + 1);
}

}  // namespace velmora::game
