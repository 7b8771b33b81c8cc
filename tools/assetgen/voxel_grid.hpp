#pragma once
// A box of voxels in the game's axes (x right, y up, z away from the camera), each holding a
// palette colour and the number of the body part it belongs to. Shapes are drawn with a pen (the
// colour and part in use) from boxes, ellipsoids, cylinders and hand-drawn rows of characters;
// split() cuts the result into one model per part.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assetgen/palette.hpp"

namespace velmora::tools {

// What a pen draws: a colour and a part number.
struct Pen {
  std::uint8_t colour = kWhite;
  std::uint8_t part = 0;
};

// Deterministic hash of integer coordinates, for speckles and scattered details.
std::uint32_t hash3(int x, int y, int z, std::uint32_t seed);

// A dense voxel box.
class VoxelGrid {
 public:
  // An empty box of sx × sy × sz voxels.
  VoxelGrid(int sx, int sy, int sz);

  // Size along x, y (up) and z, in voxels.
  int sizeX() const { return sx_; }
  int sizeY() const { return sy_; }
  int sizeZ() const { return sz_; }

  // Chooses the colour and part that the drawing calls below use.
  void pen(std::uint8_t colour, std::uint8_t part = 0) { pen_ = {colour, part}; }
  // Changes only the colour of the pen.
  void colour(std::uint8_t colour) { pen_.colour = colour; }
  // Changes only the part of the pen.
  void part(std::uint8_t part) { pen_.part = part; }

  // True inside the box.
  bool inside(int x, int y, int z) const;
  // The colour at a voxel (kEmpty outside or when empty).
  std::uint8_t at(int x, int y, int z) const;
  // The part at a voxel (0 when empty).
  std::uint8_t partAt(int x, int y, int z) const;
  // Sets one voxel with the pen (ignored outside).
  void set(int x, int y, int z);
  // Empties one voxel.
  void clear(int x, int y, int z);
  // Recolours one voxel that is filled (keeps its part).
  void tint(int x, int y, int z, std::uint8_t colour);

  // Fills the inclusive box [x0, x1] × [y0, y1] × [z0, z1].
  void box(int x0, int y0, int z0, int x1, int y1, int z1);
  // Empties the inclusive box.
  void carve(int x0, int y0, int z0, int x1, int y1, int z1);
  // Fills every voxel whose centre lies inside the ellipsoid (centre and radii in voxel units).
  void ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz);
  // Fills a cylinder along y: centre (cx, cz), radius r, from y0 to y1 inclusive.
  void cylinderY(float cx, float cz, float r, int y0, int y1);
  // Fills a cylinder along x.
  void cylinderX(float cy, float cz, float r, int x0, int x1);
  // Fills a cylinder along z.
  void cylinderZ(float cx, float cy, float r, int z0, int z1);
  // Draws rows of characters in the x-y plane, extruded from z0 to z1: rows[0] is the top row at
  // y = yTop, character i of a row is at x = x0 + i. Characters found in the legend draw with that
  // colour (keeping the pen's part); '.' and ' ' leave voxels as they are.
  void rows(int x0, int yTop, int z0, int z1, std::initializer_list<std::string_view> rows,
            const std::map<char, std::uint8_t>& legend);
  // The same in the z-y plane (character i of a row is at z = z0 + i), extruded from x0 to x1.
  void rowsZ(int z0, int yTop, int x0, int x1, std::initializer_list<std::string_view> rows,
             const std::map<char, std::uint8_t>& legend);
  // The same in the x-z plane seen from above (rows[0] at z = zFar, going towards smaller z),
  // extruded from y0 to y1.
  void rowsTop(int x0, int zFar, int y0, int y1, std::initializer_list<std::string_view> rows,
               const std::map<char, std::uint8_t>& legend);
  // Recolours every filled voxel of the box with the given colour when hash3 < chance × 2^32.
  void speckle(int x0, int y0, int z0, int x1, int y1, int z1, std::uint8_t colour, double chance,
               std::uint32_t seed);
  // Recolours filled voxels of one colour inside the box to another.
  void replace(int x0, int y0, int z0, int x1, int y1, int z1, std::uint8_t from, std::uint8_t to);
  // Copies every filled voxel mirrored in z (z -> sizeZ - 1 - z) where the target is empty.
  void mirrorZ();

 private:
  std::size_t index(int x, int y, int z) const {
    return (static_cast<std::size_t>(y) * sz_ + z) * sx_ + x;
  }
  int sx_, sy_, sz_;
  Pen pen_;
  std::vector<std::uint8_t> colours_;
  std::vector<std::uint8_t> parts_;
};

// A voxel model in MagicaVoxel's axes (z up): x = our x, y = our z, z = our y.
struct VoxModel {
  std::string name;                     // the shape's name in the file's scene graph
  int sizeX = 0, sizeY = 0, sizeZ = 0;  // MagicaVoxel axes
  // One voxel: its place in the model and its palette index.
  struct Voxel {
    std::uint8_t x, y, z, colour;
  };
  std::vector<Voxel> voxels;
  // Where the model's centre sits in an editor's scene (MagicaVoxel axes); parts cut from one grid
  // keep their places so that the file opens assembled.
  bool placed = false;
  int centreX = 0, centreY = 0, centreZ = 0;
};

// One part cut out of a grid: its model and where its box sits in the grid.
struct GridPart {
  std::uint8_t id = 0;  // the part number
  VoxModel model;       // its voxels, cut to its own box
  // Box of the part in grid voxels (inclusive minimum, exclusive maximum), our axes.
  int minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
  // Centre of the box in grid voxel units, along x, y and z.
  float centreX() const { return 0.5f * (minX + maxX); }
  float centreY() const { return 0.5f * (minY + maxY); }
  float centreZ() const { return 0.5f * (minZ + maxZ); }
};

// Box of every filled voxel of the grid (same fields as a part's box).
GridPart bounds(const VoxelGrid& grid);

// Cuts the grid into one model per part number present, in ascending part order; names[i] names
// part i (parts without a name are an error).
std::vector<GridPart> split(const VoxelGrid& grid, const std::vector<std::string>& names);

// One part's voxels in a model whose size is the given box (a part of the grid's bounds, say): the
// part keeps its place inside that box.
VoxModel partInBox(const VoxelGrid& grid, std::uint8_t part, const GridPart& box,
                   const std::string& name);

// The whole grid as one model.
VoxModel wholeModel(const VoxelGrid& grid, const std::string& name);

}  // namespace velmora::tools
