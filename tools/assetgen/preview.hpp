#pragma once
// Quick pictures of voxel grids seen from above, front and right, for checking the art by eye.

#include <string>
#include <vector>

#include "assetgen/image.hpp"
#include "assetgen/output.hpp"

namespace velmora::tools {

// One grid drawn with voxels of `scale` pixels, on a transparent ground.
Image previewGrid(const VoxelGrid& grid, double scale);

// A sheet of the sketches of one group, `columns` to a row, each in a cell of `cell` pixels.
Image previewSheet(const std::vector<const Output::Sketch*>& sketches, int columns, int cell);

}  // namespace velmora::tools
