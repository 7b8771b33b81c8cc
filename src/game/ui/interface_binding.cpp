#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/helper.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

void GameController::initGUI() {
  using platform::scene::find;
  const int W = platform::input::screenWidth();
  const int H = platform::input::screenHeight();
  const float w = static_cast<float>(W);
  const float h = static_cast<float>(H);
  auto f = [](int v) { return static_cast<float>(v); };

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
  };

  debugText = find("Canvas/TopBar/DebugText");
  debugText.ui().setText("");

  scoreObj = find("Canvas/Score");
  score = scoreObj;
  scoreObj.setPosition({f(W / 2), f(H - H / 10), scoreObj.position().z});
  scorePosition = scoreObj.position();
  score.ui().setText("0");

  highscoreBar = find("Canvas/HighScore");
  const platform::Vec2 barSize = highscoreBar.ui().size();
  highscoreBar.setPosition({f(W - W / 24) - 0.5f * barSize.x, h - barSize.y, 0});
  highscoreText = find("Canvas/HighScore/HighScoreText");

  highscoreListText = find("Canvas/HighscoreList");
  highscoreListText.setPosition({f(W / 2), f(H / 2), 0});
  highscoreListText.ui().setSize({w, highscoreListText.ui().size().y});
  highscoreListText.ui().setFontSize(70);

  coinBar = find("Canvas/CoinBar");
  coinBar.setPosition(
      {0.5f * highscoreBar.ui().size().x + f(W / 24), h - coinBar.ui().size().y, 0});
  coinText = find("Canvas/CoinBar/CoinText");
  coins = Helper::getCoins();
  coinText.ui().setText(std::to_string(coins));

  versionInfo = find("Canvas/VersionInfo");
  versionInfo.setPosition({f(W / 2), h - 30, 0});

  centerTextContainer = find("Canvas/CenterTextContainer");
  centerTextContainer.ui().setText("");
  debugText.setActive(false);

  const float S = h / 3.6f;
  const float G = (w - 5 * S) / 6;
  for (int i = 0; i < static_cast<int>(World.size()); ++i) {
    const Worlds& world = World[static_cast<std::size_t>(i)];
    Object tile = platform::scene::create("World " + world.name);
    tile.setParent(worldObjects);
    platform::UiElement element = tile.addUi(platform::UiKind::TextureImage);
    element.setTexture(world.texture);
    element.setHitTestable(true);
    element.onClick([this, i] { selectWorld(i); });
    element.setSize({S, S});
    const float fi = static_cast<float>(i);
    tile.setPosition({0.5f * S + S * fi + G * (fi + 1), f(H / 2 - H / 8), 0});
  }

  btnRed = platform::assets::loadSprite("Images/button_red");
  btnBlue = platform::assets::loadSprite("Images/button5");

  logo = find("Canvas/Logo");
  const float L = w / 2.4f;
  logo.ui().setSize({L, L / 3.66f});
  logo.setPosition({f(W / 2), h - 0.5f * (L / 3.66f) - f(W / 64), 0});

  btnConfirm = find("Canvas/NameInput/BtnConfirm");
  btnConfirm.ui().onClick([this] { saveName(); });
  btnConfirm.setPosition({f(W / 2), rowY, 0});
  btnConfirm.ui().setSize(buttonSize);
  platform::log(btnConfirm.name());
  nameInput = find("Canvas/NameInput");
  nameInput.setActive(false);
  blackBG = find("Canvas/BlackBG");
  blackBG.setActive(false);

  btnRestart = find("Canvas/BottomBar/BtnRestart");
  btnRestart.ui().onClick([this] { gameRestart(); });
  placeButton(btnRestart, rightColumn);
  btnRestartText = find("Canvas/BottomBar/BtnRestart/Text");
  btnFriend = find("Canvas/BottomBar/BtnFriend");
  btnFriend.ui().onClick([this] { addFriend(); });
  placeButton(btnFriend, rightColumn);
  btnFriend.setActive(false);
  btnRetry = find("Canvas/BottomBar/BtnRetry");
  btnRetry.ui().onClick([this] { gameRetry(); });
  placeButton(btnRetry, rightColumn);
  btnRetryText = find("Canvas/BottomBar/BtnRetry/Text");
  btnRetryText2 = find("Canvas/BottomBar/BtnRetry/Text2");
  btnRetryImage = find("Canvas/BottomBar/BtnRetry/Image");
  btnMenu = find("Canvas/BottomBar/BtnMenu");
  btnMenu.ui().onClick([this] { gameMenu(); });
  placeButton(btnMenu, leftColumn);
  btnBack = find("Canvas/BottomBar/BtnBack");
  btnBack.ui().onClick([this] { backButton(); });
  placeButton(btnBack, leftColumn);
  btnBackText = find("Canvas/BottomBar/BtnBack/Text");
  btnNext = find("Canvas/BottomBar/BtnNext");
  btnNext.ui().onClick([this] { nextButton(); });
  placeButton(btnNext, rightColumn);
  btnBuyCoin = find("Canvas/BottomBar/BtnBuyCoin");
  btnBuyCoin.ui().onClick([this] { buyCoin(); });
  placeButton(btnBuyCoin, rightColumn);
  btnBuyCoinImage = find("Canvas/BottomBar/BtnBuyCoin/Image");
  btnBuyText = find("Canvas/BottomBar/BtnBuyCoin/Text");

  btnDelete = find("Canvas/BtnDelete");
  btnDelete.ui().onClick([this] { deleteProcess(); });
  btnDelete.setPosition({f(W - W / 10), f(H - H / 10), 0});
  btnDelete.setActive(false);
  btnPrivacy = find("Canvas/BtnPrivacy");
  btnPrivacy.ui().onClick([this] { privacyUrl(); });
  btnPrivacy.setPosition({f(W - W / 10), f(H - 2 * (H / 10)), 0});
  btnPrivacy.setActive(false);

  tipImage = find("Canvas/TipImage");
  const float tipSide = 0.5f * highscoreBar.ui().size().x;
  tipImage.ui().setSize({tipSide, tipSide});
  tipImage.setPosition({f(W / 2), h / 2.5f, 0});
  tipImage.setActive(false);

  btnForce = find("Canvas/BottomBar/RestartForce");
  btnForce.ui().onClick([this] { gameRestart(); });

  btnLeft = find("Canvas/BottomBar/BtnLeft");
  btnLeft.setPosition({outerLeft, rowY, 0});
  btnLeft.ui().setSize({buttonHeight, buttonHeight});
  btnRight = find("Canvas/BottomBar/BtnRight");
  btnRight.setPosition({outerRight, rowY, 0});
  btnRight.ui().setSize({buttonHeight, buttonHeight});

  worldTitleBackground = find("Canvas/TitleBackground");
  worldTitleText = find("Canvas/TitleBackground/TitleText");
  worldTitleText.setPosition({f(W / 2), f(H / 2 + H / 8), 0});
  worldTitleText.ui().setSize({f(W / 2), f(H / 10)});
  worldTitleText.ui().setText("Select your world");
  worldTitleText.setActive(false);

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

}  // namespace velmora::game
