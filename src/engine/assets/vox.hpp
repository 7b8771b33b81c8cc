#pragma once
// MagicaVoxel .vox files: a bounds-checked reader (bytes to VoxelFile) and a writer (VoxelFile to
// bytes) used by the content generators. The writer lives in its own source file so that tools can
// link it without the rest of the engine.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/object_desc.hpp"

namespace velmora::engine {

// Largest model size along any axis that MagicaVoxel allows.
inline constexpr int kMaxVoxModelSize = 256;

// MagicaVoxel's default palette, indexed by voxel colour index (entry 0 unused, transparent).
const std::array<platform::Color32, 256>& defaultVoxPalette();

// Parses a whole .vox file. file names it in errors; every malformed input raises
// platform::LoadError(file, reason) with a precise reason.
VoxelFile readVox(std::span<const std::uint8_t> bytes, const std::string& file);

// Serialises a VoxelFile as a version 200 .vox: SIZE/XYZI per model, the RGBA palette, and a scene
// graph (a root transform, a group, one named transform and shape per model) that keeps names.
// Throws std::invalid_argument for a model that no reader would accept (size outside 1..256, a
// voxel outside its size or with colour index 0).
std::vector<std::uint8_t> writeVox(const VoxelFile& file);

}  // namespace velmora::engine
