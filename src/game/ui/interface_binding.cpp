#include <algorithm>
#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/state/stored_keys.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

auto f(int v) { return static_cast<float>(v); }

}  // namespace

void GameController::fitLabel(Object button) {
  // The label's box stays inside its button (a box wider than the button would reach past the
  // screen's edge on a narrow screen).
  const platform::Vec2 size = button.ui().size();
  for (int i = 0; i < button.childCount(); ++i) {
    Object label = button.child(i);
    if (label.name() == "Text" && label.hasUi())
      label.ui().setSize({std::max(0.0f, size.x - 16), std::max(0.0f, size.y - 10)});
  }
}

float GameController::interfaceFit() {
  // The scene's fixed sizes (bars, panels, score digits) are made for 1280 x 720; a smaller
  // screen shrinks them so that nothing runs off it or into its neighbour.
  const float w = f(platform::input::screenWidth()) / 1280.0f;
  const float h = f(platform::input::screenHeight()) / 720.0f;
  return std::clamp(std::min(w, h), 0.25f, 1.0f);
}

void GameController::initGUI() {
  using platform::scene::find;

  debugText = find("Canvas/TopBar/DebugText");
  debugText.ui().setText("");
  scoreObj = find("Canvas/Score");
  score = scoreObj;
  score.ui().setText("0");
  highscoreBar = find("Canvas/HighScore");
  highscoreText = find("Canvas/HighScore/HighScoreText");
  highscoreListText = find("Canvas/HighscoreList");
  highscoreListText.ui().setFontSize(70);
  coinBar = find("Canvas/CoinBar");
  coinText = find("Canvas/CoinBar/CoinText");
  coins = Helper::getCoins();
  coinText.ui().setText(std::to_string(coins));
  versionInfo = find("Canvas/VersionInfo");
  centerTextContainer = find("Canvas/CenterTextContainer");
  centerTextContainer.ui().setText("");
  debugText.setActive(false);

  for (int i = 0; i < static_cast<int>(World.size()); ++i) {
    const Worlds& world = World[static_cast<std::size_t>(i)];
    Object tile = platform::scene::create("World " + world.name);
    tile.setParent(worldObjects);
    platform::UiElement element = tile.addUi(platform::UiKind::TextureImage);
    element.setTexture(world.texture);
    element.setHitTestable(true);
    element.onClick([this, i] { selectWorld(i); });
    // Hidden until the world menu opens (it shows them): drawn before the title screen hides
    // them, the tiles and their labels would flash over it for a frame at every launch.
    tile.setActive(false);
  }

  btnRed = platform::assets::loadSprite("Images/button_red");
  btnBlue = platform::assets::loadSprite("Images/button5");

  logo = find("Canvas/Logo");
  btnConfirm = find("Canvas/NameInput/BtnConfirm");
  btnConfirm.ui().onClick([this] { saveName(); });
  platform::log(btnConfirm.name());
  nameInput = find("Canvas/NameInput");
  nameInput.setActive(false);
  blackBG = find("Canvas/BlackBG");
  blackBG.setActive(false);

  btnRestart = find("Canvas/BottomBar/BtnRestart");
  btnRestart.ui().onClick([this] { gameRestart(); });
  btnRestartText = find("Canvas/BottomBar/BtnRestart/Text");
  btnFriend = find("Canvas/BottomBar/BtnFriend");
  btnFriend.ui().onClick([this] { addFriend(); });
  btnFriend.setActive(false);
  btnRetry = find("Canvas/BottomBar/BtnRetry");
  btnRetry.ui().onClick([this] { gameRetry(); });
  btnRetryText = find("Canvas/BottomBar/BtnRetry/Text");
  btnRetryText2 = find("Canvas/BottomBar/BtnRetry/Text2");
  btnRetryImage = find("Canvas/BottomBar/BtnRetry/Image");
  btnMenu = find("Canvas/BottomBar/BtnMenu");
  btnMenu.ui().onClick([this] { gameMenu(); });
  btnBack = find("Canvas/BottomBar/BtnBack");
  btnBack.ui().onClick([this] { backButton(); });
  btnBackText = find("Canvas/BottomBar/BtnBack/Text");
  btnNext = find("Canvas/BottomBar/BtnNext");
  btnNext.ui().onClick([this] { nextButton(); });
  btnBuyCoin = find("Canvas/BottomBar/BtnBuyCoin");
  btnBuyCoin.ui().onClick([this] { buyCoin(); });
  btnBuyCoinImage = find("Canvas/BottomBar/BtnBuyCoin/Image");
  btnBuyText = find("Canvas/BottomBar/BtnBuyCoin/Text");

  // The delete button resets the character choice: the interface asks first (ScreenLayout binds
  // the question), so the button itself is wired there, not straight to deleteProcess.
  btnDelete = find("Canvas/BtnDelete");
  btnDelete.setActive(false);
  btnPrivacy = find("Canvas/BtnPrivacy");
  btnPrivacy.ui().onClick([this] { privacyUrl(); });
  btnPrivacy.setActive(false);

  tipImage = find("Canvas/TipImage");
  tipImage.setActive(false);

  btnForce = find("Canvas/BottomBar/RestartForce");
  btnForce.ui().onClick([this] { gameRestart(); });

  btnLeft = find("Canvas/BottomBar/BtnLeft");
  btnRight = find("Canvas/BottomBar/BtnRight");

  worldTitleBackground = find("Canvas/TitleBackground");
  worldTitleText = find("Canvas/TitleBackground/TitleText");
  worldTitleText.ui().setText("Select your world");
  worldTitleText.setActive(false);

  layoutGUI();

  // The scores and the list are bound above and hidden last, with the start screen.
  scoreObj.setActive(false);
  highscoreListText.setActive(false);
  btnRestart.setActive(true);
  btnRetry.setActive(false);
  btnBack.setActive(false);
  btnBuyCoin.setActive(false);
  btnMenu.setActive(false);
  logo.setActive(true);
}

void GameController::layoutGUI() {
  const int W = platform::input::screenWidth();
  const int H = platform::input::screenHeight();
  const float w = f(W);
  const float h = f(H);
  const float k = interfaceFit();
  const Vec3 fitScale{k, k, 1};

  button2Width = w / 3.5f;
  buttonHeight = f(H / 6);
  const float rowY = f(H / 10);
  const float leftColumn = f(W / 3);
  const float rightColumn = f(W - W / 3);
  const float outerLeft = f(W / 10);
  const float outerRight = f(W - W / 10);
  const platform::Vec2 buttonSize{button2Width, buttonHeight};
  auto placeButton = [&](Object button, float x) {
    button.setPosition({x, rowY, 0});
    button.ui().setSize(buttonSize);
    fitLabel(button);
  };

  // The score's pop (220 pixels) must stay inside the screen: its centre stays half a pop below
  // the top edge (at 1280 x 720 that is 12 pixels below the designed tenth of the height).
  scoreObj.setLocalScale(fitScale);
  const float popHalf = 0.5f * 220.0f * k * 0.8f;
  scoreObj.setPosition({f(W / 2), std::min(f(H - H / 10), h - popHalf), scoreObj.position().z});
  scorePosition = scoreObj.position();

  // The bars are placed by their drawn size (their size times the fit).
  highscoreBar.setLocalScale(fitScale);
  const platform::Vec2 barSize{highscoreBar.ui().size().x * k, highscoreBar.ui().size().y * k};
  highscoreBar.setPosition({f(W - W / 24) - 0.5f * barSize.x, h - barSize.y, 0});

  highscoreListText.setPosition({f(W / 2), f(H / 2), 0});
  highscoreListText.ui().setSize({w, highscoreListText.ui().size().y});

  coinBar.setLocalScale(fitScale);
  coinBar.setPosition({0.5f * barSize.x + f(W / 24), h - coinBar.ui().size().y * k, 0});

  // The version line sits under the coin bar, where the logo does not cover it.
  versionInfo.setPosition(
      {coinBar.position().x, coinBar.position().y - 0.5f * coinBar.ui().size().y * k - 16, 0});
  versionInfo.ui().setSize({coinBar.ui().size().x * k, versionInfo.ui().size().y});

  // Five tiles and six gaps; on a screen narrower than about 1.4 times its height the tiles
  // shrink so that the gaps stay open and the row stays on the screen.
  const float S = std::min(h / 3.6f, (w - 6 * (w / 80)) / 5);
  const float G = (w - 5 * S) / 6;
  for (int i = 0; i < worldObjects.childCount(); ++i) {
    Object tile = worldObjects.child(i);
    tile.ui().setSize({S, S});
    const float fi = static_cast<float>(i);
    tile.setPosition({0.5f * S + S * fi + G * (fi + 1), f(H / 2 - H / 8), 0});
  }

  const float L = w / 2.4f;
  logo.ui().setSize({L, L / 3.66f});
  logo.setPosition({f(W / 2), h - 0.5f * (L / 3.66f) - f(W / 64), 0});

  nameInput.setLocalScale(fitScale);
  nameInput.setPosition({f(W / 2), f(H / 2), 0});
  // The confirm button keeps the screen's bottom row whatever the panel's scale.
  btnConfirm.setLocalScale({1 / k, 1 / k, 1});
  btnConfirm.setPosition({f(W / 2), rowY, 0});
  btnConfirm.ui().setSize(buttonSize);
  // Cancel stands where the back button stands on the menu (it steps aside for the panel).
  for (int i = 0; i < nameInput.childCount(); ++i) {
    Object cancel = nameInput.child(i);
    if (cancel.name() != "BtnCancel") continue;
    cancel.setLocalScale({1 / k, 1 / k, 1});
    const float gap = (w - 3 * button2Width) * 0.25f;
    cancel.setPosition({0.5f * button2Width + gap, rowY, 0});
    cancel.ui().setSize(buttonSize);
  }

  placeButton(btnRestart, rightColumn);
  placeButton(btnFriend, rightColumn);
  placeButton(btnRetry, rightColumn);
  placeButton(btnMenu, leftColumn);
  placeButton(btnBack, leftColumn);
  placeButton(btnNext, rightColumn);
  placeButton(btnBuyCoin, rightColumn);

  btnDelete.setLocalScale(fitScale);
  btnDelete.setPosition({f(W - W / 10), f(H - H / 10), 0});
  btnPrivacy.setLocalScale(fitScale);
  btnPrivacy.setPosition({f(W - W / 10), f(H - 2 * (H / 10)), 0});

  const float tipSide = 0.5f * barSize.x;
  tipImage.ui().setSize({tipSide, tipSide});
  tipImage.setPosition({f(W / 2), h / 2.5f, 0});

  btnLeft.setPosition({outerLeft, rowY, 0});
  btnLeft.ui().setSize({buttonHeight, buttonHeight});
  btnRight.setPosition({outerRight, rowY, 0});
  btnRight.ui().setSize({buttonHeight, buttonHeight});

  worldTitleText.setPosition({f(W / 2), f(H / 2 + H / 8), 0});
  worldTitleText.ui().setSize({f(W / 2), f(H / 10)});
  // The title's letters shrink with the screen so that it stays on one line in its box.
  worldTitleText.ui().setFontSize(static_cast<int>(56 * k + 0.5f));
}

}  // namespace velmora::game
