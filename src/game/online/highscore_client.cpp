// The client of the online highscore service: the download at start-up, the player-name lookup
// that registers a name, and the score upload after every death. Each request is a resumable
// task on the main thread: it sends within the call that starts it and resumes in a later frame
// when the reply (or the failure) is in.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/app.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/settings.hpp"
#include "platform/text.hpp"

namespace velmora::game {

namespace settings = platform::settings;
namespace text = platform::text;

namespace {

// Every request goes to this path under the service's base address.
constexpr std::string_view kServicePath = "/vantor/highscore/index.php";
// Longest piece of a reply body or a name that goes into one log line.
constexpr std::size_t kLogTextLimit = 512;

// Text from the network or the player, made safe for one log line: control bytes shown as '?',
// long text cut with a note of its full length.
std::string loggable(std::string_view raw) {
  std::string out;
  const std::size_t shown = raw.size() < kLogTextLimit ? raw.size() : kLogTextLimit;
  out.reserve(shown + 32);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    out += (byte < 0x20 || byte == 0x7f) ? '?' : raw[i];
  }
  if (shown < raw.size()) out += "... (" + std::to_string(raw.size()) + " bytes)";
  return out;
}

// The service address: base address + the service path.
std::string serviceUrl(const std::string& base) { return base + std::string(kServicePath); }

}  // namespace

platform::Object GameController::nameEntry() const {
  return nameInput.findChild("InputField/Text");
}

void GameController::findPlayer(std::string playerName) {
  blackBG.setActive(true);
  nameInput.setActive(true);
  playerLookupTask(std::move(playerName));
}

void GameController::saveName() {
  std::string typed = nameEntry().ui().text();
  if (!typed.empty()) findPlayer(std::move(typed));
}

void GameController::sendHighscore() { scoreUploadTask(); }

std::string GameController::Md5Sum(std::string strToEncrypt) {
  std::string digest = text::md5Hex(strToEncrypt);
  if (digest.size() < 32) digest.insert(0, 32 - digest.size(), '0');
  return digest;
}

void GameController::addFriend() {}

platform::Task GameController::highscoreDownloadTask() {
  const std::string base = platform::highscoreBaseUrl();
  const std::string query =
      "?highscore=true&hash=" + text::percentEncode(settings::getString(keys::kUniqueId)) +
      "&world=" + text::percentEncode(std::to_string(settings::getInt(keys::kWorldIndex)));
  if (base.empty()) {
    platform::log("Highscore download not sent, no highscore address is set: " + query);
    co_return;
  }
  const platform::HttpResponse reply = co_await platform::http::get(serviceUrl(base) + query);
  if (reply.failed())
    platform::log(reply.error);
  else
    platform::log(loggable(reply.body));
}

platform::Task GameController::playerLookupTask(std::string playerName) {
  const std::string base = platform::highscoreBaseUrl();
  // The name is sent as a query value: percent-encoded, so no character of it can add to or
  // change the query.
  const std::string encoded = text::percentEncode(playerName);
  if (base.empty()) {
    platform::log("Player lookup not sent, no highscore address is set: ?findPlayer=" + encoded);
    queueCenterText("Name taken", 1, 80);
    co_return;
  }
  platform::log(serviceUrl(base) + "?findPlayer=" + encoded);
  const platform::HttpResponse reply =
      co_await platform::http::get(serviceUrl(base) + "?findplayer=" + encoded);
  platform::log(loggable(reply.body));
  // A lookup that got no proper answer (no connection, a timeout, an HTTP error status) says
  // nothing about the name: it must never register it. The player may try again.
  if (reply.failed()) {
    platform::log("Player lookup failed: " + reply.error);
    queueCenterText("Name taken", 1, 80);
    co_return;
  }
  if (!reply.body.empty()) {
    queueCenterText("Name taken", 1, 80);
    co_return;
  }
  // The service has accepted exactly this name, so this name is the one kept (the entry may have
  // been edited while the reply was on its way).
  settings::setString(keys::kPlayerName, playerName);
  blackBG.setActive(false);
  nameInput.setActive(false);
  scoreUploadTask();
  queueCenterText("Welcome " + settings::getString(keys::kPlayerName), 1, 30);
}

platform::Task GameController::scoreUploadTask() {
  // The form is built now, so score and try counter are those of this moment.
  const std::string scoreText = std::to_string(scoreCount);
  const std::string tryText = std::to_string(settings::getInt(keys::kTryCount));
  platform::HttpForm form{
      {"name", settings::getString(keys::kPlayerName)},
      {"world", std::to_string(settings::getInt(keys::kWorldIndex))},
      {"hash", settings::getString(keys::kUniqueId)},
      {"hash2", Md5Sum(scoreText + "_" + tryText)},
      {"score", scoreText},
      {"try", tryText},
  };
  const std::string base = platform::highscoreBaseUrl();
  if (base.empty()) {
    platform::log("Score upload not sent, no highscore address is set: score " + scoreText +
                  ", try " + tryText);
    co_return;
  }
  const platform::HttpResponse reply =
      co_await platform::http::postForm(serviceUrl(base), std::move(form));
  if (reply.failed())
    platform::log(reply.error);
  else
    platform::log("Form upload complete!");
}

}  // namespace velmora::game
