// A model exported by Goxel (the plain layout: no scene graph, no part names, its own palette
// order) loads in place of the original and meshes into the same coloured faces.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/assets/asset_library.hpp"
#include "engine/render/voxel_mesher.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(VELMORA_SOURCE_DIR);
constexpr const char* kTemplate = "Terrain/Ground-1_Ver1";
constexpr const char* kModel = "Models/Terrain/Ground-1_Ver1.vox";

// Every meshed corner with the colour its palette entry stands for, in a fixed order.
using Corner = std::tuple<float, float, float, int, int, std::uint8_t, std::uint8_t, std::uint8_t,
                          std::uint8_t>;

std::vector<Corner> colouredCorners(AssetLibrary& library) {
  const ObjectDesc* root = library.templateRoot(library.loadTemplate(kTemplate));
  EXPECT_NE(root, nullptr);
  if (!root || root->children.empty() || !root->children[0].mesh) return {};
  const MeshDesc& mesh = *root->children[0].mesh;
  const VoxelModel* model = library.voxelModel(mesh);
  const VoxelFile* file = library.findModel(mesh.model);
  EXPECT_NE(model, nullptr);
  if (!model || !file) return {};
  const VoxelMesh meshed = meshVoxelModel(*model);
  std::vector<Corner> out;
  for (const VoxelVertex& v : meshed.vertices) {
    const auto& c = file->palette[v.colorIndex];
    out.emplace_back(v.x, v.y, v.z, v.face, v.ao, c.r, c.g, c.b, c.a);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GoxelFixtureTest, AGoxelExportLoadsInPlaceOfTheOriginalAndMeshesTheSame) {
  const fs::path root =
      fs::temp_directory_path() / ("velmora-goxel-fixture-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Terrain");
  fs::create_directories(root / "Models/Terrain");
  fs::copy_file(kSource / "assets" / (std::string(kTemplate) + ".template.json"),
                root / (std::string(kTemplate) + ".template.json"));
  fs::copy_file(kSource / "tests/engine/assets/fixtures/Ground-1_Ver1.goxel.vox", root / kModel);

  AssetLibrary original(kSource / "assets");
  AssetLibrary converted(root);
  std::vector<std::string> lines;
  original.setLogSink([](std::string_view) {});
  converted.setLogSink([&](std::string_view line) { lines.emplace_back(line); });
  const auto expected = colouredCorners(original);
  const auto actual = colouredCorners(converted);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(converted.findModel(kModel)->models[0].name, "");  // Goxel keeps no names
  EXPECT_EQ(actual, expected);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("serves part \"block\""), std::string::npos) << lines[0];
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmora::engine
