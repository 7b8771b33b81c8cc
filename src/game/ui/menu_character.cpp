// The character menu: the carousel of menu clones, buying characters and the coin gift, the menu
// navigation buttons, the delete and privacy buttons and the small operations for scene controls.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace settings = platform::settings;
using platform::Vec3;

namespace {

// Index of the coin-gift entry of the catalogue.
constexpr std::int32_t kCoinGiftIndex = 54;
// Real characters have an index of at least this.
constexpr std::int32_t kFirstCharacterIndex = 100;
// Coins the coin gift adds per click.
constexpr std::int32_t kCoinGift = 200;

// The stored level of a character in the stored world, 1 when none is stored.
std::int32_t storedLevel(std::int32_t characterIndex) {
  const std::int32_t level =
      settings::getInt(keys::level(characterIndex, settings::getInt(keys::kWorldIndex)));
  return level == 0 ? 1 : level;
}

// The price rule shared by both title variants: "Get it for free" or "<price> coins".
std::string priceTitle(const Characters& c) {
  if (c.price <= 0) return "Get it for free";
  return std::to_string(c.price) + " coins";
}

// Adds without overflowing: a wallet saturates at the largest count it can hold.
std::int32_t addCoins(std::int32_t wallet, std::int32_t amount) {
  const std::int64_t sum = static_cast<std::int64_t>(wallet) + amount;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void setText(platform::Object element, std::string text) { element.ui().setText(std::move(text)); }

// The buy-button set-up for a character that is not selectable.
void setUpBuyButton(GameController& gc, const Characters& c) {
  gc.btnBuyCoin.ui().setSprite(gc.btnRed);
  if (c.index >= kFirstCharacterIndex && c.price != 0) {
    gc.btnBuyCoinImage.setActive(false);
    gc.btnBuyText.setLocalPosition({0, 0, 0});
    setText(gc.btnBuyText, "Buy");
  } else {
    const float w = static_cast<float>(platform::input::screenWidth());
    gc.btnBuyCoinImage.setActive(true);
    gc.btnBuyCoinImage.ui().setSize({0.5f * gc.buttonHeight, 0.5f * gc.buttonHeight});
    gc.btnBuyCoinImage.setLocalPosition({0.5f * gc.buttonHeight - 0.5f * (w / 3.5f), 0, 0});
    gc.btnBuyText.setLocalPosition({0.25f * gc.buttonHeight, 0, 0});
    setText(gc.btnBuyText, "Free");
  }
}

// The stored list position, or 1 (the first real character) when the store holds one that the
// catalogue does not have.
std::int32_t currentListPosition(const std::vector<Characters>& list) {
  const std::int32_t p = Helper::getCurrentPlayer();
  if (p >= 0 && p < static_cast<std::int32_t>(list.size())) return p;
  platform::log("Stored character position " + std::to_string(p) + " is not in the catalogue");
  return list.size() > 1 ? 1 : 0;
}

}  // namespace

void GameController::initMenuCharacter() {
  if (Character.empty()) return;
  btnRestart.setActive(false);
  btnFriend.setActive(false);
  btnBuyCoin.setActive(false);
  playerObjects = platform::scene::find("PlayerObjectsFolder");

  const std::int32_t p = currentListPosition(Character);
  // The character shown is the current one from now on, so that swipes and purchases start from
  // it and not from a stored position the catalogue does not have.
  if (p != Helper::getCurrentPlayer()) Helper::setCurrentPlayer(p);
  const Characters& chosen = Character[static_cast<std::size_t>(p)];
  currentPlayer = p;
  settings::setInt(keys::kCharacterNumber, p);
  settings::setInt(keys::kCharacterIndex, chosen.index);
  settings::setFloat(keys::kCharacterScrollSpeed, chosen.scrollSpeed);

  currentLevel = storedLevel(chosen.index);

  const bool chosenAvailable = Helper::getPlayerAvailable(chosen.index);
  setText(worldTitleText, chosenAvailable && chosen.index >= kFirstCharacterIndex
                              ? chosen.name
                              : priceTitle(chosen));
  swipeValue = 0;

  const platform::Material notAvailable = platform::assets::loadMaterial("Materials/NotAvailable");
  for (std::size_t i = 0; i < Character.size(); ++i) {
    platform::Object clone = playerObjects.child(static_cast<int>(i));
    if (!clone) continue;
    const Characters& c = Character[i];
    clone.setActive(true);
    const float z =
        static_cast<std::int32_t>(i) == p ? playerSelectionZoomIn : playerSelectionZoomOut;
    clone.setPosition(
        {playerGap * static_cast<float>(i) - playerGap * static_cast<float>(p), 0.5f, z});
    if (c.index >= kFirstCharacterIndex && !Helper::getPlayerAvailable(c.index)) {
      clone.renderer().setMaterial(notAvailable);
      for (int k = 0; k < clone.childCount(); ++k)
        clone.child(k).renderer().setMaterial(notAvailable);
    } else {
      platform::Material palette =
          platform::assets::loadMaterial("Materials/PlayerPalette_" + std::to_string(c.index));
      if (!palette) palette = platform::assets::loadMaterial("Materials/DefaultPalette");
      clone.renderer().setMaterial(palette);
      // The palette is the clone's own; body parts silhouetted while the character was not yet
      // owned (it has just been bought) get their own colours back.
      for (int k = 0; k < clone.childCount(); ++k) {
        platform::MeshRenderer part = clone.child(k).renderer();
        if (part.material() == notAvailable) part.setMaterial({});
      }
    }
  }

  if (chosenAvailable && chosen.index >= kFirstCharacterIndex) {
    btnRestart.setActive(true);
  } else {
    setUpBuyButton(*this, chosen);
    btnBuyCoin.setActive(true);
  }

  if (Player) {
    // Destruction takes effect at the end of the frame; switched off now, the old character's
    // behaviour cannot end a run that no longer exists (its "left the field" rule would otherwise
    // read the menu state as a live run and set a death).
    Player.setActive(false);
    platform::scene::destroy(Player);
  }

  std::vector<platform::Object> all;
  platform::scene::findAll(all);
  for (platform::Object o : all) {
    if (o.tag().find("Obstacle") == std::string::npos) continue;
    if (o.name().find("ObstacleObjectsFolder") != std::string::npos) continue;
    o.setPosition({511, 511, 511});
    o.setActive(false);
    o.setTag("ObstacleReady");
  }
}

void GameController::MenuCharacterSwiper(int value) {
  t = 0;
  swipeValue = -value;
  const std::int32_t c = Helper::getCurrentPlayer();
  const std::int64_t n64 = static_cast<std::int64_t>(c) + value;
  if (n64 < 0 || n64 > static_cast<std::int64_t>(Character.size()) - 1) {
    swipeValue = 0;
    return;
  }
  const auto n = static_cast<std::int32_t>(n64);
  const Characters& next = Character[static_cast<std::size_t>(n)];

  currentPlayer = c;
  settings::setInt(keys::kCharacterNumber, n);
  settings::setInt(keys::kCharacterIndex, next.index);
  settings::setFloat(keys::kCharacterScrollSpeed, next.scrollSpeed);
  currentLevel = storedLevel(next.index);

  setText(highscoreText, std::to_string(Helper::getHighScore()));

  const bool available = Helper::getPlayerAvailable(next.index);
  setText(worldTitleText,
          available || next.index < kFirstCharacterIndex ? next.name : priceTitle(next));

  const platform::Object first = playerObjects.child(0);
  swipeSource = first.position();
  swipeDestination = {-playerGap * static_cast<float>(n), swipeSource.y, swipeSource.z};

  Helper::setCurrentPlayer(n);

  if (available) {
    btnRestart.setActive(true);
    btnBuyCoin.setActive(false);
  } else {
    setUpBuyButton(*this, next);
    btnRestart.setActive(false);
    btnBuyCoin.setActive(true);
  }
}

void GameController::MenuCharacterUpdate() {
  const std::int32_t current = Helper::getCurrentPlayer();
  if (current >= 0 && current < playerObjects.childCount())
    playerObjects.child(current).rotate({0, 50 * platform::frameTime(), 0}, platform::Space::Self);
  if (swipeValue == 0) return;
  t += platform::frameTime() * 2 * platform::timeScale();
  for (std::size_t i = 0; i < Character.size(); ++i) {
    const auto pos = static_cast<std::int32_t>(i);
    float zFrom = playerSelectionZoomOut;
    float zTo = playerSelectionZoomOut;
    if (pos == current) {
      zFrom = playerSelectionZoomOut;
      zTo = playerSelectionZoomIn;
    }
    if (pos == currentPlayer) {
      zFrom = playerSelectionZoomIn;
      zTo = playerSelectionZoomOut;
    }
    const float offset = playerGap * static_cast<float>(i);
    const Vec3 from{swipeSource.x + offset, swipeSource.y, zFrom};
    const Vec3 to{swipeDestination.x + offset, swipeSource.y, zTo};
    playerObjects.child(pos).setPosition(platform::lerp(from, to, t));
  }
}

void GameController::buyCoin() {
  if (Character.empty()) return;
  const Characters& c = Character[static_cast<std::size_t>(currentListPosition(Character))];
  if (c.index == kCoinGiftIndex) {
    Helper::setCoins(addCoins(Helper::getCoins(), kCoinGift));
    updateCoins();
    return;
  }
  if (Helper::getCoins() < c.price) {
    queueCenterText("Not enough coins", 1);
    return;
  }
  {
    // The coins go and the character comes in one transaction: a kill between them loses neither.
    platform::settings::WriteGroup purchase;
    Helper::setCoins(Helper::getCoins() - c.price);
    Helper::setPlayerAvailable(c.index);
  }
  updateCoins();
  initMenuCharacter();
  btnRestart.setActive(true);
  btnBuyCoin.setActive(false);
}

void GameController::nextButton() {
  if (GameState::state == gameStates::MenuWorld) GameState::Change(gameStates::InitMenuCharacter);
}

void GameController::backButton() {
  if (GameState::state == gameStates::Menu) {
    initAudioCrossFade("gameover-title");
    initTerrain();
    initMenuCharacter();
    GameState::Change(gameStates::InitMenuCharacter);
  } else if (GameState::state == gameStates::MenuCharacter) {
    GameState::Change(gameStates::InitMenuWorld);
  }
}

void GameController::deleteProcess() {
  {
    platform::settings::WriteGroup reset;
    Helper::setPlayerAvailable(kFirstCharacterIndex);
    Helper::setCurrentPlayer(1);
  }
  updateCoins();
  btnDelete.setActive(false);
}

void GameController::privacyUrl() {
  const std::string base = platform::privacyBaseUrl();
  if (base.empty()) {
    platform::log("No privacy page address is set: nothing to open");
    return;
  }
  platform::openUrl(base + "/privacy-policy");
}

void GameController::showButton(Object button) { button.setTag("ButtonUp"); }

void GameController::hideButton(Object button) { button.setTag("ButtonDown"); }

std::string GameController::characterNameByIndex(int input) {
  std::string name;
  for (const Characters& c : Character)
    if (c.index == input) name = c.name;
  return name;
}

}  // namespace velmora::game
