#pragma once
// The pointer and keyboard side of interface elements: the canvas follows the screen, stretched
// elements follow their parents, touches are hit-tested against elements that catch the pointer
// (the topmost, latest in scene order, first), press and release listeners run, a click is a
// press and release on the same element, and a tapped text field takes typed text.

#include <cstdint>
#include <map>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

class Scene;

// Interface event state kept across frames.
class InterfaceEvents {
 public:
  // Lays out the canvas and stretched elements for the screen size of this frame (interface
  // pixels).
  void layout(Scene& scene, const InputFrame& input, int width, int height);
  // Hit-tests this frame's touches and runs the listeners; edits the focused text field. Marks
  // every touch whose finger went down on an element (onInterface).
  void process(Scene& scene, InputFrame& input);
  // The text field with the keyboard focus (0: none).
  std::uint32_t focusedField() const { return focused_; }
  // Gives the keyboard focus to a text field (0: none), as a tap on it would.
  void focusField(std::uint32_t field) { focused_ = field; }
  // The element under a screen point (0: none).
  std::uint32_t hitTest(const Scene& scene, float x, float y) const;

 private:
  std::map<int, std::uint32_t> pressed_;  // finger id → element pressed
  std::uint32_t focused_ = 0;
};

}  // namespace velmora::engine
