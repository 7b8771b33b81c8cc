// The world menu and the character carousel on the real scene and catalogue: titles, the buy
// button, purchases and the coin gift, swipes and the slide, materials, world choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "support/game_fixture.hpp"

namespace velmora::game {
namespace {

namespace settings = platform::settings;
using platform::Object;
using platform::Vec3;

// Catalogue positions used below.
constexpr int kCoinGift = 0;     // index 54, "Get 200 coins"
constexpr int kDucky = 1;        // index 100, free, owned from the first start
constexpr int kCoolChicken = 2;  // index 200, 5 coins
constexpr int kHaisenbird = 12;  // index 1100, 350 coins, has its own palette material
constexpr int kHamsterDog = 15;  // index 1500, a real character that costs nothing
constexpr int kLast = 18;        // "Pinkie"

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { game_.start(3); }

  GameController& gc() { return game_.controller(); }
  std::string title() { return gc().worldTitleText.ui().text(); }
  Object clone(int i) { return gc().playerObjects.child(i); }

  // Opens the character menu from the title menu on list position p, as the back button does.
  void openCharacterMenuAt(int p) {
    Helper::setCurrentPlayer(p);
    ASSERT_EQ(GameState::state, gameStates::Menu);
    gc().backButton();
    game_.run(1);
    ASSERT_EQ(GameState::state, gameStates::MenuCharacter);
  }
  // A horizontal touch swipe from x0 to x1 in the frames that follow.
  void swipe(float x0, float x1) {
    const int f = static_cast<int>(game_.rt().runtime().frameNumber()) + 1;
    game_.rt().input().touch(f, 0, platform::TouchPhase::Began, {x0, 300});
    game_.rt().input().touch(f + 1, 0, platform::TouchPhase::Moved, {x1, 300});
    game_.rt().input().touch(f + 2, 0, platform::TouchPhase::Ended, {x1, 300});
    game_.run(3);
  }

  tests::GameFixture game_;
};

TEST_F(MenusTest, TitleRuleInBothVariants) {
  struct Case {
    int position;
    bool owned;
    const char* onOpening;  // initMenuCharacter's variant
    const char* onSwipe;    // MenuCharacterSwiper's variant
  };
  const Case cases[] = {
      {kCoinGift, false, "Get it for free", "Get 200 coins"},
      {kDucky, true, "Ducky Duck", "Ducky Duck"},
      {kCoolChicken, false, "5 coins", "5 coins"},
      {kCoolChicken, true, "Cool Chicken", "Cool Chicken"},
      {kHaisenbird, false, "350 coins", "350 coins"},
      {kHamsterDog, false, "Get it for free", "Get it for free"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const std::int32_t index = gc().Character[c.position].index;
    settings::setInt(keys::playerAvailable(index), c.owned ? 1 : 0);
    Helper::setCurrentPlayer(c.position);
    gc().initMenuCharacter();
    EXPECT_EQ(title(), c.onOpening);
    // Reach the same entry by a swipe from a neighbour.
    const int from = c.position == 0 ? 1 : c.position - 1;
    Helper::setCurrentPlayer(from);
    gc().initMenuCharacter();
    gc().MenuCharacterSwiper(c.position - from);
    EXPECT_EQ(title(), c.onSwipe);
    EXPECT_EQ(Helper::getCurrentPlayer(), c.position);
  }
}

TEST_F(MenusTest, BuyButtonSetUp) {
  struct Case {
    int position;
    bool coinIcon;
    const char* label;
  };
  const Case cases[] = {
      {kCoinGift, true, "Free"},
      {kCoolChicken, false, "Buy"},
      {kHaisenbird, false, "Buy"},
      {kHamsterDog, true, "Free"},
  };
  openCharacterMenuAt(kDucky);
  const float h = gc().buttonHeight;
  ASSERT_EQ(h, 720 / 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    gc().btnBuyCoin.ui().setSprite(gc().btnBlue);
    Helper::setCurrentPlayer(c.position);
    gc().initMenuCharacter();
    EXPECT_TRUE(gc().btnBuyCoin.isActive());
    EXPECT_FALSE(gc().btnRestart.isActive());
    EXPECT_EQ(gc().btnBuyCoin.ui().sprite(), gc().btnRed);
    EXPECT_EQ(gc().btnBuyText.ui().text(), c.label);
    EXPECT_EQ(gc().btnBuyCoinImage.isActive(), c.coinIcon);
    const Vec3 label = gc().btnBuyText.localPosition();
    if (c.coinIcon) {
      EXPECT_FLOAT_EQ(gc().btnBuyCoinImage.ui().size().x, 0.5f * h);
      EXPECT_FLOAT_EQ(gc().btnBuyCoinImage.ui().size().y, 0.5f * h);
      EXPECT_FLOAT_EQ(gc().btnBuyCoinImage.localPosition().x, 0.5f * h - 0.5f * (1280 / 3.5f));
      EXPECT_FLOAT_EQ(label.x, 0.25f * h);
    } else {
      EXPECT_FLOAT_EQ(label.x, 0);
    }
    EXPECT_FLOAT_EQ(label.y, 0);
  }
}

TEST_F(MenusTest, BuyingWithExactlyThePriceLeavesNothing) {
  Helper::setCoins(5);
  openCharacterMenuAt(kCoolChicken);
  gc().buyCoin();
  EXPECT_EQ(Helper::getCoins(), 0);
  EXPECT_TRUE(Helper::getPlayerAvailable(200));
  EXPECT_TRUE(gc().btnRestart.isActive());
  EXPECT_FALSE(gc().btnBuyCoin.isActive());
  EXPECT_EQ(title(), "Cool Chicken");
  EXPECT_EQ(clone(kCoolChicken).renderer().material().path(), "Materials/DefaultPalette");
  // Its body parts lose the silhouette too and show their own colours, as an owned one's do.
  const Object bought = clone(kCoolChicken);
  ASSERT_GT(bought.childCount(), 0);
  for (int k = 0; k < bought.childCount(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(bought.child(k).renderer().material(), clone(kDucky).child(0).renderer().material());
    EXPECT_NE(bought.child(k).renderer().material().path(), "Materials/NotAvailable");
  }
  EXPECT_EQ(game_.storedRow(keys::kCoins)->text, "0");
  EXPECT_EQ(gc().coinText.ui().text(), "0");
}

TEST_F(MenusTest, NotEnoughCoinsBuysNothing) {
  Helper::setCoins(4);
  openCharacterMenuAt(kCoolChicken);
  gc().ctext.clear();
  gc().buyCoin();
  EXPECT_EQ(Helper::getCoins(), 4);
  EXPECT_FALSE(Helper::getPlayerAvailable(200));
  EXPECT_TRUE(gc().btnBuyCoin.isActive());
  EXPECT_FALSE(gc().btnRestart.isActive());
  ASSERT_EQ(gc().ctext.size(), 1u);
  EXPECT_EQ(gc().ctext[0].text, "Not enough coins");
  EXPECT_FLOAT_EQ(gc().ctext[0].endTime, platform::gameTime() + 1);
}

TEST_F(MenusTest, CoinGiftAddsTwoHundredOnEveryClickAndIsNeverSelectable) {
  Helper::setCoins(7);
  openCharacterMenuAt(kCoinGift);
  for (int click = 1; click <= 3; ++click) {
    gc().buyCoin();
    EXPECT_EQ(Helper::getCoins(), 7 + 200 * click);
    EXPECT_EQ(gc().coinText.ui().text(), std::to_string(7 + 200 * click));
    EXPECT_FALSE(gc().btnRestart.isActive());
    EXPECT_TRUE(gc().btnBuyCoin.isActive());
  }
  EXPECT_FALSE(Helper::getPlayerAvailable(54));
  // A wallet at the top of its range stays there instead of wrapping round.
  Helper::setCoins(std::numeric_limits<std::int32_t>::max() - 100);
  gc().buyCoin();
  EXPECT_EQ(Helper::getCoins(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(MenusTest, FreeRealCharacterCostsNothing) {
  Helper::setCoins(3);
  openCharacterMenuAt(kHamsterDog);
  EXPECT_EQ(title(), "Get it for free");
  EXPECT_EQ(gc().btnBuyText.ui().text(), "Free");
  gc().buyCoin();
  EXPECT_EQ(Helper::getCoins(), 3);
  EXPECT_TRUE(Helper::getPlayerAvailable(1500));
  EXPECT_TRUE(gc().btnRestart.isActive());
  EXPECT_EQ(title(), "Hamster Dog");
}

TEST_F(MenusTest, SwipesMoveOneStepAndStopAtBothEnds) {
  openCharacterMenuAt(kDucky);
  swipe(900, 300);  // to the left: the next character
  EXPECT_EQ(Helper::getCurrentPlayer(), kCoolChicken);
  EXPECT_EQ(settings::getInt(keys::kCharacterNumber), kCoolChicken);
  EXPECT_EQ(settings::getInt(keys::kCharacterIndex), 200);
  EXPECT_FLOAT_EQ(settings::getFloat(keys::kCharacterScrollSpeed), 3.1f);
  // An unowned character: buy button, no select button.
  EXPECT_TRUE(gc().btnBuyCoin.isActive());
  EXPECT_FALSE(gc().btnRestart.isActive());
  swipe(300, 900);  // to the right: back
  swipe(300, 900);
  EXPECT_EQ(Helper::getCurrentPlayer(), kCoinGift);
  EXPECT_EQ(title(), "Get 200 coins");

  struct End {
    int position;
    int step;
  };
  for (End end : {End{kCoinGift, -1}, End{kLast, +1}}) {
    SCOPED_TRACE(end.position);
    Helper::setCurrentPlayer(end.position);
    gc().initMenuCharacter();
    const bool buyShown = gc().btnBuyCoin.isActive();
    const bool restartShown = gc().btnRestart.isActive();
    const std::string shownTitle = title();
    // Start a slide, let it run a little, then swipe past the end: the slide stops there.
    gc().MenuCharacterSwiper(-end.step);
    game_.run(5);
    const Vec3 stopped = clone(0).position();
    gc().MenuCharacterSwiper(end.step);  // back onto the end entry
    gc().MenuCharacterSwiper(end.step);  // past it
    EXPECT_EQ(gc().swipeValue, 0);
    EXPECT_EQ(gc().t, 0);
    EXPECT_EQ(Helper::getCurrentPlayer(), end.position);
    game_.run(3);
    EXPECT_EQ(clone(0).position().x, stopped.x);
    gc().initMenuCharacter();
    EXPECT_EQ(gc().btnBuyCoin.isActive(), buyShown);
    EXPECT_EQ(gc().btnRestart.isActive(), restartShown);
    EXPECT_EQ(title(), shownTitle);
    const int storedNumber = settings::getInt(keys::kCharacterNumber);
    gc().MenuCharacterSwiper(end.step);
    EXPECT_EQ(settings::getInt(keys::kCharacterNumber), storedNumber);
    EXPECT_EQ(Helper::getCurrentPlayer(), end.position);
  }
}

TEST_F(MenusTest, ShortSwipesAndWorldMenuSwipesDoNothing) {
  openCharacterMenuAt(kDucky);
  swipe(700, 700 - 128);  // exactly a tenth of 1280: not enough
  EXPECT_EQ(Helper::getCurrentPlayer(), kDucky);
  swipe(700, 700 - 129);
  EXPECT_EQ(Helper::getCurrentPlayer(), kCoolChicken);
}

TEST_F(MenusTest, CarouselSlideTakesHalfASecond) {
  openCharacterMenuAt(kDucky);
  const float gap = gc().playerGap;
  for (int i = 0; i < static_cast<int>(gc().Character.size()); ++i) {
    EXPECT_FLOAT_EQ(clone(i).position().x, gap * (i - kDucky));
    EXPECT_FLOAT_EQ(clone(i).position().z, i == kDucky ? -1.0f : 3.0f);
  }
  gc().MenuCharacterSwiper(1);
  game_.run(15);  // t = 15 frames x 2/60 = 0.5
  ASSERT_NEAR(gc().t, 0.5f, 1e-4f);
  for (int i = 0; i < static_cast<int>(gc().Character.size()); ++i) {
    SCOPED_TRACE(i);
    const Vec3 p = clone(i).position();
    EXPECT_NEAR(p.x, -7.5f + gap * i, 1e-3f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);
    const float z = (i == kDucky || i == kCoolChicken) ? 1.0f : 3.0f;
    EXPECT_NEAR(p.z, z, 1e-3f);
  }
  game_.run(20);
  for (int i = 0; i < static_cast<int>(gc().Character.size()); ++i) {
    SCOPED_TRACE(i);
    const Vec3 p = clone(i).position();
    EXPECT_NEAR(p.x, gap * (i - kCoolChicken), 1e-4f);
    EXPECT_NEAR(p.z, i == kCoolChicken ? -1.0f : 3.0f, 1e-5f);
  }
  // The chosen clone turns at 50 degrees a second; the one left behind keeps its angle.
  const float before = clone(kCoolChicken).eulerDegrees().y;
  const float left = clone(kDucky).eulerDegrees().y;
  game_.run(6);
  EXPECT_NEAR(clone(kCoolChicken).eulerDegrees().y - before, 50.0f * 6 / 60, 1e-2f);
  EXPECT_NEAR(clone(kDucky).eulerDegrees().y, left, 1e-4f);
}

TEST_F(MenusTest, PaletteAndNotAvailableMaterials) {
  settings::setInt(keys::playerAvailable(1100), 1);
  openCharacterMenuAt(kDucky);
  // Owned, with its own palette material.
  EXPECT_EQ(clone(kHaisenbird).renderer().material().path(), "Materials/PlayerPalette_1100");
  // Owned, no palette of its own: the default palette.
  EXPECT_EQ(clone(kDucky).renderer().material().path(), "Materials/DefaultPalette");
  // The coin gift is never shown as unavailable.
  EXPECT_EQ(clone(kCoinGift).renderer().material().path(), "Materials/DefaultPalette");
  // Unowned real characters: the silhouette, on the clone and each direct child.
  for (int i : {kCoolChicken, kHamsterDog, kLast}) {
    SCOPED_TRACE(i);
    const Object c = clone(i);
    EXPECT_EQ(c.renderer().material().path(), "Materials/NotAvailable");
    int drawnParts = 0;
    for (int k = 0; k < c.childCount(); ++k) {
      if (c.child(k).hasRenderer()) {
        ++drawnParts;
        EXPECT_EQ(c.child(k).renderer().material().path(), "Materials/NotAvailable");
      }
    }
    EXPECT_GT(drawnParts, 0);
  }
}

TEST_F(MenusTest, CharacterNameByIndex) {
  EXPECT_EQ(gc().characterNameByIndex(54), "Get 200 coins");
  EXPECT_EQ(gc().characterNameByIndex(100), "Ducky Duck");
  EXPECT_EQ(gc().characterNameByIndex(1400), "Froggy frog");
  EXPECT_EQ(gc().characterNameByIndex(999), "");
  EXPECT_EQ(gc().characterNameByIndex(-1), "");
}

TEST_F(MenusTest, WorldChoiceIsStoredAndMoonGravityReachesThePhysics) {
  openCharacterMenuAt(kDucky);
  gc().backButton();
  game_.run(1);
  ASSERT_EQ(GameState::state, gameStates::MenuWorld);
  EXPECT_FALSE(gc().btnNext.isActive());
  EXPECT_EQ(title(), "Select your world");
  for (int twice = 0; twice < 2; ++twice) {
    gc().selectWorld(1);
    EXPECT_EQ(settings::getInt(keys::kWorldIndex), 200);
    EXPECT_EQ(settings::getString(keys::kWorldName), "To the moon and back");
    EXPECT_EQ(settings::getString(keys::kWorldNickname), "moon");
    EXPECT_FLOAT_EQ(settings::getFloat(keys::kWorldGravity), -3.2f);
    EXPECT_EQ(title(), "To the moon and back");
    EXPECT_TRUE(gc().btnNext.isActive());
  }
  EXPECT_EQ(game_.storedRow(keys::kWorldGravity)->type, "float");
  EXPECT_EQ(game_.storedRow(keys::kWorldIndex)->type, "int");
  EXPECT_NE(game_.rt().runtime().physics().gravity().y, -3.2f);
  gc().nextButton();
  EXPECT_EQ(GameState::state, gameStates::InitMenuCharacter);
  game_.run(1);
  EXPECT_EQ(GameState::state, gameStates::MenuCharacter);
  const Vec3 g = game_.rt().runtime().physics().gravity();
  EXPECT_FLOAT_EQ(g.x, 0);
  EXPECT_FLOAT_EQ(g.y, -3.2f);
  EXPECT_FLOAT_EQ(g.z, 0);
}

TEST_F(MenusTest, WorldTilesStayPutWhenTheArrowKeysMoveTheCarousel) {
  openCharacterMenuAt(kDucky);
  gc().backButton();
  game_.run(1);
  ASSERT_EQ(GameState::state, gameStates::MenuWorld);
  const Vec3 tile = gc().worldObjects.child(2).position();
  const int f = static_cast<int>(game_.rt().runtime().frameNumber()) + 1;
  game_.rt().input().press(f, platform::Key::Right);
  game_.rt().input().release(f + 1, platform::Key::Right);
  game_.run(40);
  EXPECT_EQ(gc().worldObjects.child(2).position().x, tile.x);
  EXPECT_EQ(gc().worldObjects.child(2).position().y, tile.y);
  EXPECT_EQ(gc().swipeValue, 0);
}

TEST_F(MenusTest, BadWorldInputIsBounded) {
  // A world index missing from the store reads 0: the carousel opens on level 1.
  settings::setInt(keys::kWorldIndex, 0);
  settings::setInt(keys::level(100, 0), 0);
  openCharacterMenuAt(kDucky);
  EXPECT_EQ(gc().currentLevel, 1);
  // A stored world that no world has: the same.
  settings::setInt(keys::kWorldIndex, 999);
  gc().initMenuCharacter();
  EXPECT_EQ(gc().currentLevel, 1);
  settings::setInt(keys::level(100, 999), 4);
  gc().initMenuCharacter();
  EXPECT_EQ(gc().currentLevel, 4);
  // A menu position that no tile has stores nothing.
  gc().selectWorld(7);
  gc().selectWorld(-1);
  EXPECT_EQ(settings::getInt(keys::kWorldIndex), 999);
  EXPECT_TRUE(game_.rt().runtime().services().log().contains("No world at menu position 7"));
  // A stored character position outside the catalogue opens on the first real character.
  Helper::setCurrentPlayer(40);
  gc().initMenuCharacter();
  EXPECT_EQ(gc().currentPlayer, kDucky);
  // The character shown is the one kept, so the carousel moves on from it.
  EXPECT_EQ(Helper::getCurrentPlayer(), kDucky);
  gc().buyCoin();
  gc().MenuCharacterSwiper(1);
  game_.run(2);
  EXPECT_EQ(Helper::getCurrentPlayer(), kCoolChicken);
  EXPECT_EQ(settings::getInt(keys::kCharacterIndex), 200);
  for (int bad : {-3, 19}) {
    SCOPED_TRACE(bad);
    Helper::setCurrentPlayer(bad);
    gc().initMenuCharacter();
    gc().MenuCharacterSwiper(-1);
    EXPECT_EQ(Helper::getCurrentPlayer(), kCoinGift);
  }
}

TEST_F(MenusTest, NavigationOperationsActOnlyInTheirStates) {
  // next: only in the world menu.
  gc().nextButton();
  EXPECT_EQ(GameState::state, gameStates::Menu);
  openCharacterMenuAt(kDucky);
  gc().nextButton();
  EXPECT_EQ(GameState::state, gameStates::MenuCharacter);
  gc().backButton();
  EXPECT_EQ(GameState::state, gameStates::InitMenuWorld);
  game_.run(1);
  gc().backButton();
  EXPECT_EQ(GameState::state, gameStates::MenuWorld);
  gc().nextButton();
  EXPECT_EQ(GameState::state, gameStates::InitMenuCharacter);
}

TEST_F(MenusTest, DeleteProcessRegrantsTheFirstCharacter) {
  settings::setInt(keys::playerAvailable(100), 0);
  Helper::setCurrentPlayer(7);
  gc().btnDelete.setActive(true);
  gc().deleteProcess();
  EXPECT_TRUE(Helper::getPlayerAvailable(100));
  EXPECT_EQ(Helper::getCurrentPlayer(), 1);
  EXPECT_FALSE(gc().btnDelete.isActive());
}

TEST(PrivacyPageTest, OpensTheSetAddressOrLogsThatThereIsNone) {
  for (const char* base : {"https://privacy.velmora.test", ""}) {
    SCOPED_TRACE(base);
    tests::HeadlessRuntime::Options options;
    options.privacyUrl = base;
    tests::GameFixture game(std::move(options));
    game.start(3);
    game.controller().privacyUrl();
    const auto& log = game.rt().runtime().services().log();
    if (*base) {
      EXPECT_TRUE(log.contains(std::string("would open ") + base + "/privacy-policy"));
    } else {
      EXPECT_FALSE(log.contains("would open"));
      EXPECT_TRUE(log.contains("No privacy page address"));
    }
  }
}

}  // namespace
}  // namespace velmora::game
