#include "game/state/stored_progress.hpp"

#include "game/state/stored_keys.hpp"
#include "platform/device.hpp"
#include "platform/settings.hpp"
#include "platform/text.hpp"

namespace velmora::game {

void createInstallationId() {
  if (!platform::settings::getString(keys::kUniqueId).empty()) return;
  std::string seed = platform::localDateTimeText() + "_" + platform::deviceUniqueIdentifier();
  platform::settings::setString(keys::kUniqueId, platform::text::md5Hex(seed));
}

}  // namespace velmora::game
