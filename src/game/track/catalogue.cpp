/*
 * Fills the game controller's content lists from three constant tables and fixed asset paths, then
 * builds the scene objects that runs and menus draw on. Obstacles become a pool of inactive
 * clones, each driven by its own ObstacleController, and every character gets one inactive clone.
 * Between those two steps the stored character choice is repaired, which needs the finished
 * character list to check against. The chosen world's settings are filled in last, and only where
 * they are missing.
 */
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "game/track/obstacle_controller.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

using platform::assets::loadTemplate;

// One row of the obstacle table.
struct ObstacleRow {
  // The last part of the path becomes the clone's name, and insertObstacle picks by that name
  // ("ObstacleLog(Clone)"). A new row therefore also needs an entry in one of the name sets there,
  // or its clones are never laid.
  const char* path;
  bool kinematic;
};

constexpr ObstacleRow kObstacleRows[] = {
    {"Obstacles/ObstacleFence1", false},   {"Obstacles/ObstacleFence2", false},
    {"Obstacles/ObstacleFence3", false},   {"Obstacles/ObstacleCones", false},
    {"Obstacles/ObstacleFirepost", false}, {"Obstacles/ObstacleGrill", false},
    {"Obstacles/ObstacleCarrots", false},  {"Obstacles/ObstacleStatue", false},
    {"Obstacles/ObstacleFountain", false}, {"Obstacles/ObstacleGate", true},
    {"Obstacles/Trampoline", true},        {"Obstacles/ObstacleHighWall1", true},
    {"Obstacles/ObstacleHighWall2", true}, {"Obstacles/ObstacleHighWall3", true},
    {"Obstacles/ObstacleCarPolice", true}, {"Obstacles/ObstacleTree", true},
    {"Obstacles/ObstacleLog", true},       {"Obstacles/ObstacleCandy1", true},
    {"Obstacles/ObstacleCandy2", true},    {"Obstacles/ObstacleCandy3", true},
    {"Obstacles/ObstacleCandy4", true},    {"Obstacles/ObstacleCandy5", true},
    {"Obstacles/ObstacleCandy6", true},    {"Obstacles/ObstacleCandy7", true},
    {"Obstacles/ObstacleCandy8", true},
};

// One row of the character table.
struct CharacterRow {
  std::int32_t index;
  const char* name;
  const char* path;
  // Also sets the lower limits of the obstacle intervals, where it is read as an integer: 3.1
  // counts as 3 and 0.5 as 0.
  float scrollSpeed;
  float jumpSpeed;
  std::int32_t price;
};

// Row order is part of the saved data, because "Player" stores a position in this list and not an
// index: index 1400 sits at position 3. Inserting or moving a row makes existing saves point at
// another character, while ownership, keyed by index, is unaffected. Position 0 has to stay the
// coin gift and position 1 the free starting character.
constexpr CharacterRow kCharacterRows[] = {
    {54, "Get 200 coins", "Swag/Treasurebox3", 0, 0, 0},
    {100, "Ducky Duck", "Characters/duck", 3, 3, 0},
    {200, "Cool Chicken", "Characters/chickencool", 3.1f, 3.1f, 5},
    {1400, "Froggy frog", "Characters/frog", 0.5f, 3, 5},
    {300, "Tor Vemby", "Characters/man1", 3, 3, 100},
    {400, "Jumping Jackson", "Characters/man2", 3, 3, 100},
    {500, "Lucky Lady", "Characters/woman1", 6, 6, 200},
    {600, "Pretty Penquin", "Characters/penquin", 3, 3, 200},
    {700, "Big Pig", "Characters/pig1", 2, 2, 200},
    {800, "Tiny Pig", "Characters/pig2", 3, 3, 200},
    {900, "Ugly Flamingo", "Characters/flamingo", 3, 3, 100},
    {1000, "Ninja Chicken", "Characters/chickenninja", 4, 4, 300},
    {1100, "Haisenbird", "Characters/chickencool", 3.1f, 3.1f, 350},
    {1200, "Rusty Roboteer", "Characters/robot", 3, 3, 300},
    {1300, "Just Chicken", "Characters/chicken", 3, 3, 400},
    {1500, "Hamster Dog", "Characters/something", 3, 3, 0},
    {1600, "Periscope Pat", "Characters/yeler", 3, 3, 400},
    {1700, "Tweeny Turtle", "Characters/turtle", 3, 3, 400},
    {1800, "Pinkie", "Characters/unicorn", 3, 8, 200},
};

// One row of the world table.
struct WorldRow {
  std::int32_t index;
  // Compared literally when obstacles and scenery are chosen, so renaming "Candyland", "Marathon"
  // or "To the moon and back" here alone would give that world the city scenery, and Candyland the
  // general obstacles.
  const char* name;
  const char* nickname;
  // Must not be 0, which fillWorldDefaults takes for a missing value and replaces with -9.8.
  float gravity;
  const char* texture;
};

constexpr WorldRow kWorldRows[] = {
    {100, "Marathon", "marathon", -9.8f, "Images/Worlds/world1"},
    {200, "To the moon and back", "moon", -3.2f, "Images/Worlds/world2"},
    {300, "Urban city", "default", -9.8f, "Images/Worlds/world3"},
    {400, "Candyland", "candy", -9.8f, "Images/Worlds/world4"},
    {500, "Urban city night", "urbannight", -9.8f, "Images/Worlds/world5"},
};

constexpr platform::Vec3 kParked{511, 511, 511};

}  // namespace

// Meant to run once: the lists are appended to and not cleared here, so a second call would double
// the entries and the clones.
void GameController::loadVoxels() {
  namespace settings = platform::settings;
  const platform::Quat none = platform::Quat::identity();

  // Each terrain list starts with the "-1" piece, so a piece's list position is one more than the
  // number in its name: Ground2 is at 3. The marathon list ends at position 1.
  Terrain_default = {loadTemplate("Terrain/Ground-1_Ver1"), loadTemplate("Terrain/Ground0_Ver1"),
                     loadTemplate("Terrain/Ground1_Ver1"), loadTemplate("Terrain/Ground2_Ver1"),
                     loadTemplate("Terrain/Ground3_Ver1")};
  Terrain_moon = {loadTemplate("Terrain/Ground-1_Ver1"), loadTemplate("Terrain/Moon_Ground0_Ver1"),
                  loadTemplate("Terrain/Moon_Ground1_Ver1"),
                  loadTemplate("Terrain/Moon_Ground2_Ver1"),
                  loadTemplate("Terrain/Moon_Ground3_Ver1")};
  Terrain_candy = {
      loadTemplate("Terrain/Ground-1_Ver1"), loadTemplate("Terrain/Candy_Ground0_Ver1"),
      loadTemplate("Terrain/Candy_Ground1_Ver1"), loadTemplate("Terrain/Candy_Ground2_Ver1"),
      loadTemplate("Terrain/Candy_Ground3_Ver1")};
  Terrain_marathon = {loadTemplate("Terrain/Ground-1_Ver1"),
                      loadTemplate("Terrain/Marathon_Ground0_Ver1")};

  for (const ObstacleRow& row : kObstacleRows) {
    Obstacle.emplace_back(loadTemplate(row.path), row.kinematic);
  }

  obstacleObjects = platform::scene::find("ObstacleObjectsFolder");
  for (const Obstacles& entry : Obstacle) {
    // Three copies of 25 templates make 75 clones. That is only the starting size, since
    // insertObstacle adds a spare whenever it takes a template's last free member.
    for (int copy = 0; copy < 3; ++copy) {
      Object clone = platform::scene::clone(entry.gameObject, kParked, none);
      clone.setTag("ObstacleReady");
      // Being inactive is what marks a clone as free: insertObstacle skips active children.
      clone.setActive(false);
      // The pool is this folder's children, so a clone left outside it would be neither laid nor
      // cleared.
      clone.setParent(obstacleObjects);
      clone.setPosition(kParked);
      clone.addBehaviour<ObstacleController>();
    }
  }

  playerObjects = platform::scene::find("PlayerObjectsFolder");
  for (const CharacterRow& row : kCharacterRows) {
    Character.emplace_back(row.index, loadTemplate(row.path), row.name, row.scrollSpeed,
                           row.jumpSpeed, row.price);
  }

  // Guarantees that the fallback chosen below, position 1, is a character the player owns.
  if (!Helper::getPlayerAvailable(100)) Helper::setPlayerAvailable(100);
  // A position outside the list (a damaged or foreign store) is treated like the coin gift's 0,
  // so nothing ever indexes past the list.
  std::int32_t current = Helper::getCurrentPlayer();
  // With 19 rows, positions 1 to 18 pass. A new installation has no stored position, reads 0 and
  // so starts with position 1.
  if (current <= 0 || current >= static_cast<std::int32_t>(Character.size())) {
    Helper::setCurrentPlayer(1);
  }
  // Written on every load, so a speed changed in the table replaces the stored one. It follows the
  // repair because the stored position is only known to be valid from there on.
  settings::setFloat(keys::kCharacterScrollSpeed, currentCharacter().scrollSpeed);

  for (const Characters& entry : Character) {
    Object clone = platform::scene::clone(entry.gameObject, kParked, none);
    clone.setParent(playerObjects);
    clone.setActive(false);
    // The body parts are the renderers of a character, so none of them casts a shadow in the menu.
    clone.renderer().setCastsShadows(false);
    for (int i = 0; i < clone.childCount(); ++i) clone.child(i).renderer().setCastsShadows(false);
  }

  Collectables = {loadTemplate("Collectable/Treasurebox"), loadTemplate("Collectable/Coin")};
  // The order matters: initParallaxScroller picks these by number (0 houses, 2 billboard, 4 stand,
  // 5 road, 6 helicopter, 7 police), so new pieces belong at the end.
  Swag = {loadTemplate("Swag/Houses"),     loadTemplate("Swag/Finish"),
          loadTemplate("Swag/Billboard"),  loadTemplate("Swag/Flower1"),
          loadTemplate("Swag/Stand"),      loadTemplate("Swag/Road"),
          loadTemplate("Swag/Helicopter"), loadTemplate("Swag/Police")};

  platform::Template dust = loadTemplate("_FX/FX_Dust");
  dustParticles = platform::scene::clone(dust, {-99, -99, -99}, none);
  dustParticles.setName("DustParticles");

  std::vector<std::string_view> pictures;
  for (const WorldRow& row : kWorldRows) pictures.emplace_back(row.texture);
  // Picture i is paired with row i below, so the paths must be passed in table order.
  const std::vector<platform::Texture> loaded = platform::assets::loadTextures(pictures);
  for (std::size_t i = 0; i < std::size(kWorldRows); ++i) {
    const WorldRow& row = kWorldRows[i];
    World.emplace_back(row.index, row.name, row.nickname, row.gravity, loaded[i]);
  }

  fillWorldDefaults();
}

// Checks each key on its own and keeps whatever is already stored; 0 or an empty text counts as
// missing. The defaults repeat the table's row 300 and must be changed together with it.
void GameController::fillWorldDefaults() {
  namespace settings = platform::settings;
  if (settings::getInt(keys::kWorldIndex) == 0) settings::setInt(keys::kWorldIndex, 300);
  if (settings::getString(keys::kWorldName).empty())
    settings::setString(keys::kWorldName, "Urban city");
  if (settings::getString(keys::kWorldNickname).empty())
    settings::setString(keys::kWorldNickname, "default");
  if (settings::getFloat(keys::kWorldGravity) == 0) settings::setFloat(keys::kWorldGravity, -9.8f);
}

}  // namespace velmora::game
