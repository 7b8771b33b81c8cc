#pragma once
// The operating system's side of the platform: device identity, local time, browser and the
// (absent) advertisement service.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// The device identifier: the machine id of /etc/machine-id when it is readable and well formed,
// else a random 128-bit value as 32 lowercase hex digits (new each launch; the game stores the
// installation identifier it derives from it, so that is enough).
std::string readDeviceIdentifier(const std::string& machineIdPath = "/etc/machine-id");

// 128 bits read from the operating system's random source (getrandom, else /dev/urandom), as 32
// lowercase hex digits.
std::string osRandomHex128();

// Local date and time as "YYYY-MM-DD HH:MM:SS".
std::string formatLocalDateTime();

// A desktop system: the browser is opened through SDL; advertisements are a log line.
std::unique_ptr<SystemBackend> makeDesktopSystem(std::function<void(std::string_view)> log);

// A headless system: opening a page is a log line (and is remembered for tests).
class HeadlessSystem : public SystemBackend {
 public:
  explicit HeadlessSystem(std::function<void(std::string_view)> log) : log_(std::move(log)) {}
  std::string deviceUniqueIdentifier() override;
  std::string localDateTimeText() override;
  void openUrl(const std::string& url) override;
  void showAdvertisement(const std::string& placement) override;
  // The last address asked to open ("" when none).
  const std::string& lastOpenedUrl() const { return lastUrl_; }
  // Fixes the identifier and clock text (tests; empty: the real ones).
  std::string fixedDeviceId, fixedDateTime;

 private:
  std::function<void(std::string_view)> log_;
  std::string lastUrl_;
};

}  // namespace velmora::engine
