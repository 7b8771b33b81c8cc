// The shared state holders and the stored-progress accessors, over a real SQLite store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/services/services.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "game/state/stored_progress.hpp"
#include "platform/settings.hpp"

namespace velmora::game {
namespace {

namespace fs = std::filesystem;

// A device whose clock and identifier the test chooses.
class FixedSystem : public engine::SystemBackend {
 public:
  // Public and changeable in the middle of a test: a value set here after SetUp is still used by
  // the next createInstallationId.
  std::string device = "device-1";
  std::string clock = "2024-05-01 12:00:00";
  // Empty: the operating system's random source.
  std::string random;
  std::string deviceUniqueIdentifier() override { return device; }
  std::string localDateTimeText() override { return clock; }
  std::string randomHex128() override {
    // The fallback calls the base class by name, since an unqualified call would come back to this
    // override without end.
    return random.empty() ? engine::SystemBackend::randomHex128() : random;
  }
  // Does nothing, so no test can open a browser on the machine it runs on.
  void openUrl(const std::string&) override {}
  void showAdvertisement(const std::string&) override {}
};

// Real services (stored settings in a fresh temporary folder) for each test.
class StoredStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name keeps
    // the tests within one process apart.
    dir_ = fs::temp_directory_path() /
           ("velmora-state-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process that crashed may have left a folder under the same process id and test name. Its
    // stored values would break the tests that expect a fresh store.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    reopen();
  }
  void TearDown() override {
    // The services go first, so that the store is closed before its folder is deleted.
    services_.reset();
    fs::remove_all(dir_);
  }
  // Closes and opens the store again, as a second launch does.
  void reopen() {
    // Needed although the assignment below would also free the old services: make_unique builds
    // the new object first, so two stores would be open on the same folder for a moment.
    services_.reset();
    engine::ServicesConfig config;
    config.dataDir = dir_.string();
    config.logToStderr = false;
    services_ = std::make_unique<engine::Services>(config, system_);
  }

  fs::path dir_;
  // Declared before services_ and therefore destroyed after it, so the services never outlive the
  // system backend they were given.
  FixedSystem system_;
  std::unique_ptr<engine::Services> services_;
};

TEST(GameStateTest, DeadAndStartFollowTheStateTable) {
  struct Case {
    gameStates state;
    bool dead;
    bool start;
  };
  const Case cases[] = {
      {gameStates::InitStart, false, false},         {gameStates::Start, false, false},
      {gameStates::InitMenuWorld, false, false},     {gameStates::MenuWorld, false, false},
      {gameStates::InitMenuCharacter, false, false}, {gameStates::MenuCharacter, false, false},
      {gameStates::InitMenu, true, false},           {gameStates::Menu, true, false},
      {gameStates::InitPlay, false, true},           {gameStates::Play, false, true},
      {gameStates::InitDeath, true, false},          {gameStates::Death, true, false},
  };
  for (const Case& c : cases) {
    // Change writes a static state that isDead and isStart then read, so each row is independent
    // of the one before it.
    GameState::Change(c.state);
    EXPECT_EQ(GameState::state, c.state);
    EXPECT_EQ(GameState::isDead(), c.dead) << static_cast<int>(c.state);
    EXPECT_EQ(GameState::isStart(), c.start) << static_cast<int>(c.state);
  }
  // Changing to the state already held leaves it as it was.
  GameState::Change(gameStates::Menu);
  GameState::Change(gameStates::Menu);
  EXPECT_EQ(GameState::state, gameStates::Menu);
  EXPECT_EQ(static_cast<int>(gameStates::Death), 11);
  // The state is static and outlives this test, so it is put back for later tests in the same
  // process.
  GameState::Change(gameStates::InitStart);
}

TEST_F(StoredStateTest, FreshStoreReadsTheMissingValues) {
  EXPECT_EQ(Helper::getCoins(), 0);
  EXPECT_EQ(Helper::getHighScore(), 0);
  EXPECT_EQ(Helper::getCurrentPlayer(), 0);
  EXPECT_FALSE(Helper::getPlayerAvailable(100));
  // Reading a missing key must not store its default: after getCoins has returned 0, the key is
  // still absent.
  EXPECT_FALSE(services_->settings().contains("coins"));
}

TEST_F(StoredStateTest, StoredAccessorsWriteTheirKeysAndSurviveARelaunch) {
  Helper::addCoins();
  EXPECT_EQ(Helper::getCoins(), 1);
  // Replaces the 1 coin from above instead of adding to it, so the next addCoins leads to 251.
  Helper::setCoins(250);
  Helper::addCoins();
  Helper::setHighScore(42);
  Helper::setCurrentPlayer(6);
  Helper::setPlayerAvailable(1400);
  Helper::tryCount();
  Helper::tryCount();
  reopen();
  // Read past Helper, straight from the settings, so that a renamed key fails here even if Helper
  // writes and reads the new name consistently. Players' saved progress depends on these exact
  // names.
  EXPECT_EQ(platform::settings::getInt("coins"), 251);
  EXPECT_EQ(platform::settings::getInt("VelmoraHighscore"), 42);
  EXPECT_EQ(platform::settings::getInt("Player"), 6);
  EXPECT_EQ(platform::settings::getInt("Player1400Available"), 1);
  EXPECT_EQ(platform::settings::getInt("tryCount"), 2);
  EXPECT_TRUE(Helper::getPlayerAvailable(1400));
  // 140 is the beginning of 1400, yet only Player1400Available was stored. The whole number has to
  // match.
  EXPECT_FALSE(Helper::getPlayerAvailable(140));
}

TEST_F(StoredStateTest, ACoinIntoAFullWalletKeepsItFull) {
  // The first start value reaches the 32-bit maximum by one coin, 2147483646 + 1. The second is
  // already there and must stay instead of wrapping to a negative number.
  for (std::int32_t start : {2147483646, 2147483647}) {
    platform::settings::setInt("coins", start);
    Helper::addCoins();
    EXPECT_EQ(Helper::getCoins(), 2147483647) << start;
  }
}

TEST_F(StoredStateTest, NegativeWalletIsKeptAndCountsOn) {
  // Written directly to the settings to get a negative balance into the store. Neither reading nor
  // adding raises it to 0: -5 + 1 gives -4.
  platform::settings::setInt("coins", -5);
  EXPECT_EQ(Helper::getCoins(), -5);
  Helper::addCoins();
  EXPECT_EQ(Helper::getCoins(), -4);
}

TEST(StoredKeysTest, ComposedKeysAreBuiltByConcatenation) {
  EXPECT_EQ(keys::playerAvailable(100), "Player100Available");
  EXPECT_EQ(keys::playerAvailable(54), "Player54Available");
  // The first argument stands before the underscore, so swapping the two arguments would name a
  // different level.
  EXPECT_EQ(keys::level(300, 500), "300_500");
  EXPECT_EQ(keys::level(1400, 100), "1400_100");
}

TEST_F(StoredStateTest, InstallationIdIsTheDigestOfClockDeviceAndRandomBitsAndIsNeverReplaced) {
  // Fixes the one input that otherwise differs on each run, so that the digest can be compared
  // with a constant.
  system_.random = "00112233445566778899aabbccddeeff";
  createInstallationId();
  const std::string id = platform::settings::getString("uniqueid");
  ASSERT_EQ(id.size(), 32u);
  for (char c : id) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << id;
  // MD5 of "2024-05-01 12:00:00_device-1_00112233445566778899aabbccddeeff".
  EXPECT_EQ(id, "41b35b4be3a6d9695a4eff29862d4867");

  // With another clock text a newly computed digest would differ, so an unchanged identifier
  // proves that the stored one was kept. The reopen shows that it comes from the store and not
  // from memory.
  system_.clock = "2030-01-01 00:00:00";
  reopen();
  createInstallationId();
  EXPECT_EQ(platform::settings::getString("uniqueid"), id);
}

TEST_F(StoredStateTest, TwoInstallationsInTheSameSecondOnOneMachineGetTheirOwnIdentifiers) {
  // Same clock text, same device: only the operating system's randomness tells them apart.
  std::set<std::string> ids;
  for (int installation = 0; installation < 8; ++installation) {
    // Wiping the folder makes each round a new installation. Without it createInstallationId would
    // keep the first identifier and the set would end with one entry.
    services_.reset();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    reopen();
    createInstallationId();
    const std::string id = platform::settings::getString("uniqueid");
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << id;
    ids.insert(id);
  }
  // The set drops duplicates, so 8 entries mean that no two installations share an identifier.
  EXPECT_EQ(ids.size(), 8u);
}

}  // namespace
}  // namespace velmora::game
