#include "engine/runtime/runtime.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cmath>
#include <thread>
#include <utility>

#include "engine/runtime/engine_log.hpp"
#include "engine/scene/behaviour_registry.hpp"
#include "engine/services/system.hpp"
#include "platform/behaviour.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

// The scene core's asset lookups, answered by the runtime's asset library.
class Runtime::LibraryAssets : public SceneAssets {
 public:
  explicit LibraryAssets(AssetLibrary& library) : library_(library) {}
  const ObjectDesc* templateDesc(platform::Template handle) const override {
    return library_.templateRoot(handle);
  }
  std::string templateFile(platform::Template handle) const override {
    return library_.fileOf(library_.templatePath(handle) + ".template.json").string();
  }
  platform::Material material(std::string_view path) override {
    return library_.loadMaterial(path);
  }
  platform::Sprite sprite(std::string_view path) override { return library_.loadSprite(path); }
  platform::Texture texture(std::string_view path) override { return library_.loadTexture(path); }
  const VoxelModel* voxelModel(const MeshDesc& mesh) override {
    const VoxelFile* file = library_.findModel(mesh.model);
    if (!file) {
      try {
        file = &library_.loadModel(mesh.model);
      } catch (const platform::LoadError& e) {
        logLine(std::string("mesh: ") + e.what());
        return nullptr;
      }
    }
    if (mesh.modelIndex < 0 || mesh.modelIndex >= static_cast<int>(file->models.size()))
      return nullptr;
    return &file->models[static_cast<std::size_t>(mesh.modelIndex)];
  }

 private:
  AssetLibrary& library_;
};

namespace {

Runtime* gCurrent = nullptr;

// More steps than this in one frame are dropped (time scale far above 1).
constexpr int kMaxStepsPerFrame = 64;

}  // namespace

Runtime* Runtime::current() { return gCurrent; }

Runtime::Runtime(RuntimeConfig config, Backends backends)
    : config_(std::move(config)), backends_(std::move(backends)) {
  gCurrent = this;
  if (!backends_.system)
    fallbackSystem_ =
        std::make_unique<HeadlessSystem>([](std::string_view line) { logLine(line); });
  ServicesConfig services;
  services.dataDir = config_.dataDir.string();
  services.logDir = config_.logDir.string();
  services.debugToStderr = config_.verbose;
  services.seed = config_.seed;
  services.highscoreUrl = config_.highscoreUrl;
  services.debugKeys = config_.debugKeys;
  services.privacyUrl = config_.privacyUrl;
  services_ =
      std::make_unique<Services>(services, backends_.system ? *backends_.system : *fallbackSystem_);
  assets_ = std::make_unique<AssetLibrary>(config_.assetsDir);
  assets_->setBehaviourCheck([](std::string_view type) { return behaviourRegistered(type); });
  setCurrentAssetLibrary(assets_.get());
  sceneAssets_ = std::make_unique<LibraryAssets>(*assets_);
  scene_.setAssets(sceneAssets_.get());
  input_.width = config_.width;
  input_.height = config_.height;
  particles_.seed(config_.seed);
  scene_.setAudioSourceRemoved([this](std::uint32_t source) {
    if (backends_.audio) backends_.audio->stop(source);
  });
  lastFrameStart_ = std::chrono::steady_clock::now();
}

Runtime::~Runtime() {
  // Tasks first (their frames may point at behaviours), then the objects, while still current so
  // behaviour destructors may call platform functions safely.
  tasks_.clear();
  scene_.clear();
  if (currentAssetLibrary() == assets_.get()) setCurrentAssetLibrary(nullptr);
  if (gCurrent == this) gCurrent = nullptr;
}

void Runtime::setReportValue(std::string_view key, platform::ReportValue value) {
  auto it = report_.find(key);
  if (it != report_.end())
    it->second = std::move(value);
  else
    report_.emplace(std::string(key), std::move(value));
}

void Runtime::loadScene(const SceneDesc& desc) {
  for (const std::string& tag : desc.tags) scene_.declareTag(tag);
  scene_.sky().ambient = desc.ambient;
  if (!desc.skyTexture.empty() && scene_.assets())
    scene_.sky().texture = scene_.assets()->texture(desc.skyTexture);
  for (const ObjectDesc& object : desc.objects) scene_.build(object, 0, desc.path);
}

void Runtime::pollInput() {
  // Per-frame fields start empty; held keys, focus and size carry over until the backend says.
  input_.touches.clear();
  input_.pressed.reset();
  input_.released.reset();
  input_.typedText.clear();
  input_.backspaces = 0;
  if (backends_.input) backends_.input->poll(input_);
  // Synthetic input queued during the last frame joins as if a device had produced it (nothing
  // is left when an input decorator took it already).
  takeInjectedInput(input_);
  // The interface works in interface pixels: the display's scale (clamped to what is sensible)
  // turns device pixels into them, for the screen size and for every touch.
  displayScale_ = std::clamp(input_.displayScale, 1.0f, 4.0f);
  if (!(displayScale_ >= 1.0f)) displayScale_ = 1.0f;  // also a NaN
  screenWidth_ = std::max(1, static_cast<int>(std::lround(input_.width / displayScale_)));
  screenHeight_ = std::max(1, static_cast<int>(std::lround(input_.height / displayScale_)));
  if (displayScale_ != 1.0f) {
    for (platform::Touch& touch : input_.touches) {
      touch.position.x /= displayScale_;
      touch.position.y /= displayScale_;
    }
  }
  scene_.setInterfaceScale(displayScale_);
}

void Runtime::takeInjectedInput(InputFrame& frame) {
  for (const platform::Touch& touch : injectedTouches_) frame.touches.push_back(touch);
  injectedTouches_.clear();
  for (auto [key, down] : injectedKeys_) {
    auto k = static_cast<std::size_t>(key);
    if (down) {
      frame.pressed.set(k);
      frame.held.set(k);
    } else {
      frame.released.set(k);
      frame.held.reset(k);
    }
  }
  injectedKeys_.clear();
}

bool Runtime::runPass(Pass pass) {
  // Only active objects with behaviours are visited; one activated during the pass further on in
  // scene order is still met, one made during the pass waits for the next.
  bool ranStart = false;
  scene_.beginBehaviourWalk();
  while (std::uint32_t id = scene_.nextBehaviourObject()) {
    ObjectData* object = scene_.get(id);
    // Behaviours attached during this pass wait for the next one.
    std::size_t count = object->behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
      object = scene_.get(id);
      if (!object || i >= object->behaviours.size() || !scene_.isActiveInScene(id)) break;
      BehaviourSlot& slot = object->behaviours[i];
      platform::Behaviour* behaviour = slot.behaviour.get();
      currentOwner_ = id;
      switch (pass) {
        case Pass::Start:
          if (!slot.started) {
            slot.started = true;
            ranStart = true;
            behaviour->start();
          }
          break;
        case Pass::Update:
          if (slot.started) behaviour->update();
          break;
        case Pass::AfterUpdate:
          if (slot.started) behaviour->afterUpdate();
          break;
      }
      currentOwner_ = 0;
    }
  }
  return ranStart;
}

void Runtime::deliverEvents() {
  for (const ContactEvent& e : events_) {
    for (int side = 0; side < 2; ++side) {
      std::uint32_t self = side == 0 ? e.a : e.b;
      std::uint32_t other = side == 0 ? e.b : e.a;
      platform::Vec3 relative = side == 0 ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
      ObjectData* object = scene_.get(self);
      if (!object) continue;
      std::size_t count = object->behaviours.size();
      for (std::size_t i = 0; i < count; ++i) {
        object = scene_.get(self);
        if (!object || i >= object->behaviours.size() || !scene_.isActiveInScene(self)) break;
        BehaviourSlot& slot = object->behaviours[i];
        if (!slot.started) continue;
        platform::Behaviour* behaviour = slot.behaviour.get();
        currentOwner_ = self;
        if (e.trigger)
          behaviour->onTriggerBegin(platform::Object(other));
        else
          behaviour->onContactBegin(platform::Contact{platform::Object(other), relative});
        currentOwner_ = 0;
      }
    }
  }
  events_.clear();
}

void Runtime::stepPhysics() {
  accumulator_ += frameTime_;
  int steps = 0;
  // A small tolerance so that frame times that add up to a step do not miss it by rounding.
  while (accumulator_ + 1e-9 >= PhysicsWorld::kFixedStep) {
    accumulator_ -= PhysicsWorld::kFixedStep;
    if (++steps > kMaxStepsPerFrame) {
      accumulator_ = 0;
      break;
    }
    physics_.sync(scene_);
    physics_.step(scene_, events_);
    deliverEvents();
  }
}

bool Runtime::runFrame() {
  if (quitRequested()) return false;

  auto now = std::chrono::steady_clock::now();
  float wall = std::chrono::duration<float>(now - lastFrameStart_).count();
  lastFrameStart_ = now;

  pollInput();
  if (input_.quit) {
    requestQuit();
    return false;
  }
  if (!input_.focused) {
    // Paused: no frame runs, game time stands still, audio waits.
    if (!paused_ && backends_.audio) backends_.audio->setPaused(true);
    paused_ = true;
    // On the wall clock, do not spin while waiting for the focus to come back.
#if !defined(__EMSCRIPTEN__)
    if (config_.frameTime <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
    // (In the browser a frame runs only when the page asks for one, so there is no spinning.)
    return true;
  }
  focusRegained_ = false;
  if (paused_) {
    if (backends_.audio) backends_.audio->setPaused(false);
    paused_ = false;
    focusRegained_ = true;
  }

  ++frameNumber_;
  float raw = config_.frameTime > 0 ? config_.frameTime : wall;
  if (raw <= 0) raw = 1.0f / 60.0f;
  frameTime_ = std::min(raw, kMaxFrameTime) * timeScale_;
  // The first frame back from the background takes no time: nothing moves before the game has
  // seen that it was away (and may pause), and the time spent away does not count.
  if (focusRegained_) frameTime_ = 0;
  if (frameNumber_ > 1) gameTime_ += frameTime_;
  if (frameNumber_ > 1 && !focusRegained_) interfaceTime_ += std::min(raw, kMaxFrameTime);

  interface_.layout(scene_, input_, screenWidth_, screenHeight_);
  interface_.process(scene_, input_);

  stepPhysics();

  // Starts: objects created by a start in this pass start in the same frame too.
  for (int round = 0; round < 64 && runPass(Pass::Start); ++round) {
  }
  runPass(Pass::Update);

  if (backends_.http) backends_.http->poll();
  tasks_.resumeReady(
      gameTime_, frameNumber_, [this](std::uint32_t owner) { return scene_.get(owner) != nullptr; },
      [this](std::uint32_t owner) { currentOwner_ = owner; });

  runPass(Pass::AfterUpdate);
  // Writes the store could not take (a lock, a full disk) are retried when due; never waits.
  services_->settings().retryDue();

  particles_.advance(scene_, frameTime_);
  if (backends_.audio) backends_.audio->advance(frameTime_);
  auto renderStart = std::chrono::steady_clock::now();
  if (backends_.render) backends_.render->render(scene_, *assets_);
  auto renderEnd = std::chrono::steady_clock::now();

  scene_.flushDestroyed();
  auto end = std::chrono::steady_clock::now();
  countFrameTimes(std::chrono::duration<double>(end - now).count(),
                  std::chrono::duration<double>(renderEnd - renderStart).count());
  return !quitRequested();
}

void Runtime::countFrameTimes(double frame, double render) {
  for (FrameTimes* t : {&times_, &window_}) {
    t->frame.add(frame);
    t->simulation.add(frame - render);
    t->render.add(render);
  }
  if (config_.statsEvery <= 0 || window_.frame.count() < static_cast<std::uint64_t>(config_.statsEvery))
    return;
  char line[320];
  auto part = [](const FrameTimeStats& s) { return s.summary(); };
  FrameTimeSummary f = part(window_.frame), s = part(window_.simulation), r = part(window_.render);
  std::snprintf(line, sizeof line,
                "frame stats %llu-%llu (ms, median/p90/p99/max): frame %.3f/%.3f/%.3f/%.3f "
                "simulation %.3f/%.3f/%.3f/%.3f render %.3f/%.3f/%.3f/%.3f objects %zu",
                static_cast<unsigned long long>(windowFirstFrame_),
                static_cast<unsigned long long>(frameNumber_), f.median, f.p90, f.p99, f.max,
                s.median, s.p90, s.p99, s.max, r.median, r.p90, r.p99, r.max,
                scene_.objectCount());
  logLine(line);
  window_.frame.reset();
  window_.simulation.reset();
  window_.render.reset();
  windowFirstFrame_ = frameNumber_ + 1;
}

}  // namespace velmora::engine
