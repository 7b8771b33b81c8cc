// Collectables, background scenery and effects.

#include <cmath>
#include <string>

#include "assetgen/content.hpp"
#include "assetgen/template_json.hpp"
#include "assetgen/vox_writer.hpp"

namespace velmora::tools {

// Paints in layers, later pens covering earlier ones, and boxes include both end coordinates. The
// grid must hold x 0 to 35, y 0 to 13 and z 0 to 15.
void drawPoliceCarBody(VoxelGrid& g) {
  g.pen(kWhite);
  g.box(0, 3, 1, 35, 8, 14);
  g.pen(kNavy);
  // Repaints the lower part of the white body, leaving a white band at y 6 to 8.
  g.box(0, 3, 1, 35, 5, 14);
  g.pen(kWhite);
  g.box(8, 9, 2, 27, 13, 13);
  g.pen(kGlassDark);
  // The glass reaches one voxel past the cabin on both sides (z 1 and 14), and the gap at x 17
  // stays white as a pillar.
  g.box(9, 10, 1, 16, 12, 14), g.box(18, 10, 1, 26, 12, 14);
  g.pen(kBlack);
  for (int x : {7, 28})
    for (int z : {0, 12}) g.cylinderZ(static_cast<float>(x), 3, 3.2f, z, z + 3);
  g.pen(kSteel);
  // One hub cylinder runs through the full width, so it shows on the outer face of both wheels of
  // an axle. It has to follow the black tyres or they would cover it.
  for (int x : {7, 28}) g.cylinderZ(static_cast<float>(x), 3, 1.3f, 0, 15);
}

namespace {

// A template whose root shows one model.
void emitSimple(Output& out, const std::string& path, const std::string& name, const VoxelGrid& g,
                float voxel, const std::string& pivot) {
  // Model and template are both named from `path`: "Swag/Road" gives Models/Swag/Road.vox and
  // Swag/Road.template.json, and the mesh refers to that same model string.
  out.sketch("Scenery", name, g);
  const std::string model = "Models/" + path + ".vox";
  out.add(model, voxBytes({wholeModel(g, "model")}));
  Json root = object(name);
  root["mesh"] = mesh(model, "model", voxel, pivot);
  out.addJson(path + ".template.json", templateJson(root));
}

VoxelGrid coin() {
  // A thick gold disc facing the camera: a dark edge so it reads against any sky, a bright raised
  // star on both faces and a glint.
  VoxelGrid g(11, 11, 3);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      // Distances are taken from voxel centres to the disc's centre at 5.5. In the middle row x =
      // 0 gives d = 5, which is rim, and x = 1 gives d = 4, which is face.
      const float dx = x + 0.5f - 5.5f, dy = y + 0.5f - 5.5f, d = std::sqrt(dx * dx + dy * dy);
      if (d > 5.5f) continue;
      g.pen(d > 4.6f ? kGoldDark : kGold);
      g.box(x, y, 0, x, y, 2);
    }
  // The first string is the top of the star: row 0 lands on y 8 and row 5 on y 3. The pattern is
  // mirror-symmetric, so it reads the same on the front and back layers.
  const char* star[] = {".....#.....", "....###....", "..#######..",
                        "...#####...", "...##.##...", "..##...##.."};
  for (int row = 0; row < 6; ++row)
    for (int i = 0; i < 11; ++i)
      if (star[row][i] == '#') g.tint(i, 8 - row, 0, kGoldLight), g.tint(i, 8 - row, 2, kGoldLight);
  g.tint(3, 8, 0, kWhite), g.tint(7, 2, 2, kWhite);
  return g;
}

VoxelGrid smallChest() {
  VoxelGrid g(12, 10, 9);
  g.pen(kWood);
  g.box(0, 0, 0, 11, 5, 8);
  g.pen(kWoodDark);
  g.box(0, 6, 0, 11, 8, 8);
  g.pen(kGold);
  // The bands recolour body and lid alike, so they must come after both. The lock below spans y 4
  // to 6 on the front layer, across the seam between body (up to 5) and lid (from 6).
  g.box(2, 0, 0, 2, 8, 8), g.box(9, 0, 0, 9, 8, 8);
  g.box(5, 4, 0, 6, 6, 0);
  g.pen(kGoldLight);
  g.box(1, 9, 2, 10, 9, 6);
  return g;
}

VoxelGrid houses() {
  // Three houses in a 12 unit slot (quarter-unit voxels): 48 x 40 x 12.
  VoxelGrid g(48, 42, 12);
  struct House {
    int x0, x1, h;
    std::uint8_t wall, roof, trim;
    bool flat;
  };
  const House row[] = {{0, 15, 30, kBrick, kDarkGrey, kOffWhite, false},
                       {16, 31, 38, kSkyBlue, kCharcoal, kWhite, true},
                       {32, 47, 26, kCream, kDarkRed, kWood, false}};
  for (const House& h : row) {
    g.pen(h.wall);
    // Walls start at z 2, which keeps z 1 free for windows and doors and z 0 for the door knob.
    g.box(h.x0, 0, 2, h.x1, h.h, 11);
    g.speckle(h.x0, 0, 2, h.x1, h.h, 11, h.wall == kBrick ? kBrickDark : kOffWhite, 0.08,
              static_cast<std::uint32_t>(h.x0));
    // windows in rows, lit ones warm
    for (int y = 6; y + 4 < h.h; y += 8)
      for (int x = h.x0 + 2; x + 3 <= h.x1 - 1; x += 5) {
        // The hash depends only on the window's position, so the same windows are lit on every
        // run.
        const bool lit = hash3(x, y, 0, 5) % 3 == 0;
        g.pen(h.trim);
        // The frame is 5 by 7 voxels and the pane, painted over its middle in the same layer, 3 by
        // 5. With a column step of 5 the frames in a row touch, and with a row step of 8 one voxel
        // of wall stays between rows.
        g.box(x - 1, y - 1, 1, x + 3, y + 5, 1);
        g.pen(lit ? kLampYellow : kGlassDark);
        g.box(x, y, 1, x + 2, y + 4, 1);
        g.pen(lit ? kGoldLight : kGlass);
        g.set(x, y + 4, 1);
      }
    // a door at the bottom
    g.pen(kWoodDark);
    // Painted after the windows, so the door covers the foot of the window above it at y 5 and 6.
    g.box(h.x0 + 6, 0, 1, h.x0 + 9, 6, 1);
    g.pen(kGold);
    g.set(h.x0 + 8, 3, 0);
    g.pen(h.roof);
    if (h.flat) {
      g.box(h.x0, h.h + 1, 2, h.x1, h.h + 2, 11);
      g.pen(kSteelDark);
      // This sits at h + 3, which for the flat house of height 38 is y 41, the top layer of the
      // grid. A taller house needs a taller grid.
      g.box(h.x0 + 3, h.h + 3, 5, h.x0 + 6, h.h + 3, 8);
    } else {
      // Every course is one voxel shorter at both ends: the first overhangs the walls by one, and
      // the eighth leaves x0 + 6 to x0 + 9, a ridge four wide.
      for (int k = 0; k < 8; ++k)
        g.box(h.x0 - 1 + k, h.h + 1 + k, 1, h.x1 + 1 - k, h.h + 1 + k, 11);
      g.pen(kBrickDark);
      // The ridge lies at h + 8, so the chimney starts inside the slope and ends one voxel above
      // it.
      g.box(h.x1 - 4, h.h + 3, 7, h.x1 - 3, h.h + 9, 8);  // chimney
    }
  }
  return g;
}

VoxelGrid road() {
  // A 4 unit piece of street (eighth-unit voxels): kerb behind, lane dashes repeating every piece.
  VoxelGrid g(32, 2, 24);
  g.pen(kAsphalt);
  g.box(0, 0, 0, 31, 0, 23);
  // Speckled before the markings are painted, so lane and edge lines keep an even colour.
  g.speckle(0, 0, 0, 31, 0, 23, kAsphaltLight, 0.12, 3);
  g.pen(kLaneWhite);
  // The dash covers 16 of the 32 voxels. The 12 left after it and the 4 before the next piece's
  // dash make a gap of 16, so the rhythm holds across joins.
  g.box(4, 0, 11, 19, 0, 12);
  g.box(0, 0, 1, 31, 0, 1);
  g.pen(kKerb);
  g.box(0, 0, 21, 31, 1, 23);
  g.pen(kPavementDark);
  // Joints every 8 voxels start at x 0, and as 32 is a multiple of 8 the spacing carries on into
  // the next piece.
  for (int x = 0; x < 32; x += 8) g.box(x, 1, 21, x, 1, 23);
  return g;
}

VoxelGrid billboard() {
  // A sign on two posts: a coin and a big arrow, bright on a blue ground. Quarter-unit voxels.
  VoxelGrid g(24, 16, 3);
  g.pen(kSteelDark);
  g.box(4, 0, 1, 5, 5, 2), g.box(18, 0, 1, 19, 5, 2);
  g.pen(kWhite);
  g.box(0, 5, 0, 23, 15, 1);
  g.pen(kBlue);
  g.box(1, 6, 0, 22, 14, 0);
  g.pen(kGold);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const float dx = x + 0.5f - 3.5f, dy = y + 0.5f - 3.5f;
      // Keeps offsets such as (3, 1), with a squared distance of 10, and drops (3, 2) with 13,
      // which rounds the 7 by 7 square into a disc.
      if (dx * dx + dy * dy <= 12.5f) g.set(3 + x, 7 + y, 0);
    }
  g.pen(kGoldLight);
  g.box(6, 9, 0, 6, 11, 0);
  g.pen(kYellow);
  g.rows(
      12, 13, 0, 0,
      {"####.....", "#####....", "######...", "#######..", "######...", "#####....", "####....."},
      {{'#', kYellow}});
  g.pen(kLampYellow);
  for (int x = 1; x < 23; x += 3) g.set(x, 15, 2);
  return g;
}

VoxelGrid stand() {
  // Spectator stand for the marathon: three tiers of cheering heads under bunting, 12 x 5 units
  // in quarter-unit voxels.
  VoxelGrid g(48, 22, 16);
  for (int tier = 0; tier < 4; ++tier) {
    g.pen(tier % 2 ? kWood : kWoodLight);
    // Each tier is 3 higher and 3 farther back than the one before. The last plank ends at z 13,
    // directly against the back wall at z 14.
    g.box(0, 0, 2 + tier * 3, 47, 2 + tier * 3, 4 + tier * 3);
  }
  g.pen(kWoodDark);
  g.box(0, 0, 14, 47, 13, 15);
  const std::uint8_t shirts[] = {kRed, kBlue, kYellow, kGreen, kOrange, kPurple, kCyan, kHotPink};
  const std::uint8_t skins[] = {kSkin, kSkinShade, kSkinDark};
  for (int tier = 0; tier < 4; ++tier)
    for (int x = 1; x < 46; x += 3) {
      // One hash decides the whole seat: whether it is empty, then shirt, skin and arm from
      // successive digits. For r = 73 the seat is taken (73 % 5 = 3), the shirt is 73 % 8 = 1,
      // blue, the skin 9 % 3 = 0, and 3 % 3 = 0 raises an arm.
      const std::uint32_t r = hash3(x, tier, 0, 8);
      if (r % 5 == 0) continue;
      const int y = 3 + tier * 3, z = 3 + tier * 3;
      g.pen(shirts[r % 8]);
      g.box(x, y, z, x + 1, y + 2, z + 1);
      g.pen(skins[(r / 8) % 3]);
      g.box(x, y + 3, z, x + 1, y + 4, z + 1);
      if ((r / 24) % 3 == 0) {  // a waving arm
        g.pen(skins[(r / 8) % 3]);
        // The arm uses the free column between two spectators. The last one sits at x 43, so its
        // arm at 45 still clears the pole at 46.
        g.box(x + 2, y + 3, z, x + 2, y + 5, z);
      }
    }
  g.pen(kWhite);
  g.box(0, 14, 14, 1, 21, 15), g.box(46, 14, 14, 47, 21, 15);
  for (int x = 0; x < 48; ++x) {
    // The cosine repeats every 12 voxels, giving four swags: the sag is 0 at x 0 and 3 at x 6, so
    // the string hangs between y 20 and 17.
    const int sag = static_cast<int>(std::lround(1.5 - 1.5 * std::cos(x * 3.14159 / 6)));
    g.pen(shirts[(x / 4) % 8]);
    g.set(x, 20 - sag, 14);
    // Skipping every fourth column separates the flags, in step with the colour change every 4
    // voxels.
    if (x % 4 != 3) g.set(x, 19 - sag, 14);
  }
  return g;
}

VoxelGrid policeCarBody() {
  VoxelGrid g(36, 14, 16);
  drawPoliceCarBody(g);
  g.pen(kLampYellow);
  g.box(35, 6, 2, 35, 7, 4), g.box(35, 6, 11, 35, 7, 13);
  return g;
}

VoxelGrid lightBar() {
  VoxelGrid g(8, 2, 6);
  g.pen(kLampRed);
  g.box(0, 0, 0, 3, 1, 5);
  g.pen(kLampBlue);
  g.box(4, 0, 0, 7, 1, 5);
  return g;
}

VoxelGrid rotor() {
  // An odd side of 41 gives a middle voxel at 20, so the three-wide blades cross exactly in the
  // centre.
  VoxelGrid g(41, 1, 41);
  g.pen(kCharcoal);
  g.box(0, 0, 19, 40, 0, 21);
  g.box(19, 0, 0, 21, 0, 40);
  g.pen(kSteel);
  g.box(18, 0, 18, 22, 0, 22);
  return g;
}

VoxelGrid helicopterBody() {
  VoxelGrid g(44, 16, 14);
  g.pen(kRed);
  g.ellipsoid(26, 7, 7, 11, 6.5f, 6);
  g.box(4, 7, 5, 16, 9, 8);  // tail boom
  g.box(1, 7, 6, 4, 13, 7);  // fin
  g.pen(kGlass);
  g.ellipsoid(32, 8.5f, 7, 5.5f, 4, 5.2f);
  // Clears everything up to x 27, leaving just the glazed nose. The hull, boom and fin are then
  // painted again, and the new hull covers the rear of the glass up to about x 33.
  g.carve(0, 0, 0, 27, 15, 13);
  g.pen(kRed);
  g.ellipsoid(24, 7, 7, 9, 6.5f, 6);
  g.box(4, 7, 5, 16, 9, 8);
  g.box(1, 7, 6, 4, 13, 7);
  g.pen(kWhite);
  g.box(18, 6, 0, 28, 7, 13);
  g.pen(kCharcoal);
  g.box(22, 13, 6, 25, 15, 8);                             // rotor mast
  g.box(16, 0, 2, 34, 0, 3), g.box(16, 0, 11, 34, 0, 12);  // skids
  g.box(20, 1, 3, 20, 2, 3), g.box(30, 1, 3, 30, 2, 3);
  g.box(20, 1, 11, 20, 2, 11), g.box(30, 1, 11, 30, 2, 11);
  g.pen(kSteel);
  // Lies at z 8, beside the fin, which fills z 6 and 7.
  g.box(0, 10, 8, 3, 13, 8);  // tail rotor
  return g;
}

VoxelGrid finish() {
  VoxelGrid g(34, 30, 4);
  g.pen(kWhite);
  g.box(0, 0, 1, 2, 29, 2), g.box(31, 0, 1, 33, 29, 2);
  for (int y = 22; y < 30; ++y)
    for (int x = 0; x < 34; ++x) {
      // Halving x and y as integers makes squares of 2 by 2 voxels. The front layer z 0 stands one
      // voxel ahead of the posts, and z 1 paints over their tops.
      g.pen(((x / 2 + y / 2) % 2) ? kBlack : kWhite);
      g.set(x, y, 0), g.set(x, y, 1);
    }
  return g;
}

VoxelGrid flower() {
  VoxelGrid g(7, 10, 7);
  g.pen(kLeafDark);
  g.box(3, 0, 3, 3, 6, 3);
  g.pen(kLeaf);
  g.box(1, 2, 3, 2, 3, 3), g.box(4, 4, 3, 5, 5, 3);
  g.pen(kHotPink);
  g.box(1, 7, 2, 5, 9, 4);
  // Takes off four of the block's eight corners, the lower front and upper back ones, so the head
  // looks less like a box.
  g.carve(1, 7, 2, 1, 7, 2), g.carve(5, 9, 4, 5, 9, 4), g.carve(1, 9, 4, 1, 9, 4),
      g.carve(5, 7, 2, 5, 7, 2);
  g.pen(kYellow);
  // Runs through the full depth of the head, so the yellow heart shows from front and back.
  g.box(3, 8, 2, 3, 8, 4);
  return g;
}

VoxelGrid splat() {
  // A cartoon splat: a flat, round blot with droplets, facing the camera.
  VoxelGrid g(16, 16, 1);
  g.pen(kSplat);
  // The grid is one voxel deep, so this and the droplets are centred at z 0.5, the middle of that
  // layer.
  g.ellipsoid(8, 8, 0.5f, 5, 4.5f, 1);
  const struct {
    float x, y, r;
  } drops[] = {{2, 12, 1.5f}, {14, 11, 1.3f},   {3, 3, 1.2f},
               {13, 3, 1.6f}, {8, 14.5f, 1.1f}, {8, 1.5f, 1.0f}};
  for (const auto& d : drops) g.ellipsoid(d.x, d.y, 0.5f, d.r, d.r, 1);
  g.pen(kSplatLight);
  g.ellipsoid(6.5f, 9.5f, 0.5f, 1.6f, 1.2f, 1);
  return g;
}

Json particles(Rgb c, float size, float lifetime, float speedMin, float speedMax, float spread,
               float gravity, float rate) {
  Json p;
  p["color"] = Json::array({c.r, c.g, c.b, 255});
  p["size"] = tidy(size);
  p["lifetime"] = tidy(lifetime);
  p["speed"] = Json::array({tidy(speedMin), tidy(speedMax)});
  p["spread"] = tidy(spread);
  p["gravity"] = tidy(gravity);
  p["rate"] = tidy(rate);
  return p;
}

}  // namespace

void makeCollectables(Output& out) {
  // The coin carries no collider or body of its own: its behaviour attaches a trigger box.
  emitSimple(out, "Collectable/Coin", "Coin", coin(), 0.05f, "center");
  emitSimple(out, "Collectable/Treasurebox", "Treasurebox", smallChest(), 1.0f / 16, "bottom");
}

void makeScenery(Output& out) {
  {  // houses: the model stands behind its origin so that the road in front stays clear
    const VoxelGrid g = houses();
    out.sketch("Scenery", "Houses", g);
    out.add("Models/Swag/Houses.vox", voxBytes({wholeModel(g, "model")}));
    Json root = object("Houses");
    Json child = object("Row");
    // Half the model's depth: 12 voxels of 0.25 make 3 units. The offset sits on a child so that
    // the root keeps its own origin.
    child["position"] = vec({0, 0, 1.5f});
    child["mesh"] = mesh("Models/Swag/Houses.vox", "model", 0.25f, "bottom");
    root["children"] = Json::array({child});
    out.addJson("Swag/Houses.template.json", templateJson(root));
  }
  emitSimple(out, "Swag/Road", "Road", road(), 1.0f / 8, "bottom");
  emitSimple(out, "Swag/Billboard", "Billboard", billboard(), 0.25f, "bottom");
  emitSimple(out, "Swag/Stand", "Stand", stand(), 0.25f, "bottom");
  emitSimple(out, "Swag/Finish", "Finish", finish(), 0.125f, "bottom");
  emitSimple(out, "Swag/Flower1", "Flower1", flower(), 1.0f / 16, "bottom");
  {  // police car: the flashing light is the first child
    out.sketch("Scenery", "Police", policeCarBody());
    out.sketch("Scenery", "Helicopter", helicopterBody());
    // Both models share one file and are picked by name, so these names must match those given to
    // mesh() below.
    out.add("Models/Swag/Police.vox",
            voxBytes({wholeModel(policeCarBody(), "car"), wholeModel(lightBar(), "lightbar")}));
    Json root = object("Police");
    Json light = object("Light");
    // The car is 14 voxels high and the light bar 2, so 14 plus half the bar puts the bar's middle
    // where it rests on the roof.
    light["position"] = vec({0, 14.0f / 16 + 1.0f / 16, 0});
    light["light"] = {
        {"color", Json::array({255, 0, 0, 255})}, {"intensity", 2.0}, {"type", "point"}};
    light["mesh"] = mesh("Models/Swag/Police.vox", "lightbar", 1.0f / 16);
    Json car = object("Car");
    car["mesh"] = mesh("Models/Swag/Police.vox", "car", 1.0f / 16, "bottom");
    root["children"] = Json::array({light, car});
    out.addJson("Swag/Police.template.json", templateJson(root));
  }
  {  // helicopter: the rotor is the first child, turning about its own vertical axis
    out.add("Models/Swag/Helicopter.vox",
            voxBytes({wholeModel(helicopterBody(), "body"), wholeModel(rotor(), "rotor")}));
    Json root = object("Helicopter");
    Json r = object("Rotor");
    // The body's middle is at x 22 and the mast's at 24, hence 2 voxels forward. The mast ends at
    // height 16, and half of the one-voxel rotor is added to that.
    r["position"] = vec({2.0f / 16, 16.5f / 16, 0});
    r["mesh"] = mesh("Models/Swag/Helicopter.vox", "rotor", 1.0f / 16);
    Json body = object("Body");
    body["mesh"] = mesh("Models/Swag/Helicopter.vox", "body", 1.0f / 16, "bottom");
    root["children"] = Json::array({r, body});
    out.addJson("Swag/Helicopter.template.json", templateJson(root));
  }
}

void makeEffects(Output& out) {
  {
    Json root = object("FX_Dust");
    const Rgb c = palette()[kDust];
    root["particles"] = particles(c, 0.09f, 0.5f, 0.4f, 1.4f, 0.7f, -1.5f, 18);
    out.addJson("_FX/FX_Dust.template.json", templateJson(root));
  }
  {
    out.add("Models/_FX/FX_BloodSplatter.vox", voxBytes({wholeModel(splat(), "splat")}));
    Json root = object("FX_BloodSplatter");
    // The same palette entry that colours the blot, so drops and splat match.
    const Rgb c = palette()[kSplat];
    // A few bright drops leap from the splat; the blot itself is the cartoon "splat".
    root["particles"] = particles(c, 0.1f, 0.5f, 1.0f, 2.5f, 1.0f, -6.0f, 8);
    Json blot = object("Splat");
    blot["mesh"] = mesh("Models/_FX/FX_BloodSplatter.vox", "splat", 1.0f / 16);
    // Must follow the assignment above, which would otherwise replace the whole mesh object and
    // lose this setting.
    blot["mesh"]["shadows"] = false;
    root["children"] = Json::array({blot});
    out.addJson("_FX/FX_BloodSplatter.template.json", templateJson(root));
  }
}

}  // namespace velmora::tools
