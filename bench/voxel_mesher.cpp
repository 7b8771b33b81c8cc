// Meshing every voxel model of the game, as the renderer does once at load: the whole set must
// take at most 100 ms.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/assets/vox.hpp"
#include "engine/render/voxel_mesher.hpp"

namespace {

using namespace velmora::engine;

// Loads and parses each .vox file under the source tree's asset folder first, then times one pass
// of meshVoxelModel over all their models per iteration and reports the model, voxel and quad
// totals as counters. Disk reads and parsing stay outside the measured loop.
std::vector<VoxelFile> loadAllModels() {
  std::vector<VoxelFile> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(VELMORA_SOURCE_DIR "/assets")) {
    if (entry.path().extension() != ".vox") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    files.push_back(readVox(bytes, entry.path().string()));
  }
  return files;
}

void BM_MeshEveryModelOfTheGame(benchmark::State& state) {
  const std::vector<VoxelFile> files = loadAllModels();
  std::size_t models = 0, quads = 0, voxels = 0;
  for (auto _ : state) {
    // Reset per iteration, so the counters give the totals of one pass, not a sum that grows with
    // the iteration count.
    models = quads = voxels = 0;
    for (const auto& file : files)
      for (const auto& model : file.models) {
        VoxelMesh mesh = meshVoxelModel(model);
        // Marks the vertex pointer as used, so the optimizer cannot treat the mesh as dead.
        benchmark::DoNotOptimize(mesh.vertices.data());
        ++models;
        quads += mesh.quadCount();
        voxels += model.voxels.size();
      }
  }
  state.counters["models"] = static_cast<double>(models);
  state.counters["voxels"] = static_cast<double>(voxels);
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_MeshEveryModelOfTheGame)->Unit(benchmark::kMillisecond);

}  // namespace
