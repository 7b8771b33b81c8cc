#pragma once
// The application around the game: quitting, opening pages, configured addresses.

#include <string>
#include <string_view>

namespace velmora::platform {

// Quits the application at the end of this frame.
void quitApplication();
// Opens an address in the system browser.
void openUrl(std::string_view url);
// Base address of the highscore service (scheme, host, optional port); empty when none is set.
std::string highscoreBaseUrl();
// Base address of the privacy page; empty when none is set.
std::string privacyBaseUrl();
// The game's version text.
std::string versionText();
// Whether the debugging keys were asked for (--debug-keys).
bool debugKeysEnabled();

}  // namespace velmora::platform
