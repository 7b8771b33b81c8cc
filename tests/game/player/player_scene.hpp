#pragma once
// A small scene for the player's behaviours: the objects the player controller finds (the game
// controller's effects source, the dust, the rotate buttons, the debug text), a long terrain block
// with its top at y = 0, and a runner with two body parts. Its own asset folder holds a blood
// splatter template and a splash sound, so both can be taken away by a test.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/object_desc.hpp"
#include "game/player/player_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/object.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "support/asset_folder.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {

// An object description with a box collider of the given local size about its origin.
inline engine::ObjectDesc box(std::string name, platform::Vec3 position, platform::Vec3 scale) {
  engine::ObjectDesc desc;
  desc.name = std::move(name);
  desc.position = position;
  desc.scale = scale;
  desc.collider = engine::ColliderDesc{{.trigger = false}, platform::Vec3{0, 0, 0}, platform::Vec3{1, 1, 1}};
  return desc;
}

// An interface element description.
inline engine::ObjectDesc element(std::string name, platform::UiKind kind, platform::Vec3 position,
                                  platform::Vec2 size, bool button = false) {
  engine::ObjectDesc desc;
  desc.name = std::move(name);
  desc.position = position;
  engine::UiDesc ui;
  ui.kind = kind;
  ui.size = size;
  ui.button = button;
  desc.ui = ui;
  return desc;
}

// The small player scene.
class PlayerScene {
 public:
  // What to leave out of the scene or its assets.
  struct Setup {
    bool ground = true;
    bool bloodTemplate = true;
    bool splashSound = true;
    int bodyParts = 2;
    float gravity = -9.8f;
    float frameTime = 1.0f / 60.0f;
  };

  explicit PlayerScene(Setup setup) : rt_(options(makeAssets(assets_, setup), setup.frameTime)) {
    resetGameStatics();
    game::GameState::Change(game::gameStates::Play);
    game::Helper::setSpeed(3);
    engine::SceneDesc scene;
    scene.tags = {"Player",   "Scrollable", "ObstacleUndone", "ObstacleDone",
                  "Untagged", "ButtonDown", "ButtonUp"};
    engine::ObjectDesc controller;
    controller.name = "GameController";
    scene.objects.push_back(controller);
    engine::ObjectDesc dust;
    dust.name = "DustParticles";
    dust.particles = engine::ParticlesDesc{};
    scene.objects.push_back(dust);
    engine::ObjectDesc canvas = element("Canvas", platform::UiKind::Panel, {}, {1280, 720});
    engine::ObjectDesc bottom = element("BottomBar", platform::UiKind::Panel, {}, {1280, 720});
    bottom.children.push_back(
        element("BtnLeft", platform::UiKind::Image, {-500, -280, 0}, {120, 120}, true));
    bottom.children.push_back(
        element("BtnRight", platform::UiKind::Image, {500, -280, 0}, {120, 120}, true));
    engine::ObjectDesc top = element("TopBar", platform::UiKind::Panel, {0, 330, 0}, {1280, 60});
    top.children.push_back(element("DebugText", platform::UiKind::Text, {}, {400, 40}));
    canvas.children.push_back(bottom);
    canvas.children.push_back(top);
    scene.objects.push_back(canvas);
    // A block two units high with its top at 0, long enough for every test.
    if (setup.ground) scene.objects.push_back(box("Terrain_0", {0, -1, 0.5f}, {60, 2, 1}));
    engine::ObjectDesc runner;
    runner.name = "Runner";
    runner.tag = "Player";
    runner.position = {0, 0.5f, 0.5f};
    runner.collider = engine::ColliderDesc{{.trigger = false}, platform::Vec3{0, 0, 0}, platform::Vec3{1, 1, 1}};
    for (int i = 0; i < setup.bodyParts; ++i) {
      engine::ObjectDesc part;
      part.name = "Part" + std::to_string(i);
      part.position = {0, i * 0.3f - 0.2f, 0};
      part.scale = {0.8f, 0.3f, 0.8f};
      runner.children.push_back(part);
    }
    scene.objects.push_back(runner);
    rt_.runtime().loadScene(scene);
    platform::setGravity({0, setup.gravity, 0});
    platform::scene::findByName("GameController").addAudioSource();
    runner_ = platform::scene::findByName("Runner");
    player_ = runner_.addBehaviour<game::PlayerController>();
  }

  // The fixture.
  HeadlessRuntime& rt() { return rt_; }
  // The runner object.
  platform::Object runner() const { return runner_; }
  // Its controller.
  game::PlayerController& player() { return *player_; }
  // Runs n frames.
  void run(int frames) { rt_.run(frames); }

 private:
  static const std::filesystem::path& makeAssets(const AssetFolder& assets, const Setup& setup) {
    if (setup.bloodTemplate)
      assets.text("_FX/FX_BloodSplatter.template.json", R"({"root": {"name": "FX_BloodSplatter"}})");
    if (setup.splashSound) assets.sound("Sounds/splash");
    assets.sound("Sounds/jump");
    return assets.root();
  }
  static HeadlessRuntime::Options options(const std::filesystem::path& assets, float frameTime) {
    HeadlessRuntime::Options o;
    o.assetsDir = assets;
    o.frameTime = frameTime;
    return o;
  }

  AssetFolder assets_;
  HeadlessRuntime rt_;
  platform::Object runner_;
  game::PlayerController* player_ = nullptr;
};

}  // namespace velmora::tests
