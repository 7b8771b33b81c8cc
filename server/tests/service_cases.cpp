// The rules of the highscore service, checked over real HTTP against a running service; the
// same cases run once per store (see sqlite_suite.cpp and postgres_suite.cpp).

#include "service_cases.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "limits.hpp"
#include "validation.hpp"

namespace velmora::highscore::testing {

namespace {

std::string topTarget(std::string_view world, std::string_view hash) {
  return std::string(kGamePath) + "?highscore=true&hash=" + percentEncode(hash) +
         "&world=" + percentEncode(world);
}

std::string findTarget(std::string_view name) {
  return std::string(kGamePath) + "?findplayer=" + percentEncode(name);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string retryAfterFor(const RateLimit& limit) {
  return std::to_string(static_cast<int>(std::ceil(60.0 / limit.perMinute)));
}

}  // namespace

void HighscoreService::SetUp() {
  location_ = std::make_unique<StoreLocation>(GetParam());
  if (location_->skipReason()) GTEST_SKIP() << *location_->skipReason();
  start(roomyLimits());
}

void HighscoreService::TearDown() { service_.reset(); }

ServiceOptions HighscoreService::roomyLimits() {
  ServiceOptions options;
  options.installationLimit = {60'000, 10'000};
  options.addressLimit = {60'000, 10'000};
  return options;
}

void HighscoreService::start(ServiceOptions options) {
  service_.reset();
  options.clock = clock_.clock();
  options.wallClock = clock_.wallClock();
  service_ = std::make_unique<RunningService>(location_->options(), std::move(options));
}

Reply HighscoreService::upload(std::string_view name, std::string_view world, std::string_view hash,
                               std::string_view score, std::string_view tries) const {
  return service_->post(uploadBody(name, world, hash, score, tries));
}

std::string HighscoreService::top(std::string_view world, std::string_view hash) const {
  const Reply reply = service_->get(topTarget(world, hash));
  EXPECT_EQ(reply.status, 200);
  return reply.body;
}

std::string HighscoreService::find(std::string_view name) const {
  const Reply reply = service_->get(findTarget(name));
  EXPECT_EQ(reply.status, 200);
  return reply.body;
}

TEST_P(HighscoreService, ValidUploadIsStoredListedAndClaimsTheName) {
  const auto a = installationHash(1);
  const Reply reply = upload("bob", "100", a, "12", "7");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "stored: new best 12\n");
  EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");

  EXPECT_EQ(top("100", a), "1 bob 12\n1 bob 12\n");          // the list, then the asker's own
  EXPECT_EQ(top("100", installationHash(2)), "1 bob 12\n");  // no own line for a stranger
  EXPECT_EQ(top("100", ""), "1 bob 12\n");                   // first launch: no identifier yet
  EXPECT_EQ(top("200", a), "");                              // other worlds are untouched
  EXPECT_FALSE(find("bob").empty());
  EXPECT_EQ(find("alice"), "");
}

TEST_P(HighscoreService, TopListHoldsTheTenBestThenTheAskersOwnRank) {
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(upload("p" + std::to_string(i), "300", installationHash(i),
                     std::to_string(100 + 10 * i), std::to_string(i + 1))
                  .body,
              "stored: new best " + std::to_string(100 + 10 * i) + "\n");
  }
  // Same score as p5 but reached on a later try: ranks after it.
  ASSERT_EQ(upload("tie", "300", installationHash(50), "150", "100").status, 200);

  EXPECT_EQ(top("300", installationHash(0)),
            "1 p11 210\n2 p10 200\n3 p9 190\n4 p8 180\n5 p7 170\n6 p6 160\n7 p5 150\n"
            "8 tie 150\n9 p4 140\n10 p3 130\n"
            "13 p0 100\n");
  const std::string tieView = top("300", installationHash(50));
  EXPECT_TRUE(tieView.ends_with("10 p3 130\n8 tie 150\n")) << tieView;  // own line even when listed
}

TEST_P(HighscoreService, OnlyTheBestScorePerWorldIsKept) {
  const auto a = installationHash(1);
  EXPECT_EQ(upload("bob", "100", a, "50", "1").body, "stored: new best 50\n");
  EXPECT_EQ(upload("bob", "100", a, "30", "2").body, "kept: your best stays 50\n");
  EXPECT_EQ(top("100", a), "1 bob 50\n1 bob 50\n");
  clock_.advance(std::chrono::minutes(1));  // time for a run that scores 70
  EXPECT_EQ(upload("bob", "100", a, "70", "3").body, "stored: new best 70\n");
  EXPECT_EQ(upload("bob", "500", a, "5", "4").body, "stored: new best 5\n");
  EXPECT_EQ(top("100", a), "1 bob 70\n1 bob 70\n");
  EXPECT_EQ(top("500", a), "1 bob 5\n1 bob 5\n");
}

TEST_P(HighscoreService, UploadsWithoutANameShowAsAnonymous) {
  EXPECT_EQ(upload("", "200", installationHash(1), "9", "1").body, "stored: new best 9\n");
  EXPECT_EQ(upload("   ", "200", installationHash(2), "4", "1").body, "stored: new best 4\n");
  EXPECT_EQ(top("200", installationHash(2)), "1 anonymous 9\n2 anonymous 4\n2 anonymous 4\n");
  // Nobody can pass for the placeholder.
  EXPECT_EQ(upload("Anonymous", "200", installationHash(3), "99", "1").body,
            "refused: name taken\n");
  EXPECT_FALSE(find("anonymous").empty());
}

TEST_P(HighscoreService, MalformedUploadsAreRefusedAndStoreNothing) {
  const auto h = installationHash(1);
  const std::string forged = md5Hex("12_8");
  struct Case {
    std::string body;
    std::string reply;
  };
  std::vector<Case> cases{
      {uploadBody("bob", "100", h, "12", "7", forged), "refused: hash2 does not match\n"},
      {uploadBody("bob", "100", h, "12", "7", md5Hex("13_7")), "refused: hash2 does not match\n"},
      {uploadBody("bob", "100", h, "12", "7", upper(md5Hex("12_7"))),
       "refused: hash2 does not match\n"},
      {uploadBody("bob", "100", h, "12", "7", ""), "refused: hash2 does not match\n"},
      {uploadBody("bob", "100", upper(h), "12", "7"), "refused: invalid hash\n"},
      {uploadBody("bob", "100", h.substr(1), "12", "7"), "refused: invalid hash\n"},
      {uploadBody("bob", "100", h + "0", "12", "7"), "refused: invalid hash\n"},
      {uploadBody("bob", "100", "g" + h.substr(1), "12", "7"), "refused: invalid hash\n"},
      {uploadBody("bob", "100", "", "12", "7"), "refused: invalid hash\n"},
      {"name=bob&world=100&hash=" + h + "&hash2=" + md5Hex("12_7") + "&score=12",
       "refused: field try missing or repeated\n"},
      {uploadBody("bob", "100", h, "12", "7") + "&score=13",
       "refused: field score missing or repeated\n"},
      {"name=%zz&world=100&hash=" + h + "&hash2=" + md5Hex("12_7") + "&score=12&try=7",
       "refused: malformed form\n"},
  };
  for (const char* bad :
       {"-1", "99999999999999999999999", "1e3", "", "+5", "05", " 5", "5 ", "5.0", "0x10"}) {
    cases.push_back({uploadBody("bob", "100", h, bad, "7"), "refused: score out of range\n"});
    cases.push_back({uploadBody("bob", "100", h, "12", bad), "refused: try out of range\n"});
  }
  cases.push_back({uploadBody("bob", "100", h, std::to_string(kMaxScore + 1), "7"),
                   "refused: score out of range\n"});
  cases.push_back({uploadBody("bob", "100", h, "12", std::to_string(kMaxTry + 1)),
                   "refused: try out of range\n"});
  for (const char* bad : {"0", "99", "101", "600", "-100", "100.0", "", "abc", "0100"}) {
    cases.push_back({uploadBody("bob", bad, h, "12", "7"), "refused: unknown world\n"});
  }
  for (const std::string& bad :
       {std::string(21, 'x'), std::string("a\tb"), std::string("bob\nx"), std::string("\x01x"),
        std::string("\xff\xfe"), std::string("\xc0\xaf"), std::string("a\u202Eb"),
        std::string("\u200Bbob")}) {
    cases.push_back({uploadBody(bad, "100", h, "12", "7"), "refused: invalid name\n"});
  }

  for (const Case& c : cases) {
    const Reply reply = service_->post(c.body);
    EXPECT_EQ(reply.status, 200) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
  for (int world : kWorlds) EXPECT_EQ(top(std::to_string(world), h), "") << world;
  EXPECT_EQ(find("bob"), "");  // a refused upload claims no name
}

TEST_P(HighscoreService, BoundaryValuesAreAccepted) {
  const std::string twenty = "ÄÖÜäöüßéèêëàâîïôûçñ€";
  // The highest score and try counter take their time: a first upload dates the installation,
  // and one try a second for 31 years reaches the top counter.
  EXPECT_EQ(upload(twenty, "400", installationHash(1), "0", "0").body, "stored: new best 0\n");
  clock_.advance(std::chrono::seconds(kMaxTry));
  EXPECT_EQ(
      upload(twenty, "400", installationHash(1), std::to_string(kMaxScore), std::to_string(kMaxTry))
          .body,
      "stored: new best " + std::to_string(kMaxScore) + "\n");
  EXPECT_EQ(upload("  zero  ", "400", installationHash(2), "0", "0").body, "stored: new best 0\n");
  EXPECT_EQ(top("400", ""), "1 " + twenty + " " + std::to_string(kMaxScore) + "\n2 zero 0\n");
}

TEST_P(HighscoreService, ANameBelongsToTheFirstInstallationThatUploadsUnderIt) {
  const auto a = installationHash(1);
  const auto b = installationHash(2);
  EXPECT_EQ(upload("Bob", "100", a, "10", "1").body, "stored: new best 10\n");
  for (const char* same : {"Bob", "bob", "  BOB "}) {
    EXPECT_EQ(upload(same, "100", b, "99", "1").body, "refused: name taken\n") << same;
  }
  EXPECT_EQ(upload("bob", "100", a, "20", "2").body, "stored: new best 20\n");  // still its own
  EXPECT_EQ(upload("alice", "100", b, "15", "2").body, "stored: new best 15\n");
  EXPECT_EQ(top("100", ""), "1 bob 20\n2 alice 15\n");

  struct Lookup {
    std::string name;
    bool free;
  };
  for (const Lookup& lookup : std::vector<Lookup>{{"Bob", false},
                                                  {"bob", false},
                                                  {" BOB ", false},
                                                  {"alice", false},
                                                  {"carol", true},
                                                  {"bob&world=1", true},
                                                  {"carol dee", true},
                                                  {"", false},
                                                  {"anonymous", false},
                                                  {std::string(21, 'c'), false},
                                                  {"c\nd", false}}) {
    EXPECT_EQ(find(lookup.name).empty(), lookup.free) << lookup.name;
  }
}

TEST_P(HighscoreService, TheTryCounterOfAnInstallationNeverGoesDown) {
  const auto a = installationHash(1);
  EXPECT_EQ(upload("bob", "100", a, "10", "5").body, "stored: new best 10\n");
  EXPECT_EQ(upload("bob", "100", a, "99", "4").body, "refused: try counter went down\n");
  EXPECT_EQ(top("100", ""), "1 bob 10\n");
  EXPECT_EQ(upload("bob", "100", a, "20", "5").body, "stored: new best 20\n");  // same try again
  EXPECT_EQ(upload("bob", "200", a, "1", "9").body, "stored: new best 1\n");
  // One counter per installation, across worlds.
  EXPECT_EQ(upload("bob", "100", a, "30", "8").body, "refused: try counter went down\n");
  EXPECT_EQ(upload("eve", "100", installationHash(2), "5", "1").body, "stored: new best 5\n");
  EXPECT_EQ(top("100", ""), "1 bob 20\n2 eve 5\n");
}

TEST_P(HighscoreService, RateLimitsAnswer429WithRetryAfter) {
  ServiceOptions options;  // the shipped limits
  start(options);

  // Per address: lookups carry no installation, so only the address bucket counts them.
  for (int i = 0; i < static_cast<int>(kAddressLimit.burst); ++i) {
    ASSERT_EQ(service_->get(findTarget("n" + std::to_string(i))).status, 200) << i;
  }
  Reply refused = service_->get(findTarget("one-more"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retryAfter, retryAfterFor(kAddressLimit));
  EXPECT_FALSE(refused.body.empty());  // the game shows "Name taken" and the panel stays open
  clock_.advance(std::chrono::seconds(std::stoi(refused.retryAfter)));
  EXPECT_EQ(service_->get(findTarget("one-more")).status, 200);
  EXPECT_EQ(service_->get(findTarget("and-another")).status, 429);

  clock_.advance(std::chrono::minutes(1));  // every bucket full again
  const auto a = installationHash(1);
  for (int i = 0; i < static_cast<int>(kInstallationLimit.burst); ++i) {
    ASSERT_EQ(service_->get(topTarget("100", a)).status, 200) << i;
  }
  refused = service_->get(topTarget("100", a));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retryAfter, retryAfterFor(kInstallationLimit));
  const Reply refusedUpload = upload("bob", "100", a, "10", "1");
  EXPECT_EQ(refusedUpload.status, 429);
  EXPECT_EQ(refusedUpload.retryAfter, retryAfterFor(kInstallationLimit));
  // Another installation at the same address still gets through.
  EXPECT_EQ(upload("eve", "100", installationHash(2), "5", "1").body, "stored: new best 5\n");

  clock_.advance(std::chrono::seconds(std::stoi(refused.retryAfter)));
  EXPECT_EQ(top("100", a), "1 eve 5\n");  // the refused upload stored nothing
}

TEST_P(HighscoreService, InjectionAttemptsInEveryFieldStayText) {
  const std::vector<std::string> names{
      "';DROP TABLE names--", "\" OR \"\"=\"", "1);DELETE FROM x;--",
      "<script>alert(1)",     "%27%3B--",      "$1 $2 ?1 :a @b",
      "\\'; SELECT 1; --",    "Robert'); --",
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(
        upload(names[i], "500", installationHash(static_cast<int>(i)), std::to_string(100 - i), "1")
            .body,
        "stored: new best " + std::to_string(100 - i) + "\n")
        << names[i];
  }
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    expected += std::to_string(i + 1) + " " + names[i] + " " + std::to_string(100 - i) + "\n";
  }
  EXPECT_EQ(top("500", ""), expected);
  for (const auto& name : names) EXPECT_FALSE(find(name).empty()) << name;
  EXPECT_EQ(find("' OR '1'='1"), "");
  EXPECT_EQ(find("x' OR 1=1 OR '"), "");

  const auto h = installationHash(90);
  const std::vector<std::pair<std::string, std::string>> otherFields{
      {uploadBody("z", "100", "' OR '1'='1' --               ", "1", "1"),
       "refused: invalid hash\n"},
      {uploadBody("z", "500 OR 1=1", h, "1", "1"), "refused: unknown world\n"},
      {uploadBody("z", "500", h, "1 OR 1=1", "1"), "refused: score out of range\n"},
      {uploadBody("z", "500", h, "1", "1; DROP TABLE scores"), "refused: try out of range\n"},
      {uploadBody("z", "500", h, "1", "1", "' OR ''='"), "refused: hash2 does not match\n"},
  };
  for (const auto& [body, reply] : otherFields) EXPECT_EQ(service_->post(body).body, reply) << body;

  EXPECT_EQ(top("500 OR 1=1", ""), "");
  EXPECT_EQ(top("500", "' OR 1=1 --"), expected);  // no own line
  // Every table still works.
  EXPECT_EQ(upload("after", "500", h, "1", "1").body, "stored: new best 1\n");
  EXPECT_EQ(top("500", h), expected + "9 after 1\n9 after 1\n");
}

TEST_P(HighscoreService, OversizedRequestsAreRefused) {
  // A declared length over the bound is refused from the head alone.
  RawConnection declared(service_->port());
  ASSERT_TRUE(declared.send(std::string("POST ") + kGamePath +
                            " HTTP/1.1\r\nHost: t\r\nContent-Length: 10485760\r\n\r\nname="));
  EXPECT_EQ(statusOf(declared.readReply()), 413);
  EXPECT_EQ(
      service_
          ->post(uploadBody(std::string(kMaxBodyBytes, 'n'), "100", installationHash(1), "1", "1"))
          .status,
      413);
  EXPECT_EQ(service_->get(findTarget(std::string(kMaxTargetBytes, 'q'))).status, 414);
  // The service goes on serving.
  EXPECT_EQ(upload("bob", "100", installationHash(1), "1", "1").body, "stored: new best 1\n");
}

TEST_P(HighscoreService, PrivacyPageSaysWhatIsStored) {
  const Reply page = service_->get(kPrivacyPath);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/plain; charset=utf-8");
  for (const char* item : {"installation identifier", "player name", "best score", "try count",
                           "Nothing else is stored"}) {
    EXPECT_NE(page.body.find(item), std::string::npos) << item;
  }
  EXPECT_EQ(service_->get("/elsewhere").status, 404);
  EXPECT_EQ(service_->get(kGamePath).status, 400);
}

TEST_P(HighscoreService, UnknownOrMissingWorldsGiveEmptyLists) {
  ASSERT_EQ(upload("bob", "100", installationHash(1), "3", "1").status, 200);
  for (const char* world : {"0", "600", "", "abc", "100 "}) EXPECT_EQ(top(world, ""), "") << world;
  const Reply noWorld = service_->get(std::string(kGamePath) + "?highscore=true&hash=");
  EXPECT_EQ(noWorld.status, 200);
  EXPECT_EQ(noWorld.body, "");
}

TEST_P(HighscoreService, ScoresSurviveARestartAndMigrationsRunOnce) {
  const auto a = installationHash(1);
  ASSERT_EQ(upload("bob", "100", a, "42", "3").status, 200);
  service_.reset();
  start(roomyLimits());
  EXPECT_EQ(top("100", a), "1 bob 42\n1 bob 42\n");
  EXPECT_EQ(upload("bob", "100", a, "1", "2").body, "refused: try counter went down\n");
  EXPECT_EQ(openStore(location_->options())->schemaVersion(), migrations().back().version);
}

TEST_P(HighscoreService, TwoServicesShareOneStore) {
  RunningService other(location_->options(), roomyLimits());
  ASSERT_EQ(upload("bob", "200", installationHash(1), "8", "1").status, 200);
  EXPECT_EQ(other.get(topTarget("200", "")).body, "1 bob 8\n");
  EXPECT_EQ(other.post(uploadBody("bob", "200", installationHash(2), "9", "1")).body,
            "refused: name taken\n");
  EXPECT_EQ(other.get(findTarget("bob")).body, "taken\n");
}

TEST_P(HighscoreService, ConcurrentClaimsOfOneNameLeaveOneOwner) {
  constexpr int kRacers = 8;
  std::vector<std::string> replies(kRacers);
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&, i] {
      replies[i] = upload("race", "300", installationHash(i), std::to_string(10 + i), "1").body;
    });
  }
  for (auto& racer : racers) racer.join();
  const auto stored = std::count_if(replies.begin(), replies.end(),
                                    [](const std::string& r) { return r.starts_with("stored:"); });
  const auto refused = std::count(replies.begin(), replies.end(), "refused: name taken\n");
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(refused, kRacers - 1);
  const std::string list = top("300", "");
  EXPECT_TRUE(list.starts_with("1 race ")) << list;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
}

TEST_P(HighscoreService, LogsCarryNoIdentifiersNamesOrQueries) {
  const auto a = installationHash(1);
  ASSERT_EQ(upload("Zebulon", "100", a, "10", "1").status, 200);
  ASSERT_EQ(top("100", a), "1 Zebulon 10\n1 Zebulon 10\n");
  ASSERT_EQ(find("Quintus"), "");
  const auto lines = service_->logLines();
  ASSERT_FALSE(lines.empty());
  bool sawUpload = false;
  for (const auto& line : lines) {
    for (const char* secret : {"Zebulon", "Quintus", "hash", "findplayer", "?", "127.0.0.1"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_EQ(line.find(a), std::string::npos) << line;
    sawUpload = sawUpload || line == "POST /vantor/highscore/index.php 200 20";
  }
  EXPECT_TRUE(sawUpload);
}

}  // namespace velmora::highscore::testing

namespace velmora::highscore::testing {
namespace {

Step lookup(int who, const char* name, const char* expect) {
  return {Step::Lookup, who, name, "", "", 0, expect};
}
Step send(int who, const char* name, const char* score, const char* tries, const char* expect) {
  return {Step::Upload, who, name, score, tries, 0, expect};
}
Step wait(int seconds) { return {Step::Advance, 0, "", "", "", seconds, ""}; }
Step board(const char* expect) { return {Step::Top, 0, "", "", "", 0, expect}; }

// Names as players meet them: lookups reserve, owners are welcomed back, registering renames.
const std::vector<Script> kNameScripts{
    {"FreeAnswerReservesTheNameForTenMinutes",
     {lookup(1, "zed", ""), lookup(2, "zed", "taken\n"), wait(9 * 60), lookup(2, "zed", "taken\n"),
      wait(2 * 60), lookup(2, "zed", "")}},
    {"AskingAgainKeepsTheReservation",
     {lookup(1, "zed", ""), wait(8 * 60), lookup(1, "zed", ""), wait(8 * 60),
      lookup(2, "zed", "taken\n")}},
    {"ReservationRefusesAnotherInstallationsUpload",
     {lookup(1, "zed", ""), send(2, "zed", "5", "1", "refused: name taken\n"),
      send(1, "zed", "5", "1", "stored: new best 5\n"), lookup(2, "zed", "taken\n")}},
    {"ExpiredReservationLetsAnotherUpload",
     {lookup(1, "zed", ""), wait(11 * 60), send(2, "zed", "5", "1", "stored: new best 5\n"),
      lookup(1, "zed", "taken\n")}},
    {"OwnerIsToldFreeAgain",
     {send(1, "bob", "5", "1", "stored: new best 5\n"), lookup(1, "bob", ""), lookup(1, "BOB", ""),
      lookup(2, "bob", "taken\n"), wait(3600), lookup(1, "bob", "")}},
    {"LookupWithoutInstallationReservesNothing",
     {lookup(0, "zed", ""), lookup(0, "zed", ""), lookup(2, "zed", ""), lookup(0, "zed", "taken\n"),
      lookup(3, "zed", "taken\n")}},
    {"RegistrationUploadPutsTheNameOnTheBoard",
     {send(1, "", "80", "1", "stored: new best 80\n"), wait(60),
      send(1, "", "20", "2", "kept: your best stays 80\n"), board("1 anonymous 80\n"),
      lookup(1, "bob", ""), send(1, "bob", "20", "2", "kept: your best stays 80\n"),
      board("1 bob 80\n")}},
    {"LaterAnonymousUploadKeepsTheName",
     {send(1, "bob", "8", "1", "stored: new best 8\n"), send(1, "", "3", "2", "kept: your best stays 8\n"),
      board("1 bob 8\n")}},
};

// Uploads made by hand: each is refused, or, at the edge of what a run can do, accepted.
const std::vector<Script> kForgedUploads{
    {"TenMillionOnAFirstUpload", {send(1, "", "10000000", "1",
                                       "refused: score out of reach in the time since the last upload\n"),
                                  board("")}},
    {"FirstUploadAtItsCap", {send(1, "", "2420", "1", "stored: new best 2420\n")}},
    {"FirstUploadJustOverItsCap",
     {send(1, "", "2421", "1", "refused: score out of reach in the time since the last upload\n")}},
    {"JumpSecondsAfterAnUpload",
     {send(1, "", "10", "1", "stored: new best 10\n"), wait(10),
      send(1, "", "1000", "2", "refused: score out of reach in the time since the last upload\n"),
      board("1 anonymous 10\n")}},
    {"GrowthWithinTheFastestRate",
     {send(1, "", "10", "1", "stored: new best 10\n"), wait(100),
      send(1, "", "430", "2", "stored: new best 430\n")}},
    {"GrowthJustOverTheFastestRate",
     {send(1, "", "10", "1", "stored: new best 10\n"), wait(100),
      send(1, "", "431", "2", "refused: score out of reach in the time since the last upload\n")}},
    {"RetryContinuesTheRunsScore",
     {send(1, "", "100", "5", "stored: new best 100\n"), wait(10),
      send(1, "", "160", "6", "stored: new best 160\n")}},
    {"RepeatedRegistrationUploadNeedsNoTime",
     {send(1, "", "300", "7", "stored: new best 300\n"),
      send(1, "amy", "300", "7", "kept: your best stays 300\n")}},
    {"TryCounterWithinWhatTheTimeAllows",
     {send(1, "", "10", "5", "stored: new best 10\n"), wait(10),
      send(1, "", "10", "25", "kept: your best stays 10\n")}},
    {"TryCounterJumpingAhead",
     {send(1, "", "10", "5", "stored: new best 10\n"), wait(10),
      send(1, "", "10", "26", "refused: try counter rose faster than runs can\n")}},
    {"TryCounterGoingDown",
     {send(1, "", "10", "5", "stored: new best 10\n"), wait(60),
      send(1, "", "12", "4", "refused: try counter went down\n")}},
    {"RefusedUploadDoesNotRestartTheClock",
     {send(1, "", "10", "1", "stored: new best 10\n"), wait(1000),
      send(1, "", "9999999", "2", "refused: score out of reach in the time since the last upload\n"),
      send(1, "", "4030", "2", "stored: new best 4030\n")}},
    {"ForgedNameClaimsNothing",
     {send(1, "eve", "10000000", "1",
           "refused: score out of reach in the time since the last upload\n"),
      lookup(2, "eve", "")}},
};

}  // namespace

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

std::vector<Script> nameScripts() { return kNameScripts; }
std::vector<Script> forgedUploads() { return kForgedUploads; }

std::string scriptCaseName(const ::testing::TestParamInfo<std::tuple<Backend, Script>>& info) {
  return std::string(std::get<1>(info.param).name);
}

TEST_P(ScriptedExchange, EveryReplyIsAsScripted) {
  const auto& [backend, script] = GetParam();
  StoreLocation location(backend);
  if (location.skipReason()) GTEST_SKIP() << *location.skipReason();
  ManualClock clock;
  ServiceOptions options;
  options.installationLimit = {60'000, 10'000};
  options.addressLimit = {60'000, 10'000};
  options.clock = clock.clock();
  options.wallClock = clock.wallClock();
  RunningService service(location.options(), options);
  int number = 0;
  for (const Step& step : script.steps) {
    SCOPED_TRACE("step " + std::to_string(++number));
    switch (step.kind) {
      case Step::Lookup: {
        std::string target = std::string(kGamePath) + "?findplayer=" + percentEncode(step.name);
        if (step.who != 0) target += "&hash=" + installationHash(step.who);
        const Reply reply = service.get(target);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, step.expect) << "lookup of " << step.name << " by " << step.who;
        break;
      }
      case Step::Upload: {
        const Reply reply = service.post(
            uploadBody(step.name, "100", installationHash(step.who), step.score, step.tries));
        EXPECT_EQ(reply.body, step.expect) << "upload of " << step.score << " on try " << step.tries;
        break;
      }
      case Step::Advance:
        clock.advance(std::chrono::seconds(step.seconds));
        break;
      case Step::Top:
        EXPECT_EQ(service.get(std::string(kGamePath) + "?highscore=true&hash=&world=100").body,
                  step.expect);
        break;
    }
  }
}

}  // namespace velmora::highscore::testing
