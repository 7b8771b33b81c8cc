#include "game/ui/navigation.hpp"

#include <algorithm>
#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/stored_keys.hpp"
#include "game/ui/ui_tree.hpp"
#include "platform/app.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

void show(platform::Object element, bool shown) {
  if (element && element.isActive() != shown) element.setActive(shown);
}

void label(platform::Object textElement, const std::string& text) {
  if (textElement && textElement.ui().text() != text) textElement.ui().setText(text);
}

}  // namespace

void Navigation::start() {
  controller_ = object().behaviour<GameController>();
  if (!controller_) {
    if (platform::Object holder = platform::scene::find("GameController"))
      controller_ = holder.behaviour<GameController>();
  }
  lastRetryTimes_ = platform::settings::getInt(keys::kRetryTimes);
  lastTryCount_ = platform::settings::getInt(keys::kTryCount);
}

void Navigation::wireOnce() {
  if (wired_ || !controller_) return;
  GameController* gc = controller_;
  // The controller binds its elements in its own start-up; wire once they are there.
  if (!gc->highscoreBar || !gc->blackBG || !gc->nameInput) return;
  wired_ = true;
  gc->highscoreBar.ui().onClick([this] {
    if (GameState::state == gameStates::Menu) openNamePanel();
  });
  gc->blackBG.ui().onClick([this] { closeNamePanel(); });
  if (platform::Object cancel = childNamed(gc->nameInput, "BtnCancel"))
    cancel.ui().onClick([this] { closeNamePanel(); });
  hint_ = childNamed(gc->highscoreBar, "Hint");
  dialog_.bind();
  gc->btnDelete.ui().onClick([this, gc] {
    dialog_.ask("Reset your character choice?\nThe first character is made yours again\nand chosen for the next run.",
                "Reset", "Cancel", [gc] { gc->deleteProcess(); });
  });
  // In the world menu the back button leads back to the character menu (the controller's own
  // back operation does nothing there).
  gc->btnBack.ui().onClick([gc] {
    if (GameState::state == gameStates::MenuWorld) GameState::Change(gameStates::InitMenuCharacter);
  });
  labelWorldTiles();
}

void Navigation::openNamePanel() {
  GameController& gc = *controller_;
  gc.blackBG.setActive(true);
  gc.nameInput.setActive(true);
  // Typing goes to the name field at once, without a tap on it first.
  gc.nameInput.findChild("InputField").ui().focusInput();
}

void Navigation::closeNamePanel() {
  GameController& gc = *controller_;
  gc.blackBG.setActive(false);
  gc.nameInput.setActive(false);
}

void Navigation::labelWorldTiles() {
  GameController& gc = *controller_;
  for (int i = 0; i < gc.worldObjects.childCount(); ++i) {
    platform::Object tile = gc.worldObjects.child(i);
    if (i >= static_cast<int>(gc.World.size()) || childNamed(tile, "Name")) continue;
    // The frame of the current world: four edges over the picture.
    for (const char* edge : {"MarkTop", "MarkBottom", "MarkLeft", "MarkRight"}) {
      platform::Object e = platform::scene::create(edge);
      e.setParent(tile);
      e.addUi(platform::UiKind::Image).setColor({255, 214, 64, 255});
      e.ui().setHitTestable(false);
    }
    platform::Object name = platform::scene::create("Name");
    name.setParent(tile);
    platform::UiElement text = name.addUi(platform::UiKind::Text);
    text.setText(gc.World[static_cast<std::size_t>(i)].name);
    text.setOutlineColor({30, 24, 48, 255});
  }
}

void Navigation::afterUpdate() {
  if (!controller_) return;
  wireOnce();
  GameController& gc = *controller_;
  const gameStates state = GameState::state;

  // Which runs may be retried. Every run start or retry counts a try; a retry also moves the
  // retry counter (in the same frame or the one before the try is counted). Only a fresh run
  // that ends offers the retry button.
  const std::int32_t retryTimes = platform::settings::getInt(keys::kRetryTimes);
  const std::int32_t tries = platform::settings::getInt(keys::kTryCount);
  if (retryTimes != lastRetryTimes_) retryPending_ = true;
  if (tries != lastTryCount_) {
    runIsRetry_ = retryPending_;
    retryPending_ = false;
  }
  const bool inRun = GameState::isStart();
  if (inRun) {
    offerRetry_ = false;
  } else if (wasInRun_ && GameState::isDead()) {
    offerRetry_ = !runIsRetry_;
  } else if (!GameState::isDead()) {
    offerRetry_ = false;
  }
  lastRetryTimes_ = retryTimes;
  lastTryCount_ = tries;
  wasInRun_ = inRun;

  const bool onMenu = state == gameStates::Menu;
  // The name panel belongs to the menu: leaving the menu (a run started with the start button
  // under the dimmed background) closes it.
  const bool panelOpen = gc.nameInput.isActive();
  if (panelOpen && !onMenu && wasOnMenu_) {
    gc.nameInput.setActive(false);
    gc.blackBG.setActive(false);
  }
  wasOnMenu_ = onMenu;
  const bool menuReady = onMenu && gc.btnRestart.isActive() && !gc.nameInput.isActive();

  // Back button: "Players" on the title and game-over menu, "Levels" in the character menu.
  if (menuReady) {
    label(gc.btnBackText, "Players");
    show(gc.btnBack, true);
  } else if (state == gameStates::MenuCharacter) {
    label(gc.btnBackText, "Levels");
    show(gc.btnBack, true);
  } else if (state == gameStates::MenuWorld) {
    label(gc.btnBackText, "Back");
    show(gc.btnBack, true);
  } else if (onMenu) {
    show(gc.btnBack, false);  // also while the name panel is open over the menu
  }

  // Retry button in the middle slot of the bottom row; the name panel's confirm button takes that
  // slot while the panel is open, so the retry waits until it is closed.
  if (menuReady && offerRetry_) {
    const platform::Vec3 restart = gc.btnRestart.position();
    gc.btnRetry.setPosition({static_cast<float>(platform::input::screenWidth() / 2), restart.y, 0});
    show(gc.btnRetry, true);
  } else if (onMenu && gc.btnRetry.isActive()) {
    show(gc.btnRetry, false);
  }

  // Privacy button in the world menu only, and only with a page to open.
  show(gc.btnPrivacy, state == gameStates::MenuWorld && !platform::privacyBaseUrl().empty());

  // The hint under the best-score bar: it opens the name panel on the menu.
  if (hint_) {
    show(hint_, onMenu && !gc.nameInput.isActive());
    const std::string name = platform::settings::getString(keys::kPlayerName);
    label(hint_, name.empty() ? "Set your name" : name.c_str());
  }

  const int W = platform::input::screenWidth(), H = platform::input::screenHeight();
  // The world tiles: each world's name under its picture, the current one framed and its name
  // in gold.
  if (state == gameStates::MenuWorld) {
    const std::int32_t current = platform::settings::getInt(keys::kWorldIndex);
    for (int i = 0; i < gc.worldObjects.childCount() && i < static_cast<int>(gc.World.size()); ++i) {
      platform::Object tile = gc.worldObjects.child(i);
      const float side = tile.ui().size().x;
      const float k = GameController::interfaceFit();
      const bool chosen = gc.World[static_cast<std::size_t>(i)].index == current;
      const float edge = 6;
      const struct {
        const char* name;
        platform::Vec3 at;
        platform::Vec2 size;
      } marks[] = {{"MarkTop", {0, 0.5f * side - 0.5f * edge, 0}, {side, edge}},
                   {"MarkBottom", {0, -0.5f * side + 0.5f * edge, 0}, {side, edge}},
                   {"MarkLeft", {-0.5f * side + 0.5f * edge, 0, 0}, {edge, side}},
                   {"MarkRight", {0.5f * side - 0.5f * edge, 0, 0}, {edge, side}}};
      for (const auto& m : marks) {
        platform::Object e = childNamed(tile, m.name);
        show(e, chosen);
        e.setLocalPosition(m.at);
        e.ui().setSize(m.size);
      }
      platform::Object name = childNamed(tile, "Name");
      // One line under the picture, as wide as the tile and its gap: a long name gets a smaller
      // font rather than a second line over the picture.
      const float gap = (static_cast<float>(W) - 5 * side) / 6;
      const float room = side + std::max(0.0f, gap) - 4;
      const auto letters = static_cast<float>(name.ui().text().size());
      const float fitting = letters > 0 ? room / (0.65f * letters) : 28;
      const int fontSize = static_cast<int>(std::min(28 * k, fitting));
      name.setLocalPosition({0, -0.5f * side - 20 * k, 0});
      name.ui().setSize({room, 34 * k});
      name.ui().setFontSize(std::max(10, fontSize));
      name.ui().setFaceColor(chosen ? platform::Color32{255, 214, 64, 255}
                                    : platform::Color32{255, 255, 255, 255});
    }
  }

  // The yes/no question sits in the middle of the screen at every size.
  if (dialog_.isOpen() && (W != dialogWidth_ || H != dialogHeight_)) {
    dialog_.layout(GameController::interfaceFit());
    dialogWidth_ = W;
    dialogHeight_ = H;
  } else if (!dialog_.isOpen()) {
    dialogWidth_ = 0;
  }

  // The next button leads from a chosen world to the character menu and means nothing on any
  // other screen; there it would cover the start button. The world menu itself shows it once a
  // world is chosen.
  if (state != gameStates::MenuWorld && state != gameStates::InitMenuWorld) {
    show(gc.btnNext, false);
  }
}

}  // namespace velmora::game
