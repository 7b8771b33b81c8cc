#pragma once
// Splitting a multi-part .vox model into one single-model .vox per part, and joining the parts
// back, so each part can be edited in any voxel editor (Goxel 0.11 drops every part but the plain
// layout of one model). A split folder holds the part files and parts.json: the order, names and
// offsets of the parts and the palette of the whole model.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/object_desc.hpp"

namespace velmora::tools {

// Writes one single-model file per part of model into folder (created), and parts.json. Returns
// the part files written, in part order. Raises std::runtime_error on a file that cannot be
// written; a malformed model raises platform::LoadError.
std::vector<std::filesystem::path> splitModel(const engine::VoxelFile& model,
                                              const std::filesystem::path& folder);

// Reads a split folder back into one model: the parts in the order of parts.json, with their
// names and offsets, colours mapped back to the model's palette (an editor may have reordered a
// part's palette; a colour the palette lacks takes an entry no voxel uses). Raises
// std::runtime_error naming the file at fault.
engine::VoxelFile joinModel(const std::filesystem::path& folder);

// Whether two models hold the same parts: voxels, sizes, names, offsets and palette.
bool sameModel(const engine::VoxelFile& a, const engine::VoxelFile& b);

}  // namespace velmora::tools
