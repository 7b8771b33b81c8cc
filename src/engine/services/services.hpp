#pragma once
// The small facilities behind the platform's settings, random, log, device, advertisement and
// application calls, gathered in one object that the runtime owns and makes current.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/runtime/backends.hpp"
#include "engine/services/log.hpp"
#include "engine/services/random.hpp"
#include "engine/services/settings_store.hpp"

namespace velmora::engine {

// What the services are made from.
struct ServicesConfig {
  std::string dataDir;            // folder of the stored settings
  std::string logDir;             // folder of the log ("" the data folder)
  std::uint64_t seed = 1;         // the shared random generator's seed
  bool logToStderr = true;        // warnings and errors of the log to stderr
  bool debugToStderr = false;     // debug lines of the log to stderr as well
  std::string highscoreUrl;       // base address of the highscore service ("" none)
  std::string privacyUrl;         // base address of the privacy page ("" none)
  std::string version = "0.1.0";  // the game's version text
  bool debugKeys = false;         // the debugging keys are on
};

class Services {
 public:
  // Opens the store in config.dataDir and the log in config.logDir; system serves device, browser and ads.
  Services(ServicesConfig config, SystemBackend& system);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The stored settings.
  SettingsStore& settings() { return settings_; }
  // The shared random generator.
  Random& random() { return random_; }
  // The debug log.
  Log& log() { return log_; }
  // The operating system's side.
  SystemBackend& system() { return system_; }
  // The configuration.
  const ServicesConfig& config() const { return config_; }
  // Whether the game asked to quit.
  bool quitRequested() const { return quit_; }
  // Records a quit request (the runtime ends after the frame).
  void requestQuit() { quit_ = true; }

  // The services the platform calls reach; the most recently constructed live instance.
  static Services& current();
  // Whether there is a current instance.
  static bool hasCurrent();

 private:
  ServicesConfig config_;
  Log log_;
  SettingsStore settings_;
  Random random_;
  SystemBackend& system_;
  bool quit_ = false;
  Services* previous_ = nullptr;
};

}  // namespace velmora::engine
