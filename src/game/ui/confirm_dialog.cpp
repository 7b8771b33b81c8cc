/*
 * Runs a single yes/no dialog on the canvas: ask binds the elements on first use, stores the
 * callback and shows the root, and either button hides it again. The root's active flag is the
 * open state.
 */
#include "game/ui/confirm_dialog.hpp"

#include "game/ui/ui_tree.hpp"
#include "platform/input.hpp"

namespace velmora::game {

void ConfirmDialog::bind() {
  // A missing element leaves root_ empty, so a later call tries again.
  if (root_) return;
  root_ = canvasElement("ConfirmDialog");
  if (!root_) return;
  panel_ = root_.findChild("Panel");
  text_ = panel_.findChild("Question");
  yes_ = panel_.findChild("BtnYes");
  no_ = panel_.findChild("BtnNo");
  yes_.ui().onClick([this] { answerYes(); });
  no_.ui().onClick([this] { close(); });
  // A tap on the dimmed screen around the panel is no answer and reaches nothing below.
  root_.findChild("Dim").ui().onClick([] {});
}

void ConfirmDialog::ask(const std::string& question, const std::string& yesLabel,
                        const std::string& noLabel, std::function<void()> onYes) {
  bind();
  if (!root_) return;
  question_ = question;
  onYes_ = std::move(onYes);
  text_.ui().setText(question);
  yes_.findChild("Text").ui().setText(yesLabel);
  no_.findChild("Text").ui().setText(noLabel);
  root_.setActive(true);
}

void ConfirmDialog::close() {
  if (root_) root_.setActive(false);
  onYes_ = nullptr;
}

bool ConfirmDialog::isOpen() const { return root_ && root_.isActive(); }

void ConfirmDialog::answerYes() {
  // Taken out first because close clears onYes_. It runs after closing, so a callback that asks a
  // new question leaves that one open.
  std::function<void()> yes = std::move(onYes_);
  close();
  if (yes) yes();
}

void ConfirmDialog::layout(float fit) {
  if (!root_) return;
  const float w = static_cast<float>(platform::input::screenWidth());
  const float h = static_cast<float>(platform::input::screenHeight());
  // The offsets below are in panel units and scale with fit: at 0.5 the buttons sit 80 pixels
  // either side of the centre.
  panel_.setLocalScale({fit, fit, 1});
  panel_.setPosition({w / 2, h / 2, 0});
  text_.setLocalPosition({0, 60, 0});
  yes_.setLocalPosition({-160, -90, 0});
  no_.setLocalPosition({160, -90, 0});
}

}  // namespace velmora::game
