// The highscore client inside the whole game: the download at start-up, the upload at every
// death, and the name panel used by touch and keyboard (tap the field, type, confirm or Return).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/headless/scripted_http.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

namespace settings = platform::settings;
using engine::HttpRequest;
using platform::Object;

constexpr const char* kBase = "http://scores.test";
constexpr const char* kService = "http://scores.test/vantor/highscore/index.php";

tests::HeadlessRuntime::Options withScriptedService(engine::ScriptedHttp*& http) {
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  http = scripted.get();
  // The service stores uploads, finds names free and sends empty lists unless told otherwise.
  http->reply("index.php", "stored: new best 1\n");
  http->reply("index.php?", "");
  tests::HeadlessRuntime::Options options;
  options.highscoreUrl = kBase;
  options.http = std::move(scripted);
  return options;
}

class GameOnlineTest : public ::testing::Test {
 protected:
  GameOnlineTest() : game_(withScriptedService(http_)) {}
  void SetUp() override { game_.start(3); }

  GameController& gc() { return game_.controller(); }
  int nextFrame() { return static_cast<int>(game_.rt().runtime().frameNumber()) + 1; }
  void tap(Object element) {
    ASSERT_TRUE(element.isActiveInScene()) << element.name();
    game_.rt().input().tap(nextFrame(), {element.position().x, element.position().y});
    game_.run(3);
  }
  void runUntil(gameStates state) {
    for (int i = 0; i < 3000 && GameState::state != state; ++i) game_.run(1);
    ASSERT_EQ(GameState::state, state);
  }
  Object field() { return gc().nameInput.findChild("InputField"); }
  Object entry() { return field().findChild("Text"); }
  // A run started with the start button and ended by the first obstacle.
  void playAndDie() {
    runUntil(gameStates::Menu);
    for (int i = 0; i < 60 && !gc().btnRestart.isActive(); ++i) game_.run(1);
    tap(gc().btnRestart);
    ASSERT_TRUE(GameState::isStart());
    runUntil(gameStates::Menu);
    game_.run(40);
  }

  engine::ScriptedHttp* http_ = nullptr;
  tests::GameFixture game_;
};

TEST_F(GameOnlineTest, StartUpDownloadCarriesTheInstallationIdentifier) {
  ASSERT_EQ(http_->requests().size(), 1u);
  const HttpRequest& download = http_->requests()[0];
  const std::string id = settings::getString(keys::kUniqueId);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(download.method, HttpRequest::Method::Get);
  // Even the very first launch asks for the default world, not for world 0.
  EXPECT_EQ(download.url, std::string(kService) + "?highscore=true&hash=" + id + "&world=300");

  // The next launch on the same store sends the stored world and the same identifier.
  tests::HeadlessRuntime::Options options;
  options.dataDir = game_.rt().dataDir();
  engine::ScriptedHttp* again = nullptr;
  {
    tests::HeadlessRuntime::Options scripted = withScriptedService(again);
    options.highscoreUrl = scripted.highscoreUrl;
    options.http = std::move(scripted.http);
  }
  tests::GameFixture relaunch(std::move(options));
  relaunch.start(3);
  ASSERT_EQ(again->requests().size(), 1u);
  EXPECT_EQ(again->requests()[0].url,
            std::string(kService) + "?highscore=true&hash=" + id + "&world=300");
}

TEST_F(GameOnlineTest, EveryDeathUploadsTheScoreOfThatMoment) {
  http_->clearRequests();
  playAndDie();
  // The upload, then (once it is answered) the top list the game-over screen shows.
  ASSERT_GE(http_->requests().size(), 1u);
  const HttpRequest& upload = http_->requests()[0];
  EXPECT_EQ(upload.method, HttpRequest::Method::Post);
  for (std::size_t i = 1; i < http_->requests().size(); ++i) {
    EXPECT_EQ(http_->requests()[i].method, HttpRequest::Method::Get);
    EXPECT_NE(http_->requests()[i].url.find("?highscore=true"), std::string::npos);
  }
  EXPECT_EQ(upload.url, kService);
  ASSERT_EQ(upload.form.size(), 6u);
  const char* names[] = {"name", "world", "hash", "hash2", "score", "try"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(upload.form[i].first, names[i]);
  const std::string score = std::to_string(gc().scoreCount);
  const std::string tries = std::to_string(settings::getInt(keys::kTryCount));
  EXPECT_EQ(upload.form[0].second, "");
  EXPECT_EQ(upload.form[1].second, "300");
  EXPECT_EQ(upload.form[2].second, settings::getString(keys::kUniqueId));
  EXPECT_EQ(upload.form[3].second, gc().Md5Sum(score + "_" + tries));
  EXPECT_EQ(upload.form[4].second, score);
  EXPECT_EQ(upload.form[5].second, tries);
  EXPECT_TRUE(game_.rt().runtime().services().log().contains("Form upload complete!"));
}

// A run that scores, then one that dies at 0 (in another world): each uploads its own score, and
// the best-score bar follows a new best during the run.
TEST_F(GameOnlineTest, EachRunUploadsItsOwnScore) {
  runUntil(gameStates::Menu);
  for (int i = 0; i < 60 && !gc().btnRestart.isActive(); ++i) game_.run(1);
  tap(gc().btnRestart);
  runUntil(gameStates::Play);
  Helper::setScore(7);  // seven obstacles passed
  game_.run(2);
  EXPECT_EQ(gc().highscoreText.ui().text(), "7");
  http_->clearRequests();
  runUntil(gameStates::Menu);
  game_.run(40);
  // The game-over screen also fetches the top list again; the uploads are the posts.
  auto uploads = [&] {
    std::vector<HttpRequest> posts;
    for (const HttpRequest& r : http_->requests())
      if (r.method == HttpRequest::Method::Post) posts.push_back(r);
    return posts;
  };
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].form[4].second, "7");

  settings::setInt(keys::kWorldIndex, 200);
  http_->clearRequests();
  playAndDie();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].form[1].second, "200");
  EXPECT_EQ(uploads()[0].form[4].second, "0");
}

TEST_F(GameOnlineTest, NameTypedIntoThePanelAndConfirmedIsRegistered) {
  playAndDie();
  http_->clearRequests();
  tap(gc().highscoreBar);
  ASSERT_TRUE(gc().nameInput.isActive());
  tap(field());
  game_.rt().input().type(nextFrame(), "Zed \xC3\x84x");
  game_.rt().input().backspace(nextFrame() + 1);
  game_.run(2);
  EXPECT_EQ(entry().ui().text(), "Zed \xC3\x84");
  tap(gc().btnConfirm);
  ASSERT_GE(http_->requests().size(), 2u);
  EXPECT_EQ(http_->requests()[0].url, std::string(kService) + "?findplayer=Zed%20%C3%84&hash=" +
                                          settings::getString(keys::kUniqueId));
  EXPECT_EQ(settings::getString(keys::kPlayerName), "Zed \xC3\x84");
  EXPECT_FALSE(gc().nameInput.isActive());
  EXPECT_FALSE(gc().blackBG.isActive());
  EXPECT_EQ(http_->requests()[1].form[0].second, "Zed \xC3\x84");
}

TEST_F(GameOnlineTest, ReturnSendsTheLookupOnlyWhileThePanelIsShown) {
  http_->clearRequests();
  game_.rt().input().press(nextFrame(), platform::Key::Return);
  game_.rt().input().release(nextFrame() + 1, platform::Key::Return);
  game_.run(3);
  EXPECT_TRUE(http_->requests().empty());

  http_->reply("findplayer=", "taken");
  playAndDie();
  http_->clearRequests();
  tap(gc().highscoreBar);
  ASSERT_TRUE(gc().nameInput.isActive());
  entry().ui().setText("");
  game_.rt().input().press(nextFrame(), platform::Key::Return);
  game_.rt().input().release(nextFrame() + 1, platform::Key::Return);
  game_.run(3);
  // The frame routine does not look at the length: even an empty name is looked up.
  ASSERT_EQ(http_->requests().size(), 1u);
  EXPECT_EQ(http_->requests()[0].url,
            std::string(kService) + "?findplayer=&hash=" + settings::getString(keys::kUniqueId));
  EXPECT_TRUE(gc().nameInput.isActive());
  ASSERT_FALSE(gc().ctext.empty());
  EXPECT_EQ(gc().ctext.back().text, "Name taken");
}

}  // namespace
}  // namespace velmora::game
