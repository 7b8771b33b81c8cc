// Obstacles. The origin of each is the middle of its bottom face; its root carries the depth as
// its scale along z (the track places it at half that depth, so it reaches from z = 0 back to its
// depth), a box collider around the visible shape and a kinematic body (the obstacles move with
// the track). The voxel model is the child "Model", which undoes the root's scale.

#include <algorithm>
#include <cmath>
#include <string>

#include "assetgen/content.hpp"
#include "assetgen/template_json.hpp"
#include "assetgen/vox_writer.hpp"

namespace velmora::tools {

namespace {

// Sixteen voxels make one unit, so a grid 16 deep fills one unit of depth.
constexpr float kVoxel = 1.0f / 16;

// Turns a grid into a sketch, a model file and a template that points at the model. Size and
// collider come from the drawn voxels' bounds, not from the grid's dimensions, so a stray voxel
// makes the obstacle larger to run into.
void emitObstacle(Output& out, const std::string& name, const VoxelGrid& g) {
  out.sketch("Obstacles", name, g);
  const GridPart b = bounds(g);
  const float w = (b.maxX - b.minX) * kVoxel, h = (b.maxY - b.minY) * kVoxel;
  // Thin obstacles still take a whole unit of depth, centred on the runner's lane.
  const float shape = (b.maxZ - b.minZ) * kVoxel, depth = std::max(shape, 1.0f);
  const std::string model = "Models/Obstacles/" + name + ".vox";
  out.add(model, voxBytes({wholeModel(g, "model")}));
  Json root = object(name);
  root["scale"] = vec({1, 1, depth});
  // The collider lies inside the root's scale, so its z size is divided by depth. A shape 8 voxels
  // deep is 0.5 units with depth 1, giving 0.5; one 20 deep would have depth 1.25 and give 1.
  root["collider"] = collider({0, h / 2, 0}, {w, h, shape / depth});
  root["rigidbody"] = rigidbody(true);
  Json child = object("Model");
  // Cancels the root's scale so that the voxels stay cubes: depth 1.25 needs 0.8. The grids below
  // are at most 16 deep, so their depth is 1 and the scale is left out.
  if (depth != 1) child["scale"] = vec({1, 1, 1 / depth});
  // The part name must match the one given to wholeModel above.
  child["mesh"] = mesh(model, "model", kVoxel, "bottom");
  root["children"] = Json::array({child});
  out.addJson("Obstacles/" + name + ".template.json", templateJson(root));
}

// Box corners are included on both sides, here and below, and low z is the front: the pickets fill
// z 7 to 8 and the rails lie before them at z 6.
VoxelGrid fence1() {  // white picket fence
  VoxelGrid g(22, 14, 16);
  g.pen(kWhite);
  for (int x = 0; x < 22; x += 3) {
    g.box(x, 0, 7, x + 1, 11, 8);
    g.box(x, 12, 7, x + 1, 12, 8);
    // The tip's two voxels are set one behind the other, which narrows the picket to a point.
    g.set(x, 13, 7), g.set(x + 1, 13, 8);
  }
  g.colour(kOffWhite);
  g.box(0, 3, 6, 21, 4, 6);
  g.box(0, 8, 6, 21, 9, 6);
  g.colour(kWood);  // feet across the lane keep it standing
  // The feet also stretch the bounds over all 16 voxels of depth. Without them the collider would
  // be only as deep as rails and pickets, 3 voxels.
  g.box(1, 0, 0, 2, 1, 15);
  g.box(19, 0, 0, 20, 1, 15);
  return g;
}

VoxelGrid fence2() {  // striped road barrier on trestles
  VoxelGrid g(26, 14, 16);
  for (int side : {2, 22}) {
    g.pen(kDarkGrey);
    for (int y = 0; y < 11; ++y) {
      // The front leg moves back one voxel every three rows, from z 3 at the ground to z 6 at y
      // 10, so that it leans towards the middle.
      g.box(side, y, 3 + y / 3, side + 1, y, 4 + y / 3);
      g.box(side, y, 12 - y / 3, side + 1, y, 11 - y / 3);
    }
  }
  for (int plank : {9, 4}) {
    for (int x = 0; x < 26; ++x) {
      // Stripes are three voxels wide, starting with white: x 0 to 2 white, 3 to 5 red.
      g.pen(((x / 3) % 2) ? kRed : kWhite);
      g.box(x, plank, 6, x, plank + 2, 9);
    }
  }
  g.pen(kLampYellow);
  // The upper plank ends at y 11, so the lamp stands directly on it.
  g.box(12, 12, 7, 13, 13, 8);
  return g;
}

VoxelGrid fence3() {  // steel crowd barrier
  VoxelGrid g(28, 15, 16);
  g.pen(kSteelDark);
  g.box(0, 2, 7, 1, 14, 8);
  g.box(26, 2, 7, 27, 14, 8);
  g.colour(kSteel);
  g.box(0, 13, 7, 27, 14, 8);
  g.box(0, 3, 7, 27, 3, 8);
  // Bars at every odd x from 3 to 25 leave gaps one voxel wide and fill y 4 to 12, between the
  // lower and upper rail.
  for (int x = 3; x < 26; x += 2) g.box(x, 4, 7, x, 12, 8);
  g.colour(kSteelDark);
  for (int side : {1, 26}) {
    g.box(side - 1, 0, 0, side, 1, 15);
    g.box(side - 1, 1, 2, side, 2, 3), g.box(side - 1, 1, 12, side, 2, 13);
  }
  g.pen(kBlue);
  // One voxel in front of the bars, which start at z 7. The white field goes into the same layer,
  // so it must be drawn after the blue.
  g.box(8, 7, 6, 19, 10, 6);  // a sign hung on the front
  g.pen(kWhite);
  g.box(10, 8, 6, 17, 9, 6);
  return g;
}

VoxelGrid cones() {  // three traffic cones
  VoxelGrid g(26, 13, 16);
  const struct {
    float x, z;
    int h;
  } spots[] = {{5, 5, 12}, {13, 10, 10}, {21, 5, 12}};
  for (const auto& s : spots) {
    g.pen(kCharcoal);
    // Each base is 8 by 8 voxels. With centres at x 5, 13 and 21 they cover 1 to 8, 9 to 16 and 17
    // to 24, touching without overlap.
    g.box(static_cast<int>(s.x) - 4, 0, static_cast<int>(s.z) - 4, static_cast<int>(s.x) + 3, 0,
          static_cast<int>(s.z) + 3);
    for (int y = 1; y <= s.h; ++y) {
      // A cone of height 12 has white rows at 6, 7 and 9; at height 10 the rows 5, 6 and 7 merge
      // into one band.
      const bool stripe = y == s.h / 2 || y == s.h / 2 + 1 || y == s.h - 3;
      g.pen(stripe ? kWhite : kOrange);
      // The radius shrinks from 3.4 in the first row to about 1 at the top of a cone of height 12.
      const float r = 3.4f - 2.6f * (y - 1) / s.h;
      g.cylinderY(s.x, s.z, r, y, y);
    }
  }
  return g;
}

VoxelGrid firepost() {  // fire hydrant
  VoxelGrid g(14, 15, 12);
  g.pen(kDarkRed);
  g.cylinderY(7, 6, 4.5f, 0, 1);
  g.pen(kRed);
  g.cylinderY(7, 6, 3.5f, 2, 10);
  g.pen(kDarkRed);
  g.cylinderY(7, 6, 4.2f, 10, 11);
  g.pen(kRed);
  g.ellipsoid(7, 12, 6, 3.2f, 2.5f, 3.2f);
  g.pen(kGold);
  g.box(6, 14, 5, 7, 14, 6);
  g.pen(kDarkRed);
  // One cylinder through the whole body makes both side outlets; the gold caps then go on its end
  // voxels at x 0 and 13.
  g.cylinderX(6.5f, 6, 1.6f, 0, 13);  // side outlets
  g.cylinderZ(7, 6.5f, 1.6f, 0, 2);   // front outlet
  g.pen(kGold);
  g.box(0, 6, 5, 0, 7, 6), g.box(13, 6, 5, 13, 7, 6), g.box(6, 6, 0, 7, 7, 0);
  g.pen(kWhite);
  g.box(4, 8, 2, 10, 8, 2);  // reflective band
  return g;
}

VoxelGrid grill() {  // barbecue with sausages and flames
  VoxelGrid g(20, 15, 14);
  g.pen(kCharcoal);
  for (int x : {2, 16}) g.box(x, 0, 2, x + 1, 7, 3), g.box(x, 0, 10, x + 1, 7, 11);
  g.box(2, 3, 2, 17, 3, 11);  // shelf
  g.pen(kBlack);
  g.box(1, 7, 1, 18, 10, 12);
  g.pen(kDarkGrey);
  // The rim stands out one voxel beyond the bowl on all four sides.
  g.box(0, 10, 0, 19, 10, 13);
  g.pen(kFire);
  // Embers fill about a third of the layer at y 11. The grate bars are drawn into the same layer
  // afterwards, at odd x, so the fire shows only between them.
  for (int x = 2; x < 18; ++x)
    for (int z = 2; z < 12; ++z)
      if (hash3(x, 0, z, 5) % 3 == 0) g.set(x, 11, z);
  g.pen(kFireCore);
  for (int x = 3; x < 17; x += 4) g.set(x, 12, 6), g.set(x + 1, 12, 9);
  g.pen(kSteel);
  for (int x = 1; x < 19; x += 2) g.box(x, 11, 1, x, 11, 12);
  g.pen(kRust);  // sausages
  // The sausages rest on the grate at y 12; the copper line above each is a highlight one voxel
  // wide.
  for (int z = 3; z < 12; z += 3) g.box(4, 12, z, 15, 12, z + 1);
  g.pen(kCopper);
  for (int z = 3; z < 12; z += 3) g.box(5, 13, z, 14, 13, z);
  g.pen(kSteelDark);
  g.box(19, 8, 5, 19, 9, 8);  // handle
  return g;
}

VoxelGrid carrots() {  // giant carrots in a mound of soil
  VoxelGrid g(22, 14, 16);
  g.pen(kSoil);
  // The centre is at y 0, so only the upper half of the ellipsoid falls inside the grid and forms
  // the mound.
  g.ellipsoid(11, 0, 8, 11, 3, 8);
  g.speckle(0, 0, 0, 21, 3, 15, kSoilDark, 0.3, 11);
  const struct {
    float x, z;
    int h;
  } spots[] = {{5, 6, 9}, {11, 10, 11}, {17, 5, 8}};
  for (const auto& s : spots) {
    for (int y = 1; y <= s.h; ++y) {
      g.pen((y % 3 == 0) ? kDarkOrange : kOrange);
      // The carrot widens upwards, its tip in the soil: at height 9 the radius goes from about 1.0
      // to 2.7.
      g.cylinderY(s.x, s.z, 0.8f + 1.9f * y / s.h, y, y);
    }
    g.pen(kLeaf);
    g.box(static_cast<int>(s.x) - 1, s.h + 1, static_cast<int>(s.z), static_cast<int>(s.x) - 1,
          s.h + 2, static_cast<int>(s.z));
    g.box(static_cast<int>(s.x), s.h + 1, static_cast<int>(s.z) - 1, static_cast<int>(s.x), s.h + 3,
          static_cast<int>(s.z) - 1);
    g.pen(kLeafDark);
    g.box(static_cast<int>(s.x) + 1, s.h + 1, static_cast<int>(s.z), static_cast<int>(s.x) + 1,
          s.h + 2, static_cast<int>(s.z) + 1);
  }
  return g;
}

VoxelGrid statue() {  // a hero on a plinth, arm raised
  VoxelGrid g(16, 30, 14);
  g.pen(kConcrete);
  g.box(0, 0, 0, 15, 2, 13);
  g.pen(kPavementDark);
  g.box(2, 3, 2, 13, 9, 11);
  g.pen(kGold);
  g.box(4, 6, 1, 11, 7, 1);  // plaque
  g.pen(kSteel);
  g.box(5, 10, 5, 6, 15, 8);  // legs
  g.box(9, 10, 5, 10, 15, 8);
  g.box(4, 16, 4, 11, 22, 9);   // body
  g.box(12, 18, 6, 13, 27, 7);  // raised arm
  g.box(2, 16, 6, 3, 21, 7);
  g.ellipsoid(8, 25.5f, 6.5f, 2.6f, 2.6f, 2.6f);
  g.pen(kSteelDark);
  g.box(12, 28, 6, 13, 29, 7);  // torch
  // Starts at y 10, just above the plinth, so the darker spots stay off the stone.
  g.speckle(0, 10, 0, 15, 29, 13, kSteelDark, 0.15, 3);
  return g;
}

VoxelGrid fountain() {
  VoxelGrid g(24, 20, 16);
  g.pen(kConcrete);
  g.cylinderY(12, 8, 11.5f, 0, 5);
  g.pen(kWater);
  // Replaces the middle of the basin from y 3 up and leaves a concrete wall of 1.5 voxels at the
  // sides. The radii exceed half the depth of 16, so the basin is cut flat at front and back.
  g.cylinderY(12, 8, 10, 3, 5);
  g.pen(kWaterLight);
  g.speckle(0, 5, 0, 23, 5, 15, kWaterLight, 0.2, 9);
  g.pen(kConcrete);
  g.cylinderY(12, 8, 2, 6, 12);
  g.cylinderY(12, 8, 5, 12, 13);
  g.pen(kWater);
  g.cylinderY(12, 8, 4, 13, 13);
  g.pen(kWaterLight);
  g.cylinderY(12, 8, 1.2f, 14, 19);
  for (int i = 0; i < 4; ++i) {
    // Four falling streams around the column: i = 0 and 1 give dx -2 and 2 at dz -2, i = 2 and 3
    // give dx -3 and 3 at dz 2. Those with odd i hang one voxel lower.
    const int dx = (i % 2 ? 1 : -1) * (2 + i / 2), dz = (i / 2 ? 1 : -1) * 2;
    g.box(12 + dx, 15 - i % 2, 8 + dz, 12 + dx, 17 - i % 2, 8 + dz);
  }
  g.pen(kWater);
  // Drops in a 3 by 3 square around the top of the jet, alternating between y 18 and 19.
  for (int i = 0; i < 8; ++i) g.set(12 + (i % 3) - 1, 18 + (i % 2), 8 + (i / 3) - 1);
  return g;
}

VoxelGrid gate() {  // a wooden farm gate between two posts
  VoxelGrid g(28, 20, 16);
  g.pen(kWoodDark);
  g.box(0, 0, 6, 3, 19, 9);
  g.box(24, 0, 6, 27, 19, 9);
  g.colour(kWood);
  for (int y : {3, 9, 15}) g.box(4, y, 7, 23, y + 1, 8);
  g.box(4, 3, 7, 5, 16, 8), g.box(22, 3, 7, 23, 16, 8);
  // The diagonal brace climbs from y 4 to y 15 over 17 steps. Multiplying before dividing matters,
  // as 12 / 17 alone is 0 in integers; each box is two voxels wide, so the steps join up.
  for (int i = 0; i < 17; ++i) g.box(5 + i, 4 + (i * 12) / 17, 7, 6 + i, 4 + (i * 12) / 17, 8);
  g.colour(kDarkGrey);
  g.box(3, 5, 6, 4, 5, 9), g.box(3, 14, 6, 4, 14, 9);  // hinges
  g.colour(kWoodDark);                                 // feet
  // As on the fences, the feet give the collider the full unit of depth.
  g.box(0, 0, 0, 3, 1, 15), g.box(24, 0, 0, 27, 1, 15);
  g.pen(kWoodLight);
  g.box(0, 19, 6, 3, 19, 9), g.box(24, 19, 6, 27, 19, 9);
  return g;
}

VoxelGrid trampoline() {
  VoxelGrid g(24, 6, 16);
  g.pen(kSteelDark);
  for (int x : {3, 19})
    for (int z : {2, 12}) g.box(x, 0, z, x + 1, 3, z + 1);
  g.pen(kBlue);
  g.cylinderY(12, 8, 11.5f, 4, 5);
  for (int z = 0; z < 16; ++z)
    for (int x = 0; x < 24; ++x) {
      // Measured from voxel centres, with z stretched so that the mat becomes an ellipse: 9.5
      // voxels to each side but only about 6.5 to front and back, which leaves some blue frame
      // within the 16 voxels of depth.
      const float dx = x + 0.5f - 12, dz = (z + 0.5f - 8) * 1.45f;
      if (dx * dx + dz * dz < 9.5f * 9.5f) g.tint(x, 5, z, ((x + z) % 6 == 0) ? kCharcoal : kBlack);
    }
  g.pen(kCyan);
  for (int x = 0; x < 24; x += 3) g.tint(x, 4, 0, kCyan), g.tint(x, 4, 15, kCyan);
  g.speckle(0, 4, 0, 23, 4, 15, kYellow, 0.1, 4);
  return g;
}

VoxelGrid highWall(int variant) {
  // Heights are 32, 40 and 48 voxels: 2, 2.5 and 3 units.
  const int h = 32 + 8 * variant;
  VoxelGrid g(16, h, 16);
  for (int y = 0; y < h; ++y)
    for (int z = 0; z < 16; ++z)
      for (int x = 0; x < 16; ++x) {
        const int row = y / 3, course = y % 3;
        std::uint8_t c;
        if (variant == 0) {  // red brick
          // Every third layer is mortar. Odd rows shift their joints by half a brick: on the front
          // face row 0 has them at x 0, 6 and 12, row 1 at 3, 9 and 15. Adding z carries the
          // pattern round to the side faces.
          const bool mortar = course == 2 || ((x + z + (row % 2) * 3) % 6 == 0);
          // The hash takes block numbers and not voxel positions, so neighbouring voxels of a
          // block share one shade; about one block in four is dark.
          c = mortar ? kOffWhite : ((hash3(x / 6, row, z / 6, 21) & 3) ? kBrick : kBrickDark);
        } else if (variant == 1) {  // big grey stones
          // Four layers of stone and one of joint, with odd rows shifted by half of the 8 voxel
          // stone length.
          const int srow = y / 5;
          const bool joint = y % 5 == 4 || ((x + z + (srow % 2) * 4) % 8 == 0);
          c = joint ? kDarkGrey : ((hash3(x / 8, srow, z / 8, 22) & 1) ? kGrey : kMidGrey);
        } else {  // concrete slab with a painted stripe
          c = (y / 4) % 4 == 0 ? kPavementDark : kConcrete;
          // At height 48 the yellow stripe covers y 21 to 26, and the black dashes, three voxels
          // long, its middle rows 23 and 24. Each test overrides the one before.
          if (y >= h / 2 - 3 && y <= h / 2 + 2) c = kYellow;
          if ((y >= h / 2 - 1 && y <= h / 2) && ((x + z) / 3) % 2) c = kBlack;
        }
        g.pen(c);
        g.set(x, y, z);
      }
  // Replaces the top layer of the pattern, which may end partway through a course.
  g.pen(variant == 1 ? kMidGrey : kLightGrey);  // coping on top
  g.box(0, h - 1, 0, 15, h - 1, 15);
  if (variant == 0) g.speckle(0, 0, 0, 15, h - 1, 15, kLeaf, 0.02, 23);  // a little ivy
  return g;
}

VoxelGrid policeCar() {
  VoxelGrid g(36, 19, 16);
  // Body along x (nose towards +x), wheels, windows, light bar.
  drawPoliceCarBody(g);
  g.pen(kGlassDark);  // side windows, which the scenery car seen from afar goes without
  g.box(7, 10, 3, 7, 12, 12), g.box(28, 10, 3, 28, 12, 12);
  g.pen(kLampRed);
  g.box(14, 14, 5, 17, 15, 10);
  g.pen(kLampBlue);
  g.box(18, 14, 5, 21, 15, 10);
  g.pen(kLampYellow);
  g.box(35, 6, 2, 35, 7, 4), g.box(35, 6, 11, 35, 7, 13);
  g.pen(kLampRed);
  g.box(0, 6, 2, 0, 7, 4), g.box(0, 6, 11, 0, 7, 13);
  g.pen(kGold);  // badge on the door
  g.box(16, 6, 0, 19, 7, 0);
  g.pen(kCharcoal);
  g.box(35, 3, 1, 35, 4, 14), g.box(0, 3, 1, 0, 4, 14);  // bumpers
  // Clears everything above the light bar, which ends at y 15, so the bounds and the collider are
  // at most 16 voxels, one unit, high.
  g.carve(0, 16, 0, 35, 18, 15);
  return g;
}

VoxelGrid tree() {
  VoxelGrid g(26, 42, 16);
  g.pen(kWoodDark);
  g.box(11, 0, 6, 14, 20, 9);
  g.box(10, 0, 5, 15, 2, 10);
  g.pen(kLeaf);
  // The crowns overlap the trunk, which reaches y 20, and each other, so no gap opens; the later,
  // smaller ones shade the foliage. The collider encloses the crown too and is that wide right
  // down to the ground.
  g.ellipsoid(13, 28, 8, 12, 10, 7.8f);
  g.pen(kLeafDark);
  g.ellipsoid(13, 24, 8, 10, 5, 7.5f);
  g.pen(kGrassLight);
  g.ellipsoid(12, 34, 7, 7, 6, 6);
  g.speckle(0, 18, 0, 25, 41, 15, kLeafDark, 0.12, 31);
  g.speckle(0, 18, 0, 25, 41, 15, kRed, 0.015, 32);  // apples
  return g;
}

VoxelGrid log() {  // a fallen log lying across the lane
  VoxelGrid g(16, 12, 16);
  g.pen(kWood);
  g.cylinderZ(8, 5.5f, 5.5f, 1, 14);
  g.pen(kWoodDark);
  g.speckle(0, 0, 1, 15, 11, 14, kWoodDark, 0.25, 41);
  // The bark stops at z 1 and 14, so the end layers hold only the cut faces, slightly smaller than
  // the log.
  for (int z : {0, 15}) {  // cut ends with rings
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const float dx = x + 0.5f - 8, dy = y + 0.5f - 5.5f, d = std::sqrt(dx * dx + dy * dy);
        if (d > 5.2f) continue;
        // The whole part of the distance picks the colour, which makes rings one voxel wide.
        g.pen(static_cast<int>(d) % 2 ? kWoodLight : kTan);
        g.set(x, y, z);
      }
  }
  g.pen(kLeaf);
  // The log's top row is y 10, so this patch lies on it and makes the obstacle one voxel higher.
  g.box(6, 11, 6, 6, 11, 8);
  return g;
}

// Handles 1 to 7 by case; any other number gives the ice cream, which makeObstacles asks for as 8.
VoxelGrid candy(int n) {
  switch (n) {
    case 1: {  // lollipop with a swirl
      VoxelGrid g(18, 30, 8);
      g.pen(kWhite);
      g.box(8, 0, 3, 9, 14, 4);
      for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
          const float dx = x + 0.5f - 9, dy = y + 0.5f - 9, d = std::sqrt(dx * dx + dy * dy);
          if (d > 8.8f) continue;
          const float a = std::atan2(dy, dx);
          // The factor 0.955 turns a full circle into about 6, a multiple of the three colours, so
          // the swirl joins where the angle jumps from pi to -pi. Adding 10 keeps the sum
          // positive, as % would give negative bands otherwise.
          const int band = static_cast<int>(std::floor(d * 0.7f + a * 0.955f + 10)) % 3;
          g.pen(band == 0 ? kHotPink : (band == 1 ? kWhite : kCandyYellow));
          // The disc starts at y 12 and the stick ends at 14, so the two overlap and hold
          // together.
          g.box(x, 12 + y, 2, x, 12 + y, 5);
        }
      g.pen(kWhite);
      g.box(7, 0, 0, 10, 0, 7);
      return g;
    }
    case 2: {  // candy cane
      VoxelGrid g(16, 30, 8);
      auto put = [&](int x, int y, int i) {
        g.pen(((i / 3) % 2) ? kRed : kWhite);
        g.box(x, y, 2, x + 2, y + 2, 4);
      };
      int i = 0;
      // i keeps counting through both loops, so the stripes run on from the shaft into the hook,
      // changing every three steps.
      for (int y = 0; y < 22; ++y, ++i) put(3, y, i);
      for (int k = 0; k <= 12; ++k, ++i) {
        // Half a circle from left to right. At k = 6 the block's corner is at y 27 and the block
        // reaches 29, the last row of the grid.
        const float a = 3.14159f * k / 12;
        put(7 + static_cast<int>(std::lround(-4.5 * std::cos(a))),
            22 + static_cast<int>(std::lround(4.5 * std::sin(a))), i);
      }
      g.pen(kRed);
      g.box(1, 0, 0, 7, 0, 7);
      return g;
    }
    case 3: {  // gumdrops
      VoxelGrid g(24, 12, 16);
      const struct {
        float x, z, r;
        std::uint8_t c;
      } drops[] = {{6, 5, 5.5f, kCandyGreen}, {15, 10, 5, kHotPink}, {19, 4, 4.5f, kCandyYellow}};
      for (const auto& d : drops) {
        g.pen(d.c);
        // Centred on the ground, so only the upper half remains as a dome: radius 5.5 gives a drop
        // 11 voxels high.
        g.ellipsoid(d.x, 0, d.z, d.r, d.r * 2.0f, d.r);
        g.speckle(0, 0, 0, 23, 11, 15, kWhite, 0.06, 51);
      }
      return g;
    }
    case 4: {  // cupcake with a cherry
      VoxelGrid g(16, 20, 16);
      for (int y = 0; y < 8; ++y) {
        g.pen(y % 2 ? kCandyBlue : kLavender);
        // The paper case widens from radius 5.5 at the bottom to 7.25 at y 7.
        g.cylinderY(8, 8, 5.5f + y * 0.25f, y, y);
      }
      g.pen(kIcingPink);
      g.ellipsoid(8, 9, 8, 7.8f, 4, 7.8f);
      g.ellipsoid(8, 12, 8, 5.5f, 3.5f, 5.5f);
      g.ellipsoid(8, 15, 8, 3, 2.5f, 3);
      // Scattered before the cherry is drawn, so no sprinkle lands on it.
      g.speckle(0, 8, 0, 15, 17, 15, kCandyYellow, 0.07, 61);
      g.speckle(0, 8, 0, 15, 17, 15, kWhite, 0.07, 62);
      g.pen(kCherry);
      g.ellipsoid(8, 18, 8, 1.8f, 1.8f, 1.8f);
      g.pen(kLeafDark);
      g.set(9, 19, 8);
      return g;
    }
    case 5: {  // doughnut standing on its edge
      VoxelGrid g(20, 20, 10);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
          for (int z = 0; z < 10; ++z) {
            const float dx = x + 0.5f - 10, dy = y + 0.5f - 10, dz = z + 0.5f - 5;
            // Distance from a circle of radius 6.5, the middle line of the tube; together with dz
            // it tests a tube of radius 3.6.
            const float ring = std::sqrt(dx * dx + dy * dy) - 6.5f;
            if (ring * ring + dz * dz > 3.6f * 3.6f) continue;
            // Icing covers the front and part of the depth, leaving plain dough at the back and
            // along the outermost edge.
            const bool glazed = dz < 1.5f && ring > -3 && ring < 3.4f;
            g.pen(glazed ? kIcingPink : kBiscuit);
            // A second seed chooses the colour, so that it does not depend on the hash that picked
            // the voxel.
            if (glazed && hash3(x, y, z, 71) % 7 == 0)
              g.pen((hash3(x, y, z, 72) & 1) ? kCandyBlue : kCandyYellow);
            g.set(x, y, z);
          }
      return g;
    }
    case 6: {  // wrapped bonbon: a striped sweet with twisted wrapper ends
      VoxelGrid g(28, 14, 12);
      for (int y = 0; y < 14; ++y)
        for (int z = 0; z < 12; ++z)
          for (int x = 7; x < 21; ++x) {
            // Each axis is divided by its own half size, so one test against 1 gives an ellipsoid.
            const float dx = (x + 0.5f - 14) / 7, dy = (y + 0.5f - 7) / 6.5f,
                        dz = (z + 0.5f - 6) / 5.5f;
            if (dx * dx + dy * dy + dz * dz > 1) continue;
            g.pen(((x + y) / 3) % 2 ? kLavender : kPurple);
            g.set(x, y, z);
          }
      g.pen(kViolet);  // the twists
      g.box(6, 5, 4, 7, 8, 7), g.box(20, 5, 4, 21, 8, 7);
      for (int i = 0; i < 6; ++i) {  // flat wrapper ends fanning out like a bow tie
        // Each step outwards is one voxel taller above and below: next to the twist y 6 to 7, at
        // the outer edge y 1 to 12.
        const int r = 1 + i;
        g.pen(i % 2 ? kLavender : kViolet);
        g.box(5 - i, 7 - r, 5, 5 - i, 6 + r, 6);
        g.box(22 + i, 7 - r, 5, 22 + i, 6 + r, 6);
      }
      g.pen(kWhite);
      g.set(11, 11, 1), g.set(12, 11, 1), g.set(11, 10, 1);  // a shine
      g.carve(0, 0, 0, 27, 0, 11);                           // sits flat
      return g;
    }
    case 7: {  // chocolate bar standing up, bitten
      VoxelGrid g(14, 24, 8);
      g.pen(kChoco);
      g.box(0, 0, 1, 13, 23, 6);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 14; ++x)
          if (x % 7 == 0 || y % 6 == 0) g.tint(x, y, 1, kChocoDark);
      g.pen(kRed);  // the wrapper on the lower half
      // One voxel thicker than the bar on both faces, so the wrapper hides the grooves of the
      // lower half.
      g.box(0, 0, 0, 13, 10, 7);
      g.pen(kGold);
      g.box(0, 10, 0, 13, 11, 7);
      g.pen(kWhite);
      g.box(3, 4, 0, 10, 6, 0);
      // Carved last, in two steps, so that the bite goes through everything drawn before.
      g.carve(10, 20, 0, 13, 23, 7);
      g.carve(12, 18, 0, 13, 19, 7);
      return g;
    }
    default: {  // ice cream cone with two scoops
      VoxelGrid g(16, 28, 16);
      for (int y = 0; y < 14; ++y) {
        g.pen((y % 3 == 0) ? kBiscuitDark : kBiscuit);
        // The cone opens from radius 1 to about 6.5 at y 13, where the lower scoop already reaches
        // into it.
        g.cylinderY(8, 8, 1 + y * 0.42f, y, y);
      }
      g.pen(kMint);
      g.ellipsoid(8, 17, 8, 6.8f, 5, 6.8f);
      g.pen(kIcingPink);
      g.ellipsoid(8, 23, 8, 5.5f, 4.5f, 5.5f);
      // The chips start above the cone and come before the cherry, which keeps both free of them.
      g.speckle(0, 14, 0, 15, 27, 15, kChoco, 0.06, 81);
      g.pen(kCherry);
      g.ellipsoid(8, 27, 8, 1.5f, 1.5f, 1.5f);
      return g;
    }
  }
}

}  // namespace

// The names become file names of models and templates, so changing one moves its files.
void makeObstacles(Output& out) {
  emitObstacle(out, "ObstacleFence1", fence1());
  emitObstacle(out, "ObstacleFence2", fence2());
  emitObstacle(out, "ObstacleFence3", fence3());
  emitObstacle(out, "ObstacleCones", cones());
  emitObstacle(out, "ObstacleFirepost", firepost());
  emitObstacle(out, "ObstacleGrill", grill());
  emitObstacle(out, "ObstacleCarrots", carrots());
  emitObstacle(out, "ObstacleStatue", statue());
  emitObstacle(out, "ObstacleFountain", fountain());
  emitObstacle(out, "ObstacleGate", gate());
  emitObstacle(out, "Trampoline", trampoline());
  // highWall takes variants 0 to 2, while the names count from 1.
  for (int i = 0; i < 3; ++i)
    emitObstacle(out, "ObstacleHighWall" + std::to_string(i + 1), highWall(i));
  emitObstacle(out, "ObstacleCarPolice", policeCar());
  emitObstacle(out, "ObstacleTree", tree());
  emitObstacle(out, "ObstacleLog", log());
  for (int i = 1; i <= 8; ++i) emitObstacle(out, "ObstacleCandy" + std::to_string(i), candy(i));
}

}  // namespace velmora::tools
