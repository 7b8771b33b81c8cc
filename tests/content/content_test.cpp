// The committed content meets what the game's rules read from it: every named asset exists, the
// characters break into parts, the blocks' top faces lie where obstacles and coins stand, the
// obstacles stand on their origin and their colliders hug their shapes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kAssets = fs::path(VELMORA_SOURCE_DIR) / "assets";

Json readJson(const std::string& file) {
  std::ifstream in(kAssets / file);
  if (!in) throw std::runtime_error("missing " + file);
  return Json::parse(in);
}

Json templateRoot(const std::string& path) { return readJson(path + ".prefab.json").at("root"); }

// Size (our x, y, z) of the shape named part in a .vox file, read from its SIZE chunk.
struct VoxSize {
  int x = 0, y = 0, z = 0;
};

VoxSize voxPartSize(const std::string& model, const std::string& part) {
  std::ifstream in(kAssets / model, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                      static_cast<std::uint32_t>(b.at(at + 3)) << 24);
  };
  std::vector<VoxSize> sizes;
  std::vector<std::string> names;
  std::size_t at = 20;  // past "VOX ", version and the MAIN chunk header
  while (at + 12 <= b.size()) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const std::size_t content = u32(at + 4), start = at + 12;
    if (id == "SIZE") sizes.push_back({int(u32(start)), int(u32(start + 8)), int(u32(start + 4))});
    if (id == "nTRN") {
      // node id, then a dictionary: count, (key, value) strings
      std::size_t p = start + 4;
      const std::uint32_t count = u32(p);
      p += 4;
      std::string name;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t kl = u32(p);
        const std::string key(b.begin() + p + 4, b.begin() + p + 4 + kl);
        p += 4 + kl;
        const std::uint32_t vl = u32(p);
        const std::string value(b.begin() + p + 4, b.begin() + p + 4 + vl);
        p += 4 + vl;
        if (key == "_name") name = value;
      }
      if (!name.empty()) names.push_back(name);
    }
    at = start + content + u32(at + 8);
  }
  for (std::size_t i = 0; i < names.size() && i < sizes.size(); ++i)
    if (names[i] == part) return sizes[i];
  ADD_FAILURE() << model << " has no part " << part;
  return {};
}

TEST(Content, EveryTemplateAndMaterialTheGameNamesExists) {
  const std::vector<std::string> templates = {"Terrain/Ground-1_Ver1",
                                              "Terrain/Ground0_Ver1",
                                              "Terrain/Ground1_Ver1",
                                              "Terrain/Ground2_Ver1",
                                              "Terrain/Ground3_Ver1",
                                              "Terrain/Moon_Ground0_Ver1",
                                              "Terrain/Moon_Ground1_Ver1",
                                              "Terrain/Moon_Ground2_Ver1",
                                              "Terrain/Moon_Ground3_Ver1",
                                              "Terrain/Candy_Ground0_Ver1",
                                              "Terrain/Candy_Ground1_Ver1",
                                              "Terrain/Candy_Ground2_Ver1",
                                              "Terrain/Candy_Ground3_Ver1",
                                              "Terrain/Marathon_Ground0_Ver1",
                                              "Obstacles/ObstacleFence1",
                                              "Obstacles/ObstacleFence2",
                                              "Obstacles/ObstacleFence3",
                                              "Obstacles/ObstacleCones",
                                              "Obstacles/ObstacleFirepost",
                                              "Obstacles/ObstacleGrill",
                                              "Obstacles/ObstacleCarrots",
                                              "Obstacles/ObstacleStatue",
                                              "Obstacles/ObstacleFountain",
                                              "Obstacles/ObstacleGate",
                                              "Obstacles/Trampoline",
                                              "Obstacles/ObstacleHighWall1",
                                              "Obstacles/ObstacleHighWall2",
                                              "Obstacles/ObstacleHighWall3",
                                              "Obstacles/ObstacleCarPolice",
                                              "Obstacles/ObstacleTree",
                                              "Obstacles/ObstacleLog",
                                              "Obstacles/ObstacleCandy1",
                                              "Obstacles/ObstacleCandy2",
                                              "Obstacles/ObstacleCandy3",
                                              "Obstacles/ObstacleCandy4",
                                              "Obstacles/ObstacleCandy5",
                                              "Obstacles/ObstacleCandy6",
                                              "Obstacles/ObstacleCandy7",
                                              "Obstacles/ObstacleCandy8",
                                              "Swag/Treasurebox3",
                                              "Characters/duck",
                                              "Characters/chickencool",
                                              "Characters/frog",
                                              "Characters/man1",
                                              "Characters/man2",
                                              "Characters/woman1",
                                              "Characters/penquin",
                                              "Characters/pig1",
                                              "Characters/pig2",
                                              "Characters/flamingo",
                                              "Characters/chickenninja",
                                              "Characters/robot",
                                              "Characters/chicken",
                                              "Characters/something",
                                              "Characters/yeler",
                                              "Characters/turtle",
                                              "Characters/unicorn",
                                              "Collectable/Treasurebox",
                                              "Collectable/Coin",
                                              "Swag/Houses",
                                              "Swag/Finish",
                                              "Swag/Billboard",
                                              "Swag/Flower1",
                                              "Swag/Stand",
                                              "Swag/Road",
                                              "Swag/Helicopter",
                                              "Swag/Police",
                                              "_FX/FX_Dust",
                                              "_FX/FX_BloodSplatter"};
  const std::vector<std::string> materials = {
      "Materials/Grass",          "Materials/Candy",
      "Materials/Moon",           "Materials/Asphalt",
      "Materials/HiddenObstacle", "Materials/NotAvailable",
      "Materials/DefaultPalette", "Materials/PlayerPalette_1100"};
  for (const std::string& t : templates) {
    EXPECT_TRUE(fs::is_regular_file(kAssets / (t + ".prefab.json"))) << "missing template " << t;
  }
  for (const std::string& m : materials) {
    EXPECT_TRUE(fs::is_regular_file(kAssets / (m + ".material.json"))) << "missing material " << m;
  }
}

TEST(Content, CharactersBreakIntoAtLeastThreeBodyParts) {
  for (const char* c : {"duck", "chickencool", "frog", "man1", "man2", "woman1", "penquin", "pig1",
                        "pig2", "flamingo", "chickenninja", "robot", "chicken", "something",
                        "yeler", "turtle", "unicorn"}) {
    const Json root = templateRoot(std::string("Characters/") + c);
    ASSERT_TRUE(root.contains("mesh")) << c << ": the root draws the body";
    int parts = 0;
    for (const Json& child : root.at("children")) parts += child.contains("mesh");
    EXPECT_GE(parts, 3) << c;
    // Root units are one character tall; the root's scale is the height, about a unit.
    const double height = root.at("scale").at(1);
    EXPECT_GT(height, 0.5) << c;
    EXPECT_LT(height, 1.5) << c;
    EXPECT_FALSE(root.contains("collider")) << c << ": the player's box is fitted by the game";
  }
}

TEST(Content, TopBlocksPutTheirUpperFaceAtTheirLevel) {
  struct Block {
    std::string path;
    int level;
  };
  std::vector<Block> blocks = {{"Terrain/Marathon_Ground0_Ver1", 0}};
  for (const char* prefix : {"", "Moon_", "Candy_"})
    for (int n = 0; n < 4; ++n)
      blocks.push_back(
          {std::string("Terrain/") + prefix + "Ground" + std::to_string(n) + "_Ver1", n});
  for (const Block& b : blocks) {
    const Json root = templateRoot(b.path);
    const double scaleY = root.at("scale").at(1), laidAt = -1;
    // The contact rule takes the upper face as origin + half the world scale in y.
    EXPECT_DOUBLE_EQ(laidAt + 0.5 * scaleY, b.level) << b.path;
    EXPECT_DOUBLE_EQ(root.at("scale").at(2), 1.0) << b.path << ": coins sit at half the z scale";
    const Json& col = root.at("collider");
    EXPECT_DOUBLE_EQ(col.at("size").at(1), 1.0) << b.path;
    EXPECT_DOUBLE_EQ(col.at("center").at(1), 0.0) << b.path;
    // The visible block reaches exactly to the same face and is 2 units long.
    const Json& child = root.at("children").at(0);
    const VoxSize s = voxPartSize(child.at("mesh").at("model"), child.at("mesh").at("part"));
    const double v = child.at("mesh").at("voxelSize");
    EXPECT_NEAR(s.y * v * double(child.at("scale").at(1)) * scaleY, scaleY, 1e-4) << b.path;
    EXPECT_NEAR(s.x * v * double(child.at("scale").at(0)) * 2, 2.0, 1e-4) << b.path;
  }
  // The base block, laid 4 units under the top block, reaches up to the lowest top block.
  const Json base = templateRoot("Terrain/Ground-1_Ver1");
  EXPECT_DOUBLE_EQ(-5 + 0.5 * double(base.at("scale").at(1)), -2.0);
}

TEST(Content, ObstaclesStandOnTheirOriginWithCollidersAroundTheirShape) {
  for (const auto& entry : fs::directory_iterator(kAssets / "Obstacles")) {
    const std::string file = entry.path().filename().string();
    const Json root = readJson("Obstacles/" + file);
    const Json& r = root.at("root");
    const Json& col = r.at("collider");
    const double h = col.at("size").at(1);
    EXPECT_NEAR(double(col.at("center").at(1)), h / 2, 1e-6) << file << ": bottom at the origin";
    EXPECT_TRUE(r.at("rigidbody").at("kinematic").get<bool>()) << file;
    const Json& child = r.at("children").at(0);
    EXPECT_EQ(child.at("mesh").at("pivot"), "bottom") << file;
    const VoxSize s = voxPartSize(child.at("mesh").at("model"), child.at("mesh").at("part"));
    const double v = child.at("mesh").at("voxelSize");
    const double depth = r.at("scale").at(2);
    EXPECT_NEAR(s.x * v, double(col.at("size").at(0)), 1e-4) << file;
    EXPECT_NEAR(s.y * v, h, 1e-4) << file;
    EXPECT_NEAR(s.z * v, double(col.at("size").at(2)) * depth, 1e-4) << file;
    EXPECT_GE(depth, 1.0) << file << ": reaches across the runner's lane";
  }
}

TEST(Content, SceneryCarriesWhatItsMotionsAddress) {
  const Json coin = templateRoot("Collectable/Coin");
  EXPECT_FALSE(coin.contains("collider")) << "the coin's behaviour attaches its own trigger";
  EXPECT_FALSE(coin.contains("rigidbody"));
  EXPECT_TRUE(templateRoot("Swag/Police").at("children").at(0).contains("light"));
  EXPECT_TRUE(templateRoot("Swag/Helicopter").at("children").at(0).contains("mesh"));
  EXPECT_TRUE(templateRoot("_FX/FX_Dust").contains("particles"));
  EXPECT_TRUE(templateRoot("_FX/FX_BloodSplatter").contains("particles"));
}

}  // namespace
