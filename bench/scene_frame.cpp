// Frames of a scene shaped like a run: about 400 objects, 250 box colliders, 160 of them moved
// along x every frame by a behaviour that finds them by tag (as the track scrolls), one dynamic
// body resting on them, one physics step per frame. Also: laying a track (cloning and placing 160
// block pairs with colliders in one frame) and finding by tag among 500 objects.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/assets.hpp"
#include "platform/behaviour.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "support/headless_runtime.hpp"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// Counts allocations so the benchmarks can show that searches do not allocate.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace velmora {
namespace {

using platform::Object;
using platform::Quat;
using platform::Vec3;
namespace scene = platform::scene;

// Scrolls every "Scrollable" object towards -x and wraps it around, like the track.
struct Scroll : platform::BehaviourOf<Scroll> {
  std::vector<Object> found;
  void update() override {
    scene::findAllByTag("Scrollable", found);
    float dx = -3.0f * platform::frameTime();
    for (Object o : found) {
      o.translate({dx, 0, 0}, platform::Space::World);
      if (o.position().x < -40) o.translate({160, 0, 0}, platform::Space::World);
    }
  }
};

// A block pair like the track's: a top block and a base block below it, each with a collider
// and a visible child.
Object makePair(Object folder, float x) {
  Object top = scene::create("Terrain_1");
  top.setParent(folder);
  top.setPosition({x, -1, 0.5f});
  top.setLocalScale({2, 4, 1});
  top.setTag("Scrollable");
  top.addCollider();
  scene::create("Mesh").setParent(top);
  Object base = scene::create("TerrainBase_1");
  base.setParent(folder);
  base.setPosition({x, -5, 0.5f});
  base.setLocalScale({2, 4, 1});
  base.setTag("Scrollable");
  base.addCollider();
  return top;
}

void BM_RunLikeFrame(benchmark::State& state) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.02f;  // one physics step per frame
  tests::HeadlessRuntime rt(std::move(options));
  Object folder = scene::create("TerrainObjectsFolder");
  for (int i = 0; i < 80; ++i) makePair(folder, -40 + 2.0f * i);  // 160 moved colliders
  Object obstacles = scene::create("ObstacleObjectsFolder");
  for (int i = 0; i < 90; ++i) {  // 90 more colliders, parked and inactive or standing still
    Object o = scene::create("ObstacleFence1(Clone)");
    o.setParent(obstacles);
    o.setPosition({511, 511, 511});
    o.addCollider();
    o.addRigidBody().setKinematic(true);
    o.setActive(i % 3 == 0);
  }
  for (int i = 0; i < 68; ++i) scene::create("Parallax").setTag("Parallax");
  Object player = scene::create("Player");
  player.setPosition({0, 1.5f, 0.5f});
  player.setTag("Player");
  player.addCollider();
  player.addRigidBody();
  scene::create("GameController").addBehaviour<Scroll>();
  rt.run(50);  // settle: the player lands
  state.counters["objects"] = static_cast<double>(rt.scene().objectCount());
  for (auto _ : state) rt.runtime().runFrame();
  state.counters["player_y"] = player.position().y;
}
BENCHMARK(BM_RunLikeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// Clones 160 block pairs from a live source and runs the frame that takes them into physics.
void BM_LayTrack(benchmark::State& state) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.02f;
  tests::HeadlessRuntime rt(std::move(options));
  Object folder = scene::create("TerrainObjectsFolder");
  Object top = makePair(folder, 0);
  Object base = folder.child(1);
  top.setActive(false);
  base.setActive(false);
  std::vector<Object> laid;
  laid.reserve(320);
  for (auto _ : state) {
    for (int i = 0; i < 160; ++i) {
      Object t = scene::clone(top, {2.0f * i, -1, 0.5f}, Quat::identity());
      t.setParent(folder);
      t.setActive(true);
      Object b = scene::clone(base, {2.0f * i, -5, 0.5f}, Quat::identity());
      b.setParent(folder);
      b.setActive(true);
      laid.push_back(t);
      laid.push_back(b);
    }
    rt.runtime().runFrame();  // the physics step takes the new colliders in
    state.PauseTiming();
    for (Object o : laid) scene::destroy(o);
    laid.clear();
    rt.runtime().runFrame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayTrack)->Unit(benchmark::kMillisecond);

// The same with the game's own terrain templates (built from their descriptions, as the track
// generator makes them).
void BM_LayTrackFromTemplates(benchmark::State& state) {
  tests::HeadlessRuntime::Options options;
  options.frameTime = 0.02f;
  tests::HeadlessRuntime rt(std::move(options));
  Object folder = scene::create("TerrainObjectsFolder");
  platform::Template top = platform::assets::loadTemplate("Terrain/Ground2_Ver1");
  platform::Template base = platform::assets::loadTemplate("Terrain/Ground0_Ver1");
  std::vector<Object> laid;
  laid.reserve(320);
  for (auto _ : state) {
    for (int i = 0; i < 160; ++i) {
      Object t = scene::clone(top, {2.0f * i, -1, 0.5f}, Quat::identity());
      t.setParent(folder);
      Object b = scene::clone(base, {2.0f * i, -5, 0.5f}, Quat::identity());
      b.setParent(folder);
      laid.push_back(t);
      laid.push_back(b);
    }
    rt.runtime().runFrame();
    state.PauseTiming();
    for (Object o : laid) scene::destroy(o);
    laid.clear();
    rt.runtime().runFrame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayTrackFromTemplates)->Unit(benchmark::kMillisecond);

void BM_FindAllByTag(benchmark::State& state) {
  tests::HeadlessRuntime rt;
  Object folder = scene::create("Folder");
  for (int i = 0; i < 500; ++i) {
    Object o = scene::create("Block");
    o.setParent(folder);
    o.setTag(i % 3 == 0 ? "Untagged" : "Scrollable");
  }
  std::vector<Object> found;
  scene::findAllByTag("Scrollable", found);
  long before = gAllocations.load();
  for (auto _ : state) {
    scene::findAllByTag("Scrollable", found);
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["found"] = static_cast<double>(found.size());
  state.counters["allocations_per_call"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindAllByTag)->Unit(benchmark::kNanosecond);

void BM_FindByTag(benchmark::State& state) {
  tests::HeadlessRuntime rt;
  for (int i = 0; i < 500; ++i) scene::create("Block").setTag("Scrollable");
  scene::create("Player").setTag("Player");
  long before = gAllocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(scene::findByTag("Player"));
  state.counters["allocations_per_call"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindByTag)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace velmora
