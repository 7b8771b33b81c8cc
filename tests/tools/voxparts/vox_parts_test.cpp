// Splitting multi-part models into single-model files and joining them back: every multi-part
// model of the content comes back the same, also after an editor cropped each part's box and
// reordered its palette the way Goxel does on export.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/vox.hpp"
#include "voxparts/vox_parts.hpp"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using engine::VoxelFile;

// The file name is passed along with the bytes, so the reader has both the content and its origin.
VoxelFile readModel(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  return engine::readVox(bytes, file.string());
}

void writeModel(const fs::path& file, const VoxelFile& model) {
  const auto bytes = engine::writeVox(model);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What an editor that keeps one model does on export: the box cropped to the voxels and the
// palette in its own order (here reversed).
void exportLikeAnEditor(const fs::path& file) {
  // The file is replaced in place, so the joining code finds the exported part under the name the
  // split gave it.
  VoxelFile f = readModel(file);
  auto& m = f.models.at(0);
  // The bounds start inverted, so the first voxel sets both. A model without voxels would keep
  // them inverted and has no meaningful cropped size.
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (const auto& v : m.voxels) {
    const int c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) low[i] = std::min(low[i], c[i]), high[i] = std::max(high[i], c[i]);
  }
  VoxelFile out;
  out.palette = f.palette;
  // Entry k moves to 256 - k: 1 and 255 swap, 128 stays, and entry 0 is copied unchanged.
  for (int k = 1; k < 256; ++k) out.palette[static_cast<std::size_t>(256 - k)] = f.palette[static_cast<std::size_t>(k)];
  engine::VoxelModel cropped = m;
  // Both ends count, so voxels from 3 to 5 give a size of 3.
  cropped.sizeX = high[0] - low[0] + 1;
  cropped.sizeY = high[1] - low[1] + 1;
  cropped.sizeZ = high[2] - low[2] + 1;
  for (auto& v : cropped.voxels) {
    // Moving the voxels by the lower corner makes the cropped box start at 0; voxels from 3 to 5
    // become 0 to 2.
    v.x = static_cast<std::uint8_t>(v.x - low[0]);
    v.y = static_cast<std::uint8_t>(v.y - low[1]);
    v.z = static_cast<std::uint8_t>(v.z - low[2]);
    // The index follows its colour through the reversed palette: a voxel with index 7 now has 249,
    // and entry 249 holds the old colour 7.
    v.colorIndex = static_cast<std::uint8_t>(256 - v.colorIndex);
  }
  out.models.push_back(cropped);
  writeModel(file, out);
}

std::vector<std::string> multiPartModels() {
  std::vector<std::string> out;
  const fs::path root = fs::path(VELMORA_SOURCE_DIR) / "assets" / "Models";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".vox") continue;
    // Models with a single part are left out, because the test below asserts more than one.
    if (readModel(entry.path()).models.size() > 1)
      out.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory iteration has no fixed order; sorting keeps the order of the test cases stable.
  std::sort(out.begin(), out.end());
  return out;
}

class VoxPartsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folders. Any
    // leftover is removed first, since joinModel is given the whole folder and not a list of
    // files.
    folder_ = fs::temp_directory_path() / ("velmora-voxparts-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_P(VoxPartsTest, SplitAndJoinGiveTheSameModelEvenAfterAnEditorExportedEachPart) {
  const VoxelFile model = readModel(fs::path(VELMORA_SOURCE_DIR) / "assets" / "Models" / GetParam());
  ASSERT_GT(model.models.size(), 1u);
  const auto parts = splitModel(model, folder_);
  // There has to be one file per part before the files are opened one by one.
  ASSERT_EQ(parts.size(), model.models.size());
  for (const auto& part : parts) EXPECT_EQ(readModel(part).models.size(), 1u) << part;
  EXPECT_TRUE(sameModel(joinModel(folder_), model));

  // From here the parts have lost their original boxes and palette order, so the join has to
  // restore both.
  for (const auto& part : parts) exportLikeAnEditor(part);
  const VoxelFile joined = joinModel(folder_);
  EXPECT_TRUE(sameModel(joined, model));
  // And byte for byte as the engine writes it.
  EXPECT_EQ(engine::writeVox(joined), engine::writeVox(model));
}

// Edits one of two parts the way an artist would, adding a voxel in a colour the model lacks, and
// checks that the join keeps the name, offset and old colours while finding room for the new one.
TEST(VoxPartsEditTest, ANewColourTakesAPaletteEntryNoVoxelUses) {
  const fs::path folder = fs::temp_directory_path() / ("velmora-voxparts-edit-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  VoxelFile model;
  model.palette = engine::defaultVoxPalette();
  for (const char* name : {"a", "b"}) {
    engine::VoxelModel m;
    m.sizeX = m.sizeY = m.sizeZ = 2;
    // Both parts use entry 7, so that entry must survive the edit of the second part.
    m.voxels = {{0, 0, 0, 7}};
    m.name = name;
    m.offset = {3, -4, 5};
    model.models.push_back(m);
  }
  const auto parts = splitModel(model, folder);
  VoxelFile edited = readModel(parts[1]);
  // The edit changes the palette of this one file; the first part's file keeps the old entry 9.
  edited.palette[9] = {1, 2, 3, 255};  // a colour the model's palette does not hold
  edited.models[0].voxels.push_back({1, 1, 1, 9});
  writeModel(parts[1], edited);
  const VoxelFile joined = joinModel(folder);
  ASSERT_EQ(joined.models.size(), 2u);
  EXPECT_EQ(joined.models[1].name, "b");
  EXPECT_EQ(joined.models[1].offset, (std::array<int, 3>{3, -4, 5}));
  ASSERT_EQ(joined.models[1].voxels.size(), 2u);
  // The test does not fix which entry the join picks, only that it is not 7 and holds the new
  // colour.
  const int index = joined.models[1].voxels[1].colorIndex;
  EXPECT_NE(index, 7);
  EXPECT_EQ(joined.palette[static_cast<std::size_t>(index)], (platform::Color32{1, 2, 3, 255}));
  EXPECT_EQ(joined.palette[7], model.palette[7]);
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Content, VoxPartsTest, ::testing::ValuesIn(multiPartModels()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so A/b.vox becomes A_b_vox. Names must also be unique, so two
                           // paths may not differ in punctuation alone.
                           std::string name;
                           for (char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace velmora::tools
