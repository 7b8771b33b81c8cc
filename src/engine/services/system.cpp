#include "engine/services/system.hpp"

#if !defined(__EMSCRIPTEN__)
#include <SDL.h>
#endif

#include <cctype>
#include <ctime>
#include <fstream>
#include <random>

namespace velmora::engine {

std::string readDeviceIdentifier(const std::string& machineIdPath) {
  std::ifstream in(machineIdPath);
  std::string id;
  if (in && std::getline(in, id)) {
    bool hex = id.size() == 32;
    for (char c : id) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (hex) return id;
  }
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t v = device();
    for (int n = 0; n < 8; ++n, v >>= 4) out += kHex[v & 0xF];
  }
  return out;
}

std::string formatLocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

std::string HeadlessSystem::deviceUniqueIdentifier() {
  return fixedDeviceId.empty() ? readDeviceIdentifier() : fixedDeviceId;
}

std::string HeadlessSystem::localDateTimeText() {
  return fixedDateTime.empty() ? formatLocalDateTime() : fixedDateTime;
}

void HeadlessSystem::openUrl(const std::string& url) {
  lastUrl_ = url;
  log_("browser: would open " + url);
}

void HeadlessSystem::showAdvertisement(const std::string& placement) {
  log_("advertisement: placement \"" + placement +
       "\" requested; there is no advertisement service");
}

namespace {

class DesktopSystem : public SystemBackend {
 public:
  explicit DesktopSystem(std::function<void(std::string_view)> log) : log_(std::move(log)) {}
  std::string deviceUniqueIdentifier() override { return readDeviceIdentifier(); }
  std::string localDateTimeText() override { return formatLocalDateTime(); }
  void openUrl(const std::string& url) override {
#if defined(__EMSCRIPTEN__)
    log_("browser: cannot open " + url + " (no desktop browser in this build)");
#else
    if (SDL_OpenURL(url.c_str()) != 0) log_("browser: cannot open " + url + ": " + SDL_GetError());
#endif
  }
  void showAdvertisement(const std::string& placement) override {
    log_("advertisement: placement \"" + placement +
         "\" requested; there is no advertisement service");
  }

 private:
  std::function<void(std::string_view)> log_;
};

}  // namespace

std::unique_ptr<SystemBackend> makeDesktopSystem(std::function<void(std::string_view)> log) {
  return std::make_unique<DesktopSystem>(std::move(log));
}

}  // namespace velmora::engine
