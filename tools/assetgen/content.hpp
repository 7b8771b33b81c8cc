#pragma once
// The generators of each kind of content. Each adds its files to the output; together they make
// every generated file of the asset folder.

#include <string>

#include "assetgen/output.hpp"
#include "assetgen/voxel_grid.hpp"

namespace velmora::tools {

// Terrain blocks: the shared base block and the top blocks of every world.
void makeTerrain(Output& out);
// The 25 obstacles and the trampoline.
void makeObstacles(Output& out);
// The characters, the treasure box of the coin gift, and their palette materials.
void makeCharacters(Output& out);
// Coin and treasure box collectables.
void makeCollectables(Output& out);
// Houses, road, billboards, stands, police car, helicopter, finish, flower.
void makeScenery(Output& out);
// Dust and splat effects.
void makeEffects(Output& out);
// Ground, ghost, silhouette and palette materials with their textures.
void makeMaterials(Output& out);
// Skies and sprites; texts use the font file (the game's own font).
void makePictures(Output& out, const std::string& fontFile);
// Sound effects and music.
void makeSounds(Output& out);
// The police car's body, windows and wheels, nose towards +x, drawn into g: the obstacle and the
// scenery car share it.
void drawPoliceCarBody(VoxelGrid& g);

}  // namespace velmora::tools
