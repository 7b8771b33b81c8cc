#pragma once
// The one palette every generated voxel model shares. Indices are fixed: palette materials
// ("Materials/PlayerPalette_<index>") replace single entries by index, so an entry never moves.

#include <array>
#include <cstdint>

namespace velmora::tools {

// An opaque colour.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Named palette entries (1..255; 0 is "empty" in a voxel model).
enum Colour : std::uint8_t {
  kEmpty = 0,
  // neutrals
  kWhite = 1,
  kOffWhite,
  kLightGrey,
  kGrey,
  kMidGrey,
  kDarkGrey,
  kCharcoal,
  kBlack,
  // warm browns
  kCream,
  kBeige,
  kTan,
  kBrown,
  kDarkBrown,
  kWood,
  kWoodDark,
  kWoodLight,
  // reds and pinks
  kRed,
  kDarkRed,
  kPink,
  kHotPink,
  kLightPink,
  kSalmon,
  kCherry,
  // oranges and yellows
  kOrange,
  kDarkOrange,
  kYellow,
  kGold,
  kGoldDark,
  kGoldLight,
  // greens
  kLime,
  kGreen,
  kDarkGreen,
  kLeaf,
  kLeafDark,
  kOlive,
  kMint,
  kMintDark,
  // blues and purples
  kSkyBlue,
  kBlue,
  kDarkBlue,
  kNavy,
  kCyan,
  kTeal,
  kPurple,
  kLavender,
  kViolet,
  // skin and hair
  kSkin,
  kSkinShade,
  kSkinDark,
  kHairBrown,
  kHairBlond,
  kHairBlack,
  kHairRed,
  // metals
  kSteel,
  kSteelDark,
  kRust,
  kRustDark,
  kCopper,
  kChrome,
  // the moon
  kRegolith,
  kRegolithLight,
  kRegolithDark,
  kCrater,
  // candy
  kBiscuit,
  kBiscuitDark,
  kIcing,
  kIcingPink,
  kChoco,
  kChocoDark,
  kLicorice,
  kCandyBlue,
  kCandyGreen,
  kCandyYellow,
  // urban
  kPavement,
  kPavementDark,
  kKerb,
  kAsphalt,
  kAsphaltLight,
  kLaneWhite,
  kBrick,
  kBrickDark,
  kGlass,
  kGlassDark,
  kConcrete,
  // marathon
  kGrass,
  kGrassDark,
  kGrassLight,
  kSoil,
  kSoilDark,
  kTrackRed,
  // creatures
  kDuckYellow,
  kDuckShade,
  kBeak,
  kBeakDark,
  kChickenWhite,
  kChickenShade,
  kComb,
  kFrogGreen,
  kFrogShade,
  kFrogBelly,
  kPenguinBlack,
  kPenguinShade,
  kPigPink,
  kPigShade,
  kPigSnout,
  kFlamingo,
  kFlamingoShade,
  kNinjaCloth,
  kNinjaBand,
  kHamster,
  kHamsterShade,
  kHamsterBelly,
  kTurtleShell,
  kTurtleShellDark,
  kTurtleSkin,
  kUnicornWhite,
  kUnicornShade,
  kYelerBlue,
  kYelerShade,
  kEyeWhite,
  kPupil,
  // the cool chicken's body: its own entries so that a palette material can recolour it
  kCoolBody,
  kCoolBodyShade,
  kCoolBelly,
  // lights and effects
  kLampYellow,
  kLampRed,
  kLampBlue,
  kFire,
  kFireCore,
  kWater,
  kWaterLight,
  kSplat,
  kSplatLight,
  kDust,
  kColourCount
};

// The palette as written into every .vox file: entry i is the colour of index i.
const std::array<Rgb, 256>& palette();

}  // namespace velmora::tools
