#include "engine/web/browser/browser_system.hpp"

#include <emscripten.h>

#include <cctype>
#include <fstream>

#include "engine/services/system.hpp"

namespace velmora::engine {

namespace {

// The exact length rejects an empty or cut-off line. Uppercase digits pass too, although new
// identifiers are lowercase.
bool isIdentifier(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Opens the address in a new tab; the game page keeps running behind it.
EM_JS(void, velmora_open_url, (const char* url), {
  const address = UTF8ToString(url);
  const lower = address.toLowerCase();
  if (!lower.startsWith("https:") && !lower.startsWith("http:")) return;
  window.open(address, "_blank", "noopener");
});

class BrowserSystem : public SystemBackend {
 public:
  // log must hold a callable, since openUrl and showAdvertisement call it without a check.
  BrowserSystem(std::string dataDir, std::function<void(std::string_view)> log)
      : dataDir_(std::move(dataDir)), log_(std::move(log)) {}
  std::string deviceUniqueIdentifier() override {
    return storedDeviceIdentifier(dataDir_ + "/device-id");
  }
  std::string localDateTimeText() override { return formatLocalDateTime(); }
  // The request is logged before the script checks the scheme, so an address that is neither http
  // nor https appears in the log but opens nothing.
  void openUrl(const std::string& url) override {
    log_("browser: opening " + url);
    velmora_open_url(url.c_str());
  }
  void showAdvertisement(const std::string& placement) override {
    log_("advertisement: placement \"" + placement +
         "\" requested; there is no advertisement service");
  }

 private:
  std::string dataDir_;
  std::function<void(std::string_view)> log_;
};

}  // namespace

std::string storedDeviceIdentifier(const std::string& file) {
  {
    // The inner block closes the input stream before the same file is opened again for truncation.
    // A missing file or a first line that is no identifier falls through to making a new one.
    std::ifstream in(file);
    std::string id;
    if (in && std::getline(in, id) && isIdentifier(id)) return id;
  }
  // The browser's crypto.getRandomValues stands behind random_device here; /etc/machine-id is
  // never there, so this is always random.
  std::string id = readDeviceIdentifier("/nonexistent/machine-id");
  std::ofstream out(file, std::ios::trunc);
  out << id << '\n';
  return id;
}

std::unique_ptr<SystemBackend> makeBrowserSystem(std::string dataDir,
                                                 std::function<void(std::string_view)> log) {
  return std::make_unique<BrowserSystem>(std::move(dataDir), std::move(log));
}

}  // namespace velmora::engine
