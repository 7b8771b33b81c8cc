#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "game/track/obstacle_controller.hpp"
#include "platform/clock.hpp"
#include "platform/random.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

constexpr std::array<std::string_view, 17> kGeneralSet = {
    "ObstacleFence1(Clone)",    "ObstacleFence2(Clone)",    "ObstacleFence3(Clone)",
    "ObstacleCones(Clone)",     "ObstacleFirepost(Clone)",  "ObstacleGrill(Clone)",
    "ObstacleCarrots(Clone)",   "ObstacleStatue(Clone)",    "ObstacleFountain(Clone)",
    "ObstacleGate(Clone)",      "Trampoline(Clone)",        "ObstacleHighWall1(Clone)",
    "ObstacleHighWall2(Clone)", "ObstacleHighWall3(Clone)", "ObstacleCarPolice(Clone)",
    "ObstacleTree(Clone)",      "ObstacleLog(Clone)",
};

constexpr std::array<std::string_view, 8> kCandySet = {
    "ObstacleCandy1(Clone)", "ObstacleCandy2(Clone)", "ObstacleCandy3(Clone)",
    "ObstacleCandy4(Clone)", "ObstacleCandy5(Clone)", "ObstacleCandy6(Clone)",
    "ObstacleCandy7(Clone)", "ObstacleCandy8(Clone)",
};

using platform::Object;

constexpr platform::Vec3 kParked{511, 511, 511};

template <std::size_t N>
bool inSet(const std::array<std::string_view, N>& set, const std::string& name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

}  // namespace

void GameController::insertObstacle() {
  const bool candy = platform::settings::getString(keys::kWorldName) == "Candyland";
  std::vector<int>& free = idleObstacles_;
  free.clear();
  for (int i = 0; i < obstacleObjects.childCount(); ++i) {
    Object child = obstacleObjects.child(i);
    if (child.isActive()) continue;
    if (candy ? inSet(kCandySet, child.name()) : inSet(kGeneralSet, child.name())) {
      free.push_back(i);
    }
  }

  // Every template keeps a free member, so the pool is only empty when the content lacks a
  // template; then this position simply stays clear.
  if (!free.empty()) {
    int pick =
        free[static_cast<std::size_t>(platform::randomRange(0, static_cast<int>(free.size())))];
    Object obstacle = obstacleObjects.child(pick);

    // A spare only when this was the template's last free member: obstacles come back to the
    // pool when they leave the track, so the pool stops growing once it covers what a track
    // holds at a time (it never shrinks: nothing is taken out of it).
    bool lastFree = true;
    for (int i : free) {
      if (i != pick && obstacleObjects.child(i).name() == obstacle.name()) {
        lastFree = false;
        break;
      }
    }
    if (lastFree) {
      Object spare = platform::scene::clone(obstacle, kParked, platform::Quat::identity());
      spare.setParent(obstacleObjects);
      // The spare takes the place of the original in the pool, under the original's name.
      std::string_view spareName = spare.name();
      if (spareName.ends_with(platform::scene::kCloneSuffix))
        spareName.remove_suffix(platform::scene::kCloneSuffix.size());
      spare.setName(std::string(spareName));
    }

    obstacle.setTag("ObstacleUndone");
    obstacle.setActive(true);
    obstacle.setRotation(platform::Quat::identity());
    obstacle.setPosition({prevTerrainObject.position().x, static_cast<float>(currentTerrainLevel),
                          0.5f * obstacle.worldScale().z});
  }

  // The speed floors follow the character: the stored float speed read as an integer is cut
  // toward zero (speed 3 gives 3 and 3, speed 2 gives 2 and 0).
  const std::int32_t floorF = platform::settings::getInt(keys::kCharacterScrollSpeed);
  const std::int32_t floorF3 = (floorF / 3) * 3;
  const float count = static_cast<float>(obstacleCount);
  minObs = platform::roundHalfEven(static_cast<float>(obstacleInsertIntervalMin) - 0.05f * count);
  if (minObs < floorF3) minObs = floorF3;
  // An interval of 0 would point at the position just laid, which has passed, and end the
  // obstacles for the rest of the run: the shortest interval is one position.
  if (minObs < 1) minObs = 1;
  maxObs = platform::roundHalfEven(static_cast<float>(obstacleInsertIntervalMax) - 0.02f * count);
  if (maxObs < floorF) maxObs = floorF;
  nextObstacle = currentTerrainNumber + platform::randomRange(minObs, maxObs + 1);
  obstacleCount = obstacleCount + 1;
}

void GameController::clearObstacles() {
  if (!obstacleObjects) return;
  for (int i = 0; i < obstacleObjects.childCount(); ++i) {
    Object child = obstacleObjects.child(i);
    // One a retry made harmless (see-through, not solid) would come back as a ghost: it goes, and
    // its template keeps the free member it had.
    if (child.hasCollider() && child.collider().isTrigger()) {
      platform::scene::destroy(child);
      continue;
    }
    child.setTag("ObstacleReady");
    child.setActive(false);
    child.setPosition(kParked);
  }
}

void ObstacleController::update() {
  Object self = object();
  if (!Player) Player = platform::scene::findByTag("Player");
  if (Player) {
    self.translate({-Helper::getSpeed() * platform::frameTime(), 0, 0}, platform::Space::Self);
  }
  if (self.tag().find("ObstacleDone") != std::string::npos && self.position().x < -16) {
    unActivate(self);
  }
  if (self.position().y < -16) unActivate(self);
  if (Player && self.position().x < Player.position().x &&
      self.tag().find("ObstacleUndone") != std::string::npos && Helper::isGrounded &&
      !GameState::isDead()) {
    if (self.name().find("Finish") != std::string::npos) {
      PlayState::Change(playStates::InitFinish);
      Helper::setCoins(Helper::getCoins() + Helper::getLevelCoins());
      Helper::setLevelCoins(0);
    } else {
      Helper::setScore(Helper::getScore() + 1);
      self.setTag("ObstacleDone");
    }
  }
}

void ObstacleController::unActivate(platform::Object obstacle) {
  obstacle.setTag("ObstacleReady");
  // One made harmless by a retry (see-through, not solid) would come back as a ghost: it goes.
  if (obstacle.hasCollider() && obstacle.collider().isTrigger()) {
    platform::scene::destroy(obstacle);
    return;
  }
  // Back to the pool: parked, inactive, at rest.
  if (obstacle.hasRigidBody()) obstacle.rigidBody().setVelocity({});
  obstacle.setActive(false);
  obstacle.setPosition(kParked);
}

}  // namespace velmora::game
