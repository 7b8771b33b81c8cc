/*
 * Lays a track out of block pairs, a base and a top, and recycles pairs that have fallen behind.
 * initTerrain parks the old blocks and lays the opening stretch; updateTerrain then retires at
 * most one pair per call and has generateTerrain append another, so the length stays constant.
 * Block numbers rise by one per pair and time the level changes and obstacles. Blocks come from
 * layBlock and go back through parkBlock, which share a pool sorted by template.
 */
#include <string>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "game/track/coin_controller.hpp"
#include "platform/random.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

void GameController::initTerrain() {
  currentTerrainNumber = 0;
  currentTerrainLevel = 0;
  nextObstacle = 0;
  obstacleCount = 0;
  prevTerrainObject = {};
  maxTerrainBlocks = 80;
  terrainBlockSize = 2;

  // Block number of the first level change: a scroll speed of 6 gives block 12. Numbering starts
  // below zero, so the change can fall within the opening stretch.
  nextTerrainLevelChange =
      platform::roundHalfEven(2.0f * platform::settings::getFloat(keys::kCharacterScrollSpeed));
  nextObstacle = platform::randomRange(std::max(firstObstacle, obstacleInsertIntervalMin),
                                       std::max(firstObstacle, obstacleInsertIntervalMax + 1));

  // The blocks of the last track go back to the pool (a snapshot: parking takes them out of the
  // folder).
  std::vector<Object>& blocks = found_;
  blocks.clear();
  for (int i = 0; i < terrainObjects.childCount(); ++i) blocks.push_back(terrainObjects.child(i));
  for (Object block : blocks) parkBlock(block);
  clearObstacles();

  // With 80 blocks of size 2 the pairs are numbered -39 to 40. generateTerrain advances
  // prevTerrainPosition before adding a block size, so from -80 the first pair lands at x = -76.
  currentTerrainNumber = -(maxTerrainBlocks / 2);
  prevTerrainPosition = {static_cast<float>(-(maxTerrainBlocks / 2) * terrainBlockSize), -1, 0.5f};
  for (int i = 0; i < maxTerrainBlocks; ++i) generateTerrain();
}

void GameController::generateTerrain() {
  const std::string worldName = platform::settings::getString(keys::kWorldName);
  const std::array<Template, 5>* set = &Terrain_default;
  const Template* slots = nullptr;
  float turn = 0;
  if (worldName == "To the moon and back") {
    worldLight.setActive(true);
    set = &Terrain_moon;
    turn = 90.0f * static_cast<float>(platform::randomRange(0, 4));
  } else if (worldName == "Candyland") {
    worldLight.setActive(true);
    set = &Terrain_candy;
    turn = 90.0f * static_cast<float>(platform::randomRange(0, 4));
  } else if (worldName == "Marathon") {
    worldLight.setActive(true);
    slots = Terrain_marathon.data();
    // Keeps the next change 100 blocks ahead of the count, so the equality test below cannot match
    // and the level stays put.
    nextTerrainLevelChange = currentTerrainNumber + 100;
  } else {
    worldLight.setActive(worldName != "Urban city night");
    set = &Terrain_default;
    turn = 90.0f * static_cast<float>(platform::randomRange(0, 4));
  }
  if (!slots) slots = set->data();

  currentTerrainNumber = currentTerrainNumber + 1;
  if (currentTerrainNumber == nextTerrainLevelChange) newTerrainLevel();

  // Read from the last top itself, so a new pair joins on wherever that block has moved to since.
  Vec3 p = prevTerrainObject ? prevTerrainObject.position() : prevTerrainPosition;
  prevTerrainPosition = {p.x + terrainBlockSize, p.y, p.z};
  float x = prevTerrainObject ? prevTerrainObject.position().x + terrainBlockSize
                              : prevTerrainPosition.x + terrainBlockSize;
  float y = prevTerrainPosition.y;
  float z = prevTerrainPosition.z;
  const platform::Quat none = platform::Quat::identity();
  const std::string number = std::to_string(currentTerrainNumber);

  Object base = layBlock(slots[0], {x, y - 4, z});
  base.setName("TerrainBase_" + number);
  base.setTag("Scrollable");
  base.setParent(terrainObjects);

  // Slot 0 is the base, so levels 0 to 3 pick slots 1 to 4 of the five.
  Object top = layBlock(slots[currentTerrainLevel + 1], {x, y, z});

  // A block due for an obstacle gets no coin. Otherwise both draws must pass: with an
  // obstacleCount of 5 and upper bounds excluded, 5 in 10 times 4 in 10 gives one block in five. A
  // count of 0 gives none.
  if (currentTerrainNumber != nextObstacle) {
    if (platform::randomRange(0, 10) < obstacleCount && platform::randomRange(0, 10) >= 6) {
      float coinY = platform::randomRange(0.5f, 3.0f) + static_cast<float>(currentTerrainLevel);
      Object coin = platform::scene::clone(Collectables[1],
                                                 {x, coinY, 0.5f * top.worldScale().z}, none);
      coin.addBehaviour<CoinController>();
      coin.setName("CoinObj");
    }
  }

  top.rotate({0, turn, 0}, platform::Space::Self);
  top.setName("Terrain_" + number);
  top.setTag("Scrollable");
  top.setParent(terrainObjects);
  prevTerrainObject = top;

  if (currentTerrainNumber == nextObstacle) insertObstacle();
}

// Moves the level by at most one step within 0 to 3: the ends step inward, while 1 and 2 go down,
// stay or go up. The distance to the next change shrinks as obstacleCount grows.
void GameController::newTerrainLevel() {
  if (currentTerrainLevel == 0) {
    currentTerrainLevel = 1;
  } else if (currentTerrainLevel == 3) {
    currentTerrainLevel = 2;
  } else {
    currentTerrainLevel = currentTerrainLevel + platform::randomRange(-1, 2);
  }
  const float count = static_cast<float>(obstacleCount);
  minTer = platform::roundHalfEven(static_cast<float>(nextTerrainLevelChangeMin) - 0.25f * count);
  // At least one block ahead, because generateTerrain tests for equality after counting up and
  // would miss a distance of 0. A minimum of 10 with 8 obstacles gives 10 - 2 = 8.
  if (minTer < 1) minTer = 1;
  maxTer = platform::roundHalfEven(static_cast<float>(nextTerrainLevelChangeMax) - 0.15f * count);
  if (maxTer < 3) maxTer = 3;
  nextTerrainLevelChange = currentTerrainNumber + platform::randomRange(minTer, maxTer + 1);
}

void GameController::updateTerrain() {
  if (terrainObjects.childCount() < 2) return;
  Object oldestBase = terrainObjects.child(0);
  if (oldestBase.position().x < static_cast<float>(-(maxTerrainBlocks * terrainBlockSize) / 2)) {
    // Pairs are parented base first, so children 0 and 1 belong together. Both are fetched before
    // parking, since parking the base shifts the top to index 0.
    Object oldestTop = terrainObjects.child(1);
    parkBlock(oldestBase);
    parkBlock(oldestTop);
    generateTerrain();
  }
}

// Takes the most recently parked block of this template, or clones a new one when none is left.
// Either way blockTemplates_ records the template, which parkBlock needs to sort the block back.
platform::Object GameController::layBlock(Template source, Vec3 position) {
  const platform::Quat none = platform::Quat::identity();
  for (auto& [parkedSource, parked] : parkedBlocks_) {
    if (parkedSource != source) continue;
    while (!parked.empty()) {
      Object block = parked.back();
      parked.pop_back();
      // One destroyed while it was parked (by a scene reload) is gone: the next one.
      if (!block) continue;
      // It stays in the (inactive) pool until the caller puts it on the track, as a clone stays
      // a root object until then.
      block.setRotation(none);
      block.setPosition(position);
      blockTemplates_[block.id()] = source;
      return block;
    }
    break;
  }
  Object block = platform::scene::clone(source, position, none);
  blockTemplates_[block.id()] = source;
  return block;
}

void GameController::parkBlock(Object block) {
  auto known = blockTemplates_.find(block.id());
  if (known == blockTemplates_.end()) {
    // Not laid by the track (nothing to reuse it for): it simply goes.
    platform::scene::destroy(block);
    return;
  }
  const Template source = known->second;
  // The entry marks a block as laid: parking it again before layBlock reuses it would find none
  // and destroy it.
  blockTemplates_.erase(known);
  if (!blockPool_) {
    // Parked blocks are inactive through their parent: their own flags stay as the track had
    // them, and taking one out of the pool brings it back as it was laid.
    blockPool_ = platform::scene::create("TerrainBlockPool");
    blockPool_.setActive(false);
  }
  // Untagged while parked: the track's searches by tag then never walk the pool.
  block.setTag("Untagged");
  block.setParent(blockPool_);
  for (auto& [parkedSource, parked] : parkedBlocks_) {
    if (parkedSource == source) {
      parked.push_back(block);
      return;
    }
  }
  parkedBlocks_.push_back({source, {block}});
}

}  // namespace velmora::game
