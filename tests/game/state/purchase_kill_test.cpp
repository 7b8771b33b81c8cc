// A purchase killed at every write boundary: the game (real scene, real store) buys a character
// in a child process that SIGKILLs itself at the n-th boundary the store reports; after each kill
// the next launch finds the coins and the character both as before or both as after.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/services/services.hpp"
#include "engine/services/settings_store.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

namespace fs = std::filesystem;

constexpr int kCoolChicken = 2;  // list position of the character with index 200, 5 coins
constexpr int kCoolChickenIndex = 200;
constexpr int kWallet = 500;
constexpr int kPrice = 5;

// Buys the Cool Chicken in the game on the store in dataDir, killing the process at the killAt-th
// write boundary of the purchase; returns normally when the purchase had fewer boundaries.
[[noreturn]] void buyAndDieAt(const fs::path& dataDir, int killAt) {
  {
    tests::HeadlessRuntime::Options options;
    options.dataDir = dataDir;
    tests::GameFixture game(std::move(options));
    game.store(keys::kCoins, kWallet);
    game.start(3);
    Helper::setCurrentPlayer(kCoolChicken);
    game.controller().backButton();
    game.run(1);
    int boundaries = 0;
    engine::Services::current().settings().setWriteBoundaryHook([&](std::string_view) {
      if (++boundaries == killAt) ::raise(SIGKILL);
    });
    game.controller().buyCoin();
    engine::Services::current().settings().setWriteBoundaryHook(nullptr);
    ::_exit(boundaries < killAt ? 3 : 0);
  }
}

TEST(PurchaseKillTest, CoinsAndCharacterAreBothBeforeOrBothAfterAtEveryBoundary) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-purchase-kill-" + std::to_string(::getpid()));
  int killed = 0, after = 0;
  for (int killAt = 1; killAt < 20; ++killAt) {
    SCOPED_TRACE("killed at boundary " + std::to_string(killAt));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) buyAndDieAt(dir, killAt);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(wasKilled || (WIFEXITED(status) && WEXITSTATUS(status) == 3)) << status;

    engine::SettingsStore store((dir / "settings.db").string(), nullptr);
    EXPECT_TRUE(store.movedAsidePath().empty());
    const int coins = store.getInt(keys::kCoins);
    const bool owned = store.getInt(keys::playerAvailable(kCoolChickenIndex)) == 1;
    if (owned) {
      EXPECT_EQ(coins, kWallet - kPrice);
      ++after;
    } else {
      EXPECT_EQ(coins, kWallet);
    }
    if (!wasKilled) break;  // the purchase had fewer boundaries: every one has been tried
    ++killed;
  }
  fs::remove_all(dir);
  // Begin, two writes, commit, committed: killed before the commit it is all before, after it all
  // after.
  EXPECT_GE(killed, 4);
  EXPECT_GE(after, 2);
}

}  // namespace
}  // namespace velmora::game
