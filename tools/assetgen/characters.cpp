// Characters. Each faces +x (the way it runs), is built in one grid whose voxels carry body-part
// numbers, and is cut into parts: part 0 is the body, drawn by the root itself (so that a palette
// material recolours it and its shadow can be switched off), every other part is a direct child
// with its own mesh and a fitted box, so that a death breaks the character apart into pieces. The
// legs stand one forward and one back: the run animation mirrors the character in z, which swaps
// them and reads as stepping. The model is one unit tall in root units; the root's uniform scale is
// the character's height, kept between 0.8 and 1.2 because the character menu stands every
// character with its centre half a unit above the ground.

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assetgen/content.hpp"
#include "assetgen/template_json.hpp"
#include "assetgen/vox_writer.hpp"

namespace velmora::tools {

namespace {

// These numbers go into the voxels with the pen and also index a character's list of part names,
// so a list must follow this order and reach the highest number its drawing uses. kAcc4 is 9, for
// instance, so it takes the tenth name. The meaning shifts with the shape: four-legged animals
// draw their back legs as kArmNear and kArmFar, and the accessory slots hold whatever that
// character's list says.
enum Part : std::uint8_t {
  kBody = 0,
  kHead,
  kLegNear,
  kLegFar,
  kArmNear,
  kArmFar,
  kAcc1,
  kAcc2,
  kAcc3,
  kAcc4
};

// Shared by the duck, the flamingo and the plain chicken. A name may stand for a number that a
// drawing leaves out: the duck has no comb, and its tail is drawn as part of the body.
const std::vector<std::string> kBirdParts = {"body",     "head", "leg_near", "leg_far", "wing_near",
                                             "wing_far", "beak", "comb",     "tail",    "glasses"};

// One row of the cast table. The drawing and the name list belong together: changing a part number
// in the drawing means moving the name in the list as well.
struct CharacterArt {
  std::string name;                // template name ("duck")
  float height = 1;                // world height
  std::vector<std::string> parts;  // names by part number
  // Called once by emitCharacter. Shapes with variants are wrapped in a lambda that fixes the
  // argument, such as pig(true).
  std::function<VoxelGrid()> draw;
};

// Two eyes on the sides of a head (birds, beasts): white with a pupil towards the front.
void sideEyes(VoxelGrid& g, int x, int y, int zNear, int zFar, std::uint8_t part) {
  // The white covers two columns, x - 1 and x, and the pupil then overwrites the front one, so the
  // white has to be drawn first. For the duck (x 15, y 14) the white spans x 14 to 15 and y 14 to
  // 15, and the pupil ends up at x 15. zNear and zFar should lie on or just outside the sides of
  // the head, or the eyes are buried in it.
  g.pen(kEyeWhite, part);
  g.box(x - 1, y, zNear, x, y + 1, zNear);
  g.box(x - 1, y, zFar, x, y + 1, zFar);
  g.pen(kPupil, part);
  g.set(x, y, zNear), g.set(x, y + 1, zNear);
  g.set(x, y, zFar), g.set(x, y + 1, zFar);
}

// Legs of a two-legged creature: a thin leg and a foot pointing forward, one forward, one back.
void birdLegs(VoxelGrid& g, int x, int zNear, int zFar, int top, std::uint8_t colour,
              int foot = 3) {
  // The near leg shifts one voxel forward and the far leg one back, which gives the stride. The
  // leg starts at y 1 because the foot takes row 0.
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t part = k == 0 ? kLegNear : kLegFar;
    const int dx = k == 0 ? 1 : -1, z = k == 0 ? zNear : zFar;
    g.pen(colour, part);
    g.box(x + dx, 1, z, x + dx, top, z);
    // The foot is foot + 1 voxels long and begins one voxel behind the leg. With x 8 and foot 3,
    // the near leg stands at x 9 and its foot covers x 8 to 11, while the far leg stands at x 7
    // with its foot on x 6 to 9.
    g.box(x + dx - 1, 0, z, x + dx + foot - 1, 0, z);
  }
}

VoxelGrid duck() {
  VoxelGrid g(20, 18, 14);
  g.pen(kDuckYellow, kBody);
  g.ellipsoid(9, 7.5f, 7, 7, 4.5f, 5);
  g.ellipsoid(4, 9, 7, 3, 3, 3);                           // tail lift
  // Works by colour over the full width and depth, so it is done while the body is the only thing
  // drawn. Rows 0 to 4 become the belly.
  g.replace(0, 0, 0, 19, 4, 13, kDuckYellow, kDuckShade);  // a shaded belly
  g.pen(kOffWhite, kBody);
  g.box(2, 10, 6, 2, 11, 7);  // tail tip
  g.pen(kDuckYellow, kHead);
  g.ellipsoid(14, 13.5f, 7, 3.8f, 3.8f, 3.6f);
  g.pen(kBeak, kAcc1);
  g.box(17, 12, 5, 19, 13, 8);
  g.pen(kBeakDark, kAcc1);
  g.box(17, 12, 5, 19, 12, 8);
  sideEyes(g, 15, 14, 3, 10, kHead);
  // The wings are centred on the body's side edges (7 - 5 = 2 and 7 + 5 = 12), so they sink partly
  // into it. Voxels in the overlap pass to the wing, because a later drawing replaces both colour
  // and part.
  g.pen(kDuckShade, kArmNear);
  g.ellipsoid(8, 8, 2, 3.5f, 2, 1.2f);
  g.pen(kDuckShade, kArmFar);
  g.ellipsoid(8, 8, 12, 3.5f, 2, 1.2f);
  // Drawn here rather than with birdLegs because the feet are three voxels wide in z. The near
  // foot covers x 9 to 12 and z 3 to 5, the far one x 7 to 10 and z 8 to 10.
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t part = k == 0 ? kLegNear : kLegFar;
    const int dx = k == 0 ? 1 : -1, z = k == 0 ? 4 : 9;
    g.pen(kBeak, part);
    g.box(9 + dx, 1, z, 9 + dx, 3, z);
    g.box(8 + dx, 0, z - 1, 11 + dx, 0, z + 1);
  }
  return g;
}

// Chickens share a shape; the variants differ in colour and accessories.
enum class ChickenKind { Plain, Cool, Ninja };

// The kinds share the body, head, comb, wings and legs, but kAcc3 and kAcc4 differ: chain and
// sunglasses for Cool, headband and sword for Ninja. The name lists in makeCharacters have to
// match the kind they are paired with.
VoxelGrid chicken(ChickenKind kind) {
  VoxelGrid g(18, 22, 14);
  // Cool has palette entries of its own for body, shade and belly, so a palette material can
  // recolour these without touching another colour.
  const std::uint8_t body = kind == ChickenKind::Cool    ? kCoolBody
                            : kind == ChickenKind::Ninja ? kNinjaCloth
                                                         : kChickenWhite;
  const std::uint8_t shade = kind == ChickenKind::Cool    ? kCoolBodyShade
                             : kind == ChickenKind::Ninja ? kCharcoal
                                                          : kChickenShade;
  g.pen(body, kBody);
  // Two overlapping boxes, one wider and one taller, leave the edges of the body stepped instead
  // of sharp.
  g.box(4, 4, 3, 13, 12, 10);
  g.box(5, 3, 4, 12, 13, 9);
  g.box(2, 9, 4, 4, 14, 9);  // tail feathers
  g.pen(shade, kBody);
  g.box(2, 13, 5, 3, 15, 8);
  g.box(4, 4, 3, 13, 4, 10);
  if (kind == ChickenKind::Cool) {
    g.pen(kCoolBelly, kBody);
    g.box(13, 5, 4, 13, 10, 9);
  }
  g.pen(body, kHead);
  g.box(10, 13, 4, 15, 18, 9);
  g.pen(kBeak, kAcc1);
  g.box(16, 15, 6, 17, 16, 7);
  g.pen(kComb, kAcc1);
  g.box(15, 13, 6, 15, 14, 7);  // wattle
  g.pen(kComb, kAcc2);
  g.box(11, 19, 6, 14, 19, 7);
  g.box(12, 20, 6, 13, 20, 7);
  if (kind == ChickenKind::Cool) {
    // The frame runs one voxel outside the head, whose sides are z 4 and 9 and whose front is x
    // 15. It is drawn after the beak and so takes the beak's voxels at x 16, y 16. No eyes are
    // drawn for this kind, as the glasses cover their place.
    g.pen(kBlack, kAcc4);  // sunglasses
    g.box(13, 16, 3, 16, 17, 3), g.box(13, 16, 10, 16, 17, 10);
    g.box(16, 16, 3, 16, 17, 10);
    g.pen(kDarkBlue, kAcc4);
    g.box(14, 16, 3, 15, 16, 3), g.box(14, 16, 10, 15, 16, 10);
    g.pen(kGold, kAcc3);  // a chain
    g.box(14, 11, 4, 14, 12, 9);
    g.box(15, 10, 6, 15, 11, 7);
  } else if (kind == ChickenKind::Ninja) {
    // Painting the head again takes back the wattle at x 15, y 13 to 14, which was drawn as part
    // of the beak, so the hood is closed. This has to come before the eye slit and pupils, which
    // it would otherwise wipe out.
    g.pen(kNinjaCloth, kHead);
    g.box(10, 13, 4, 15, 18, 9);
    g.pen(kSkin, kHead);  // eye slit
    g.box(13, 16, 4, 15, 16, 9);
    g.pen(kPupil, kHead);
    g.set(14, 16, 4), g.set(14, 16, 9);
    // The band lies on row 17, directly above the slit on row 16, and stands out one voxel on both
    // sides of the head. The two smaller boxes step back and down from it as the tails.
    g.pen(kNinjaBand, kAcc3);  // headband with tails
    g.box(10, 17, 3, 15, 17, 10);
    g.box(7, 15, 6, 9, 17, 7);
    g.box(5, 14, 6, 6, 15, 7);
    g.pen(kSteelDark, kAcc4);  // a sword on the back
    g.box(3, 5, 2, 3, 15, 2);
    g.pen(kChrome, kAcc4);
    g.box(2, 16, 2, 2, 19, 2);
    // The guard is drawn last because it crosses the top voxel of the blade at x 3, y 15.
    g.pen(kGold, kAcc4);
    g.box(2, 15, 1, 4, 15, 3);
  } else {
    sideEyes(g, 14, 16, 4, 9, kHead);
  }
  g.pen(shade, kArmNear);
  g.box(6, 6, 2, 11, 10, 2);
  g.pen(shade, kArmFar);
  g.box(6, 6, 11, 11, 10, 11);
  // The legs end at row 2, right under the lowest body row, 3. A higher top would cut leg voxels
  // out of the body.
  birdLegs(g, 8, 5, 8, 2, kind == ChickenKind::Ninja ? kCharcoal : kBeak);
  return g;
}

VoxelGrid frog() {
  VoxelGrid g(18, 13, 16);
  g.pen(kFrogGreen, kBody);
  g.ellipsoid(8, 4.5f, 8, 6.5f, 4, 5.5f);
  g.pen(kFrogBelly, kBody);
  g.ellipsoid(11, 4, 8, 3.5f, 2.8f, 4);
  g.pen(kFrogShade, kBody);
  // The spots start at row 6 and come before the head, so the head drawn next covers them where
  // the two overlap and stays plain.
  g.speckle(0, 6, 0, 17, 12, 15, kFrogShade, 0.05, 7);
  g.pen(kFrogGreen, kHead);
  g.ellipsoid(12, 8, 8, 4.5f, 3, 5.2f);
  // The bumps, whites and pupils share one part, so the eyes come off together as one piece.
  g.pen(kFrogGreen, kAcc1);  // eye bumps
  g.ellipsoid(12, 11, 5, 1.8f, 1.8f, 1.8f);
  g.ellipsoid(12, 11, 11, 1.8f, 1.8f, 1.8f);
  g.pen(kEyeWhite, kAcc1);
  g.box(13, 11, 4, 13, 12, 5), g.box(13, 11, 10, 13, 12, 11);
  g.pen(kPupil, kAcc1);
  g.set(14, 11, 5), g.set(14, 11, 10);
  g.pen(kDarkRed, kHead);  // grin
  g.box(16, 7, 5, 16, 7, 10);
  g.pen(kPink, kHead);
  g.set(16, 8, 4), g.set(16, 8, 11);
  // One pass draws a leg and the arm on the same side. The arm uses -dx where the leg uses +dx, so
  // the near arm is back (x 11 to 12) while the near leg is forward, as in a diagonal gait.
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t part = k == 0 ? kLegNear : kLegFar;
    const int z = k == 0 ? 2 : 13, dx = k == 0 ? 1 : -1;
    g.pen(kFrogShade, part);
    g.ellipsoid(4.5f + dx, 2.5f, z + 0.5f, 3, 2.4f, 1.6f);
    g.pen(kFrogGreen, part);
    g.box(1 + dx, 0, z - 1, 6 + dx, 0, z + 1);
    const std::uint8_t arm = k == 0 ? kArmNear : kArmFar;
    g.pen(kFrogGreen, arm);
    g.box(12 - dx, 0, k == 0 ? 4 : 11, 13 - dx, 2, k == 0 ? 4 : 11);
    g.box(13 - dx, 0, k == 0 ? 3 : 10, 14 - dx, 0, k == 0 ? 5 : 12);
  }
  return g;
}

// The callers fill this by position: six colours, five flags, then the extra colour. The colours
// all have the same type, so reordering the fields would still compile and would silently swap,
// say, shirt and trousers.
struct HumanLook {
  std::uint8_t skin, hair, shirt, shirtShade, trousers, shoes;
  bool skirt = false, cap = false, afro = false, ponytail = false, headband = false;
  // The cap, headband and bow are all drawn as kAcc2, so two of them on one person would share
  // this colour and become one part.
  std::uint8_t extra = kRed;  // cap, headband or bow colour
};

VoxelGrid person(const HumanLook& l) {
  VoxelGrid g(14, 26, 12);
  // legs: 8 tall, one forward one back
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t part = k == 0 ? kLegNear : kLegFar;
    const int dx = k == 0 ? 1 : -1, z0 = k == 0 ? 3 : 7;
    g.pen(l.trousers, part);
    g.box(5 + dx, 2, z0, 7 + dx, 9, z0 + 1);
    g.pen(l.shoes, part);
    // The shoes reach two voxels beyond the trouser front: the near leg covers x 6 to 8 and its
    // shoe x 6 to 10.
    g.box(5 + dx, 0, z0, 9 + dx, 1, z0 + 1);
  }
  // Drawn after the legs on purpose: the skirt takes their rows 6 to 9 for the body, so that rows
  // 2 to 5 are what is left of them below the hem.
  if (l.skirt) {
    g.pen(l.shirt, kBody);
    g.box(3, 7, 2, 10, 10, 9);
    g.box(4, 6, 3, 9, 6, 8);
    g.pen(l.shirtShade, kBody);
    g.box(3, 7, 2, 10, 7, 9);
  }
  g.pen(l.shirt, kBody);
  g.box(4, 10, 3, 9, 16, 8);
  g.pen(l.shirtShade, kBody);
  g.box(4, 10, 3, 9, 10, 8);
  g.pen(l.skin, kBody);
  g.box(6, 17, 5, 7, 17, 6);  // neck
  // arms hang at the sides, swinging against the legs
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t part = k == 0 ? kArmNear : kArmFar;
    // The signs are the reverse of those for the legs, so the near arm is back when the near leg
    // is forward. z 2 and 9 lie just outside the torso, which spans z 3 to 8.
    const int dx = k == 0 ? -1 : 1, z = k == 0 ? 2 : 9;
    g.pen(l.shirt, part);
    g.box(6 + dx, 13, z, 7 + dx, 16, z);
    g.pen(l.skin, part);
    g.box(6 + dx, 10, z, 7 + dx, 12, z);
  }
  // hair first, so that the head and face drawn over it stay clear
  g.pen(l.hair, kAcc1);
  if (l.afro) g.ellipsoid(6, 24, 5.5f, 4.5f, 2.8f, 4.2f);
  // The head takes the x 4 half of this slab, which leaves one layer at x 3 as the hair on the
  // back of the head.
  g.box(3, 19, 3, 4, 23, 8);
  g.pen(l.skin, kHead);
  g.box(4, 18, 3, 9, 23, 8);
  g.pen(kEyeWhite, kHead);
  // A person's eyes sit on the front face, x 9, so sideEyes does not fit here. The pupils go one
  // row below the whites.
  g.box(9, 21, 4, 9, 21, 4), g.box(9, 21, 7, 9, 21, 7);
  g.pen(kPupil, kHead);
  g.set(9, 20, 4), g.set(9, 20, 7);
  g.pen(kSkinShade, kHead);
  g.set(10, 20, 5), g.set(10, 20, 6);  // nose
  g.pen(kDarkRed, kHead);
  g.box(9, 18, 5, 9, 18, 6);
  // A second pass with the hair pen, after the head, because this box replaces the head's top row,
  // 23, and adds row 24 above it.
  g.pen(l.hair, kAcc1);
  g.box(4, 23, 3, 9, 24, 8);
  if (l.ponytail) {
    g.box(2, 16, 5, 3, 22, 6);
    g.box(4, 18, 2, 6, 23, 2), g.box(4, 18, 9, 6, 23, 9);
    g.pen(l.extra, kAcc2);  // bow
    g.box(3, 23, 4, 3, 24, 7);
  }
  // The cap replaces hair row 24 and adds row 25, while row 23 still shows as hair below it. The
  // brim runs to x 12, three voxels past the face.
  if (l.cap) {
    g.pen(l.extra, kAcc2);
    g.box(4, 25, 3, 9, 25, 8);
    g.box(9, 24, 3, 12, 24, 8);
    g.box(4, 24, 3, 8, 24, 8);
  }
  // The box is solid, so it takes the whole of head row 22 as well as the ring that shows outside.
  // It sits one row above the eyes and leaves them intact.
  if (l.headband) {
    g.pen(l.extra, kAcc2);
    g.box(4, 22, 2, 10, 22, 9);
  }
  return g;
}

VoxelGrid penguin() {
  VoxelGrid g(16, 20, 14);
  g.pen(kPenguinBlack, kBody);
  g.ellipsoid(7.5f, 8, 7, 5.5f, 7, 5);
  g.pen(kWhite, kBody);
  g.ellipsoid(10, 7.5f, 7, 3.2f, 5.5f, 3.8f);
  g.pen(kPenguinBlack, kHead);
  g.ellipsoid(8, 15.5f, 7, 4, 3.5f, 4);
  g.pen(kWhite, kHead);
  g.box(10, 15, 4, 11, 16, 9);
  sideEyes(g, 11, 16, 3, 10, kHead);
  g.pen(kBeak, kAcc1);
  g.box(12, 14, 6, 14, 15, 7);
  g.pen(kRed, kAcc2);  // scarf
  // Drawn after the body and head, because it cuts through the place where they meet and has to
  // win there.
  g.box(4, 11, 2, 11, 12, 11);
  g.box(3, 8, 3, 4, 11, 4);
  g.pen(kPenguinShade, kArmNear);
  g.box(5, 5, 1, 8, 10, 1);
  g.pen(kPenguinShade, kArmFar);
  g.box(5, 5, 12, 8, 10, 12);
  // The penguin has feet and no legs: the part is a single layer on row 0, three voxels wide, just
  // under the body, whose lowest point is 8 - 7 = 1.
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t part = k == 0 ? kLegNear : kLegFar;
    const int dx = k == 0 ? 1 : -1, z = k == 0 ? 4 : 9;
    g.pen(kBeak, part);
    g.box(7 + dx, 0, z - 1, 10 + dx, 0, z + 1);
  }
  return g;
}

VoxelGrid pig(bool big) {
  VoxelGrid g(22, 16, 16);
  const std::uint8_t skin = kPigPink, shade = kPigShade;
  g.pen(skin, kBody);
  g.ellipsoid(10, 7.5f, 8, big ? 8 : 7, big ? 5 : 4.5f, big ? 6.2f : 5.2f);
  // The belly is shaded before the spots are painted, because the spots test for the plain skin
  // colour and so leave the shaded rows alone.
  g.replace(0, 0, 0, 21, 3, 15, skin, shade);  // a shaded belly
  if (!big) {
    // The tiny pig is spotted: a few round brown patches on its back and sides.
    const struct {
      float x, y, z, r;
    } spots[] = {{7, 10, 4, 2.2f}, {12, 11, 11, 2.0f}, {5, 8, 12, 1.8f}};
    for (const auto& sp : spots)
      for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
          for (int x = 0; x < 22; ++x) {
            const float dx = x + 0.5f - sp.x, dy = y + 0.5f - sp.y, dz = z + 0.5f - sp.z;
            // Distances are taken from voxel centres, hence the 0.5. The factor 2.2 applies to the
            // squared radius, so a spot reaches about 1.48 times r: for r 2.2 the limit is 10.65,
            // or about 3.26 voxels. Around the first spot, voxel (9, 10, 4) gives 6.75 and is
            // inside, while (10, 10, 4) gives 12.75 and is not. The head is drawn later and stays
            // unspotted.
            if (dx * dx + dy * dy + dz * dz <= sp.r * sp.r * 2.2f && g.at(x, y, z) == skin)
              g.tint(x, y, z, kHairBrown);
          }
  }
  g.pen(skin, kHead);
  g.ellipsoid(17, 9.5f, 8, 3.8f, 3.8f, 4);
  g.pen(kPigSnout, kAcc1);
  g.box(20, 8, 6, 21, 10, 9);
  g.pen(kDarkRed, kAcc1);
  g.set(21, 9, 6), g.set(21, 9, 9);
  sideEyes(g, 19, 11, 5, 10, kHead);
  g.pen(shade, kAcc2);  // ears
  g.box(16, 13, 4, 17, 14, 5), g.box(16, 13, 10, 17, 14, 11);
  g.set(18, 14, 4), g.set(18, 14, 11);
  g.pen(shade, kAcc3);  // curly tail
  g.box(1, 9, 7, 2, 9, 8), g.box(1, 10, 7, 1, 11, 8), g.box(2, 11, 7, 2, 11, 8);
  // Diagonal pairs move together: front near and back far shift forward, front far and back near
  // shift back. The back legs use the arm numbers, which the beast list names leg_back_near and
  // leg_back_far.
  const struct {
    int x, z;
    std::uint8_t part;
    int dx;
  } legs[] = {
      {14, 4, kLegNear, 1}, {14, 10, kLegFar, -1}, {5, 4, kArmNear, -1}, {5, 10, kArmFar, 1}};
  for (const auto& l : legs) {
    g.pen(skin, l.part);
    g.box(l.x + l.dx, 1, l.z, l.x + l.dx + 1, 3, l.z + 1);
    g.pen(kPigShade, l.part);
    g.box(l.x + l.dx, 0, l.z, l.x + l.dx + 1, 0, l.z + 1);
  }
  if (!big) {
    g.pen(kYellow, kAcc4);  // a flower behind the ear
    g.box(15, 14, 11, 15, 15, 12);
    g.pen(kHotPink, kAcc4);
    g.set(15, 16, 11), g.set(14, 15, 11), g.set(16, 15, 12);
  }
  return g;
}

VoxelGrid flamingo() {
  VoxelGrid g(16, 28, 12);
  g.pen(kFlamingo, kBody);
  g.ellipsoid(7, 14, 6, 5, 3.5f, 3.8f);
  g.box(1, 14, 5, 3, 16, 6);
  g.pen(kFlamingoShade, kArmNear);
  g.ellipsoid(6, 14.5f, 2, 3.5f, 2, 1);
  g.pen(kFlamingoShade, kArmFar);
  g.ellipsoid(6, 14.5f, 10, 3.5f, 2, 1);
  g.pen(kFlamingo, kHead);  // neck in an S and the head
  // Neighbouring pieces of the neck share a row, 19 and then 22, so the S has no gap where it
  // steps sideways.
  g.box(11, 16, 5, 11, 19, 6);
  g.box(10, 19, 5, 10, 22, 6);
  g.box(10, 22, 4, 13, 25, 7);
  sideEyes(g, 12, 24, 4, 7, kHead);
  g.pen(kWhite, kAcc1);
  g.box(14, 23, 5, 15, 24, 6);
  g.pen(kBlack, kAcc1);
  g.box(15, 21, 5, 15, 22, 6);
  // Long legs: one straight, one with a bent knee.
  g.pen(kFlamingoShade, kLegNear);
  g.box(8, 1, 4, 8, 10, 4);
  g.box(7, 0, 3, 10, 0, 4);
  g.pen(kFlamingoShade, kLegFar);
  // The raised leg ends at row 3. The straight leg's foot on row 0 is therefore what sets the
  // bottom of the model.
  g.box(6, 6, 7, 6, 10, 7);
  g.box(5, 4, 7, 5, 6, 7);
  g.box(4, 3, 7, 6, 3, 7);
  return g;
}

VoxelGrid robot() {
  VoxelGrid g(16, 26, 14);
  g.pen(kRust, kBody);
  g.box(3, 9, 3, 12, 17, 10);
  g.pen(kSteelDark, kBody);
  g.box(12, 11, 5, 12, 15, 8);  // chest panel
  g.pen(kLampRed, kBody);
  g.set(12, 14, 5), g.set(12, 14, 7);
  g.pen(kLampYellow, kBody);
  g.set(12, 12, 6);
  g.speckle(3, 9, 3, 12, 17, 10, kRustDark, 0.2, 17);
  g.pen(kSteelDark, kHead);
  g.box(6, 18, 6, 9, 18, 7);
  g.pen(kCopper, kHead);
  g.box(4, 19, 3, 11, 23, 10);
  g.pen(kBlack, kHead);
  g.box(11, 20, 3, 11, 22, 10);
  g.pen(kCyan, kHead);
  g.box(11, 21, 4, 11, 21, 5), g.box(11, 21, 8, 11, 21, 9);
  // The rust stops at x 10 so that the black face plate and the cyan eyes at x 11 keep their
  // colours.
  g.speckle(4, 19, 3, 10, 23, 10, kRust, 0.25, 18);
  g.pen(kSteel, kAcc1);  // antenna
  g.box(7, 24, 6, 7, 25, 6);
  g.pen(kLampRed, kAcc1);
  g.set(7, 25, 6);
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t leg = k == 0 ? kLegNear : kLegFar, arm = k == 0 ? kArmNear : kArmFar;
    const int dx = k == 0 ? 1 : -1, z = k == 0 ? 4 : 8;
    g.pen(kSteelDark, leg);
    g.box(6 + dx, 2, z, 7 + dx, 8, z + 1);
    g.pen(kRustDark, leg);
    g.box(5 + dx, 0, z - 1, 9 + dx, 1, z + 2);
    // The arms get a depth of their own because they hang outside the torso, while z places the
    // legs beneath it. As with the other walkers, they shift against the legs.
    const int az = k == 0 ? 1 : 12;
    g.pen(kSteelDark, arm);
    g.box(7 - dx, 11, az, 8 - dx, 16, az + 1);
    g.pen(kRust, arm);
    g.box(7 - dx, 8, az, 9 - dx, 10, az + 1);
  }
  return g;
}

VoxelGrid hamsterDog() {
  VoxelGrid g(18, 15, 16);
  g.pen(kHamster, kBody);
  g.ellipsoid(8, 6.5f, 8, 6.5f, 5.5f, 6);
  g.pen(kHamsterBelly, kBody);
  g.ellipsoid(10.5f, 5.5f, 8, 4, 4, 4.5f);
  g.pen(kHamster, kHead);
  g.ellipsoid(13, 9, 8, 4, 4, 5);
  g.pen(kHamsterBelly, kHead);  // chubby cheeks
  g.ellipsoid(14, 7.5f, 5, 2, 1.8f, 1.8f);
  g.ellipsoid(14, 7.5f, 11, 2, 1.8f, 1.8f);
  g.pen(kPupil, kHead);
  // Dark eyes with no white, two voxels tall, looking forward from the front of the head, so
  // sideEyes is not used.
  g.box(16, 10, 6, 16, 11, 6), g.box(16, 10, 9, 16, 11, 9);
  g.pen(kBlack, kAcc1);
  g.box(17, 8, 7, 17, 9, 8);    // nose
  g.pen(kHamsterShade, kAcc2);  // floppy dog ears
  g.box(11, 9, 2, 13, 13, 3), g.box(11, 9, 12, 13, 13, 13);
  g.pen(kHamsterShade, kAcc3);  // wagging tail
  g.box(0, 8, 7, 2, 9, 8);
  g.box(0, 10, 7, 0, 11, 8);
  g.pen(kRed, kAcc4);  // collar with a tag
  // A solid slice, one voxel thick, through the place where head and body overlap. It has to
  // follow both, or they would cover it.
  g.box(11, 5, 3, 11, 6, 12);
  g.pen(kGold, kAcc4);
  g.box(12, 4, 7, 12, 4, 8);
  const struct {
    int x, z;
    std::uint8_t part;
    int dx;
  } legs[] = {
      {11, 4, kLegNear, 1}, {11, 10, kLegFar, -1}, {4, 4, kArmNear, -1}, {4, 10, kArmFar, 1}};
  for (const auto& l : legs) {
    g.pen(kHamsterShade, l.part);
    g.box(l.x + l.dx, 0, l.z, l.x + l.dx + 1, 1, l.z + 1);
  }
  return g;
}

VoxelGrid yeler() {  // a round creature that peers through a periscope
  VoxelGrid g(16, 26, 14);
  g.pen(kYelerBlue, kBody);
  g.ellipsoid(8, 7, 7, 6.5f, 6, 6);
  g.pen(kYelerShade, kBody);
  g.speckle(0, 0, 0, 15, 13, 13, kYelerShade, 0.15, 27);
  g.pen(kDarkRed, kBody);
  g.box(14, 5, 5, 14, 5, 8);  // mouth
  // The periscope takes the head's number, so the eyes further down are an accessory part of their
  // own.
  g.pen(kSteelDark, kHead);   // the periscope: tube, elbow, lens
  g.box(7, 13, 6, 8, 22, 7);
  g.box(7, 22, 6, 12, 23, 7);
  g.pen(kSteel, kHead);
  g.box(12, 21, 5, 13, 24, 8);
  g.pen(kCyan, kHead);
  g.box(14, 22, 6, 14, 23, 7);
  g.pen(kGold, kAcc1);  // a cap on top
  g.box(6, 24, 5, 9, 25, 8);
  g.pen(kEyeWhite, kAcc2);
  g.box(12, 9, 4, 13, 11, 5), g.box(12, 9, 9, 13, 11, 10);
  g.pen(kPupil, kAcc2);
  g.set(14, 10, 4), g.set(14, 10, 10);
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t leg = k == 0 ? kLegNear : kLegFar, arm = k == 0 ? kArmNear : kArmFar;
    const int dx = k == 0 ? 1 : -1, z = k == 0 ? 3 : 9;
    g.pen(kYelerShade, leg);
    g.box(6 + dx, 0, z, 9 + dx, 1, z + 2);
    g.pen(kYelerBlue, arm);
    g.box(7 - dx, 6, k == 0 ? 0 : 13, 9 - dx, 7, k == 0 ? 0 : 13);
  }
  return g;
}

VoxelGrid turtle() {
  VoxelGrid g(20, 12, 16);
  g.pen(kTurtleShell, kBody);
  g.ellipsoid(9, 4, 8, 7, 6, 6);
  // Clears rows 0 and 1 to give the shell a flat underside at row 2, with room for the legs below.
  g.carve(0, 0, 0, 19, 1, 15);
  for (int y = 2; y < 11; ++y)
    for (int z = 0; z < 16; ++z)
      for (int x = 0; x < 20; ++x)
        if ((x + 2 * y) % 5 == 0 || (z + 2 * y) % 5 == 0) g.tint(x, y, z, kTurtleShellDark);
  g.pen(kCream, kBody);
  g.box(3, 2, 3, 15, 2, 12);
  g.pen(kTurtleSkin, kHead);
  g.ellipsoid(17, 5, 8, 2.8f, 2.5f, 2.5f);
  sideEyes(g, 18, 5, 6, 9, kHead);
  g.pen(kDarkRed, kHead);
  g.box(19, 4, 7, 19, 4, 8);
  g.pen(kRed, kAcc1);  // a bandana
  g.box(15, 6, 5, 16, 7, 10);
  g.box(13, 6, 7, 14, 6, 8);
  g.pen(kTurtleSkin, kAcc2);  // tail
  g.box(1, 2, 7, 2, 2, 8);
  const struct {
    int x, z;
    std::uint8_t part;
    int dx;
  } legs[] = {
      {13, 3, kLegNear, 1}, {13, 11, kLegFar, -1}, {4, 3, kArmNear, -1}, {4, 11, kArmFar, 1}};
  for (const auto& l : legs) {
    g.pen(kTurtleSkin, l.part);
    g.box(l.x + l.dx, 0, l.z, l.x + l.dx + 1, 2, l.z + 1);
  }
  return g;
}

VoxelGrid unicorn() {
  VoxelGrid g(22, 24, 14);
  g.pen(kUnicornWhite, kBody);
  g.box(4, 8, 4, 15, 14, 9);
  g.box(5, 7, 5, 14, 15, 8);
  g.pen(kUnicornShade, kBody);
  g.box(4, 8, 4, 15, 8, 9);
  g.pen(kUnicornWhite, kHead);
  // The neck starts at row 14, inside the top of the body, and runs up into the head, so the parts
  // meet without a gap.
  g.box(14, 14, 5, 17, 19, 8);  // neck
  g.box(15, 18, 4, 21, 21, 9);  // head
  g.pen(kPink, kHead);
  g.box(20, 18, 5, 21, 18, 8);
  sideEyes(g, 18, 20, 4, 9, kHead);
  g.pen(kGold, kAcc1);  // horn
  g.box(18, 22, 6, 19, 22, 7);
  g.box(19, 23, 6, 19, 23, 7);
  g.pen(kGoldLight, kAcc1);
  g.set(19, 22, 6);
  g.pen(kHotPink, kAcc2);  // mane
  g.box(13, 16, 6, 14, 21, 7);
  g.box(15, 22, 6, 16, 22, 7);
  g.pen(kLavender, kAcc2);
  g.box(12, 14, 6, 13, 16, 7);
  g.pen(kHotPink, kAcc3);  // tail
  g.box(2, 10, 6, 3, 14, 7);
  g.pen(kLavender, kAcc3);
  g.box(1, 7, 6, 2, 10, 7);
  const struct {
    int x, z;
    std::uint8_t part;
    int dx;
  } legs[] = {{13, 4, kLegNear, 1}, {13, 8, kLegFar, -1}, {5, 4, kArmNear, -1}, {5, 8, kArmFar, 1}};
  for (const auto& l : legs) {
    g.pen(kUnicornWhite, l.part);
    g.box(l.x + l.dx, 1, l.z, l.x + l.dx + 1, 7, l.z + 1);
    g.pen(kGold, l.part);
    g.box(l.x + l.dx, 0, l.z, l.x + l.dx + 1, 0, l.z + 1);
  }
  return g;
}

// Uses the same part numbers for other things: the coins are kHead, the lid kArmNear, the lock
// kAcc1 and the gem kAcc2. The name list passed with it in makeCharacters follows this.
VoxelGrid treasureBox() {
  VoxelGrid g(18, 18, 14);
  g.pen(kWood, kBody);
  g.box(1, 0, 1, 16, 8, 12);
  g.pen(kGoldDark, kBody);
  for (int x : {3, 14}) g.box(x, 0, 1, x, 8, 12);
  g.box(1, 0, 1, 16, 0, 12);
  g.pen(kWoodDark, kBody);
  // Darkens the top row except for a rim one voxel wide, so the solid block looks hollow. It comes
  // after the gold bands, which would otherwise run across the opening.
  g.box(2, 8, 2, 15, 8, 11);
  g.pen(kGold, kHead);  // coins heaped inside, peeking out
  // The centre is at row 9, just above the box, so the lower half of the heap sinks in and takes
  // those voxels from the body.
  g.ellipsoid(8.5f, 9, 7, 6.5f, 3, 4.5f);
  g.pen(kGoldLight, kHead);
  g.speckle(0, 9, 0, 17, 12, 13, kGoldLight, 0.3, 91);
  g.pen(kWood, kArmNear);  // the lid, thrown open backwards
  g.box(1, 9, 13, 16, 17, 13);
  g.pen(kGoldDark, kArmNear);
  g.box(3, 9, 13, 3, 17, 13), g.box(14, 9, 13, 14, 17, 13);
  g.pen(kGold, kAcc1);  // the lock
  // The lock sits at z 0 and the lid at z 13, so the chest opens towards -z instead of facing +x.
  g.box(7, 5, 0, 10, 8, 0);
  g.pen(kBlack, kAcc1);
  g.set(8, 6, 0), g.set(9, 6, 0);
  g.pen(kCherry, kAcc2);  // a gem
  g.box(8, 12, 7, 9, 13, 8);
  return g;
}

// Turns one drawing into a sketch, a .vox file with a model per part, and a template that refers
// to those models by name. The names in art.parts connect the two files, so both are built from
// the same list.
void emitCharacter(Output& out, const std::string& folder, const CharacterArt& art) {
  const VoxelGrid g = art.draw();
  out.sketch(folder == "Swag" ? "Characters" : folder, art.name, g);
  const GridPart all = bounds(g);
  // The full height of the drawing counts, hats and antennas included. A drawing 24 rows tall
  // gives voxels of 1/24, about 0.042 root units, and a taller hat makes the rest of the character
  // smaller. The drawing must not be empty, since its height is the divisor.
  const float voxel = 1.0f / (all.maxY - all.minY);  // one root unit tall
  std::vector<GridPart> parts = split(g, art.parts);
  const std::string model = "Models/Characters/" + art.name + ".vox";
  std::vector<VoxModel> models;
  std::vector<GridPart> children;
  bool hasBody = false;
  for (GridPart& p : parts) {
    if (p.id == kBody) {
      // The body fills the root's box so that it sits where it was drawn.
      models.push_back(partInBox(g, kBody, all, p.model.name));
      hasBody = true;
    } else {
      models.push_back(p.model);
      children.push_back(p);
    }
  }
  // The root's mesh names the body model, so a drawing without body voxels stops here, before the
  // model or the template is written.
  if (!hasBody) throw std::logic_error("character without a body: " + art.name);
  out.add(model, voxBytes(models));
  Json root = object(art.name);
  root["scale"] = vec({art.height, art.height, art.height});
  root["mesh"] = mesh(model, art.parts[kBody], voxel);
  // Everything here is in root units. The character's height is left out because the root's scale
  // already applies it to the children, and adding it here would count it twice.
  PartLayout layout{model, voxel, {all.centreX(), all.centreY(), all.centreZ()}, {1, 1, 1}};
  Json list = Json::array();
  for (Json& c : partChildren(children, layout)) {
    // A box fitted to the part: when the death breaks the character apart, each piece lands and
    // tumbles on the track. (The physics never lets a body collide with its own parts.)
    c["collider"] = Json::object();
    list.push_back(std::move(c));
  }
  root["children"] = list;
  out.addJson(folder + "/" + art.name + ".template.json", templateJson(root));
}

Json paletteMaterial(const std::vector<std::pair<Colour, Rgb>>& entries) {
  Json m;
  m["shading"] = "palette";
  m["color"] = Json::array({255, 255, 255, 255});
  Json p = Json::object();
  // The palette is a JSON object, so the colour index becomes a decimal string key. If an index is
  // listed twice, the later entry wins.
  for (const auto& [index, c] : entries) p[std::to_string(index)] = Json::array({c.r, c.g, c.b});
  m["palette"] = p;
  return m;
}

}  // namespace

void makeCharacters(Output& out) {
  // Eight names, which cover numbers up to kAcc2. A person drawn with kAcc3 would need a longer
  // list.
  const std::vector<std::string> human = {"body",     "head",    "leg_near", "leg_far",
                                          "arm_near", "arm_far", "hair",     "hat"};
  const std::vector<std::string> beast = {
      "body",         "head",  "leg_front_near", "leg_front_far", "leg_back_near",
      "leg_back_far", "snout", "ears",           "tail",          "flower"};
  // The name becomes part of the model and template paths, so it must be unique, and changing its
  // spelling changes the files that are written.
  const std::vector<CharacterArt> cast = {
      {"duck", 0.9f, kBirdParts, duck},
      {"chickencool",
       1.0f,
       {"body", "head", "leg_near", "leg_far", "wing_near", "wing_far", "beak", "comb", "chain",
        "sunglasses"},
       [] { return chicken(ChickenKind::Cool); }},
      {"frog", 0.85f, {"body", "head", "leg_near", "leg_far", "arm_near", "arm_far", "eyes"}, frog},
      {"man1", 1.15f, human,
       [] {
         return person({kSkin, kHairBrown, kBlue, kDarkBlue, kNavy, kWhite, false, true, false,
                        false, false, kRed});
       }},
      {"man2", 1.15f, human,
       [] {
         // The third and fifth flags are set, giving an afro and a headband, the latter in kCyan.
         return person({kSkinDark, kHairBlack, kYellow, kGold, kRed, kWhite, false, false, true,
                        false, true, kCyan});
       }},
      {"woman1", 1.12f, human,
       [] {
         // The trousers take the skin colour, so the legs below the skirt are bare.
         return person({kSkin, kHairBlond, kHotPink, kFlamingoShade, kSkin, kRed, true, false,
                        false, true, false, kRed});
       }},
      {"penquin",
       0.95f,
       {"body", "head", "foot_near", "foot_far", "flipper_near", "flipper_far", "beak", "scarf"},
       penguin},
      {"pig1", 1.1f, beast, [] { return pig(true); }},
      {"pig2", 0.8f, beast, [] { return pig(false); }},
      {"flamingo", 1.18f, kBirdParts, flamingo},
      {"chickenninja",
       1.0f,
       {"body", "head", "leg_near", "leg_far", "wing_near", "wing_far", "beak", "comb", "headband",
        "sword"},
       [] { return chicken(ChickenKind::Ninja); }},
      {"robot",
       1.12f,
       {"body", "head", "leg_near", "leg_far", "arm_near", "arm_far", "antenna"},
       robot},
      {"chicken", 1.0f, kBirdParts, [] { return chicken(ChickenKind::Plain); }},
      {"something",
       0.88f,
       {"body", "head", "leg_front_near", "leg_front_far", "leg_back_near", "leg_back_far", "nose",
        "ears", "tail", "collar"},
       hamsterDog},
      {"yeler",
       1.05f,
       {"body", "periscope", "foot_near", "foot_far", "arm_near", "arm_far", "cap", "eyes"},
       yeler},
      {"turtle",
       0.82f,
       {"body", "head", "leg_front_near", "leg_front_far", "leg_back_near", "leg_back_far",
        "bandana", "tail"},
       turtle},
      {"unicorn",
       1.1f,
       {"body", "head", "leg_front_near", "leg_front_far", "leg_back_near", "leg_back_far", "horn",
        "mane", "tail"},
       unicorn},
  };
  for (const CharacterArt& art : cast) emitCharacter(out, "Characters", art);
  // The folder decides where the template goes, while the model still lands under
  // Models/Characters. The empty names hold the places of numbers 2, 3 and 5, which the chest does
  // not draw, so that lid, lock and gem keep their positions.
  emitCharacter(
      out, "Swag",
      {"Treasurebox3", 0.9f, {"chest", "coins", "", "", "lid", "", "lock", "gem"}, treasureBox});

  // Haisenbird wears the cool chicken's shape in its own colours: a dark coat with a gold front.
  out.addJson("Materials/PlayerPalette_1100.material.json",
              paletteMaterial({{kCoolBody, {58, 66, 88}},
                               {kCoolBodyShade, {38, 44, 62}},
                               {kCoolBelly, {250, 196, 64}}}));
}

}  // namespace velmora::tools
