#pragma once
// Writes MagicaVoxel .vox files (version 150) with the shared palette and a scene graph that keeps
// every model's name, so that a template can pick a part of a multi-part file by name.

#include <cstdint>
#include <vector>

#include "assetgen/voxel_grid.hpp"

namespace velmora::tools {

// The bytes of a .vox file holding the models in order, each under its own named transform.
std::vector<std::uint8_t> voxBytes(const std::vector<VoxModel>& models);

}  // namespace velmora::tools
