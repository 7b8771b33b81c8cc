// Start-up cost of the committed content: reading and parsing every asset file (templates,
// materials, pictures, sounds, fonts, models) and meshing every voxel model, as the game does
// before its first frame.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/assets/asset_library.hpp"
#include "engine/render/voxel_mesher.hpp"

namespace velmora::engine {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(VELMORA_SOURCE_DIR) / "assets";

void BM_LoadAllContent(benchmark::State& state) {
  for (auto _ : state) {
    AssetLibrary library(kAssets);
    benchmark::DoNotOptimize(library.preloadAll());
  }
}
BENCHMARK(BM_LoadAllContent)->Unit(benchmark::kMillisecond);

void BM_MeshAllModels(benchmark::State& state) {
  AssetLibrary library(kAssets);
  library.preloadAll();
  std::vector<const VoxelFile*> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kAssets / "Models"))
    if (entry.path().extension() == ".vox")
      files.push_back(
          &library.loadModel(std::filesystem::relative(entry.path(), kAssets).generic_string()));
  std::size_t quads = 0;
  for (auto _ : state) {
    quads = 0;
    for (const VoxelFile* f : files)
      for (const VoxelModel& m : f->models) quads += meshVoxelModel(m).indices.size() / 6;
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_MeshAllModels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine
