#include "game/state/stored_progress.hpp"

#include "game/state/stored_keys.hpp"
#include "platform/device.hpp"
#include "platform/settings.hpp"
#include "platform/text.hpp"

namespace velmora::game {

void createInstallationId() {
  if (!platform::settings::getString(keys::kUniqueId).empty()) return;
  // The clock and the device alone repeat when two installations start in the same second on
  // one machine; 128 random bits make each installation its own.
  std::string seed = platform::localDateTimeText() + "_" + platform::deviceUniqueIdentifier() +
                     "_" + platform::osRandomHex();
  platform::settings::setString(keys::kUniqueId, platform::text::md5Hex(seed));
}

}  // namespace velmora::game
