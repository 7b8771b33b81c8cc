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

// The service address: base address + the service path. A base address given with a trailing
// slash ("http://host/") names the same service, not a path with an empty segment.
std::string serviceUrl(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(kServicePath);
}

// Only a 2xx reply is the service's answer; a redirect, an error status or no reply at all
// says nothing (a 301 with an empty body must not register a name).
bool answered(const platform::HttpResponse& reply) {
  return !reply.networkError && reply.status >= 200 && reply.status < 300;
}

// Why a request got no answer, for the log.
std::string failureText(const platform::HttpResponse& reply) {
  if (!reply.error.empty()) return reply.error;
  return "HTTP status " + std::to_string(reply.status);
}

// The service took the upload: it stored a new best or kept the better one it had. Every
// refusal ("refused: ...") is an answer too, but the score went nowhere.
bool uploadAccepted(std::string_view body) {
  return body.starts_with("stored") || body.starts_with("kept");
}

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
  if (!answered(reply))
    platform::log(failureText(reply));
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
  // The installation identifier goes along so the service can reserve the name for this
  // installation and tell it its own name is free; the name's encoding is unchanged.
  const platform::HttpResponse reply = co_await platform::http::get(
      serviceUrl(base) + "?findplayer=" + encoded +
      "&hash=" + text::percentEncode(settings::getString(keys::kUniqueId)));
  platform::log(loggable(reply.body));
  // A lookup that got no proper answer (no connection, a timeout, a status other than 2xx) says
  // nothing about the name: it must never register it. The player may try again.
  if (!answered(reply)) {
    platform::log("Player lookup failed: " + failureText(reply));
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
  if (!answered(reply)) {
    platform::log(failureText(reply));
    co_return;
  }
  platform::log(loggable(reply.body));
  if (uploadAccepted(reply.body)) platform::log("Form upload complete!");
}

}  // namespace velmora::game
