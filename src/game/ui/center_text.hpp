#pragma once
// One queued center-screen message.

#include <string>
#include <utility>

namespace velmora::game {

// A message shown in the middle of the screen until its end time.
class CenterText {
 public:
  // The message.
  std::string text;
  // Absolute game time after which the message is dropped.
  float endTime = 0;
  // Requested font size (the display keeps the scene's size).
  int fontSize = 0;

  // Stores the arguments into the fields.
  CenterText(std::string newText, float newEndTime, int newFontSize)
      : text(std::move(newText)), endTime(newEndTime), fontSize(newFontSize) {}
  // Comparison kept for completeness; the queue is never sorted.
  int CompareTo(const CenterText&) const { return 1; }
};

}  // namespace velmora::game
