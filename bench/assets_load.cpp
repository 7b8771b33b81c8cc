// Loading assets: the whole asset tree (the committed one when there is one, else a generated
// tree of the same kinds), one .vox model, one template.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/vox.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

// Times three ways of loading assets: preloading a whole tree, parsing one .vox file held in
// memory, and loading a scene again with a library that has already loaded it. The inputs are
// synthetic voxel models, JSON, pictures and sounds, written once per process under the temp
// directory and shared by the benchmarks that need them. The preload uses the source tree's assets
// if there are enough files, while the scene benchmark uses the generated tree whatever the
// checkout holds.
VoxelFile solidModel(int size, int parts) {
  VoxelFile f;
  f.palette = defaultVoxPalette();
  for (int p = 0; p < parts; ++p) {
    VoxelModel m;
    m.sizeX = m.sizeY = m.sizeZ = size;
    m.name = "part" + std::to_string(p);
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y)
        for (int z = 0; z < size; ++z)
          if ((x + y + z) % 2 == 0) {
            // The parity test fills a checkerboard, so no two voxels share a face and a part of
            // size 16 holds 2048 of its 4096 cells. Coordinates fit a byte up to size 256. The
            // colour stays in 1 to 254, clear of index 0, which means empty in .vox: x = 63, z =
            // 63 gives 504 % 254 + 1 = 251.
            m.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                static_cast<std::uint8_t>(z),
                                static_cast<std::uint8_t>(1 + (x * 7 + z) % 254)});
          }
    f.models.push_back(std::move(m));
  }
  return f;
}

// prefix, the number, suffix (appended in place: GCC 12 misreads chained + on temporaries).
std::string numbered(const char* prefix, int n, const char* suffix) {
  std::string s = prefix;
  s += std::to_string(n);
  s += suffix;
  return s;
}

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Removes the generated tree when the program ends.
struct TreeRemover {
  fs::path dir;
  ~TreeRemover() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A tree like the game's: 40 models, 60 templates, 10 materials, 30 pictures, 20 sounds, a scene.
fs::path generatedTree() {
  // The lambda runs on the first call only; later calls return the same tree without writing it
  // again.
  static const fs::path root = [] {
    fs::path dir =
        fs::temp_directory_path() / ("velmora-bench-assets-" + std::to_string(::getpid()));
    // Process ids get reused, so a tree left by an earlier process could sit here and add stale
    // files to the count.
    fs::remove_all(dir);
    for (int i = 0; i < 40; ++i) {
      auto bytes = writeVox(solidModel(16, 3));
      fs::create_directories(dir / "Models");
      std::ofstream(dir / "Models" / numbered("m", i, ".vox"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    for (int i = 0; i < 10; ++i) {
      writeText(
          dir / "Materials" / numbered("mat", i, ".material.json"),
          R"({"shading": "palette", "color": [255, 255, 255], "palette": {"3": [10, 20, 30]}})");
    }
    std::string objects;
    for (int i = 0; i < 60; ++i) {
      // Sixty templates share forty models: p45 uses m5, as p5 does.
      std::string m = numbered("Models/m", i % 40, ".vox");
      writeText(dir / "Props" / numbered("p", i, ".template.json"),
                numbered(R"({"root": {"name": "P)", i, "") +
                    R"(", "scale": [1, 2, 1], "collider": {}, "children": [
                  {"name": "Body", "mesh": {"model": ")" +
                    m + R"(", "part": "part0", "material": "Materials/mat1"}},
                  {"name": "Left", "mesh": {"model": ")" +
                    m + R"(", "part": "part1"}, "position": [-0.5, 0, 0]},
                  {"name": "Right", "mesh": {"model": ")" +
                    m + R"(", "part": "part2"}, "position": [0.5, 0, 0]}]}})");
      // Every entry but the first brings its own leading comma, so the joined text is a valid JSON
      // array.
      objects += numbered(i ? R"(,{"template": "Props/p)" : R"({"template": "Props/p)", i, R"("})");
    }
    writeText(dir / "scenes" / "main.scene.json", R"({"objects": [)" + objects + "]}");
    std::vector<std::uint8_t> pixels(128 * 128 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31);
    fs::create_directories(dir / "Images");
    for (int i = 0; i < 30; ++i) {
      stbi_write_png((dir / "Images" / numbered("i", i, ".png")).c_str(), 128, 128, 4,
                     pixels.data(), 128 * 4);
    }
    fs::create_directories(dir / "Sounds");
    // Half a second of mono sound, 11025 samples. With one channel a frame is one sample, so the
    // vector's size serves as the frame count below.
    std::vector<short> samples(22050 / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<short>(9000 * std::sin(0.07 * static_cast<double>(i)));
    }
    for (int i = 0; i < 20; ++i) {
      SF_INFO info{};
      info.samplerate = 22050;
      info.channels = 1;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* sf = sf_open((dir / "Sounds" / numbered("s", i, ".wav")).c_str(), SFM_WRITE, &info);
      sf_writef_short(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
      sf_close(sf);
    }
    return dir;
  }();
  // Built after root and holding its own copy of the path, it deletes the tree during normal
  // static destruction.
  static const TreeRemover remover{root};
  return root;
}

// The committed asset tree when it holds more than the scene, else the generated one.
fs::path assetTree() {
  fs::path committed = fs::path(VELMORA_SOURCE_DIR) / "assets";
  int files = 0;
  std::error_code ec;
  // A missing directory sets ec, the loop never runs and the count of 0 selects the generated
  // tree. Stepping with increment(ec) keeps later errors from throwing; they end the count early.
  for (fs::recursive_directory_iterator it(committed, ec), end; !ec && it != end;
       it.increment(ec)) {
    files += it->is_regular_file(ec) ? 1 : 0;
  }
  return files > 5 ? committed : generatedTree();
}

void BM_PreloadAssetTree(benchmark::State& state) {
  fs::path root = assetTree();
  PreloadReport report;
  for (auto _ : state) {
    // A new library for each pass keeps one pass from reusing what the last one loaded; its
    // construction and destruction are timed too.
    AssetLibrary library(root);
    library.setLogSink([](std::string_view) {});
    report = library.preloadAll();
    benchmark::DoNotOptimize(report);
  }
  // The label tells which tree was measured, since figures from different trees don't compare.
  state.SetLabel(root.string());
  state.counters["files"] = report.templates + report.materials + report.scenes + report.images +
                            report.sounds + report.fonts + report.models;
  state.counters["MB"] = static_cast<double>(report.bytes) / 1e6;
}
BENCHMARK(BM_PreloadAssetTree)->Unit(benchmark::kMillisecond);

void BM_ReadVox(benchmark::State& state) {
  // Encoding happens before the loop, so only parsing is timed.
  auto bytes = writeVox(solidModel(static_cast<int>(state.range(0)), 3));
  for (auto _ : state) {
    VoxelFile f = readVox(bytes, "bench.vox");
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
// Going from 16 to 64 multiplies the voxels by 64, from 6144 to 393216 over the three parts.
BENCHMARK(BM_ReadVox)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_LoadScene(benchmark::State& state) {
  fs::path root = generatedTree();
  AssetLibrary library(root);
  library.loadScene("main");  // templates and models cached: this measures the scene parse
  for (auto _ : state) {
    SceneDesc scene = library.loadScene("main");
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora::engine
