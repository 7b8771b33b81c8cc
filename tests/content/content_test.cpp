// The committed content meets what the game's rules read from it: every named asset exists, the
// characters break into parts, the blocks' top faces lie where obstacles and coins stand, the
// obstacles stand on their origin and their colliders hug their shapes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/asset_library.hpp"
#include "platform/errors.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::engine::AssetLibrary;
using velmora::engine::ObjectDesc;

// Loads the committed assets through the engine's own AssetLibrary and checks both that they load
// and that their measurements fit the game's arithmetic. Most tests share one library; root()
// turns a template path into its object description and modelSize() gives the voxel dimensions of
// a mesh, from which sizes in world units are worked out. The lists of names are kept by hand, so
// a newly named asset is covered by name only once it is added to them. Both helpers record a
// failure and return an empty value, so the caller goes on running after a failed load.
const fs::path kAssets = fs::path(VELMORA_SOURCE_DIR) / "assets";

// One library for the whole program: loading is what is under test, so it happens once.
AssetLibrary& library() {
  // A local static is built on the first call, from inside a test, so kAssets is already
  // initialised by then.
  static AssetLibrary lib(kAssets);
  return lib;
}

// The root of the template at path; a load failure fails the test with the path's name.
const ObjectDesc& root(const std::string& path) {
  // Stands in for a template that did not load. It is static because the function returns a
  // reference, which must outlive the call.
  static const ObjectDesc none;
  // Loading can fail in two ways, by a null root or by a LoadError; both become a recorded failure
  // that names the path, and a loop over many templates carries on.
  try {
    const auto t = library().loadTemplate(path);
    if (const ObjectDesc* r = library().templateRoot(t)) return *r;
    ADD_FAILURE() << "template " << path << " did not load";
  } catch (const velmora::platform::LoadError& e) {
    ADD_FAILURE() << "template " << path << ": " << e.what();
  }
  return none;
}

// Size of the model a mesh draws, in voxels along our axes (x, y up, z).
struct ModelSize {
  int x = 0, y = 0, z = 0;
};
ModelSize modelSize(const velmora::engine::MeshDesc& mesh) {
  const auto* m = library().voxelModel(mesh);
  if (!m) {
    ADD_FAILURE() << "no model for " << mesh.model << " part " << mesh.part;
    return {};
  }
  // The models are stored with z up, so y and z change places: a model of 4 by 6 by 10 voxels
  // comes back as x 4, y 10, z 6. A missing model gives zeros, which then fail the size checks as
  // well.
  return {m->sizeX, m->sizeZ, m->sizeY};
}

// The list is built once and serves two purposes: the loading test goes through all of it, and the
// obstacle test picks the entries that begin with "Obstacles/". A new obstacle added here is
// therefore measured as well as loaded.
const std::vector<std::string>& templatePaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> templates = {"Terrain/Ground-1_Ver1",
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
    return templates;
  }();
  return paths;
}

// The same seventeen names that templatePaths() lists under "Characters/", here without the
// folder. They are asset names, so their spelling has to match the files exactly.
const std::vector<std::string> kCharacters = {
    "duck",    "chickencool", "frog",  "man1",     "man2",         "woman1",
    "penquin", "pig1",        "pig2",  "flamingo", "chickenninja", "robot",
    "chicken", "something",   "yeler", "turtle",   "unicorn"};

TEST(Content, EveryAssetTheGameNamesLoads) {
  // The returned object is not needed, since root() itself records the failure.
  for (const std::string& t : templatePaths()) root(t);
  for (const char* m : {"Materials/Grass", "Materials/Candy", "Materials/Moon", "Materials/Asphalt",
                        "Materials/HiddenObstacle", "Materials/NotAvailable",
                        "Materials/DefaultPalette", "Materials/PlayerPalette_1100"}) {
    EXPECT_TRUE(library().loadMaterial(m)) << "missing material " << m;
  }
}

TEST(Content, EveryPictureSoundAndFontTheGameNamesLoads) {
  for (const char* sprite :
       {"Images/button_red", "Images/button5", "Images/logo", "Images/tip", "Images/coin",
        "Images/retry", "Images/rotate_left", "Images/rotate_right", "Images/bar"}) {
    EXPECT_TRUE(library().loadSprite(sprite)) << "missing sprite " << sprite;
  }
  for (const char* texture :
       {"Skybox/Sky5", "Skybox/moon_sky", "Skybox/candy_sky", "Skybox/night_sky",
        "Images/Worlds/world1", "Images/Worlds/world2", "Images/Worlds/world3",
        "Images/Worlds/world4", "Images/Worlds/world5"}) {
    EXPECT_TRUE(library().loadTexture(texture)) << "missing texture " << texture;
  }
  for (const char* clip : {"Sounds/jump", "Sounds/splash", "Sounds/score", "Sounds/title",
                           "Sounds/gameover", "Sounds/ambient_general", "Sounds/ambient_moon"}) {
    EXPECT_TRUE(library().loadClip(clip)) << "missing sound " << clip;
  }
  EXPECT_NE(library().loadFont("Fonts/Main"), nullptr) << "missing font Fonts/Main";
}

TEST(Content, SkiesWrapAroundWithoutASeam) {
  for (const char* path :
       {"Skybox/Sky5", "Skybox/moon_sky", "Skybox/candy_sky", "Skybox/night_sky"}) {
    const auto* img = library().texture(library().loadTexture(path));
    // The image is dereferenced below, so a missing one has to stop the test here.
    ASSERT_NE(img, nullptr) << path;
    EXPECT_EQ(img->width, 2 * img->height) << path << ": equirectangular";
    // The right column meets the left one as any column meets its neighbour.
    auto px = [&](int x, int y, int c) {
      // Pixels lie row by row with four bytes each: in an image 4 wide, channel 0 of pixel (1, 2)
      // is at (2 * 4 + 1) * 4 = 36. The conversion to int lets differences go negative.
      return int(img->pixels[(std::size_t(y) * img->width + x) * 4 + c]);
    };
    // Difference between two columns, summed over all rows and the first three channels; the
    // fourth is left out.
    auto step = [&](int a, int b) {
      double d = 0;
      for (int y = 0; y < img->height; ++y)
        for (int c = 0; c < 3; ++c) d += std::abs(px(a, y, c) - px(b, y, c));
      return d;
    };
    // The average difference between neighbouring columns is the image's own measure of how much
    // change is normal, so a busy sky is allowed a bigger step than a smooth one.
    double inner = 0;
    for (int x = 1; x < img->width; ++x) inner += step(x, x - 1);
    inner /= img->width - 1;
    // The extra height allows one level per row, so that a nearly flat sky, whose average is close
    // to zero, does not fail over rounding. With a height of 512 and an average of 600, the seam
    // may differ by 1200 + 512 = 1712.
    EXPECT_LE(step(img->width - 1, 0), 2 * inner + img->height) << path;
  }
}

// Decoded samples of a clip as floats in [-1, 1].
std::vector<double> samples(const char* path) {
  const auto* sound = library().clip(library().loadClip(path));
  std::vector<double> out;
  // Callers get an empty list, and the failure is already recorded here; a peak or level taken
  // from that list would not reveal it.
  if (!sound) {
    ADD_FAILURE() << "missing sound " << path;
    return out;
  }
  // The tests treat consecutive entries as consecutive moments. With two interleaved channels the
  // length in seconds would double and the steps between samples would compare left with right.
  EXPECT_EQ(sound->channels, 1) << path;
  // Dividing by 32768 maps the lowest 16-bit value to exactly -1 and the highest, 32767, to just
  // under 1.
  for (std::int16_t v : sound->samples) out.push_back(v / 32768.0);
  return out;
}

double rmsOf(const std::vector<double>& s) {
  double sum = 0;
  for (double v : s) sum += v * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

TEST(Content, SoundsNeverClip) {
  for (const char* path : {"Sounds/jump", "Sounds/splash", "Sounds/score", "Sounds/title",
                           "Sounds/gameover", "Sounds/ambient_general", "Sounds/ambient_moon"}) {
    double peak = 0;
    for (double v : samples(path)) peak = std::max(peak, std::abs(v));
    // The floor keeps the logarithm away from zero, so pure silence counts as -180 dBFS. The limit
    // of -1 dBFS corresponds to a peak of about 0.891 of full scale.
    const double dbfs = 20 * std::log10(std::max(peak, 1e-9));
    EXPECT_LE(dbfs, -1.0) << path;
    // Skipping seven characters removes "Sounds/", which leaves keys such as jump_peak_dBFS in the
    // test report.
    RecordProperty(std::string(path).substr(7) + "_peak_dBFS", std::to_string(dbfs));
  }
}

TEST(Content, MusicLoopsAreMatchedInLevelAndGoRoundWithoutAClick) {
  std::vector<double> levels;
  for (const char* path :
       {"Sounds/title", "Sounds/gameover", "Sounds/ambient_general", "Sounds/ambient_moon"}) {
    const std::vector<double> s = samples(path);
    // This also stops the test for a clip that did not load, since samples() then returns nothing;
    // the clip pointer and the division by size() - 1 below depend on it.
    ASSERT_GT(s.size(), 2u) << path;
    const double seconds = double(s.size()) / library().clip(library().loadClip(path))->sampleRate;
    EXPECT_GE(seconds, 30.0) << path;
    EXPECT_LE(seconds, 90.0) << path;
    // The step from the last sample back to the first is no bigger than the music's own steps.
    double slope = 0;
    // Root mean square of the steps between neighbouring samples, the typical step of this piece.
    // If it is 0.01, the jump from the end back to the start may be up to 0.04.
    for (std::size_t i = 1; i < s.size(); ++i) slope += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
    slope = std::sqrt(slope / double(s.size() - 1));
    EXPECT_LE(std::abs(s.front() - s.back()), 4 * slope) << path << ": click at the loop point";
    // No silence or fade at either end (a fade would dip each time round).
    const std::size_t window = 44100;
    const std::vector<double> head(s.begin(), s.begin() + window), tail(s.end() - window, s.end());
    const double whole = rmsOf(s);
    // A factor of 0.3 lets the first second lie about 10.5 dB below the whole piece, which leaves
    // room for a soft opening but not for silence.
    EXPECT_GT(rmsOf(head), whole * 0.3) << path << ": quiet start";
    EXPECT_GT(rmsOf(tail), whole * 0.3) << path << ": quiet end";
    levels.push_back(20 * std::log10(whole));
    RecordProperty(std::string(path).substr(7) + "_rms_dBFS", std::to_string(levels.back()));
  }
  // Every level is compared with that of the first piece, so two others may lie up to 3 dB apart,
  // one above it and one below.
  for (double l : levels) EXPECT_NEAR(l, levels.front(), 1.5) << "music levels differ";
}

// Every asset an object of the scene names, with the object's name in the failure.
void expectSceneAssets(const ObjectDesc& o) {
  if (o.mesh) {
    EXPECT_NE(library().voxelModel(*o.mesh), nullptr) << o.name << ": model " << o.mesh->model;
    // An empty name means that the object names no such asset, so there is nothing to load; the UI
    // fields below follow the same rule.
    if (!o.mesh->material.empty()) {
      EXPECT_TRUE(library().loadMaterial(o.mesh->material)) << o.name << ": " << o.mesh->material;
    }
  }
  if (o.ui) {
    if (!o.ui->sprite.empty()) {
      EXPECT_TRUE(library().loadSprite(o.ui->sprite)) << o.name << ": sprite " << o.ui->sprite;
    }
    if (!o.ui->texture.empty()) {
      EXPECT_TRUE(library().loadTexture(o.ui->texture)) << o.name << ": " << o.ui->texture;
    }
    if (!o.ui->font.empty()) {
      EXPECT_NE(library().loadFont(o.ui->font), nullptr) << o.name << ": font " << o.ui->font;
    }
  }
  // The recursion reaches the whole tree, so a missing asset is found at any depth. The failure
  // message gives the object's own name, not its path.
  for (const ObjectDesc& c : o.children) expectSceneAssets(c);
}

TEST(Content, EveryAssetTheSceneNamesLoads) {
  try {
    // An unreadable scene throws LoadError, which the handler below turns into a failure with the
    // loader's message.
    const velmora::engine::SceneDesc scene = library().loadScene("main");
    if (!scene.skyTexture.empty()) {
      EXPECT_TRUE(library().loadTexture(scene.skyTexture)) << "sky " << scene.skyTexture;
    }
    for (const ObjectDesc& o : scene.objects) expectSceneAssets(o);
  } catch (const velmora::platform::LoadError& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST(Content, EveryFileUnderTheAssetRootLoads) {
  // A library of its own, so the result does not depend on what other tests have already loaded.
  AssetLibrary fresh(kAssets);
  try {
    const auto report = fresh.preloadAll();
    // Only the font's licence and log, and the generator's manifest, travel beside it.
    EXPECT_EQ(report.skipped, 3) << "files of no asset kind under assets/";
  } catch (const velmora::platform::LoadError& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST(Content, CharactersBreakIntoAtLeastThreeBodyParts) {
  std::vector<std::string> paths;
  for (const std::string& c : kCharacters) paths.push_back("Characters/" + c);
  // Lies in another folder but is held to the same rules as the characters, so it is added by
  // hand.
  paths.push_back("Swag/Treasurebox3");
  for (const std::string& path : paths) {
    const ObjectDesc& r = root(path);
    EXPECT_TRUE(r.mesh) << path << ": the root draws the body (palette and shadow go there)";
    int parts = 0;
    for (const ObjectDesc& child : r.children) {
      // Adds 1 for a child that draws something; a child without a mesh does not count towards the
      // three parts.
      parts += child.mesh.has_value();
      // Each piece has a box fitted to it, so that it lands on the track when it breaks off.
      EXPECT_TRUE(child.collider && !child.collider->size) << path << ": " << child.name;
    }
    EXPECT_GE(parts, 3) << path;
    // About a unit tall: the menu puts every centre half a unit above the ground.
    EXPECT_GE(r.scale.y, 0.8f) << path;
    EXPECT_LE(r.scale.y, 1.2f) << path;
    EXPECT_EQ(r.scale.x, r.scale.y) << path << ": voxels keep their proportions";
    EXPECT_EQ(r.scale.z, r.scale.y) << path;
    EXPECT_FALSE(r.collider) << path << ": the player's box is fitted by the game";
    // The root's model is one root unit tall, so the world scale in y is the height.
    const ModelSize s = modelSize(*r.mesh);
    // A body 20 voxels high, for example, needs a voxel size of 0.05. Only with this product at 1
    // can the scale checked above be read as a height.
    EXPECT_NEAR(s.y * r.mesh->voxelSize, 1.0f, 1e-4f) << path;
  }
}

TEST(Content, TopBlocksPutTheirUpperFaceAtTheirLevel) {
  struct Block {
    std::string path;
    int level;
  };
  // Marathon has a block for level 0 only, while the other three worlds have levels 0 to 3, which
  // makes thirteen blocks. Ground-1 follows another rule and is checked after the loop.
  std::vector<Block> blocks = {{"Terrain/Marathon_Ground0_Ver1", 0}};
  for (const char* prefix : {"", "Moon_", "Candy_"})
    for (int n = 0; n < 4; ++n)
      blocks.push_back(
          {std::string("Terrain/") + prefix + "Ground" + std::to_string(n) + "_Ver1", n});
  for (const Block& b : blocks) {
    const ObjectDesc& r = root(b.path);
    // With its origin at -1, a block of level n needs a y scale of 2 * (n + 1): level 0 has scale
    // 2 and reaches -1 + 1 = 0, level 3 has scale 8 and reaches -1 + 4 = 3.
    const float laidAt = -1;
    // The contact rule takes the upper face as origin + half the world scale in y.
    EXPECT_FLOAT_EQ(laidAt + 0.5f * r.scale.y, static_cast<float>(b.level)) << b.path;
    EXPECT_FLOAT_EQ(r.scale.z, 1.0f) << b.path << ": coins sit at half the z scale";
    ASSERT_TRUE(r.collider && r.collider->size && r.collider->center) << b.path;
    // The collider is given in local units, before the root's scale. Height 1 around centre 0 puts
    // its top at 0.5, which the scale turns into the same face the contact rule uses.
    EXPECT_FLOAT_EQ(r.collider->size->y, 1.0f) << b.path;
    EXPECT_FLOAT_EQ(r.collider->center->y, 0.0f) << b.path;
    // The visible block reaches exactly to the same face and is 2 units long and deep, so that
    // a quarter turn leaves the track seamless.
    ASSERT_EQ(r.children.size(), 1u) << b.path;
    const ObjectDesc& c = r.children[0];
    ASSERT_TRUE(c.mesh) << b.path;
    const ModelSize s = modelSize(*c.mesh);
    const float v = c.mesh->voxelSize;
    // Voxel count times voxel size is the model's own height; the child's and the root's scale are
    // then applied in turn. The product equals the root's scale only when the child is exactly one
    // local unit high.
    EXPECT_NEAR(s.y * v * c.scale.y * r.scale.y, r.scale.y, 1e-4f) << b.path;
    EXPECT_NEAR(s.x * v * c.scale.x * r.scale.x, 2.0f, 1e-4f) << b.path;
    EXPECT_NEAR(s.z * v * c.scale.z * r.scale.z, 2.0f, 1e-4f) << b.path;
    // The collider's footprint must be square in world units, or a quarter turn would change which
    // part of the track it covers.
    EXPECT_NEAR(r.collider->size->x * r.scale.x, r.collider->size->z * r.scale.z, 1e-6f) << b.path;
  }
  // The base block, laid 4 units under the top block, reaches up to the lowest top block.
  EXPECT_FLOAT_EQ(-5 + 0.5f * root("Terrain/Ground-1_Ver1").scale.y, -2.0f);
}

TEST(Content, ObstaclesStandOnTheirOriginWithCollidersAroundTheirShape) {
  for (const std::string& path : templatePaths()) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    if (path.rfind("Obstacles/", 0) != 0) continue;
    const ObjectDesc& r = root(path);
    ASSERT_TRUE(r.collider && r.collider->size && r.collider->center) << path;
    const auto size = *r.collider->size;
    // A box centred at half its height has its bottom at 0, so an obstacle placed at the height of
    // a block's upper face stands on it without sinking in or floating.
    EXPECT_NEAR(r.collider->center->y, size.y / 2, 1e-6f) << path << ": bottom at the origin";
    ASSERT_TRUE(r.rigidbody) << path;
    EXPECT_TRUE(r.rigidbody->kinematic) << path << ": moved by the track";
    ASSERT_FALSE(r.children.empty()) << path;
    // The first child is taken as the visible shape, so the order of children in an obstacle
    // template matters.
    const ObjectDesc& c = r.children[0];
    ASSERT_TRUE(c.mesh) << path;
    EXPECT_TRUE(c.mesh->pivotBottom) << path;
    const ModelSize s = modelSize(*c.mesh);
    // The root's z scale stretches the collider across the track, and the child's scale has to
    // undo it for the visible model.
    const float v = c.mesh->voxelSize, depth = r.scale.z;
    EXPECT_NEAR(s.x * v, size.x, 1e-4f) << path;
    EXPECT_NEAR(s.y * v, size.y, 1e-4f) << path;
    // The collider's z size is local and gets multiplied by depth. For a model 0.8 deep and a
    // depth of 2, the template has to say 0.4.
    EXPECT_NEAR(s.z * v, size.z * depth, 1e-4f) << path;
    // This holds only when the child's z scale times depth is 1, so a depth of 2 needs a child
    // scale of 0.5. Otherwise the voxels would be drawn stretched along z.
    EXPECT_NEAR(s.z * v * c.scale.z * depth, s.z * v, 1e-4f) << path << ": voxels stay cubes";
    EXPECT_GE(depth, 1.0f) << path << ": reaches across the runner's lane";
  }
}

TEST(Content, SceneryFillsItsSlotsExactly) {
  // Houses and stands are laid 12 units apart, road pieces 4: each is exactly that long, so the
  // rows tile without gaps or overlaps.
  const struct {
    const char* path;
    float length;
  } rows[] = {{"Swag/Houses", 12}, {"Swag/Stand", 12}, {"Swag/Road", 4}};
  for (const auto& row : rows) {
    const ObjectDesc& r = root(row.path);
    // The mesh may sit on the root or on its first child. at(0) throws when there are no children,
    // which fails the test instead of reading past the end.
    const ObjectDesc& shown = r.mesh ? r : r.children.at(0);
    ASSERT_TRUE(shown.mesh) << row.path;
    // The length is measured along x; 120 voxels of size 0.1 at scale 1 would fill a slot of 12.
    EXPECT_NEAR(modelSize(*shown.mesh).x * shown.mesh->voxelSize * shown.scale.x * r.scale.x,
                row.length, 1e-4f)
        << row.path;
  }
}

TEST(Content, SceneryCarriesWhatItsMotionsAddress) {
  const ObjectDesc& coin = root("Collectable/Coin");
  EXPECT_FALSE(coin.collider) << "the coin's behaviour attaches its own trigger";
  EXPECT_FALSE(coin.rigidbody);
  EXPECT_TRUE(coin.mesh);
  // The check for children has to come before the index, because operator[] on an empty vector is
  // undefined behaviour.
  ASSERT_FALSE(root("Swag/Police").children.empty());
  // The light is addressed by its position among the children, not by name, so putting another
  // child before it would break the motion. The same goes for the rotor below.
  EXPECT_TRUE(root("Swag/Police").children[0].light) << "the flashing light is the first child";
  ASSERT_FALSE(root("Swag/Helicopter").children.empty());
  EXPECT_TRUE(root("Swag/Helicopter").children[0].mesh) << "the rotor is the first child";
  EXPECT_TRUE(root("_FX/FX_Dust").particles);
  EXPECT_TRUE(root("_FX/FX_BloodSplatter").particles);
}

}  // namespace
