/*
 * Checks meshVoxelModel(), which turns a voxel model into merged rectangles with a colour, a face
 * direction and corner occlusion. model() takes voxels in MagicaVoxel axes, while the meshes come
 * back with y up, so expectations swap y and z. The first tests pin down counts, axes, winding and
 * occlusion on models small enough to work out by hand; the last one compares random models with a
 * slow face-by-face reference.
 */
#include "engine/render/voxel_mesher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

namespace velmora::engine {
namespace {

// A model from voxels given in MagicaVoxel axes (x, y, z up).
VoxelModel model(int sx, int sy, int sz,
                 std::vector<std::array<int, 4>> voxels /* x, y, z, colour */) {
  // Nothing is filtered here: colour 0, repeated cells and voxels outside the size reach the
  // mesher as given, which one of the count cases relies on.
  VoxelModel m;
  m.sizeX = sx;
  m.sizeY = sy;
  m.sizeZ = sz;
  for (auto [x, y, z, c] : voxels)
    m.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                        static_cast<std::uint8_t>(z), static_cast<std::uint8_t>(c)});
  return m;
}

// Indexed by a vertex's face number. The order lets the tests split that number: face / 2 is the
// axis and an even face points the positive way, so 3 is axis 1, negative: -y.
const std::array<std::array<float, 3>, 6> kNormals = {
    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

TEST(VoxelMesher, FaceCountsOfSmallModels) {
  struct Case {
    const char* what;
    VoxelModel m;
    std::size_t quads;
  };
  // A box of one colour needs 6 rectangles whatever its length. With two colours in a bar, the
  // four long sides are cut in two and the ends stay single: 4 * 2 + 2 = 10. Two separate voxels
  // give 2 * 6 = 12.
  const Case cases[] = {
      {"empty model", model(2, 2, 2, {}), 0},
      {"one voxel", model(1, 1, 1, {{0, 0, 0, 1}}), 6},
      {"bar of one colour: long sides merge",
       model(3, 1, 1, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}}), 6},
      {"bar of two colours: sides split at the colour change",
       model(2, 1, 1, {{0, 0, 0, 1}, {1, 0, 0, 2}}), 10},
      {"solid 2x2x2 cube: no inner faces",
       model(2, 2, 2,
             {{0, 0, 0, 4},
              {1, 0, 0, 4},
              {0, 1, 0, 4},
              {1, 1, 0, 4},
              {0, 0, 1, 4},
              {1, 0, 1, 4},
              {0, 1, 1, 4},
              {1, 1, 1, 4}}),
       6},
      {"two voxels apart: no merging across the gap", model(3, 1, 1, {{0, 0, 0, 1}, {2, 0, 0, 1}}),
       12},
      {"colour index 0 and voxels outside the size are skipped",
       model(1, 1, 1, {{0, 0, 0, 0}, {0, 0, 0, 3}, {5, 0, 0, 3}}), 6},
  };
  for (const auto& c : cases) {
    const VoxelMesh mesh = meshVoxelModel(c.m);
    EXPECT_EQ(mesh.quadCount(), c.quads) << c.what;
    // Two triangles of three indices for each rectangle.
    EXPECT_EQ(mesh.indices.size(), c.quads * 6) << c.what;
  }
}

TEST(VoxelMesher, MapsMagicaVoxelUpToOurY) {
  // A column 3 voxels tall along MagicaVoxel's z.
  const VoxelMesh mesh = meshVoxelModel(model(1, 1, 3, {{0, 0, 0, 7}, {0, 0, 1, 7}, {0, 0, 2, 7}}));
  EXPECT_EQ(mesh.sizeX, 1);
  EXPECT_EQ(mesh.sizeY, 3);
  EXPECT_EQ(mesh.sizeZ, 1);
  float maxY = 0;
  for (const auto& v : mesh.vertices) maxY = std::max(maxY, v.y);
  EXPECT_EQ(maxY, 3.0f);
  EXPECT_EQ(mesh.quadCount(), 6u);  // the four tall sides are single rectangles
}

TEST(VoxelMesher, TrianglesFaceOutwardAlongTheirFace) {
  const VoxelMesh mesh =
      meshVoxelModel(model(3, 2, 2, {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 2}, {2, 1, 1, 3}}));
  // Without this an empty mesh would pass, as the loop below would check nothing.
  ASSERT_FALSE(mesh.indices.empty());
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const auto& a = mesh.vertices[mesh.indices[t]];
    const auto& b = mesh.vertices[mesh.indices[t + 1]];
    const auto& c = mesh.vertices[mesh.indices[t + 2]];
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // The cross product e1 x e2 gives the side the triangle faces by its winding. Swapping two of
    // its indices would flip the sign and miss the wanted normal.
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    const auto& want = kNormals[a.face];
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has no direction, and the division below would be by zero.
    ASSERT_GT(len, 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(n[k] / len, want[k]) << "triangle " << t / 3;
  }
}

// Ambient occlusion of the top faces (our +y) at one corner point, as every vertex there has it.
std::vector<int> topAoAt(const VoxelMesh& mesh, float x, float y, float z) {
  // Several rectangles can meet at one point, each with its own vertex, so all their values are
  // returned. Comparing floats exactly works because the corners lie on whole voxel coordinates.
  std::vector<int> out;
  for (const auto& v : mesh.vertices)
    if (v.face == static_cast<std::uint8_t>(FaceDir::PosY) && v.x == x && v.y == y && v.z == z)
      out.push_back(v.ao);
  return out;
}

TEST(VoxelMesher, AmbientOcclusionAtCorners) {
  // A 3x3 floor; on top of it two voxels meeting at the floor's middle cell's corner.
  std::vector<std::array<int, 4>> voxels;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) voxels.push_back({x, y, 0, 1});
  voxels.push_back({0, 1, 1, 1});  // our (0, 1, 1)
  voxels.push_back({1, 0, 1, 1});  // our (1, 1, 0)
  const VoxelMesh mesh = meshVoxelModel(model(3, 3, 2, voxels));

  struct Case {
    float x, z;
    int ao;
    const char* what;
  };
  // Occlusion runs from 0 (darkest) to 3 (open). At (1, 1) both side neighbours are filled, which
  // gives 0; at (2, 1) and (0, 2) one filled voxel touches the corner, which gives 3 - 1 = 2.
  const Case cases[] = {
      {1, 1, 0, "inner corner between the two walls"},
      {3, 3, 3, "open far corner"},
      {2, 1, 2, "corner touching one wall's side"},
      {0, 2, 2, "corner at the foot of one wall"},
  };
  for (const auto& c : cases) {
    const auto aos = topAoAt(mesh, c.x, 1, c.z);
    // A corner where no rectangle has a vertex must fail here, since the loop over the values
    // would be silent.
    ASSERT_FALSE(aos.empty()) << c.what;
    for (int ao : aos) EXPECT_EQ(ao, c.ao) << c.what;
  }
  // The top of a lone voxel is not occluded.
  const VoxelMesh lone = meshVoxelModel(model(1, 1, 1, {{0, 0, 0, 1}}));
  for (const auto& v : lone.vertices) EXPECT_EQ(v.ao, 3);
}

// Against a brute-force reference on random models: every exposed unit face is covered by exactly
// one rectangle of its own colour and direction, nothing else is covered, and the rectangle's
// corner values interpolate to the unit face's own corner occlusion (merging loses no shading).
TEST(VoxelMesher, MergedRectanglesMatchUnitFacesExactly) {
  // A fixed seed gives the same twenty models on each run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    const int sx = 1 + static_cast<int>(rng() % 6), sy = 1 + static_cast<int>(rng() % 6),
              sz = 1 + static_cast<int>(rng() % 6);
    std::vector<std::array<int, 4>> voxels;
    std::map<std::tuple<int, int, int>, int> filled;  // our axes
    for (int x = 0; x < sx; ++x)
      for (int y = 0; y < sy; ++y)
        for (int z = 0; z < sz; ++z)
          if (rng() % 3 != 0) {
            // Just two colours, so that neighbours often match and merge but are also often cut
            // apart.
            const int c = 1 + static_cast<int>(rng() % 2);
            voxels.push_back({x, y, z, c});
            // y and z change places here, because the lookups below use the mesh's axes.
            filled[{x, z, y}] = c;
          }
    const VoxelMesh mesh = meshVoxelModel(model(sx, sy, sz, voxels));
    auto at = [&](int x, int y, int z) {
      // Empty cells and cells outside the model, -1 included, both read as 0. This works because
      // the filled cells have colours 1 or 2.
      auto it = filled.find({x, y, z});
      return it == filled.end() ? 0 : it->second;
    };

    // Coverage by the mesh: unit face (cell, face) -> colour, with the interpolated corner ao.
    std::map<std::tuple<int, int, int, int>, std::pair<int, std::array<float, 4>>> covered;
    for (std::size_t q = 0; q < mesh.quadCount(); ++q) {
      const VoxelVertex* v = &mesh.vertices[q * 4];
      const int axis = v[0].face / 2;
      const bool positive = v[0].face % 2 == 0;
      // The two axes in the rectangle's plane, in cyclic order: for +y (axis 1), u is z and w is
      // x. The reference below must choose them the same way for its corners to line up.
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      auto coord = [](const VoxelVertex& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); };
      const float u0 = coord(v[0], u), u1 = coord(v[2], u), w0 = coord(v[0], w),
                  w1 = coord(v[2], w);
      const int plane = static_cast<int>(coord(v[0], axis));
      // Corners 0 to 3 stand at (u0, w0), (u1, w0), (u1, w1) and (u0, w1), so each weight is 1 at
      // its own corner and 0 at the others.
      auto aoAt = [&](float pu, float pw) {  // bilinear over the rectangle
        const float s = (pu - u0) / (u1 - u0), t = (pw - w0) / (w1 - w0);
        return (1 - s) * (1 - t) * v[0].ao + s * (1 - t) * v[1].ao + s * t * v[2].ao +
               (1 - s) * t * v[3].ao;
      };
      for (int a = static_cast<int>(u0); a < static_cast<int>(u1); ++a)
        for (int b = static_cast<int>(w0); b < static_cast<int>(w1); ++b) {
          int cell[3];
          // A positive face lies on the far side of its voxel: the top of a voxel at y = 0 is on
          // plane 1, so its cell is 1 - 1 = 0. A negative face shares its voxel's coordinate.
          cell[axis] = positive ? plane - 1 : plane;
          cell[u] = a;
          cell[w] = b;
          const auto key = std::make_tuple(cell[0], cell[1], cell[2], static_cast<int>(v[0].face));
          ASSERT_EQ(covered.count(key), 0u) << "unit face covered twice";
          covered[key] = {
              v[0].colorIndex,
              {aoAt(a, b), aoAt(a + 1.0f, b), aoAt(a + 1.0f, b + 1.0f), aoAt(a, b + 1.0f)}};
        }
    }

    // Reference: every exposed unit face with its corner occlusion.
    std::size_t exposed = 0;
    for (const auto& [pos, color] : filled) {
      const auto [x, y, z] = pos;
      for (int face = 0; face < 6; ++face) {
        const int axis = face / 2, sign = face % 2 == 0 ? 1 : -1;
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        int front[3] = {x, y, z};
        front[axis] += sign;
        if (at(front[0], front[1], front[2]) != 0) continue;
        ++exposed;
        const auto it = covered.find({x, y, z, face});
        ASSERT_NE(it, covered.end()) << "exposed face missing";
        EXPECT_EQ(it->second.first, color);
        // Steps towards the four corners, in the order in which the covered corner values were
        // stored above.
        static constexpr int kCu[4] = {-1, 1, 1, -1}, kCw[4] = {-1, -1, 1, 1};
        for (int c = 0; c < 4; ++c) {
          int s1[3] = {front[0], front[1], front[2]}, s2[3] = {front[0], front[1], front[2]},
              cr[3] = {front[0], front[1], front[2]};
          s1[u] += kCu[c];
          s2[w] += kCw[c];
          cr[u] += kCu[c];
          cr[w] += kCw[c];
          const bool b1 = at(s1[0], s1[1], s1[2]) != 0, b2 = at(s2[0], s2[1], s2[2]) != 0,
                     b3 = at(cr[0], cr[1], cr[2]) != 0;
          // Two filled sides close the corner completely, whatever the diagonal holds. Otherwise
          // each filled neighbour takes one away: one side and the diagonal leave 3 - 1 - 1 = 1.
          const int want = (b1 && b2) ? 0 : 3 - b1 - b2 - b3;
          EXPECT_NEAR(it->second.second[c], want, 1e-5) << "round " << round;
        }
      }
    }
    // Each exposed face was found above, so equal sizes mean that the mesh covers no further face,
    // such as one between two filled voxels.
    EXPECT_EQ(covered.size(), exposed) << "faces covered that are not exposed";
  }
}

}  // namespace
}  // namespace velmora::engine
