/*
 * Reads a device identifier, random hex digits and the local time from the host, and opens web
 * pages, through free functions that two SystemBackend implementations share. The desktop one
 * passes straight through to those functions and to SDL, while the headless one lets fixed values
 * take their place and only records and logs a page request. Both answer an advertisement request
 * with a log line alone.
 */
#include "engine/services/system.hpp"

#include <SDL.h>

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <random>

namespace velmora::engine {

std::string readDeviceIdentifier(const std::string& machineIdPath) {
  std::ifstream in(machineIdPath);
  std::string id;
  if (in && std::getline(in, id)) {
    // The length test also rejects an empty line. Upper-case digits pass and are returned
    // unchanged.
    bool hex = id.size() == 32;
    for (char c : id) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (hex) return id;
  }
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t v = device();
    // The lowest four bits come out first, so 0x12345678 is appended as "87654321"; four such
    // values make 32 digits.
    for (int n = 0; n < 8; ++n, v >>= 4) out += kHex[v & 0xF];
  }
  return out;
}

std::string osRandomHex128() {
  std::uint8_t bits[16];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it has. Any other error leaves it for the fallbacks below.
  while (got < sizeof bits) {
    const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (got < sizeof bits) {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    // This refills the whole array from its start, replacing a partial result; a short read leaves
    // got unchanged, so the next fallback runs.
    if (urandom.read(reinterpret_cast<char*>(bits), sizeof bits)) got = sizeof bits;
  }
  if (got < sizeof bits) {
    std::random_device device;
    for (auto& b : bits) b = static_cast<std::uint8_t>(device());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bits) {
    // High half first, always two digits: 0x0A becomes "0a", which keeps the length at 32.
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::string SystemBackend::randomHex128() { return osRandomHex128(); }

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
  // The log must hold a callable: it is called unchecked, and an empty std::function throws.
  explicit DesktopSystem(std::function<void(std::string_view)> log) : log_(std::move(log)) {}
  std::string deviceUniqueIdentifier() override { return readDeviceIdentifier(); }
  std::string localDateTimeText() override { return formatLocalDateTime(); }
  void openUrl(const std::string& url) override {
    if (SDL_OpenURL(url.c_str()) != 0) log_("browser: cannot open " + url + ": " + SDL_GetError());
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
