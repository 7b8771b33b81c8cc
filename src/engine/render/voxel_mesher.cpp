#include "engine/render/voxel_mesher.hpp"

#include <array>

namespace velmora::engine {

namespace {

// A dense grid of palette entries in our axes; cells outside read as empty.
class Grid {
 public:
  Grid(int nx, int ny, int nz)
      : n_{nx, ny, nz}, cells_(static_cast<std::size_t>(nx) * ny * nz, 0) {}
  std::uint8_t at(int x, int y, int z) const {
    if (x < 0 || y < 0 || z < 0 || x >= n_[0] || y >= n_[1] || z >= n_[2]) return 0;
    return cells_[index(x, y, z)];
  }
  std::uint8_t at(const std::array<int, 3>& p) const { return at(p[0], p[1], p[2]); }
  void set(int x, int y, int z, std::uint8_t v) { cells_[index(x, y, z)] = v; }
  int size(int axis) const { return n_[axis]; }

 private:
  std::size_t index(int x, int y, int z) const {
    return (static_cast<std::size_t>(z) * n_[1] + y) * n_[0] + x;
  }
  std::array<int, 3> n_;
  std::vector<std::uint8_t> cells_;
};

// Ambient occlusion of one corner from the two edge neighbours and the diagonal neighbour in the
// layer in front of the face.
std::uint8_t cornerAo(bool side1, bool side2, bool corner) {
  if (side1 && side2) return 0;
  return static_cast<std::uint8_t>(3 - (side1 ? 1 : 0) - (side2 ? 1 : 0) - (corner ? 1 : 0));
}

// What a face cell needs to be merged with its neighbour: same entry, same four corner values.
// 0 means "no face here".
using CellKey = std::uint32_t;

CellKey makeKey(std::uint8_t color, const std::array<std::uint8_t, 4>& ao) {
  return (static_cast<CellKey>(color) << 8) | (ao[0] << 6) | (ao[1] << 4) | (ao[2] << 2) | ao[3];
}
std::uint8_t keyColor(CellKey key) { return static_cast<std::uint8_t>(key >> 8); }
std::uint8_t keyAo(CellKey key, int corner) {
  return static_cast<std::uint8_t>((key >> (6 - 2 * corner)) & 3);
}

}  // namespace

VoxelMesh meshVoxelModel(const VoxelModel& model) {
  VoxelMesh mesh;
  // MagicaVoxel (x, y, z up) to ours (x, y up, z): x -> x, z -> y, y -> z.
  mesh.sizeX = model.sizeX;
  mesh.sizeY = model.sizeZ;
  mesh.sizeZ = model.sizeY;
  if (mesh.sizeX <= 0 || mesh.sizeY <= 0 || mesh.sizeZ <= 0) return mesh;
  Grid grid(mesh.sizeX, mesh.sizeY, mesh.sizeZ);
  for (const auto& v : model.voxels) {
    if (v.colorIndex == 0 || v.x >= model.sizeX || v.y >= model.sizeY || v.z >= model.sizeZ)
      continue;
    grid.set(v.x, v.z, v.y, v.colorIndex);
  }

  std::vector<CellKey> mask;
  for (int axis = 0; axis < 3; ++axis) {
    // u and v span the face plane; they are chosen so that (u, v, axis) is a cyclic order.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const int nu = grid.size(u), nv = grid.size(v), nd = grid.size(axis);
    mask.assign(static_cast<std::size_t>(nu) * nv, 0);
    for (int sign = 1; sign >= -1; sign -= 2) {
      const auto face = static_cast<std::uint8_t>(axis * 2 + (sign > 0 ? 0 : 1));
      for (int d = 0; d < nd; ++d) {
        // Build the mask of faces in this slice looking along sign * axis.
        for (int j = 0; j < nv; ++j) {
          for (int i = 0; i < nu; ++i) {
            std::array<int, 3> p{};
            p[axis] = d;
            p[u] = i;
            p[v] = j;
            const std::uint8_t color = grid.at(p);
            std::array<int, 3> front = p;
            front[axis] += sign;
            CellKey key = 0;
            if (color != 0 && grid.at(front) == 0) {
              // Corners in order (u-, v-), (u+, v-), (u+, v+), (u-, v+) of the cell.
              std::array<std::uint8_t, 4> ao{};
              static constexpr int kCornerU[4] = {-1, 1, 1, -1};
              static constexpr int kCornerV[4] = {-1, -1, 1, 1};
              for (int c = 0; c < 4; ++c) {
                std::array<int, 3> s1 = front, s2 = front, cr = front;
                s1[u] += kCornerU[c];
                s2[v] += kCornerV[c];
                cr[u] += kCornerU[c];
                cr[v] += kCornerV[c];
                ao[c] = cornerAo(grid.at(s1) != 0, grid.at(s2) != 0, grid.at(cr) != 0);
              }
              key = makeKey(color, ao);
            }
            mask[static_cast<std::size_t>(j) * nu + i] = key;
          }
        }
        // Greedy merge: grow each unvisited cell along u, then along v, while the keys match.
        for (int j = 0; j < nv; ++j) {
          for (int i = 0; i < nu;) {
            const CellKey key = mask[static_cast<std::size_t>(j) * nu + i];
            if (key == 0) {
              ++i;
              continue;
            }
            int w = 1;
            while (i + w < nu && mask[static_cast<std::size_t>(j) * nu + i + w] == key) ++w;
            int h = 1;
            for (; j + h < nv; ++h) {
              bool rowMatches = true;
              for (int k = 0; k < w; ++k) {
                if (mask[static_cast<std::size_t>(j + h) * nu + i + k] != key) {
                  rowMatches = false;
                  break;
                }
              }
              if (!rowMatches) break;
            }
            for (int jj = 0; jj < h; ++jj)
              for (int ii = 0; ii < w; ++ii)
                mask[static_cast<std::size_t>(j + jj) * nu + i + ii] = 0;

            // Emit the rectangle on the voxel's outer side.
            const float plane = static_cast<float>(sign > 0 ? d + 1 : d);
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            const int cu[4] = {i, i + w, i + w, i};
            const int cv[4] = {j, j, j + h, j + h};
            for (int c = 0; c < 4; ++c) {
              float pos[3];
              pos[axis] = plane;
              pos[u] = static_cast<float>(cu[c]);
              pos[v] = static_cast<float>(cv[c]);
              mesh.vertices.push_back(
                  {pos[0], pos[1], pos[2], face, keyAo(key, c), keyColor(key), 0});
            }
            // (u, v, axis) is cyclic, so corners 0-1-2 wind with cross(e_u, e_v) = +axis.
            // Split along the diagonal whose corners are the brighter pair, so occlusion
            // shades evenly instead of along one triangle.
            const bool flip = keyAo(key, 0) + keyAo(key, 2) < keyAo(key, 1) + keyAo(key, 3);
            std::array<std::uint32_t, 6> tri = flip
                                                   ? std::array<std::uint32_t, 6>{1, 2, 3, 1, 3, 0}
                                                   : std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3};
            if (sign < 0) {
              std::swap(tri[1], tri[2]);
              std::swap(tri[4], tri[5]);
            }
            for (auto t : tri) mesh.indices.push_back(base + t);
            i += w;
          }
        }
      }
    }
  }
  return mesh;
}

}  // namespace velmora::engine
