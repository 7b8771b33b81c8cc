#include "game/controller/game_controller.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "game/player/player_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "game/state/stored_progress.hpp"
#include "platform/ads.hpp"
#include "platform/app.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/report.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace input = platform::input;
using platform::Key;

void GameController::start() {
  platform::showAdvertisement("video");
  // The identifier and the world exist before the first request, so even the very first download
  // carries them (a first launch asks for the default world, not for world 0).
  createInstallationId();
  fillWorldDefaults();
  highscoreDownloadTask();

  terrainObjects = platform::scene::find("TerrainObjectsFolder");
  worldObjects = platform::scene::find("Canvas/WorldObjects");
  groundPlane = platform::scene::find("GroundPlane");
  // The stored world's gravity from the first run on, not only after a visit to a menu.
  platform::setGravity({0, platform::settings::getFloat(keys::kWorldGravity), 0});
  Helper::setScore(0);

  loadVoxels();
  initGUI();
  GameState::Change(gameStates::InitStart);
  initSound();
  hiddenObstacle = platform::assets::loadMaterial("Materials/HiddenObstacle");
  worldLight = platform::scene::find("Directional Light");
  initParallaxScroller();
  initTerrain();
  highscoreText.ui().setText(std::to_string(Helper::getHighScore()));
  publishReport();
}

void GameController::publishReport() {
  static constexpr const char* kStateNames[] = {
      "InitStart", "Start", "InitMenuWorld", "MenuWorld", "InitMenuCharacter", "MenuCharacter",
      "InitMenu",  "Menu",  "InitPlay",      "Play",      "InitDeath",         "Death"};
  const int state = static_cast<int>(GameState::state);
  if (state != reportedState_ && state >= 0 && state < 12) {
    platform::setReportValue("state", std::string(kStateNames[state]));
    reportedState_ = state;
  }
  platform::setReportValue("score", Helper::getScore());
  platform::setReportValue("wallet", Helper::getCoins());
  platform::setReportValue("best_score", Helper::getHighScore());
  platform::setReportValue("runs", runsReported_);
  platform::setReportValue("deaths", deathsReported_);
  platform::setReportValue("retries", retriesReported_);
  platform::setReportValue("deaths_top_of_field", topDeathsReported_);
  platform::setReportValue("retry_deaths_within_2s", quickRetryDeathsReported_);
}

bool GameController::setField(std::string_view name, const platform::FieldValue& value) {
  if (name == "playerGap") return platform::assignField(value, playerGap);
  return false;
}

bool GameController::ownedCharacter(std::int32_t position) const {
  if (position < 0 || position >= static_cast<std::int32_t>(Character.size())) return false;
  const Characters& c = Character[static_cast<std::size_t>(position)];
  return c.index >= 100 && Helper::getPlayerAvailable(c.index);
}

std::int32_t GameController::runCharacterPosition() const {
  const std::int32_t shown = Helper::getCurrentPlayer();
  if (ownedCharacter(shown)) return shown;
  const std::int32_t last = platform::settings::getInt(keys::kCharacterRun);
  if (ownedCharacter(last)) return last;
  // The first real character, which every installation owns.
  return Character.size() > 1 ? 1 : 0;
}

const Characters& GameController::currentCharacter() const {
  static const Characters kNone(0, {}, "", 0, 0, 0);
  if (Character.empty()) return kNone;
  return Character[static_cast<std::size_t>(runCharacterPosition())];
}

void GameController::update() {
  // Escape and the phone's back key are routed per screen by the interface (KeyRouting): a run
  // pauses, a menu goes back one screen, the title asks before quitting.
  // The store could not take progress (a full disk, a read-only folder, a lasting lock): say so
  // once; play goes on and the store catches up when it can.
  if (std::string notice = platform::settings::takeSaveNotice(); !notice.empty()) {
    queueCenterText(std::move(notice), 3, 50);
  }

  if (nameInput.isActive() && input::keyPressed(Key::Return)) {
    findPlayer(nameEntry().ui().text());
  }

  if (PlayState::state == playStates::InitFinish) {
    PlayState::Change(playStates::Finish);
    currentLevel = currentLevel + 1;
    platform::settings::setInt(
        keys::level(currentCharacter().index, platform::settings::getInt(keys::kWorldIndex)),
        currentLevel);
    gameRestart();
  }

  // The carousel may show a locked character; runs remember the last owned one shown.
  if (const std::int32_t shown = Helper::getCurrentPlayer();
      ownedCharacter(shown) && platform::settings::getInt(keys::kCharacterRun) != shown)
    platform::settings::setInt(keys::kCharacterRun, shown);

  Helper::setSpeed(currentCharacter().scrollSpeed);

  if (GameState::state == gameStates::Play) {
    updateScore();
    updateTerrain();
    easeSpeed();
  } else if (GameState::state == gameStates::InitPlay) {
    Helper::tryCount();
    isGrounded = true;
    runsReported_ = runsReported_ + 1;
  }

  setAudioCrossFade();
  updateGUI();

  if (platform::scene::findByTag("Player")) {
    moveCollectable();
    if (Helper::getEntrance()) {
      t = t + platform::frameTime() * (platform::timeScale() * 0.5f);
      float x = platform::lerp(-8.0f, 0.0f, t);
      Player.setPosition({x, Player.position().y, 0.5f});
      if (Player.position().x == 0) {
        Helper::setEntrance(false);
        dustParticles.particles().stop();
      }
    }
    if (GameState::isDead()) {
      if (!deathMove) deathSequence();
      Helper::setSpeed(0);
    } else {
      scrollScreen();
    }
  }

  if (GameState::state == gameStates::MenuWorld) MenuWorldUpdate();

  // The arrows move the carousel only where it is on the screen.
  if (GameState::state == gameStates::MenuCharacter) {
    if (input::keyPressed(Key::Left)) MenuCharacterSwiper(-1);
    if (input::keyPressed(Key::Right)) MenuCharacterSwiper(1);
  }

  // Debugging aids, off unless asked for: they work in any state, past every rule of the screen.
  if (platform::debugKeysEnabled()) {
    if (input::keyPressed(Key::Num1)) gameRestart();
    if (input::keyPressed(Key::Num2)) gameRetry();
    if (input::keyPressed(Key::Num3)) Player.rigidBody().addImpulse({0, 0, -10});
  }

  if (GameState::state == gameStates::MenuCharacter) MenuCharacterUpdate();

  if (GameState::state == gameStates::MenuCharacter || GameState::state == gameStates::MenuWorld) {
    handleSwipes();
  }
  publishReport();
}

void GameController::easeSpeed() {
  if (!Helper::isGrounded && isGrounded) {
    sourceSpeed = Helper::getSpeed();
    destinationSpeed = currentCharacter().jumpSpeed;
    t = 0;
    isGrounded = false;
  } else if (Helper::isGrounded && !isGrounded) {
    sourceSpeed = Helper::getSpeed();
    destinationSpeed = currentCharacter().scrollSpeed;
    t = 0;
    isGrounded = true;
  }
  if (sourceSpeed != destinationSpeed) {
    t = t + (platform::gameTime() * platform::frameTime()) / 10.0f;
    Helper::setSpeed(platform::lerp(sourceSpeed, destinationSpeed, t));
  }
}

void GameController::handleSwipes() {
  int count = input::touchCount();
  for (int i = 0; i < count; ++i) {
    platform::Touch touch = input::touch(i);
    // A swipe is one finger's way from its press to its release: another finger, or an earlier
    // touch that was no swipe, never adds to it.
    if (touch.phase == platform::TouchPhase::Began) {
      fp = {touch.position.x, touch.position.y, 0};
      lp = {};
      swipeFinger_ = touch.fingerId;
    } else if (touch.fingerId != swipeFinger_) {
      continue;
    } else if (touch.phase == platform::TouchPhase::Moved) {
      lp = {touch.position.x, touch.position.y, 0};
    } else if (touch.phase == platform::TouchPhase::Ended ||
               touch.phase == platform::TouchPhase::Cancelled) {
      float threshold = static_cast<float>(input::screenWidth() / 10);
      if (touch.phase == platform::TouchPhase::Ended && std::fabs(lp.x - fp.x) > threshold &&
          lp.x != 0 && fp.x != 0) {
        if (lp.x > fp.x && GameState::state == gameStates::MenuCharacter) MenuCharacterSwiper(-1);
        if (lp.x < fp.x && GameState::state == gameStates::MenuCharacter) MenuCharacterSwiper(1);
      }
      lp = {};
      fp = {};
      swipeFinger_ = -1;
    }
  }
}

void GameController::deathSequence() {
  scoreUploadTask();
  for (int i = 0; i < Player.childCount(); ++i) Player.child(i).addRigidBody();
  Player.rigidBody().addImpulse({-10.0f - Helper::getRelativeVelocity(), 0, 0.5f});
  deathMove = true;
  deathTime = platform::gameTime();
  initAudioCrossFade("ambient-gameover");
  Helper::setDeathTime(platform::gameTime());
  deathsReported_ = deathsReported_ + 1;
  if (Player.position().y > PlayerController::kFieldTop) ++topDeathsReported_;
  if (retriesReported_ > 0 && platform::gameTime() - lastRetryTime_ < 2) ++quickRetryDeathsReported_;
}

}  // namespace velmora::game
