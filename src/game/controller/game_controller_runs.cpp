#include <string>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/player/player_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/text.hpp"

namespace velmora::game {

namespace {

// Makes an obstacle part harmless: hidden look, not solid, not moved by physics.
void defuse(platform::Object object, platform::Material hidden) {
  if (object.hasRenderer()) object.renderer().setMaterial(hidden);
  if (object.hasCollider()) object.collider().setTrigger(true);
  if (object.hasRigidBody()) object.rigidBody().setKinematic(true);
}

}  // namespace

void GameController::destroyAllNamed(std::string_view fragment) {
  platform::scene::findAll(found_);
  for (Object object : found_) {
    if (object.name().find(fragment) != std::string::npos) platform::scene::destroy(object);
  }
}

void GameController::gameRestart() {
  initAudioCrossFade(GameState::state == gameStates::Menu ? "gameover-ambient" : "title-ambient");
  isGrounded = true;
  destroyAllNamed("CoinObj");
  // The track is laid for the speed of the character that runs (the menu may show a locked one).
  platform::settings::setFloat(keys::kCharacterScrollSpeed, currentCharacter().scrollSpeed);
  initTerrain();
  PlayState::Change(playStates::InitPlay);
  highscoreAnnouncement = false;
  GameState::Change(gameStates::InitPlay);
  btnRestart.setActive(false);
  btnMenu.setActive(false);
  logo.setActive(false);
  hideMenu();
  dustParticles.particles().play();
  t = 0;
  Helper::setScore(0);
  Helper::setLevelCoins(0);
  coins = 0;
  // The score shown and uploaded is this run's from now on, even if it never scores.
  scoreCount = 0;
  if (Player) platform::scene::destroy(Player);

  const Characters& character = currentCharacter();
  currentPlayer = runCharacterPosition();
  Player = platform::scene::clone(character.gameObject, {-10, 0, 0.5f},
                                        platform::Quat::identity());
  Player.setTag("Player");
  Player.addBehaviour<PlayerController>();

  platform::setTimeScale(1);
  float now = platform::gameTime();
  ctext.emplace_back("Press", now + 1, 80);
  ctext.emplace_back("Hold", now + 2, 80);
  ctext.emplace_back("Release", now + 3, 80);
  deathMove = false;
  Helper::setEntrance(true);
  destroyAllNamed("Blood");
  GameState::Change(gameStates::InitPlay);
  Helper::setSpeed(currentCharacter().scrollSpeed);
}

void GameController::gameRetry() {
  // Without a player character (no run since launch) there is nothing to continue.
  if (!Player) return;

  std::int32_t retries = platform::settings::getInt(keys::kRetryTimes) + 1;
  platform::settings::setInt(keys::kRetryTimes, retries);
  platform::log("Retryjä: " + std::to_string(retries));
  ++retriesReported_;
  lastRetryTime_ = platform::gameTime();

  Player.rigidBody().setKinematic(true);
  initAudioCrossFade(GameState::state == gameStates::Menu ? "gameover-ambient" : "title-ambient");
  isGrounded = true;
  isRetry = true;
  // The retried run goes on from the score it had; nothing of another run is uploaded.
  scoreCount = Helper::getScore();
  btnRestart.setActive(false);
  btnFriend.setActive(false);
  btnMenu.setActive(false);
  logo.setActive(false);
  float now = platform::gameTime();
  ctext.emplace_back("Another", now + 0.5f, 80);
  ctext.emplace_back("Try", now + 1, 80);
  t = 0;

  platform::scene::findAll(found_);
  for (Object object : found_) {
    const std::string& name = object.name();
    bool obstacle = name.find("Obstacle") != std::string::npos &&
                    name.find("ObstacleObjectsFolder") == std::string::npos;
    bool trampoline = name.find("Trampoline") != std::string::npos;
    if (!(obstacle || trampoline) || !(object.position().x < 10)) continue;
    object.setTag("ObstacleDone");
    obstacleCount = obstacleCount - 1;
    defuse(object, hiddenObstacle);
    for (int i = 0; i < object.childCount(); ++i) defuse(object.child(i), hiddenObstacle);
    platform::log(" Objekti " + name + " etäisyys " +
                  platform::text::formatFloat(object.position().x));
  }

  // Still kinematic (and so at rest): moved, turned upright and put back together, then let fall.
  Player.setPosition({0, 10, 0.5f});
  Player.setRotation(platform::Quat::identity());
  if (auto* controller = Player.behaviour<PlayerController>()) controller->reassemble();
  Player.rigidBody().setKinematic(false);
  platform::setTimeScale(1);
  deathMove = false;
  destroyAllNamed("Blood");
  GameState::Change(gameStates::InitPlay);
  // It is in the air until it lands: no jump can be made during the drop.
  Helper::setGrounded(false);
}

void GameController::gameMenu() { GameState::Change(gameStates::InitStart); }

void GameController::hideMenu() {
  for (int i = 0; i < static_cast<int>(Character.size()); ++i) {
    playerObjects.child(i).setActive(false);
  }
}

}  // namespace velmora::game
