#include "engine/web/pointer_input.hpp"

#include <algorithm>

namespace velmora::engine {

std::optional<platform::Key> keyFromDomKey(std::string_view k) {
  using platform::Key;
  if (k == "Escape" || k == "Esc") return Key::Escape;
  if (k == "Enter") return Key::Return;
  if (k == " " || k == "Spacebar") return Key::Space;
  if (k == "ArrowLeft" || k == "Left") return Key::Left;
  if (k == "ArrowRight" || k == "Right") return Key::Right;
  if (k == "ArrowUp" || k == "Up") return Key::Up;
  if (k == "ArrowDown" || k == "Down") return Key::Down;
  if (k == "1") return Key::Num1;
  if (k == "2") return Key::Num2;
  if (k == "3") return Key::Num3;
  if (k == "Backspace") return Key::Backspace;
  return std::nullopt;
}

void PointerInput::setCanvas(int pixelWidth, int pixelHeight, double cssWidth, double cssHeight) {
  if (pixelWidth > 0 && pixelHeight > 0) {
    width_ = pixelWidth;
    height_ = pixelHeight;
  }
  if (cssWidth > 0 && cssHeight > 0) {
    cssWidth_ = cssWidth;
    cssHeight_ = cssHeight;
  }
}

platform::Vec2 PointerInput::toGame(double cssX, double cssY) const {
  // Events are in CSS pixels from the top-left; the game wants canvas pixels from the
  // bottom-left (the canvas holds device pixels times the render scale per CSS pixel).
  const double sx = width_ / cssWidth_, sy = height_ / cssHeight_;
  return {static_cast<float>(cssX * sx), static_cast<float>(height_ - cssY * sy)};
}

PointerInput::Finger* PointerInput::find(long source) {
  for (auto& f : fingers_)
    if (f.source == source && !f.ended && !f.endNextFrame) return &f;
  return nullptr;
}

void PointerInput::down(long source, double cssX, double cssY) {
  if (!visible_ || !focused_ || find(source)) return;
  // The lowest id no finger on the screen holds, as phones number fingers.
  int id = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; }))
    ++id;
  fingers_.push_back({source, id, toGame(cssX, cssY), true});
}

void PointerInput::move(long source, double cssX, double cssY) {
  Finger* f = find(source);
  if (!f) return;
  const platform::Vec2 p = toGame(cssX, cssY);
  if (f->position.x != p.x || f->position.y != p.y) f->moved = true;
  f->position = p;
}

void PointerInput::up(long source, double cssX, double cssY) {
  Finger* f = find(source);
  if (!f) return;
  f->position = toGame(cssX, cssY);
  // A touch that began this frame is reported as begun now and ended in the next, so the game
  // sees both.
  if (f->began)
    f->endNextFrame = true;
  else
    f->ended = true;
}

void PointerInput::cancel(long source) {
  Finger* f = find(source);
  if (!f) return;
  // One that went down in this very frame was never reported: it simply goes.
  if (!f->began) cancelled_.push_back({f->id, platform::TouchPhase::Cancelled, f->position});
  fingers_.erase(fingers_.begin() + (f - fingers_.data()));
}

void PointerInput::keyDown(std::string_view domKey, bool repeat) {
  if (domKey == "Backspace") ++backspaces_;  // a held backspace repeats
  const auto key = keyFromDomKey(domKey);
  if (!key || repeat) return;
  pressed_.set(static_cast<std::size_t>(*key));
  held_.set(static_cast<std::size_t>(*key));
}

void PointerInput::keyUp(std::string_view domKey) {
  const auto key = keyFromDomKey(domKey);
  if (!key) return;
  released_.set(static_cast<std::size_t>(*key));
  held_.reset(static_cast<std::size_t>(*key));
}

void PointerInput::typed(std::string_view text) { typed_ += text; }

void PointerInput::editedInPage(std::string_view edits) { pageEdits_ += edits; }

// A frame's text is appended to the field, then its backspaces erase: so a frame takes the page's
// edits only up to text that follows an erase of what the field held before; the rest waits for
// the next frame. An erase of a character typed in the same frame simply takes it back.
void PointerInput::takePageEdits() {
  std::string run;
  int erases = 0;
  std::size_t used = 0;
  for (; used < pageEdits_.size(); ++used) {
    const char c = pageEdits_[used];
    if (c == '\b') {
      if (run.empty()) {
        ++erases;
        continue;
      }
      while (!run.empty() && (static_cast<unsigned char>(run.back()) & 0xC0) == 0x80) run.pop_back();
      if (!run.empty()) run.pop_back();
      continue;
    }
    if (erases > 0) break;
    run += c;
  }
  pageEdits_.erase(0, used);
  typed_ += run;
  backspaces_ += erases;
}

void PointerInput::dropFingers() {
  // Fingers and the mouse button held while the page goes are cancelled: their release never
  // comes. One that went down in this very frame was never reported, so it simply goes.
  for (const auto& f : fingers_) {
    if (f.ended || f.began) continue;
    cancelled_.push_back({f.id, platform::TouchPhase::Cancelled, f.position});
  }
  fingers_.clear();
  held_.reset();
}

void PointerInput::setVisible(bool visible) {
  if (!visible && visible_) dropFingers();
  visible_ = visible;
}

void PointerInput::setFocused(bool focused) {
  if (!focused && focused_) dropFingers();
  focused_ = focused;
}

void PointerInput::poll(InputFrame& frame) {
  takePageEdits();
  frame.touches.clear();
  frame.touches.insert(frame.touches.end(), cancelled_.begin(), cancelled_.end());
  cancelled_.clear();
  for (const auto& f : fingers_) {
    platform::TouchPhase phase = platform::TouchPhase::Stationary;
    if (f.began)
      phase = platform::TouchPhase::Began;
    else if (f.ended)
      phase = platform::TouchPhase::Ended;
    else if (f.moved)
      phase = platform::TouchPhase::Moved;
    frame.touches.push_back({f.id, phase, f.position});
  }
  frame.pressed = pressed_;
  frame.released = released_;
  frame.held = held_;
  frame.typedText = typed_;
  frame.backspaces = backspaces_;
  frame.quit = false;  // a page is closed, never quit
  frame.focused = visible_ && focused_;
  frame.width = width_;
  frame.height = height_;

  // What was reported is done with: ended fingers go, the others start the next frame unchanged.
  fingers_.erase(
      std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.ended; }),
      fingers_.end());
  for (auto& f : fingers_) {
    f.began = f.moved = false;
    if (f.endNextFrame) {
      f.endNextFrame = false;
      f.ended = true;
    }
  }
  pressed_.reset();
  released_.reset();
  typed_.clear();
  backspaces_ = 0;
}

}  // namespace velmora::engine
