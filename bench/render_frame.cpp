// A run frame drawn at 1280 x 720 through the real GL renderer on Mesa llvmpipe (two raster
// threads, LP_NUM_THREADS=2, unless already set): the game plays itself (the built-in autoplay
// player starts runs and jumps) for warm-up frames, then 600 frames are measured. Reported: the
// median and 99th percentile of the whole frame (game, physics and drawing, finished with
// glFinish as a swap would) and of drawing alone (wall and processor time of all threads), draw
// calls per frame, and the resident memory after the measured frames. Also the time from
// creating the renderer to the first finished frame of the main scene. That figure depends on two
// caches under $XDG_CACHE_HOME (else ~/.cache), which earlier runs fill: velmora/ (the linked
// programs; programs_read counts those read from it) and mesa_shader_cache/ (the driver's compiled
// shader variants, most of a cold start on llvmpipe). For the cold figure run with XDG_CACHE_HOME
// set to an empty folder; a second run with the same folder gives the warm one. first_frame_cpu_ms
// is the main thread's processor time for the same span (steadier on a busy machine);
// second_frame_ms and second_frame_cpu_ms the same for the frame after it.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <string>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/headless/recording_audio.hpp"
#include "engine/headless/scripted_input.hpp"
#include "engine/render/gl_context.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/runtime/runtime.hpp"
#include "engine/scene/behaviour_registry.hpp"
#include "game/register.hpp"
#include "platform/scene.hpp"
#include "support/bench_window.hpp"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

// Processor time used by every thread of the process so far: the work of a frame, which a busy
// machine stretches in wall time but not in this.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Processor time of the calling thread so far: the first frame's own work (loading, meshing, the
// driver compiling shaders) done on the main thread, which a busy machine does not stretch.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Draws through the scene renderer and times each frame to the end of the GPU's work.
class TimedRenderer : public engine::RenderBackend {
 public:
  explicit TimedRenderer(std::unique_ptr<engine::SceneRenderer> inner) : inner_(std::move(inner)) {}
  void render(const engine::Scene& scene, engine::AssetLibrary& assets) override {
    const auto start = Clock::now();
    const double cpuStart = processCpuMs();
    inner_->render(scene, assets);
    glFinish();
    lastMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    lastCpuMs = processCpuMs() - cpuStart;
  }
  bool writeScreenshot(const std::string& path) override { return inner_->writeScreenshot(path); }
  int drawCallsLastFrame() const override { return inner_->drawCallsLastFrame(); }
  const engine::RenderStats& stats() const { return inner_->renderer().stats(); }
  int programsRead() const { return inner_->renderer().programsRead(); }
  void setPassTiming(bool on) { inner_->renderer().setPassTiming(on); }
  double lastMs = 0;
  double lastCpuMs = 0;  // processor time of all the process's threads (the raster threads too)

 private:
  std::unique_ptr<engine::SceneRenderer> inner_;
};

// Resident set size of this process in megabytes (0 when /proc is not there).
double residentMegabytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}


// Plays and measures; toWindow: draws into a window and swaps (else offscreen).
void runFrames(benchmark::State& state, bool toWindow) {
  setenv("LP_NUM_THREADS", "2", 0);
  const auto dataDir = std::filesystem::temp_directory_path() / "velmora-bench-render";
  std::filesystem::remove_all(dataDir);
  std::filesystem::create_directories(dataDir);
  engine::RuntimeConfig config;
  config.frameTime = 1.0f / 60.0f;
  config.seed = 7;
  config.dataDir = dataDir;
  config.assetsDir = VELMORA_SOURCE_DIR "/assets";
  config.width = 1280;
  config.height = 720;

  const auto created = Clock::now();
  const double createdThreadCpuMs = threadCpuMs();
  std::string error;
  const char* scale =
      std::getenv("VELMORA_BENCH_SCALE");  // a fraction of the size, to find the bottleneck
  const float f = scale ? static_cast<float>(std::atof(scale)) : 1.0f;
  SDL_Window* window = toWindow ? bench::openBenchWindow("velmora bench", error) : nullptr;
  if (toWindow && !window) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = toWindow ? engine::SceneRenderer::createForWindow(window, {}, error)
                        : engine::SceneRenderer::createOffscreen(static_cast<int>(1280 * f),
                                                                 static_cast<int>(720 * f), {},
                                                                 error);
  if (!scene) {
    state.SkipWithError(("no OpenGL 3.3 context: " + error).c_str());
    return;
  }
  // VELMORA_BENCH_PASSES=1: each pass finished and timed on its own (the frame gets slower).
  const bool passTiming = std::getenv("VELMORA_BENCH_PASSES") != nullptr;
  auto timed = std::make_unique<TimedRenderer>(std::move(scene));
  TimedRenderer* render = timed.get();
  engine::Backends backends;
  backends.input = std::make_unique<engine::ScriptedInput>();
  backends.audio = std::make_unique<engine::RecordingAudio>();
  backends.render = std::move(timed);
  engine::Runtime runtime(config, std::move(backends));
  game::registerBehaviours();
  runtime.loadScene(runtime.assets().loadScene("main"));
  platform::scene::create("Autoplay").attach(engine::makeBehaviour("Autoplay"));
  runtime.runFrame();
  const double firstFrameMs =
      std::chrono::duration<double, std::milli>(Clock::now() - created).count();
  const double firstFrameCpuMs = threadCpuMs() - createdThreadCpuMs;
  const int programsRead = render->programsRead();
  // The second frame: a settled view keeps the sky from here on, and nothing drawn in the first
  // frame should compile again.
  const auto secondStart = Clock::now();
  const double secondCpuStart = threadCpuMs();
  runtime.runFrame();
  const double secondFrameMs =
      std::chrono::duration<double, std::milli>(Clock::now() - secondStart).count();
  const double secondFrameCpuMs = threadCpuMs() - secondCpuStart;

  // Set only now: the renderer waits for its shader warm-up when asked for before the first frame.
  render->setPassTiming(passTiming);
  for (int i = 0; i < 239; ++i) runtime.runFrame();  // into a run
  const char* n = std::getenv("VELMORA_BENCH_FRAMES");
  const int frameCount = n ? std::max(1, std::atoi(n)) : 600;
  std::vector<double> frames, draws, drawCpu, calls, triangles, instances, shadowTriangles, shadowInstances;
  std::array<std::vector<double>, static_cast<int>(engine::RenderPass::Count)> passes;
  for (auto _ : state) {
    frames.clear();
    draws.clear();
    calls.clear();
    for (int i = 0; i < frameCount; ++i) {
      const auto start = Clock::now();
      runtime.runFrame();
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      draws.push_back(render->lastMs);
      drawCpu.push_back(render->lastCpuMs);
      calls.push_back(render->drawCallsLastFrame());
      triangles.push_back(render->stats().triangles);
      instances.push_back(render->stats().meshInstances);
      shadowTriangles.push_back(render->stats().shadowTriangles);
      shadowInstances.push_back(render->stats().shadowInstances);
      for (std::size_t p = 0; p < passes.size(); ++p)
        passes[p].push_back(render->stats().passMs[p]);
    }
  }
  state.counters["frame_median_ms"] = percentile(frames, 0.5);
  state.counters["frame_p90_ms"] = percentile(frames, 0.9);
  state.counters["frame_p99_ms"] = percentile(frames, 0.99);
  state.counters["draw_median_ms"] = percentile(draws, 0.5);
  state.counters["draw_p90_ms"] = percentile(draws, 0.9);
  state.counters["draw_p99_ms"] = percentile(draws, 0.99);
  state.counters["draw_cpu_median_ms"] = percentile(drawCpu, 0.5);
  state.counters["draw_calls_median"] = percentile(calls, 0.5);
  state.counters["draw_calls_max"] = percentile(calls, 1.0);
  state.counters["triangles_median"] = percentile(triangles, 0.5);
  state.counters["instances_median"] = percentile(instances, 0.5);
  state.counters["shadow_triangles_median"] = percentile(shadowTriangles, 0.5);
  state.counters["shadow_instances_median"] = percentile(shadowInstances, 0.5);
  state.counters["first_frame_ms"] = firstFrameMs;
  state.counters["first_frame_cpu_ms"] = firstFrameCpuMs;
  state.counters["programs_read"] = programsRead;
  state.counters["second_frame_ms"] = secondFrameMs;
  state.counters["second_frame_cpu_ms"] = secondFrameCpuMs;
  state.counters["rss_mb"] = residentMegabytes();
  if (passTiming) {
    const char* names[] = {"shadow", "opaque", "sky", "blend", "interface"};
    for (std::size_t p = 0; p < passes.size(); ++p)
      state.counters[std::string("pass_") + names[p] + "_ms"] = percentile(passes[p], 0.5);
  }
  state.SetLabel(toWindow ? "goal.frame=<= 11 ms;goal.rss=<= the floor + 40"
                          : "goal.frame=<= 8.3 ms and <= 3x the floor;goal.first_frame=<= 400 cold, "
                            "<= 250 warm;goal.rss=<= the floor + 40");
  std::filesystem::remove_all(dataDir);
}

void BM_RunFrame1280x720(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_RunFrame1280x720)->Iterations(1)->Unit(benchmark::kMillisecond);
// The same in a window: the frame is drawn into the window's framebuffer and swapped.
void BM_RunFrameWindow1280x720(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_RunFrameWindow1280x720)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
