/*
 * Draws voxel grids as flat-shaded pictures from a fixed diagonal view and lays them out on a
 * contact sheet. A grid's box is projected first to size the image, then its filled voxels are
 * painted from far to near. The sheet picks a scale for every sketch, renders it on its own and
 * blends the result into the middle of its cell.
 */
#include "assetgen/preview.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::tools {

namespace {

struct Projected {
  double u, v;
};

Projected project(double x, double y, double z) {
  // Seen from (1, 1, -1): right is (1, 0, 1), up is (-1, 2, 1).
  return {(x + z) / std::sqrt(2.0), -(-x + 2 * y + z) / std::sqrt(6.0)};
}

}  // namespace

Image previewGrid(const VoxelGrid& g, double s) {
  // The projection is linear, so the eight corners of the grid's box bound every voxel. The 4
  // extra pixels below leave a margin of 2 on each side, which pt() adds back.
  double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
  for (int cx : {0, g.sizeX()})
    for (int cy : {0, g.sizeY()})
      for (int cz : {0, g.sizeZ()}) {
        const Projected p = project(cx, cy, cz);
        minU = std::min(minU, p.u), maxU = std::max(maxU, p.u);
        minV = std::min(minV, p.v), maxV = std::max(maxV, p.v);
      }
  Image img(static_cast<int>((maxU - minU) * s) + 4, static_cast<int>((maxV - minV) * s) + 4);
  struct Cell {
    int x, y, z;
  };
  std::vector<Cell> cells;
  for (int y = 0; y < g.sizeY(); ++y)
    for (int z = 0; z < g.sizeZ(); ++z)
      for (int x = 0; x < g.sizeX(); ++x)
        if (g.at(x, y, z) != kEmpty) cells.push_back({x, y, z});
  // Painter's order: a larger key is farther from the eye, so (0, 0, 0) with key 0 is painted
  // before (1, 0, 0) with key -1.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return (-a.x - a.y + a.z) > (-b.x - b.y + b.z);
  });
  auto pt = [&](double x, double y, double z) {
    const Projected p = project(x, y, z);
    return std::pair<double, double>{(p.u - minU) * s + 2, (p.v - minV) * s + 2};
  };
  for (const Cell& c : cells) {
    const Rgb base = palette()[g.at(c.x, c.y, c.z)];
    auto shade = [&](double k) {
      return Rgba{static_cast<std::uint8_t>(base.r * k), static_cast<std::uint8_t>(base.g * k),
                  static_cast<std::uint8_t>(base.b * k), 255};
    };
    const double x = c.x, y = c.y, z = c.z;
    if (g.at(c.x, c.y, c.z - 1) == kEmpty)
      img.polygon({pt(x, y, z), pt(x + 1, y, z), pt(x + 1, y + 1, z), pt(x, y + 1, z)},
                  shade(0.72));
    if (g.at(c.x + 1, c.y, c.z) == kEmpty)
      img.polygon(
          {pt(x + 1, y, z), pt(x + 1, y, z + 1), pt(x + 1, y + 1, z + 1), pt(x + 1, y + 1, z)},
          shade(0.86));
    if (g.at(c.x, c.y + 1, c.z) == kEmpty)
      img.polygon(
          {pt(x, y + 1, z), pt(x + 1, y + 1, z), pt(x + 1, y + 1, z + 1), pt(x, y + 1, z + 1)},
          shade(1.0));
  }
  return img;
}

Image previewSheet(const std::vector<const Output::Sketch*>& sketches, int columns, int cell) {
  // Rounds up, so 7 sketches in 3 columns take 3 rows; columns must not be zero.
  const int rows = (static_cast<int>(sketches.size()) + columns - 1) / columns;
  Image sheet(columns * cell, std::max(1, rows) * cell, {238, 240, 244, 255});
  for (std::size_t i = 0; i < sketches.size(); ++i) {
    const VoxelGrid& g = sketches[i]->grid;
    // An upper bound on the projected width and height in voxels, so the picture fits its cell;
    // the 1 prevents division by zero for an empty grid.
    const double extent =
        std::max({g.sizeX() + g.sizeZ(), g.sizeY() + (g.sizeX() + g.sizeZ()) / 2, 1});
    const Image pic = previewGrid(g, (cell - 16) / extent);
    const int ox = static_cast<int>(i % columns) * cell + (cell - pic.width()) / 2;
    const int oy = static_cast<int>(i / columns) * cell + (cell - pic.height()) / 2;
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        const Rgba p = pic.at(x, y);
        if (p.a) sheet.blend(ox + x, oy + y, p);
      }
  }
  return sheet;
}

}  // namespace velmora::tools
