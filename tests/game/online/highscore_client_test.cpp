// The highscore client against a real HTTP server on 127.0.0.1 (cpp-httplib) through the real
// libcurl backend, and against the scripted double where timing within a frame matters. The
// controller here is a bare GameController with just the name panel, background and message
// container it uses; the frames are the real runtime's.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/headless/scripted_http.hpp"
#include "engine/net/curl_http_backend.hpp"
#include "game/controller/game_controller.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/headless_runtime.hpp"
#include "support/loopback_http.hpp"

namespace velmora::game {
namespace {

namespace settings = platform::settings;
using platform::Object;
using platform::UiKind;
using test::CannedReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;

// Holds only characters that percent-encoding leaves unchanged, so it can be compared as it stands
// in query strings and in the form body.
constexpr const char* kId = "0123456789abcdef0123456789abcdef";
// The configured base address carries no path; the client appends this one, so expected targets
// are built from it plus a query.
constexpr const char* kPath = "/vantor/highscore/index.php";

// Answers as the highscore service does when all goes well: a lookup finds the name free, an
// upload is stored.
CannedReply acceptingService(const ReceivedRequest& request) {
  // The upload's answer must not be empty: a 200 with an empty body does not count as a completed
  // upload, although the same reply to a lookup means the name is free.
  if (request.method == "POST") return CannedReply{200, "stored: new best 5\n", "text/plain"};
  return CannedReply{200, "", "text/plain"};
}

// Passing {} as the parent leaves the element at the root of the scene, as start() does for the
// canvas.
Object makeElement(const char* name, Object parent, UiKind kind) {
  Object o = platform::scene::create(name);
  if (parent) o.setParent(parent);
  o.addUi(kind);
  return o;
}

// A curl backend with short timeouts, so the failure cases end quickly.
std::unique_ptr<engine::HttpBackend> quickCurl() {
  // A silent server makes a request fail after 1.5 s. runUntil() sleeps for at least 6000 x 1 ms =
  // 6 s before giving up, so the failure arrives well within the wait. Raising these limits means
  // checking that margin.
  engine::HttpLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(1000);
  limits.totalTimeout = std::chrono::milliseconds(1500);
  return std::make_unique<engine::CurlHttpBackend>(limits);
}

// start() has to come first in a test, since rt_ and gc_ are null until then. Tests that loop over
// cases call it again for each one; that replaces the runtime, the controller and the entry, so
// pointers taken from the earlier start() must not be kept.
class HighscoreClientTest : public ::testing::Test {
 protected:
  // A runtime with the given service address and HTTP backend, and a bare controller.
  void start(std::string baseUrl, std::unique_ptr<engine::HttpBackend> http) {
    tests::HeadlessRuntime::Options options;
    options.highscoreUrl = std::move(baseUrl);
    options.http = std::move(http);
    // On a second start() in the same test the new runtime is constructed before this assignment
    // destroys the previous one.
    rt_ = std::make_unique<tests::HeadlessRuntime>(std::move(options));

    Object holder = platform::scene::create("GameController");
    holder.setActive(false);  // its start-up (the whole game) is not what is tested here
    gc_ = holder.addBehaviour<GameController>();
    Object canvas = makeElement("Canvas", {}, UiKind::Panel);
    gc_->blackBG = makeElement("BlackBG", canvas, UiKind::Image);
    gc_->nameInput = makeElement("NameInput", canvas, UiKind::Image);
    Object field = makeElement("InputField", gc_->nameInput, UiKind::Image);
    makeElement("Border", field, UiKind::Image);
    makeElement("Placeholder", field, UiKind::Text);
    // type() writes into this element and saveName() takes the name from it, so a test enters a
    // name just as a player would.
    entry_ = makeElement("Text", field, UiKind::Text);
    gc_->centerTextContainer = makeElement("CenterTextContainer", canvas, UiKind::Text);
    // Both parts start hidden. A test that later finds panelOpen() true therefore knows that the
    // call it made has shown them, and the download and upload tests can check that they stay
    // hidden.
    gc_->blackBG.setActive(false);
    gc_->nameInput.setActive(false);

    // Stored after the runtime is made and before a test sends anything. Tests that need other
    // values overwrite them after start().
    settings::setString(keys::kUniqueId, kId);
    settings::setInt(keys::kWorldIndex, 300);
    rt_->run(1);
  }

  // Runs frames (letting real time pass for real sockets) until done() holds; bounded.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 6000) {
    // At least one frame runs before done() is asked, even if it already holds. The loop stops in
    // the very frame where the condition becomes true, which the checks of endTime against the
    // current game time depend on.
    for (int i = 0; i < maxFrames; ++i) {
      rt_->run(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  bool logged(std::string_view text) { return rt_->runtime().services().log().contains(text); }
  int loggedCount(std::string_view text) {
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int n = 0;
    for (const std::string& line : rt_->runtime().services().log().recent())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  // False as soon as one of the two parts is hidden, so it does not prove that both are. Tests of
  // a closed panel check each part by itself.
  bool panelOpen() const { return gc_->nameInput.isActive() && gc_->blackBG.isActive(); }
  // A registered name and a refused one both add an entry to ctext, so this tells that a lookup
  // has ended but not how.
  bool hasMessage() const { return !gc_->ctext.empty(); }
  void type(const std::string& name) { entry_.ui().setText(name); }

  std::unique_ptr<tests::HeadlessRuntime> rt_;
  GameController* gc_ = nullptr;
  Object entry_;
};

TEST_F(HighscoreClientTest, DownloadQueryArrivesAsSentAndItsReplyIsLogged) {
  LoopbackHttpServer server([](const ReceivedRequest&) {
    return CannedReply{200, "best: 42", "text/plain"};
  });
  start(server.baseUrl(), quickCurl());
  // Replaces the 300 from start(); the 200 in the expected query shows that the index is read when
  // the request is made.
  settings::setInt(keys::kWorldIndex, 200);
  gc_->highscoreDownloadTask();
  ASSERT_TRUE(runUntil([&] { return logged("best: 42"); }));
  settings::setString(keys::kUniqueId, "");
  gc_->highscoreDownloadTask();
  // The log already holds "best: 42" from the first download, so the second one is recognised by
  // the server's count instead.
  ASSERT_TRUE(runUntil([&] { return server.receivedCount() == 2; }));

  const auto got = server.received();
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, std::string(kPath) + "?highscore=true&hash=" + kId + "&world=200");
  // Before the identifier exists the hash is empty.
  EXPECT_EQ(got[1].target, std::string(kPath) + "?highscore=true&hash=&world=200");
  // Downloads are reported in the log alone; a message on the screen belongs to lookups.
  EXPECT_FALSE(hasMessage());
}

TEST_F(HighscoreClientTest, FreeNameIsRegisteredWelcomedAndUploaded) {
  LoopbackHttpServer server(acceptingService);
  start(server.baseUrl(), quickCurl());
  // Each special character would change the query if sent raw: "&" would begin another field and
  // "+" would be read back as a space. The last letter is two UTF-8 bytes, C3 84, which are
  // encoded one by one as %C3%84.
  const std::string typed = "Jo Ann & Bo+\xC3\x84";
  settings::setInt(keys::kTryCount, 3);
  gc_->scoreCount = 5;
  type(typed);
  gc_->saveName();
  // The lookup is still pending: its reply is applied in a frame, and none has run since
  // saveName().
  EXPECT_TRUE(panelOpen());
  ASSERT_TRUE(runUntil([&] { return hasMessage(); }));

  EXPECT_EQ(settings::getString(keys::kPlayerName), typed);
  EXPECT_FALSE(gc_->nameInput.isActive());
  EXPECT_FALSE(gc_->blackBG.isActive());
  ASSERT_EQ(gc_->ctext.size(), 1u);
  EXPECT_EQ(gc_->ctext[0].text, "Welcome " + typed);
  EXPECT_EQ(gc_->ctext[0].fontSize, 30);
  // Holds only because runUntil() returned in the frame that added the message. Running another
  // frame before this line would move gameTime() on and break the comparison.
  EXPECT_FLOAT_EQ(gc_->ctext[0].endTime, platform::gameTime() + 1);

  // No call here asks for the upload; the accepted lookup starts it. Waiting for its completion
  // ensures that both requests are in the server's list before it is read.
  ASSERT_TRUE(runUntil([&] { return logged("Form upload complete!"); }));
  const auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  // The lookup: key in lower case, the name percent-encoded, arriving as typed and adding no
  // query field of its own; then the installation that asks.
  EXPECT_EQ(got[0].target,
            std::string(kPath) + "?findplayer=Jo%20Ann%20%26%20Bo%2B%C3%84&hash=" + kId);
  EXPECT_EQ(got[0].params.size(), 2u);
  EXPECT_EQ(got[0].params.at("findplayer"), typed);
  EXPECT_EQ(got[0].params.at("hash"), kId);
  // The log spells the key findPlayer, unlike the request itself, so the two expectations differ
  // in that one letter.
  EXPECT_TRUE(logged(server.baseUrl() + kPath + "?findPlayer=Jo%20Ann%20%26%20Bo%2B%C3%84"));
  // The upload that follows carries the registered name.
  EXPECT_EQ(got[1].method, "POST");
  EXPECT_EQ(got[1].params.at("name"), typed);
  EXPECT_EQ(got[1].params.at("score"), "5");
  EXPECT_EQ(got[1].params.at("try"), "3");
}

TEST_F(HighscoreClientTest, AnyNonEmptyBodyMeansTaken) {
  std::string garbage;
  // Since 131 is odd, the low byte runs through all 256 values in each 256 steps, starting 7, 138,
  // 13. The body thus includes zero bytes and line breaks, which must not make it look empty or
  // upset the log.
  for (int i = 0; i < 4000; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xff);
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"a single space", " "},
      {"text", "taken"},
      {"binary garbage", garbage},
      {"10 MB", std::string(10 * 1024 * 1024, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case starts its count at zero, which the check for exactly one request
    // needs. The handler refers to c, an element of the array that outlives the loop.
    LoopbackHttpServer server([&](const ReceivedRequest&) {
      return CannedReply{200, c.body, "application/octet-stream"};
    });
    start(server.baseUrl(), quickCurl());
    // With a different name already stored, a refused name that was written anyway would show up.
    settings::setString(keys::kPlayerName, "Old");
    type("Newcomer");
    gc_->saveName();
    ASSERT_TRUE(runUntil([&] { return hasMessage(); }));
    ASSERT_EQ(gc_->ctext.size(), 1u);
    EXPECT_EQ(gc_->ctext[0].text, "Name taken");
    EXPECT_EQ(gc_->ctext[0].fontSize, 80);
    EXPECT_FLOAT_EQ(gc_->ctext[0].endTime, platform::gameTime() + 1);
    EXPECT_EQ(settings::getString(keys::kPlayerName), "Old");
    EXPECT_TRUE(panelOpen());
    // Gives an unwanted upload five frames to start before the requests are counted.
    rt_->run(5);
    EXPECT_EQ(server.receivedCount(), 1u) << "no upload after a taken name";
    // What the reply put into the log is bounded.
    for (const std::string& line : rt_->runtime().services().log().recent())
      EXPECT_LT(line.size(), 1024u);
  }
}

TEST_F(HighscoreClientTest, OversizedReplyIsCutAndLogged) {
  LoopbackHttpServer server([](const ReceivedRequest&) {
    return CannedReply{200, std::string(10 * 1024 * 1024, 'x'), "text/plain"};
  });
  start(server.baseUrl(), quickCurl());
  gc_->highscoreDownloadTask();
  // The body is 10 x 1024 x 1024 = 10485760 bytes, of which the client keeps the first 65536. The
  // cut is not treated as a failed request: the same size sent to a lookup still counts as a
  // non-empty answer.
  ASSERT_TRUE(runUntil([&] { return logged("cut at 65536 bytes"); }));
  EXPECT_TRUE(runUntil([&] { return logged("(65536 bytes)"); }));
}

TEST_F(HighscoreClientTest, FailedLookupNeverRegistersAndNeverBlocksAFrame) {
  test::SilentServer silent;
  test::RawReplyServer notHttp("\x13\x37 this is no HTTP\r\n\r\n");
  // An empty body with status 200 would register the name, so here the status is all that tells
  // the client not to.
  LoopbackHttpServer broken([](const ReceivedRequest&) {
    return CannedReply{500, "", "text/plain"};
  });
  struct Case {
    const char* what;
    std::string base;
  };
  const Case cases[] = {
      {"HTTP 500 with an empty body", broken.baseUrl()},
      {"connection refused", "http://127.0.0.1:" + std::to_string(test::refusedPort())},
      {"no HTTP reply", notHttp.baseUrl()},
      {"a server that never answers", silent.baseUrl()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.base, quickCurl());
    settings::setString(keys::kPlayerName, "Old");
    type("Someone");
    gc_->saveName();
    // Only this case leaves the request open long enough to watch it; the others may fail within a
    // few frames.
    if (c.base == silent.baseUrl()) {
      // While the request is pending, frames go on and nothing changes.
      const auto before = rt_->runtime().frameNumber();
      // These frames run without the sleeps of runUntil(), so they are expected to end well before
      // the 1.5 s timeout. Slower frames would let the request fail first and upset the checks
      // below.
      rt_->run(120);
      EXPECT_EQ(rt_->runtime().frameNumber(), before + 120);
      // The cast relies on start() having been given quickCurl(); with the scripted double it
      // would be invalid.
      EXPECT_EQ(static_cast<engine::CurlHttpBackend*>(rt_->http())->inFlight(), 1u);
      EXPECT_FALSE(hasMessage());
      EXPECT_TRUE(panelOpen());
    }
    ASSERT_TRUE(runUntil([&] { return hasMessage(); }));
    EXPECT_EQ(gc_->ctext[0].text, "Name taken");
    EXPECT_EQ(settings::getString(keys::kPlayerName), "Old");
    EXPECT_TRUE(panelOpen());
    EXPECT_TRUE(logged("Player lookup failed: "));
  }
  // Only the first case talks to this server. Checking it after the other cases leaves time for a
  // stray upload to arrive.
  EXPECT_EQ(broken.receivedCount(), 1u) << "no upload after a failed lookup";
}

TEST_F(HighscoreClientTest, UploadFormFieldsInOrder) {
  LoopbackHttpServer server(acceptingService);
  start(server.baseUrl(), quickCurl());
  settings::setInt(keys::kTryCount, 7);
  // Score 12 and try 7 give the text "12_7", whose MD5 digest is the hash2 expected in the body.
  // Changing either number means computing that digest again.
  gc_->scoreCount = 12;
  gc_->sendHighscore();
  // The form is built when the upload starts.
  gc_->scoreCount = 99;
  settings::setInt(keys::kTryCount, 8);
  ASSERT_TRUE(runUntil([&] { return logged("Form upload complete!"); }));
  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, kPath);
  EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
  // No name registered yet: the name field is empty.
  EXPECT_EQ(got[0].body, std::string("name=&world=300&hash=") + kId +
                             "&hash2=8fd9183d5d8460e52883ee8225f619c1&score=12&try=7");
}

TEST_F(HighscoreClientTest, FailedDownloadAndUploadAreLoggedAndChangeNothing) {
  test::SilentServer silent;
  LoopbackHttpServer broken([](const ReceivedRequest&) {
    return CannedReply{500, "oops", "text/plain"};
  });
  struct Case {
    const char* what;
    std::string base;
    // Text that each failed request leaves in one log line. "imed out" omits its first letter so
    // that it matches whether or not the message starts with a capital.
    const char* logLine;
  };
  const Case cases[] = {
      {"HTTP 500", broken.baseUrl(), "HTTP error 500"},
      {"connection refused", "http://127.0.0.1:" + std::to_string(test::refusedPort()),
       "connect to 127.0.0.1"},
      {"a server that never answers", silent.baseUrl(), "imed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.base, quickCurl());
    settings::setString(keys::kPlayerName, "Kept");
    // The download and the upload are under way together. Each must log its own failure, hence the
    // count of 2 below.
    gc_->highscoreDownloadTask();
    gc_->sendHighscore();
    const auto before = rt_->runtime().frameNumber();
    ASSERT_TRUE(runUntil([&] { return loggedCount(c.logLine) == 2; }));
    EXPECT_GT(rt_->runtime().frameNumber(), before);
    // Three more frames give a late effect the chance to appear before the checks that nothing
    // changed.
    rt_->run(3);
    EXPECT_FALSE(logged("Form upload complete!"));
    // The body of an error reply must not reach the log as if it were an answer.
    EXPECT_FALSE(logged("oops"));
    EXPECT_FALSE(hasMessage());
    EXPECT_EQ(settings::getString(keys::kPlayerName), "Kept");
    EXPECT_FALSE(panelOpen());
  }
}

TEST_F(HighscoreClientTest, NoAddressSendsNothingAndLogsEachRequestOnce) {
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  // Taken before the move, because start() hands ownership to the runtime. The pointer is usable
  // as long as that runtime lives.
  engine::ScriptedHttp* http = scripted.get();
  start("", std::move(scripted));
  gc_->highscoreDownloadTask();
  gc_->findPlayer("Nobody");
  gc_->sendHighscore();
  // A request that was retried or reported again in each frame would push the counts below above
  // 1.
  rt_->run(3);
  EXPECT_TRUE(http->requests().empty());
  EXPECT_EQ(loggedCount("Highscore download not sent"), 1);
  EXPECT_EQ(loggedCount("Player lookup not sent"), 1);
  EXPECT_EQ(loggedCount("Score upload not sent"), 1);
  EXPECT_EQ(settings::getString(keys::kPlayerName), "");
}

TEST_F(HighscoreClientTest, RequestGoesOutAtOnceAndItsReplyLandsInALaterFrame) {
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  engine::ScriptedHttp* http = scripted.get();
  http->reply("findplayer=", "");
  http->reply("index.php", "", 200);
  start("http://scores.test", std::move(scripted));
  type("Ann");
  gc_->saveName();
  // No frame has run since saveName(), so the request was sent inside that call and did not wait
  // for an update.
  ASSERT_EQ(http->requests().size(), 1u);
  EXPECT_EQ(http->requests()[0].url, "http://scores.test/vantor/highscore/index.php?findplayer=Ann"
                                     "&hash=" + std::string(kId));
  EXPECT_FALSE(hasMessage());
  // One frame does the whole second half: it delivers the reply, adds the message and sends the
  // upload. That is why two requests are recorded without running further.
  rt_->run(1);
  ASSERT_TRUE(hasMessage());
  EXPECT_EQ(gc_->ctext[0].text, "Welcome Ann");
  ASSERT_EQ(http->requests().size(), 2u);
  EXPECT_EQ(http->requests()[1].method, engine::HttpRequest::Method::Post);
}

TEST_F(HighscoreClientTest, TheNameKeptIsTheOneTheServiceAccepted) {
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  engine::ScriptedHttp* http = scripted.get();
  http->reply("index.php", "");
  // The last argument delays the reply to the third frame, leaving time to edit the entry while
  // the lookup is pending.
  http->reply("findplayer=", "", 200, 3);
  start("http://scores.test", std::move(scripted));
  type("Ann");
  gc_->saveName();
  // The entry is edited while the reply is on its way.
  type("Bob");
  rt_->run(3);
  ASSERT_TRUE(hasMessage());
  EXPECT_EQ(settings::getString(keys::kPlayerName), "Ann");
  EXPECT_EQ(gc_->ctext[0].text, "Welcome Ann");
  ASSERT_EQ(http->requests().size(), 2u);
  // "Bob" here would mean that the name was read from the entry again when the reply came, instead
  // of being kept with the request. The form is an ordered list with the name first.
  EXPECT_EQ(http->requests()[1].form[0], (std::pair<std::string, std::string>{"name", "Ann"}));
}

TEST_F(HighscoreClientTest, EmptyEntrySendsNothingAndLeavesThePanel) {
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  engine::ScriptedHttp* http = scripted.get();
  start("http://scores.test", std::move(scripted));
  type("");
  gc_->saveName();
  // Frames are run so that a request sent late would be seen too, not just one sent inside
  // saveName().
  rt_->run(2);
  EXPECT_TRUE(http->requests().empty());
  EXPECT_FALSE(gc_->nameInput.isActive());
  EXPECT_FALSE(gc_->blackBG.isActive());
}

TEST_F(HighscoreClientTest, OverlappingLookupsEachApplyTheirOwnOutcome) {
  auto scripted = std::make_unique<engine::ScriptedHttp>();
  engine::ScriptedHttp* http = scripted.get();
  // Lookup addresses contain "index.php" as well, but the findplayer rules added below are the
  // ones that apply to them: "second" gets "taken", not this empty reply.
  http->reply("index.php", "");  // uploads
  // The first lookup is answered in frame 3 and the second in frame 1, so the replies arrive in
  // the reverse order of the requests.
  http->reply("findplayer=first", "", 200, 3);
  http->reply("findplayer=second", "taken", 200, 1);
  start("http://scores.test", std::move(scripted));
  gc_->findPlayer("first");
  gc_->findPlayer("second");
  rt_->run(1);
  ASSERT_EQ(gc_->ctext.size(), 1u);
  EXPECT_EQ(gc_->ctext[0].text, "Name taken");
  // The lookup of "first" is still pending, and the refusal of "second" must not settle it.
  EXPECT_EQ(settings::getString(keys::kPlayerName), "");
  // Frames 2 and 3; the third brings the reply for "first". Its message is added behind the
  // earlier one, which is still in the list.
  rt_->run(2);
  ASSERT_EQ(gc_->ctext.size(), 2u);
  EXPECT_EQ(gc_->ctext[1].text, "Welcome first");
  EXPECT_EQ(settings::getString(keys::kPlayerName), "first");
}

TEST_F(HighscoreClientTest, LongAndControlCharacterNamesAreSentSafelyAndKeptOnlyWhenAccepted) {
  LoopbackHttpServer server([](const ReceivedRequest& r) {
    // This service refuses names with control characters and takes anything else.
    const std::string name = r.params.count("findplayer") ? r.params.at("findplayer") : "";
    // The bytes are read as unsigned because a plain char may be signed, and UTF-8 bytes from 0x80
    // up would then be negative and count as control characters. An upload has no findplayer
    // field, so its name is empty here and it passes on to acceptingService().
    for (unsigned char ch : name)
      if (ch < 0x20) return CannedReply{200, "invalid", "text/plain"};
    return acceptingService(r);
  });
  start(server.baseUrl(), quickCurl());

  // The line break, the tab and the byte 1 become %0A, %09 and %01 in the query.
  const std::string control = "a\nb\tc\x01";
  type(control);
  gc_->saveName();
  ASSERT_TRUE(runUntil([&] { return hasMessage(); }));
  EXPECT_EQ(gc_->ctext[0].text, "Name taken");
  EXPECT_EQ(server.received()[0].target,
            std::string(kPath) + "?findplayer=a%0Ab%09c%01&hash=" + kId);
  EXPECT_EQ(server.received()[0].params.at("findplayer"), control);
  EXPECT_EQ(settings::getString(keys::kPlayerName), "");

  const std::string longName(1000, 'n');
  // Without this the message of the refused name would still be there, and the next wait would end
  // before the new reply had come.
  gc_->ctext.clear();
  type(longName);
  gc_->saveName();
  ASSERT_TRUE(runUntil([&] { return hasMessage(); }));
  EXPECT_EQ(gc_->ctext[0].text, "Welcome " + longName);
  // Index 1 is the second lookup, because the refused name was not followed by an upload.
  EXPECT_EQ(server.received()[1].params.at("findplayer"), longName);
  EXPECT_EQ(settings::getString(keys::kPlayerName), longName);
  ASSERT_TRUE(runUntil([&] { return logged("Form upload complete!"); }));
  // The refused name contains a line break and the service's reply to the upload ends in one.
  // Neither may split or extend a log line.
  for (const std::string& line : rt_->runtime().services().log().recent())
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Replies the client may get, and what each leads to: only a 2xx status is an answer, and an
// upload is complete only when the service took it.
struct ReplyCase {
  // Also becomes the suffix of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  int status;
  const char* body;
  bool registers;      // a lookup with this reply registers the name
  bool uploadTaken;    // an upload with this reply logs "Form upload complete!"
  const char* logged;  // a line the upload's reply leaves in the log
  friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }
};

const ReplyCase kReplyCases[] = {
    {"Stored", 200, "stored: new best 5\n", false, true, "stored: new best 5"},
    {"Kept", 200, "kept: your best stays 9\n", false, true, "kept: your best stays 9"},
    {"RefusedNameTaken", 200, "refused: name taken\n", false, false, "refused: name taken"},
    {"EmptyOk", 200, "", true, false, ""},
    {"EmptyNoContent", 204, "", true, false, ""},
    {"MovedPermanentlyEmpty", 301, "", false, false, "HTTP status 301"},
    {"FoundEmpty", 302, "", false, false, "HTTP status 302"},
    {"NotModifiedEmpty", 304, "", false, false, "HTTP status 304"},
    {"ServerError", 503, "", false, false, "HTTP error 503"},
};

class HighscoreReplyTest : public HighscoreClientTest,
                           public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HighscoreReplyTest, OnlyTwoHundredsAnswerAndOnlyAcceptedUploadsComplete) {
  const ReplyCase& c = GetParam();
  LoopbackHttpServer server([&](const ReceivedRequest&) {
    return CannedReply{c.status, c.body, "text/plain"};
  });
  start(server.baseUrl(), quickCurl());
  type("Ann");
  gc_->saveName();
  ASSERT_TRUE(runUntil([&] { return hasMessage(); }));
  EXPECT_EQ(gc_->ctext[0].text, c.registers ? "Welcome Ann" : "Name taken");
  EXPECT_EQ(settings::getString(keys::kPlayerName), c.registers ? "Ann" : "");

  // Counted afresh because the lookup, and possibly the upload that follows a registration, has
  // already reached the server.
  const std::size_t before = server.receivedCount();
  gc_->sendHighscore();
  ASSERT_TRUE(runUntil([&] { return server.receivedCount() > before; }));
  rt_->run(3);
  // The server may count the request before the client has handled the reply. Waiting for the
  // reply's own line first makes the check for a missing "Form upload complete!" meaningful.
  if (*c.logged != '\0') EXPECT_TRUE(runUntil([&] { return logged(c.logged); }));
  rt_->run(3);
  EXPECT_EQ(logged("Form upload complete!"), c.uploadTaken);
}

INSTANTIATE_TEST_SUITE_P(Replies, HighscoreReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HighscoreClientTest, TrailingSlashInTheAddressNamesTheSameService) {
  LoopbackHttpServer server(acceptingService);
  // The path begins with a slash too, so plain joining would ask for
  // "//vantor/highscore/index.php".
  start(server.baseUrl() + "/", quickCurl());
  gc_->highscoreDownloadTask();
  gc_->sendHighscore();
  ASSERT_TRUE(runUntil([&] { return server.receivedCount() == 2; }));
  // Compares the path without the query, since the download has a query and the upload has none.
  for (const ReceivedRequest& request : server.received()) {
    EXPECT_EQ(request.path, kPath) << request.target;
  }
}

}  // namespace
}  // namespace velmora::game
