#pragma once
// The one yes/no question of the interface ("Canvas/ConfirmDialog"): a dimmed screen with a
// panel, the question and two buttons. Asking replaces any question still open.

#include <functional>
#include <string>

#include "platform/object.hpp"

namespace velmora::game {

// A yes/no question on screen.
class ConfirmDialog {
 public:
  // Finds the dialog's elements and wires its buttons (once).
  void bind();
  // Shows the question; yes runs onYes, both buttons close the dialog.
  void ask(const std::string& question, const std::string& yesLabel, const std::string& noLabel,
           std::function<void()> onYes);
  // Closes the dialog without an answer.
  void close();
  // Whether a question is open.
  bool isOpen() const;
  // What was asked last (tests and the key routing read it).
  const std::string& question() const { return question_; }
  // Answers yes (the yes button, or a second Escape on the quit question).
  void answerYes();
  // Places the dialog for the current screen size.
  void layout(float fit);

 private:
  platform::Object root_, panel_, text_, yes_, no_;
  std::function<void()> onYes_;
  std::string question_;
};

}  // namespace velmora::game
