// Terrain blocks. A top block of level n is laid with its origin at y = -1 and is 2n + 2 units
// tall, so its upper face is at y = n; the base block is laid 4 units lower and reaches up to y =
// -2, under every top block. Blocks are 2 x 2 units across, centred on their origin, so the random
// quarter turns of the track leave it seamless; their sides look alike on all four faces.

#include <algorithm>
#include <string>

#include "assetgen/content.hpp"
#include "assetgen/template_json.hpp"
#include "assetgen/vox_writer.hpp"

namespace velmora::tools {

namespace {

constexpr float kVoxel = 1.0f / 8;  // terrain voxels are an eighth of a unit
constexpr int kSide = 16;           // 2 units

// Distance of a column (x, z) of the footprint from the block's edge, in voxels.
int edgeDistance(int x, int z) {
  const int dx = std::min(x, kSide - 1 - x), dz = std::min(z, kSide - 1 - z);
  return std::min(dx, dz);
}

enum class World { Urban, Moon, Candy, Marathon };

// Paints a top block of the given world and level into a grid of kSide x h x kSide.
VoxelGrid topBlock(World world, int level) {
  const int h = (2 * level + 2) * 8;
  VoxelGrid g(kSide, h, kSide);
  const std::uint32_t seed = 1000u * static_cast<std::uint32_t>(world) + level;
  switch (world) {
    case World::Urban: {
      // Concrete body with a brick band on the taller blocks, a kerb rim, paving slabs on top.
      g.pen(kConcrete);
      g.box(0, 0, 0, kSide - 1, h - 1, kSide - 1);
      g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 1, kPavementDark, 0.18, seed);
      for (int y = h - 11; y >= 0; y -= 8)
        g.replace(0, y, 0, kSide - 1, y, kSide - 1, kConcrete, kPavementDark);
      if (level >= 1) {
        for (int y = h - 10; y >= std::max(0, h - 10 - 8 * level); --y)
          for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
              if (edgeDistance(x, z) != 0) continue;
              const int row = (h - 10 - y);
              const bool mortar = row % 3 == 2 || ((x + z + (row / 3) * 2) % 4 == 0);
              g.tint(x, y, z,
                     mortar ? kPavementDark : ((hash3(x, y, z, seed) & 3) ? kBrick : kBrickDark));
            }
      }
      // Kerb: the top two voxels of the sides and a rim one voxel wide on top.
      for (int y = h - 3; y < h; ++y)
        for (int z = 0; z < kSide; ++z)
          for (int x = 0; x < kSide; ++x)
            if (edgeDistance(x, z) == 0 || y == h - 1)
              g.tint(x, y, z, edgeDistance(x, z) <= 0 ? kKerb : kPavement);
      for (int z = 1; z < kSide - 1; ++z)
        for (int x = 1; x < kSide - 1; ++x) {
          const bool joint = (x % 5 == 0) || (z % 5 == 0);
          g.tint(x, h - 1, z,
                 level == 0 ? ((hash3(x, 0, z, seed) & 7) == 0 ? kAsphaltLight : kAsphalt)
                            : (joint ? kPavementDark : kPavement));
        }
      // A drain cover on the street block, a crack on the others: turned blocks vary the track.
      if (level == 0) {
        g.pen(kCharcoal);
        g.box(10, h - 1, 10, 12, h - 1, 12);
        g.tint(11, h - 1, 10, kDarkGrey), g.tint(11, h - 1, 12, kDarkGrey);
      } else {
        for (int i = 0; i < 4; ++i) g.tint(3 + i, h - 1, 4 + (i % 2), kPavementDark);
      }
      break;
    }
    case World::Moon: {
      g.pen(kRegolith);
      g.box(0, 0, 0, kSide - 1, h - 1, kSide - 1);
      for (int y = 0; y < h; ++y) {
        const int band = (y + static_cast<int>(hash3(0, y / 5, 0, seed) % 3)) / 6;
        if (band % 2) g.replace(0, y, 0, kSide - 1, y, kSide - 1, kRegolith, kRegolithDark);
      }
      g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 1, kCrater, 0.06, seed + 1);
      g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 1, kRegolithLight, 0.08, seed + 2);
      g.replace(0, h - 2, 0, kSide - 1, h - 1, kSide - 1, kRegolithDark, kRegolithLight);
      g.replace(0, h - 1, 0, kSide - 1, h - 1, kSide - 1, kRegolithLight, kRegolith);
      // Craters: shallow bowls with a raised light rim.
      const struct { int x, z, r; } craters[] = {{5, 5, 3}, {11, 10, 2}, {4, 12, 1}};
      for (const auto& c : craters) {
        for (int z = 0; z < kSide; ++z)
          for (int x = 0; x < kSide; ++x) {
            const int dx = x - c.x, dz = z - c.z, d2 = dx * dx + dz * dz;
            if (d2 <= c.r * c.r) {
              g.clear(x, h - 1, z);
              g.tint(x, h - 2, z, kCrater);
            } else if (d2 <= (c.r + 1) * (c.r + 1)) {
              g.tint(x, h - 1, z, kRegolithLight);
            }
          }
      }
      break;
    }
    case World::Candy: {
      // Biscuit with baking holes, icing on top that drips down the sides, sprinkles.
      const std::uint8_t icing = level % 3 == 0 ? kIcingPink : (level % 3 == 1 ? kIcing : kMint);
      g.pen(kBiscuit);
      g.box(0, 0, 0, kSide - 1, h - 1, kSide - 1);
      g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 1, kBiscuitDark, 0.12, seed);
      for (int y = 3; y < h - 4; y += 5)
        for (int z = 0; z < kSide; ++z)
          for (int x = 0; x < kSide; ++x)
            if (edgeDistance(x, z) == 0 && ((x + z) % 5 == 2)) g.tint(x, y, z, kChoco);
      for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
          if (edgeDistance(x, z) != 0) continue;
          const int along = (z == 0 || z == kSide - 1) ? x : z;
          const int drip =
              2 + static_cast<int>(hash3(along, 0, 0, seed + 5) % 4) + ((along % 7 == 3) ? 3 : 0);
          for (int y = h - drip; y < h; ++y) g.tint(x, y, z, icing);
        }
      for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
          g.tint(x, h - 1, z, icing);
          const std::uint32_t r = hash3(x, 1, z, seed + 9);
          if (edgeDistance(x, z) >= 1 && r % 9 == 0) {
            const std::uint8_t sprinkles[] = {kCandyBlue, kCandyYellow, kCandyGreen,
                                              kHotPink,   kLavender,    kWhite};
            g.tint(x, h - 1, z, sprinkles[(r / 9) % 6]);
          }
        }
      break;
    }
    case World::Marathon: {
      // Soil under a grass track: lane lines run along x either side of the runner's lane.
      g.pen(kSoil);
      g.box(0, 0, 0, kSide - 1, h - 1, kSide - 1);
      g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 1, kSoilDark, 0.25, seed);
      g.pen(kGrass);
      g.box(0, h - 3, 0, kSide - 1, h - 1, kSide - 1);
      for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
          const std::uint32_t r = hash3(x, 2, z, seed);
          if (r % 3 == 0)
            g.tint(x, h - 1, z, kGrassLight);
          else if (r % 5 == 0)
            g.tint(x, h - 1, z, kGrassDark);
          const int len = 1 + static_cast<int>(r % 3);
          if (edgeDistance(x, z) == 0) {
            for (int y = h - 3 - len; y < h - 3; ++y) g.tint(x, y, z, kGrassDark);
          }
        }
      // World z of voxel k is -0.5 + (k + 0.5) / 8: the lines at k = 3..4 and 11..12 border the
      // lane.
      for (int x = 0; x < kSide; ++x)
        for (int z : {4, 12}) g.tint(x, h - 1, z, kLaneWhite);
      break;
    }
  }
  return g;
}

VoxelGrid baseBlock() {
  // Shared by every world and mostly out of sight: packed earth with stones, a little narrower in z
  // than the top blocks so that their fronts hide it where both overlap.
  const int h = 48;
  VoxelGrid g(kSide, h, kSide - 2);
  g.pen(kSoilDark);
  g.box(0, 0, 0, kSide - 1, h - 1, kSide - 3);
  g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 3, kSoil, 0.22, 77);
  g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 3, kDarkGrey, 0.07, 78);
  g.speckle(0, 0, 0, kSide - 1, h - 1, kSide - 3, kGrey, 0.03, 79);
  return g;
}

// Writes the model and the template of one block.
void emitBlock(Output& out, const std::string& name, const VoxelGrid& grid, float scaleY) {
  out.sketch("Terrain", name, grid);
  const std::string model = "Models/Terrain/" + name + ".vox";
  out.add(model, voxBytes({wholeModel(grid, "block")}));
  Json root = object(name);
  root["scale"] = vec({2, scaleY, 1});
  // In root units: 1 x 1 x 2 becomes 2 x (2n + 2) x 2 world units.
  root["collider"] = collider({0, 0, 0}, {1, 1, 2});
  root["rigidbody"] = rigidbody(true);
  Json child = object("Block");
  child["scale"] = vec({0.5f, 1 / scaleY, 1});
  child["mesh"] = mesh(model, "block", kVoxel);
  root["children"] = Json::array({child});
  out.addJson("Terrain/" + name + ".template.json", templateJson(root));
}

}  // namespace

void makeTerrain(Output& out) {
  emitBlock(out, "Ground-1_Ver1", baseBlock(), 6);
  const struct {
    World world;
    const char* prefix;
    int levels;
  } sets[] = {{World::Urban, "", 4},
              {World::Moon, "Moon_", 4},
              {World::Candy, "Candy_", 4},
              {World::Marathon, "Marathon_", 1}};
  for (const auto& set : sets)
    for (int level = 0; level < set.levels; ++level)
      emitBlock(out, std::string(set.prefix) + "Ground" + std::to_string(level) + "_Ver1",
                topBlock(set.world, level), static_cast<float>(2 * level + 2));
}

}  // namespace velmora::tools
