#include "engine/render/mesh_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace velmora::engine {
namespace {

// A model of w x h x d voxels, every third one left out, in a few colours (so meshes differ).
VoxelModel holedModel(int w, int h, int d, int seed) {
  VoxelModel m;
  m.sizeX = w;
  m.sizeY = h;
  m.sizeZ = d;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      for (int z = 0; z < d; ++z)
        if ((x + 2 * y + 3 * z + seed) % 3 != 0)
          m.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                              static_cast<std::uint8_t>(z),
                              static_cast<std::uint8_t>(1 + (x + z + seed) % 4)});
  return m;
}

bool sameSpan(const MeshSpan& a, const MeshSpan& b) {
  return a.firstIndex == b.firstIndex && a.indexCount == b.indexCount &&
         a.faceCounts == b.faceCounts && a.planeStarts == b.planeStarts;
}

bool sameVertices(const std::vector<VoxelVertex>& a, const std::vector<VoxelVertex>& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(VoxelVertex)) == 0;
}

// Models meshed side by side beforehand land in the shared arrays exactly where and as they would
// have been meshed one by one when first asked for (the one-colour mesh too, asked for or not),
// in the order they are asked for, not the order they were prepared in.
TEST(MeshStore, PreparedModelsLandAsIfMeshedWhereTheyAreAskedFor) {
  std::vector<VoxelModel> models;
  for (int i = 0; i < 6; ++i) models.push_back(holedModel(3 + i, 2 + i % 3, 4 + i % 2, i));
  // Asked for in this order; the ones marked also in one colour (a tinting material).
  const std::vector<std::pair<int, bool>> asked = {{3, false}, {0, true}, {5, false},
                                                   {1, false}, {4, true}, {2, false}};
  auto askAll = [&](MeshStore& store) {
    std::vector<MeshRange> ranges;
    for (const auto& [i, tint] : asked) {
      store.mesh(models[static_cast<std::size_t>(i)]);
      ranges.push_back(tint ? store.oneColour(models[static_cast<std::size_t>(i)])
                            : store.mesh(models[static_cast<std::size_t>(i)]));
    }
    return ranges;
  };
  MeshStore oneByOne;
  const std::vector<MeshRange> want = askAll(oneByOne);

  MeshStore prepared;
  std::vector<std::pair<const VoxelModel*, bool>> wanted;
  for (int i = 5; i >= 0; --i)  // another order than asked
    wanted.emplace_back(&models[static_cast<std::size_t>(i)], i == 0 || i == 4);
  prepared.prepare(wanted);
  EXPECT_EQ(prepared.pendingIndices().size(), MeshStore().pendingIndices().size())
      << "nothing is added before it is asked for (a fresh store holds the particles' cube)";
  const std::vector<MeshRange> got = askAll(prepared);

  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE("model asked for in place " + std::to_string(k));
    EXPECT_TRUE(sameSpan(got[k].full, want[k].full));
    EXPECT_TRUE(sameSpan(got[k].coarse, want[k].coarse));
    EXPECT_TRUE(sameSpan(got[k].shadow, want[k].shadow));
    EXPECT_TRUE(sameSpan(got[k].oneColour, want[k].oneColour));
    EXPECT_EQ(got[k].size, want[k].size);
    EXPECT_EQ(got[k].grouped, want[k].grouped);
  }
  EXPECT_EQ(prepared.pendingIndices(), oneByOne.pendingIndices());
  EXPECT_TRUE(sameVertices(prepared.pendingVertices(), oneByOne.pendingVertices()));
}

// A model prepared but not asked for that frame (culled) is not kept for a later one: models are
// known by address, and a new model may take the address of one gone since.
TEST(MeshStore, WhatAFrameDidNotAskForIsNotKeptForAModelAtTheSameAddress) {
  std::vector<VoxelModel> models = {holedModel(3, 3, 3, 0), holedModel(5, 2, 4, 1)};
  MeshStore store;
  store.prepare({{&models[0], false}, {&models[1], false}});
  store.mesh(models[0]);
  models[1] = holedModel(6, 4, 2, 2);  // stands in for a new model at the gone one's address
  store.prepare({{&models[1], false}});  // a frame that meets one new model
  const MeshRange got = store.mesh(models[1]);
  MeshStore fresh;
  fresh.mesh(models[0]);
  const MeshRange want = fresh.mesh(models[1]);
  EXPECT_TRUE(sameSpan(got.full, want.full));
  EXPECT_EQ(got.size, want.size);
  EXPECT_EQ(store.pendingIndices(), fresh.pendingIndices());
}

}  // namespace
}  // namespace velmora::engine
