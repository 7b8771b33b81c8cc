/*
 * Builds the log, settings store and random generator from one configuration and makes them
 * reachable through a global pointer. The platform functions at the end are thin forwards to that
 * current instance. Most of them need a live Services and abort without one; log() falls back to
 * stderr and roundHalfEven() uses no instance.
 */
#include "engine/services/services.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ads.hpp"
#include "platform/app.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/settings.hpp"

namespace velmora::engine {
namespace {

Services* gCurrent = nullptr;

// An empty dir gives an empty path, which Log takes as "no file".
std::string join(const std::string& dir, const char* file) {
  if (dir.empty()) return {};
  return (std::filesystem::path(dir) / file).string();
}

LogConfig logConfig(const ServicesConfig& config) {
  LogConfig log;
  log.file = join(config.logDir.empty() ? config.dataDir : config.logDir, "velmora.log");
  log.terminal = config.logToStderr;
  // Log::write tests debugToTerminal alone for debug lines, so logToStderr has to be combined in
  // here.
  log.debugToTerminal = config.logToStderr && config.debugToStderr;
  return log;
}

}  // namespace

// Members are initialised from config_, as the parameter has been moved from. log_ is built before
// settings_ and destroyed after it, so the store's callback has a live log throughout. The
// instance becomes current only once its members exist.
Services::Services(ServicesConfig config, SystemBackend& system)
    : config_(std::move(config)),
      log_(logConfig(config_)),
      settings_(
          config_.dataDir.empty() ? std::string(":memory:") : join(config_.dataDir, "settings.db"),
          // Whatever the store reports is a problem with the player's progress: the user hears it.
          [this](std::string_view line) { log_.write(LogLevel::Warning, line); }),
      random_(config_.seed),
      system_(system),
      previous_(gCurrent) {
  gCurrent = this;
}

// Instances nest: the last one constructed has to be destroyed first, so that previous_ still
// points to a live one.
Services::~Services() {
  if (gCurrent == this) gCurrent = previous_;
}

Services& Services::current() {
  if (!gCurrent) {
    std::fputs("velmora: a platform call was made with no engine running\n", stderr);
    std::abort();
  }
  return *gCurrent;
}

bool Services::hasCurrent() { return gCurrent != nullptr; }

}  // namespace velmora::engine

// The platform calls these services stand behind.
namespace velmora::platform {

using engine::Services;

std::int32_t settings::getInt(std::string_view key) {
  return Services::current().settings().getInt(key);
}
void settings::setInt(std::string_view key, std::int32_t value) {
  Services::current().settings().setInt(key, value);
}
float settings::getFloat(std::string_view key) {
  return Services::current().settings().getFloat(key);
}
void settings::setFloat(std::string_view key, float value) {
  Services::current().settings().setFloat(key, value);
}
std::string settings::getString(std::string_view key) {
  return Services::current().settings().getString(key);
}
void settings::setString(std::string_view key, std::string_view value) {
  Services::current().settings().setString(key, value);
}
// The constructor and destructor each look up the current instance, so the same Services must stay
// current for the group's whole life, or beginGroup and endGroup reach different stores.
settings::WriteGroup::WriteGroup() { Services::current().settings().beginGroup(); }
settings::WriteGroup::~WriteGroup() { Services::current().settings().endGroup(); }
std::string settings::takeSaveNotice() { return Services::current().settings().takeNotice(); }

// Both overloads draw from the same generator, so a seeded run repeats only if the calls come in
// the same order.
int randomRange(int a, int b) { return Services::current().random().range(a, b); }
float randomRange(float a, float b) { return Services::current().random().range(a, b); }
// The engine:: qualifier is needed; without it the function would call itself.
int roundHalfEven(float value) { return engine::roundHalfEven(value); }

// Lines from the game are logged at debug level. With no instance the line goes to stderr
// unmasked, with its length passed because a string_view need not end in a null.
void log(std::string_view line) {
  if (Services::hasCurrent()) {
    Services::current().log().write(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

std::string deviceUniqueIdentifier() {
  return Services::current().system().deviceUniqueIdentifier();
}
std::string localDateTimeText() { return Services::current().system().localDateTimeText(); }
std::string osRandomHex() { return Services::current().system().randomHex128(); }
void showAdvertisement(std::string_view placement) {
  Services::current().system().showAdvertisement(std::string(placement));
}

// Only sets a flag, so the caller carries on running after this returns.
void quitApplication() { Services::current().requestQuit(); }
void openUrl(std::string_view url) { Services::current().system().openUrl(std::string(url)); }
std::string highscoreBaseUrl() { return Services::current().config().highscoreUrl; }
std::string privacyBaseUrl() { return Services::current().config().privacyUrl; }
std::string versionText() { return Services::current().config().version; }
bool debugKeysEnabled() { return Services::current().config().debugKeys; }

}  // namespace velmora::platform
