#pragma once
// The whole game running headless for game tests: the main scene over the real engine, with
// helpers to seed the stored settings before start-up, reach the controller and read the store
// back through a second SQLite connection.
//
//   velmora::tests::GameFixture game;            // fresh data folder, 1280 x 720
//   game.store("coins", -5);                     // before start-up
//   game.start();                                // loads the scene, runs frames to Menu
//   game.controller().gameRestart(); game.run(60);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/controller/game_controller.hpp"
#include "platform/object.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::tests {

// A value read straight from the settings file.
struct StoredRow {
  // "int", "float" or "text".
  std::string type;
  // The value as SQLite prints it.
  std::string text;
};

// The game, headless.
class GameFixture {
 public:
  // A fresh data folder and the default options.
  GameFixture();
  // Explicit options (screen size, frame time, seed, data folder).
  explicit GameFixture(HeadlessRuntime::Options options);

  // The runtime under the game.
  HeadlessRuntime& rt() { return rt_; }
  // Stores values before (or during) the game.
  void store(std::string_view key, std::int32_t value);
  // Stores a float.
  void storeFloat(std::string_view key, float value);
  // Stores a string.
  void storeString(std::string_view key, std::string_view value);
  // Loads the main scene and runs `frames` frames (2 reach the menu).
  void start(int frames = 2);
  // Runs n frames.
  void run(int frames);
  // The game controller of the scene.
  game::GameController& controller();
  // Every direct child of an object.
  static std::vector<platform::Object> children(platform::Object parent);
  // Every scene object, active or not, whose name contains the fragment.
  std::vector<platform::Object> allNamed(std::string_view fragment);
  // The row stored under key, read through a separate SQLite connection (none when absent).
  std::optional<StoredRow> storedRow(std::string_view key) const;

 private:
  HeadlessRuntime rt_;
  game::GameController* controller_ = nullptr;
};

}  // namespace velmora::tests
