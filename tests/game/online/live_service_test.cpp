// The client against a running highscore service, when one is named in
// VELMORA_LIVE_HIGHSCORE_URL (for example the service of server/ started on 127.0.0.1);
// skipped otherwise. What the service answers is its own business; what the client must do with
// the answers is checked: a free name is registered and an upload follows, a name that another
// installation owns is refused and never stored, a name the service cannot take keeps the panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/curl_http_backend.hpp"
#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/headless_runtime.hpp"

namespace velmora::game {
namespace {

namespace settings = platform::settings;
using platform::Object;
using platform::UiKind;

Object makeElement(const char* name, Object parent, UiKind kind) {
  Object o = platform::scene::create(name);
  if (parent) o.setParent(parent);
  o.addUi(kind);
  return o;
}

// One installation talking to the live service.
struct Installation {
  std::unique_ptr<tests::HeadlessRuntime> rt;
  GameController* gc = nullptr;
  Object entry;

  Installation(const std::string& url, const std::string& id) {
    tests::HeadlessRuntime::Options options;
    options.highscoreUrl = url;
    options.http = std::make_unique<engine::CurlHttpBackend>();
    rt = std::make_unique<tests::HeadlessRuntime>(std::move(options));
    Object holder = platform::scene::create("GameController");
    holder.setActive(false);
    gc = holder.addBehaviour<GameController>();
    gc->blackBG = makeElement("BlackBG", {}, UiKind::Image);
    gc->nameInput = makeElement("NameInput", {}, UiKind::Image);
    Object field = makeElement("InputField", gc->nameInput, UiKind::Image);
    makeElement("Border", field, UiKind::Image);
    makeElement("Placeholder", field, UiKind::Text);
    entry = makeElement("Text", field, UiKind::Text);
    gc->centerTextContainer = makeElement("CenterTextContainer", {}, UiKind::Text);
    settings::setString(keys::kUniqueId, id);
    settings::setInt(keys::kWorldIndex, 300);
    rt->run(1);
  }
  bool runUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
      rt->run(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool logged(std::string_view text) { return rt->runtime().services().log().contains(text); }
  std::string lookUp(const std::string& name) {
    gc->ctext.clear();
    entry.ui().setText(name);
    gc->saveName();
    if (!runUntil([&] { return !gc->ctext.empty(); })) return "(no answer)";
    return gc->ctext[0].text;
  }
};

TEST(LiveServiceTest, RegistrationAndUploadsAgainstTheService) {
  const char* url = std::getenv("VELMORA_LIVE_HIGHSCORE_URL");
  if (!url || !*url) GTEST_SKIP() << "VELMORA_LIVE_HIGHSCORE_URL is not set";
  // Names and ids of this run differ from every earlier run's against the same service. Zero-padded
  // to a fixed width: on a fresh machine a process id of three digits and a single-digit second
  // made a stamp shorter than the tails taken below (an out-of-range substr).
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07ld%03ld", static_cast<long>(::getpid()) % 10000000,
                static_cast<long>(std::time(nullptr) % 1000));
  const std::string stamp = digits;
  const std::string name = "Walker" + stamp.substr(stamp.size() - 6);

  {
    Installation first(url, "aaaaaaaaaaaaaaaaaaaaaaaaaaaa" + stamp.substr(stamp.size() - 4));
    first.gc->highscoreDownloadTask();
    first.gc->scoreCount = 12;
    settings::setInt(keys::kTryCount, 7);
    EXPECT_EQ(first.lookUp(name), "Welcome " + name);
    EXPECT_EQ(settings::getString(keys::kPlayerName), name);
    ASSERT_TRUE(first.runUntil([&] { return first.logged("Form upload complete!"); }));
    // A name the service cannot take keeps the panel open and stores nothing.
    EXPECT_EQ(first.lookUp(std::string(1000, 'n')), "Name taken");
    EXPECT_EQ(first.lookUp("a\nb"), "Name taken");
    EXPECT_EQ(settings::getString(keys::kPlayerName), name);
    EXPECT_TRUE(first.gc->nameInput.isActive());
  }
  {
    Installation second(url, "bbbbbbbbbbbbbbbbbbbbbbbbbbbb" + stamp.substr(stamp.size() - 4));
    EXPECT_EQ(second.lookUp(name), "Name taken");
    EXPECT_EQ(settings::getString(keys::kPlayerName), "");
  }
}

}  // namespace
}  // namespace velmora::game
