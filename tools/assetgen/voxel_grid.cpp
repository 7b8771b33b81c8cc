/*
 * Draws voxels into two parallel arrays, one of colours and one of part numbers, and cuts the
 * finished grid into models. The shape calls go through set() or clear(), which drop coordinates
 * outside the grid, so a shape may overhang the edges. Drawing takes its colour and part from the
 * pen, so the pen must be chosen first, and later shapes overwrite earlier ones. Cutting measures
 * the box around the wanted voxels, then copies them relative to its corner while swapping y and z
 * for the model's z-up axes.
 */
#include "assetgen/voxel_grid.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::tools {

// Unsigned arithmetic wraps, so negative coordinates are fine and the result is the same on each
// run. The coordinates are mixed in one after another, so swapping two of them gives a different
// hash. Changing a constant or the order changes every speckle pattern.
std::uint32_t hash3(int x, int y, int z, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B1u;
  for (std::uint32_t v : {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                          static_cast<std::uint32_t>(z)}) {
    h ^= v + 0x7F4A7C15u + (h << 6) + (h >> 2);
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
  }
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

VoxelGrid::VoxelGrid(int sx, int sy, int sz)
    : sx_(sx),
      sy_(sy),
      sz_(sz),
      colours_(static_cast<std::size_t>(sx) * sy * sz, kEmpty),
      parts_(static_cast<std::size_t>(sx) * sy * sz, 0) {
  // The limit of 256 lets cut() store a voxel's distance from the corner of its box in one byte.
  if (sx < 1 || sy < 1 || sz < 1 || sx > 256 || sy > 256 || sz > 256)
    throw std::invalid_argument("voxel grid size out of range");
}

bool VoxelGrid::inside(int x, int y, int z) const {
  return x >= 0 && y >= 0 && z >= 0 && x < sx_ && y < sy_ && z < sz_;
}

std::uint8_t VoxelGrid::at(int x, int y, int z) const {
  return inside(x, y, z) ? colours_[index(x, y, z)] : std::uint8_t{kEmpty};
}

// 0 is also a valid part number, so ask at() whether the voxel is filled before relying on this.
std::uint8_t VoxelGrid::partAt(int x, int y, int z) const {
  return inside(x, y, z) ? parts_[index(x, y, z)] : 0;
}

void VoxelGrid::set(int x, int y, int z) {
  if (!inside(x, y, z)) return;
  colours_[index(x, y, z)] = pen_.colour;
  parts_[index(x, y, z)] = pen_.part;
}

void VoxelGrid::clear(int x, int y, int z) {
  if (!inside(x, y, z)) return;
  colours_[index(x, y, z)] = kEmpty;
  parts_[index(x, y, z)] = 0;
}

void VoxelGrid::tint(int x, int y, int z, std::uint8_t colour) {
  // at() returns kEmpty outside the grid, so this test also guards the unchecked index().
  if (at(x, y, z) != kEmpty) colours_[index(x, y, z)] = colour;
}

// The corners may come in either order, since each axis is sorted by min and max.
void VoxelGrid::box(int x0, int y0, int z0, int x1, int y1, int z1) {
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
    for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z)
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) set(x, y, z);
}

void VoxelGrid::carve(int x0, int y0, int z0, int x1, int y1, int z1) {
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
    for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z)
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) clear(x, y, z);
}

void VoxelGrid::ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz) {
  // These limits only bound the search; the distance test below decides which voxels are filled.
  const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
  const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
  const int z0 = static_cast<int>(std::floor(cz - rz)), z1 = static_cast<int>(std::ceil(cz + rz));
  for (int y = y0; y <= y1; ++y)
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        // Adding 0.5 measures from the voxel's centre. With cx = 2 and rx = 2, voxels 0 to 3 can
        // pass (dx from -0.75 to 0.75) while voxel 4 gives 1.25 and fails. A whole-number centre
        // thus gives an even width, and a centre ending in .5 an odd one.
        const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, dz = (z + 0.5f - cz) / rz;
        if (dx * dx + dy * dy + dz * dz <= 1.0f) set(x, y, z);
      }
}

void VoxelGrid::cylinderY(float cx, float cz, float r, int y0, int y1) {
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
    for (int z = static_cast<int>(std::floor(cz - r)); z <= static_cast<int>(std::ceil(cz + r));
         ++z)
      for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r));
           ++x) {
        const float dx = x + 0.5f - cx, dz = z + 0.5f - cz;
        // Comparing squares avoids a root. With cx = cz = 1 and r = 1 the four voxels around the
        // axis are each at 0.5, so the disc is 2 by 2.
        if (dx * dx + dz * dz <= r * r) set(x, y, z);
      }
}

void VoxelGrid::cylinderX(float cy, float cz, float r, int x0, int x1) {
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
    for (int z = static_cast<int>(std::floor(cz - r)); z <= static_cast<int>(std::ceil(cz + r));
         ++z)
      for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r));
           ++y) {
        const float dy = y + 0.5f - cy, dz = z + 0.5f - cz;
        if (dy * dy + dz * dz <= r * r) set(x, y, z);
      }
}

void VoxelGrid::cylinderZ(float cx, float cy, float r, int z0, int z1) {
  for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z)
    for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r));
         ++y)
      for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r));
           ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        if (dx * dx + dy * dy <= r * r) set(x, y, z);
      }
}

namespace {

// Walks the drawing and hands put the character's place in its line, the line's number from the
// top and the legend colour. Lines may differ in length; a short one just leaves the rest
// untouched.
template <typename Put>
void drawRows(std::initializer_list<std::string_view> rows,
              const std::map<char, std::uint8_t>& legend, Put put) {
  int row = 0;
  for (std::string_view line : rows) {
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
      const char c = line[i];
      // Blanks are skipped before the lookup, so a legend entry for either character has no
      // effect.
      if (c == '.' || c == ' ') continue;
      const auto found = legend.find(c);
      if (found == legend.end())
        throw std::invalid_argument(std::string("no colour for '") + c + "'");
      put(i, row, found->second);
    }
    // Counted for blank lines too, so an empty string leaves a gap one row high.
    ++row;
  }
}

}  // namespace

void VoxelGrid::rows(int x0, int yTop, int z0, int z1,
                     std::initializer_list<std::string_view> lines,
                     const std::map<char, std::uint8_t>& legend) {
  // The colour of each character travels through the pen, so the caller's pen is kept here and put
  // back after drawing.
  const Pen saved = pen_;
  drawRows(lines, legend, [&](int i, int row, std::uint8_t c) {
    pen_.colour = c;
    // With x0 = 4 and yTop = 9, the lines "AB" and "A." fill (4, 9), (5, 9) and (4, 8) at each
    // depth.
    for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z) set(x0 + i, yTop - row, z);
  });
  pen_ = saved;
}

void VoxelGrid::rowsZ(int z0, int yTop, int x0, int x1,
                      std::initializer_list<std::string_view> lines,
                      const std::map<char, std::uint8_t>& legend) {
  const Pen saved = pen_;
  drawRows(lines, legend, [&](int i, int row, std::uint8_t c) {
    pen_.colour = c;
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) set(x, yTop - row, z0 + i);
  });
  pen_ = saved;
}

void VoxelGrid::rowsTop(int x0, int zFar, int y0, int y1,
                        std::initializer_list<std::string_view> lines,
                        const std::map<char, std::uint8_t>& legend) {
  const Pen saved = pen_;
  drawRows(lines, legend, [&](int i, int row, std::uint8_t c) {
    pen_.colour = c;
    // z grows away from the camera, so the first line gets the largest z, as on a map seen from
    // above.
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) set(x0 + i, y, zFar - row);
  });
  pen_ = saved;
}

void VoxelGrid::speckle(int x0, int y0, int z0, int x1, int y1, int z1, std::uint8_t colour,
                        double chance, std::uint32_t seed) {
  // A chance of 0.25 gives a limit of 1073741823, about a quarter of the hash range. The chance
  // must lie between 0 and 1, or the conversion to 32 bits is undefined.
  const auto limit = static_cast<std::uint32_t>(chance * 4294967295.0);
  // Unlike in box(), the corners are not sorted: a first corner above the second selects nothing.
  for (int y = y0; y <= y1; ++y)
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        if (at(x, y, z) != kEmpty && hash3(x, y, z, seed) < limit) tint(x, y, z, colour);
}

void VoxelGrid::replace(int x0, int y0, int z0, int x1, int y1, int z1, std::uint8_t from,
                        std::uint8_t to) {
  for (int y = y0; y <= y1; ++y)
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        if (at(x, y, z) == from) tint(x, y, z, to);
}

void VoxelGrid::mirrorZ() {
  for (int y = 0; y < sy_; ++y)
    for (int z = 0; z < sz_; ++z)
      for (int x = 0; x < sx_; ++x) {
        const int mz = sz_ - 1 - z;
        // Copying in place is sound because only empty targets are written: once z has filled mz,
        // the later visit to mz finds z filled. Where both sides are filled, each keeps its own
        // colour and part.
        if (at(x, y, z) != kEmpty && at(x, y, mz) == kEmpty) {
          colours_[index(x, y, mz)] = colours_[index(x, y, z)];
          parts_[index(x, y, mz)] = parts_[index(x, y, z)];
        }
      }
}

namespace {

// Makes two passes: the first finds the box, the second copies the voxels, and both must use the
// same filter. With anyPart set, part is only recorded as the id.
GridPart cut(const VoxelGrid& g, bool anyPart, std::uint8_t part) {
  GridPart p;
  p.id = part;
  // Starting values beyond any grid coordinate, so the first matching voxel replaces them all.
  p.minX = p.minY = p.minZ = 1 << 20;
  p.maxX = p.maxY = p.maxZ = -1;
  bool any = false;
  for (int y = 0; y < g.sizeY(); ++y)
    for (int z = 0; z < g.sizeZ(); ++z)
      for (int x = 0; x < g.sizeX(); ++x) {
        if (g.at(x, y, z) == kEmpty || (!anyPart && g.partAt(x, y, z) != part)) continue;
        any = true;
        p.minX = std::min(p.minX, x), p.maxX = std::max(p.maxX, x + 1);
        p.minY = std::min(p.minY, y), p.maxY = std::max(p.maxY, y + 1);
        p.minZ = std::min(p.minZ, z), p.maxZ = std::max(p.maxZ, z + 1);
      }
  if (!any) throw std::invalid_argument("empty voxel part");
  p.model.placed = true;
  // x and depth are measured from the middle of the grid, height from its floor. In a grid 16
  // wide, a part from 4 to 10 gets centreX = 7 - 8 = -1 and sizeX = 6.
  p.model.centreX = (p.minX + p.maxX) / 2 - g.sizeX() / 2;
  p.model.centreY = (p.minZ + p.maxZ) / 2 - g.sizeZ() / 2;
  p.model.centreZ = (p.minY + p.maxY) / 2;
  p.model.sizeX = p.maxX - p.minX;
  p.model.sizeY = p.maxZ - p.minZ;
  p.model.sizeZ = p.maxY - p.minY;
  for (int y = p.minY; y < p.maxY; ++y)
    for (int z = p.minZ; z < p.maxZ; ++z)
      for (int x = p.minX; x < p.maxX; ++x) {
        const std::uint8_t c = g.at(x, y, z);
        if (c == kEmpty || (!anyPart && g.partAt(x, y, z) != part)) continue;
        p.model.voxels.push_back({static_cast<std::uint8_t>(x - p.minX),
                                  static_cast<std::uint8_t>(z - p.minZ),
                                  static_cast<std::uint8_t>(y - p.minY), c});
      }
  return p;
}

}  // namespace

// The result also carries the cropped model, unnamed. An empty grid throws.
GridPart bounds(const VoxelGrid& grid) { return cut(grid, true, 0); }

std::vector<GridPart> split(const VoxelGrid& grid, const std::vector<std::string>& names) {
  // Finding the numbers in use first means cut() is never asked for an absent part. An empty grid
  // therefore gives an empty list instead of an exception.
  std::vector<bool> present(256, false);
  for (int y = 0; y < grid.sizeY(); ++y)
    for (int z = 0; z < grid.sizeZ(); ++z)
      for (int x = 0; x < grid.sizeX(); ++x)
        if (grid.at(x, y, z) != kEmpty) present[grid.partAt(x, y, z)] = true;
  std::vector<GridPart> parts;
  for (int id = 0; id < 256; ++id) {
    if (!present[id]) continue;
    // Only numbers in use need a name, part 0 included; names for absent parts are ignored.
    if (id >= static_cast<int>(names.size()) || names[id].empty())
      throw std::invalid_argument("voxel part without a name");
    GridPart p = cut(grid, false, static_cast<std::uint8_t>(id));
    p.model.name = names[id];
    parts.push_back(std::move(p));
  }
  return parts;
}

// The size and centre come from the box, not from the part, so parts taken with one shared box
// line up without further offsets. Voxels of the part outside the box are left out.
VoxModel partInBox(const VoxelGrid& grid, std::uint8_t part, const GridPart& box,
                   const std::string& name) {
  VoxModel m;
  m.name = name;
  m.sizeX = box.maxX - box.minX;
  m.sizeY = box.maxZ - box.minZ;
  m.sizeZ = box.maxY - box.minY;
  m.placed = true;
  // Must stay the same formula as in cut(), so that models from both agree on their place in the
  // scene.
  m.centreX = (box.minX + box.maxX) / 2 - grid.sizeX() / 2;
  m.centreY = (box.minZ + box.maxZ) / 2 - grid.sizeZ() / 2;
  m.centreZ = (box.minY + box.maxY) / 2;
  for (int y = box.minY; y < box.maxY; ++y)
    for (int z = box.minZ; z < box.maxZ; ++z)
      for (int x = box.minX; x < box.maxX; ++x) {
        const std::uint8_t c = grid.at(x, y, z);
        if (c == kEmpty || grid.partAt(x, y, z) != part) continue;
        m.voxels.push_back({static_cast<std::uint8_t>(x - box.minX),
                            static_cast<std::uint8_t>(z - box.minZ),
                            static_cast<std::uint8_t>(y - box.minY), c});
      }
  if (m.voxels.empty()) throw std::invalid_argument("empty voxel part: " + name);
  return m;
}

// The model is cropped to the filled voxels, so it can be smaller than the grid; an empty grid
// throws.
VoxModel wholeModel(const VoxelGrid& grid, const std::string& name) {
  GridPart p = cut(grid, true, 0);
  p.model.name = name;
  return p.model;
}

}  // namespace velmora::tools
