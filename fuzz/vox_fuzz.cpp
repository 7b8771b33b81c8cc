// Fuzz target of the .vox reader: any bytes give either a file or one load error naming it, never
// a crash or a wild read. A file that was read is written out again and must read back the same.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/assets/vox.hpp"
#include "fuzz_check.hpp"

namespace {

using velmora::engine::VoxelFile;
using velmora::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = "Models/fuzz.vox";
  VoxelFile read;
  try {
    read = velmora::engine::readVox(std::span(data, size), file);
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
    return 0;
  }
  for (const auto& model : read.models) {
    check(model.sizeX >= 1 && model.sizeX <= 256 && model.sizeY >= 1 && model.sizeY <= 256 &&
              model.sizeZ >= 1 && model.sizeZ <= 256,
          "a model size outside 1..256 was accepted");
    for (const auto& v : model.voxels) {
      check(v.x < model.sizeX && v.y < model.sizeY && v.z < model.sizeZ,
            "a voxel outside its model was accepted");
      check(v.colorIndex != 0, "an empty voxel was kept");
    }
  }
  if (read.models.empty()) return 0;
  const auto bytes = velmora::engine::writeVox(read);
  try {
    check(read == velmora::engine::readVox(bytes, file),
          "a file written out reads back different");
  } catch (const velmora::platform::LoadError&) {
    check(false, "a file written out does not read back");
  }
  return 0;
}
