/*
 * Builds the 256-entry colour table once and hands out the same constant array to each caller. The
 * colours are listed as pairs of index and value, and build checks that list against the Colour
 * enum before anything can use it. A name listed twice or left out ends in a logic_error on the
 * first call of palette(), not at compile time.
 */
#include "assetgen/palette.hpp"

#include <stdexcept>
#include <utility>

namespace velmora::tools {

namespace {

// Fills the table in three steps: place the listed colours, check that each named index got one,
// then fill the tail. An exception in the first two means that no table is returned.
std::array<Rgb, 256> build() {
  // Value initialisation makes each entry {0, 0, 0}; index 0, kEmpty, has no row below and keeps
  // that value.
  std::array<Rgb, 256> p{};
  // Each row carries its own index, so the order of the rows doesn't matter; it follows the enum
  // only for reading. Changing a colour here recolours each voxel that uses the index, whereas
  // moving a name in the enum shifts the indices after it.
  const std::pair<Colour, Rgb> entries[] = {
      {kWhite, {250, 250, 246}},
      {kOffWhite, {234, 230, 220}},
      {kLightGrey, {204, 206, 210}},
      {kGrey, {156, 160, 166}},
      {kMidGrey, {120, 124, 132}},
      {kDarkGrey, {84, 88, 96}},
      {kCharcoal, {54, 56, 64}},
      {kBlack, {26, 26, 32}},
      {kCream, {255, 238, 196}},
      {kBeige, {224, 198, 152}},
      {kTan, {198, 158, 106}},
      {kBrown, {142, 96, 58}},
      {kDarkBrown, {98, 64, 40}},
      {kWood, {180, 124, 72}},
      {kWoodDark, {124, 80, 46}},
      {kWoodLight, {214, 164, 104}},
      {kRed, {228, 60, 54}},
      {kDarkRed, {162, 34, 42}},
      {kPink, {255, 154, 184}},
      {kHotPink, {255, 88, 160}},
      {kLightPink, {255, 204, 218}},
      {kSalmon, {250, 130, 114}},
      {kCherry, {214, 24, 60}},
      {kOrange, {255, 142, 32}},
      {kDarkOrange, {220, 100, 22}},
      {kYellow, {255, 216, 44}},
      {kGold, {248, 188, 32}},
      {kGoldDark, {198, 134, 22}},
      {kGoldLight, {255, 236, 124}},
      {kLime, {152, 222, 72}},
      {kGreen, {82, 182, 72}},
      {kDarkGreen, {42, 122, 52}},
      {kLeaf, {96, 176, 64}},
      {kLeafDark, {60, 132, 50}},
      {kOlive, {122, 132, 52}},
      {kMint, {156, 240, 204}},
      {kMintDark, {96, 200, 160}},
      {kSkyBlue, {124, 192, 255}},
      {kBlue, {52, 112, 222}},
      {kDarkBlue, {32, 52, 124}},
      {kNavy, {26, 34, 72}},
      {kCyan, {64, 212, 232}},
      {kTeal, {32, 152, 152}},
      {kPurple, {142, 82, 202}},
      {kLavender, {192, 162, 242}},
      {kViolet, {102, 42, 152}},
      {kSkin, {255, 208, 172}},
      {kSkinShade, {232, 172, 132}},
      {kSkinDark, {164, 112, 80}},
      {kHairBrown, {112, 70, 40}},
      {kHairBlond, {248, 206, 110}},
      {kHairBlack, {40, 34, 34}},
      {kHairRed, {206, 92, 40}},
      {kSteel, {172, 182, 192}},
      {kSteelDark, {118, 128, 140}},
      {kRust, {172, 92, 52}},
      {kRustDark, {122, 62, 38}},
      {kCopper, {204, 122, 72}},
      {kChrome, {226, 232, 240}},
      {kRegolith, {170, 170, 178}},
      {kRegolithLight, {198, 198, 206}},
      {kRegolithDark, {124, 124, 136}},
      {kCrater, {98, 98, 110}},
      {kBiscuit, {228, 180, 112}},
      {kBiscuitDark, {192, 138, 78}},
      {kIcing, {255, 242, 248}},
      {kIcingPink, {255, 172, 202}},
      {kChoco, {112, 62, 38}},
      {kChocoDark, {82, 44, 28}},
      {kLicorice, {38, 30, 36}},
      {kCandyBlue, {110, 190, 255}},
      {kCandyGreen, {120, 230, 130}},
      {kCandyYellow, {255, 232, 90}},
      {kPavement, {188, 184, 178}},
      {kPavementDark, {162, 158, 152}},
      {kKerb, {214, 212, 206}},
      {kAsphalt, {72, 74, 80}},
      {kAsphaltLight, {94, 96, 102}},
      {kLaneWhite, {242, 242, 236}},
      {kBrick, {186, 88, 64}},
      {kBrickDark, {146, 64, 48}},
      {kGlass, {150, 206, 240}},
      {kGlassDark, {82, 130, 170}},
      {kConcrete, {176, 172, 164}},
      {kGrass, {108, 192, 74}},
      {kGrassDark, {78, 152, 58}},
      {kGrassLight, {150, 216, 96}},
      {kSoil, {150, 104, 66}},
      {kSoilDark, {110, 74, 48}},
      {kTrackRed, {204, 92, 72}},
      {kDuckYellow, {255, 222, 64}},
      {kDuckShade, {236, 186, 40}},
      {kBeak, {255, 152, 32}},
      {kBeakDark, {222, 112, 20}},
      {kChickenWhite, {252, 250, 244}},
      {kChickenShade, {226, 222, 210}},
      {kComb, {232, 42, 42}},
      {kFrogGreen, {112, 202, 82}},
      {kFrogShade, {72, 152, 62}},
      {kFrogBelly, {220, 240, 150}},
      {kPenguinBlack, {42, 46, 58}},
      {kPenguinShade, {62, 68, 84}},
      {kPigPink, {255, 172, 182}},
      {kPigShade, {232, 132, 152}},
      {kPigSnout, {255, 128, 150}},
      {kFlamingo, {255, 122, 172}},
      {kFlamingoShade, {226, 84, 140}},
      {kNinjaCloth, {44, 44, 56}},
      {kNinjaBand, {220, 30, 40}},
      {kHamster, {232, 162, 82}},
      {kHamsterShade, {196, 124, 60}},
      {kHamsterBelly, {255, 236, 206}},
      {kTurtleShell, {92, 150, 60}},
      {kTurtleShellDark, {60, 104, 44}},
      {kTurtleSkin, {160, 214, 110}},
      {kUnicornWhite, {255, 246, 252}},
      {kUnicornShade, {240, 214, 236}},
      {kYelerBlue, {90, 170, 240}},
      {kYelerShade, {60, 126, 200}},
      {kEyeWhite, {255, 255, 255}},
      {kPupil, {20, 20, 28}},
      {kCoolBody, {252, 250, 244}},
      {kCoolBodyShade, {224, 220, 208}},
      {kCoolBelly, {255, 236, 200}},
      {kLampYellow, {255, 240, 150}},
      {kLampRed, {255, 40, 40}},
      {kLampBlue, {40, 90, 255}},
      {kFire, {255, 110, 20}},
      {kFireCore, {255, 220, 80}},
      {kWater, {70, 160, 240}},
      {kWaterLight, {170, 220, 255}},
      {kSplat, {220, 20, 50}},
      {kSplatLight, {255, 90, 110}},
      {kDust, {210, 196, 170}},
  };
  // Tracks which indices were set, since the colour itself can't show it: {0, 0, 0} would be a
  // valid entry.
  std::array<bool, 256> seen{};
  for (const auto& [index, rgb] : entries) {
    // Only a repeated index is refused. Two names may share a colour, as kChickenWhite and
    // kCoolBody do with {252, 250, 244}, so that one can be replaced without the other.
    if (seen[index]) throw std::logic_error("palette entry set twice");
    seen[index] = true;
    p[index] = rgb;
  }
  // Starts at 1 because kEmpty needs no colour, and stops before kColourCount, which is one past
  // the last named entry. A new name therefore belongs directly before kColourCount, which keeps
  // the existing indices, and needs a row above.
  for (int i = 1; i < kColourCount; ++i) {
    if (!seen[i]) throw std::logic_error("palette entry without a colour");
  }
  // Unused entries stay a neutral grey so that a stray index is visible but not garish.
  for (int i = kColourCount; i < 256; ++i) p[i] = {128, 128, 128};
  return p;
}

}  // namespace

const std::array<Rgb, 256>& palette() {
  // Built on the first call, and the language makes that initialisation thread-safe. If build
  // throws, the table stays uninitialised and the next call tries again. The returned reference
  // stays valid until the program ends.
  static const std::array<Rgb, 256> table = build();
  return table;
}

}  // namespace velmora::tools
