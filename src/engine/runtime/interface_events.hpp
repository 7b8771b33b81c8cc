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
  // Lays out the canvas and stretched elements for the screen size of this frame.
  void layout(Scene& scene, const InputFrame& input);
  // Hit-tests this frame's touches and runs the listeners; edits the focused text field.
  void process(Scene& scene, const InputFrame& input);
  // The text field with the keyboard focus (0: none).
  std::uint32_t focusedField() const { return focused_; }
  // The element under a screen point (0: none).
  std::uint32_t hitTest(const Scene& scene, float x, float y) const;

 private:
  std::map<int, std::uint32_t> pressed_;  // finger id → element pressed
  std::uint32_t focused_ = 0;
};

}  // namespace velmora::engine
