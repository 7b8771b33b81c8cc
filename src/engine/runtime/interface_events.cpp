/*
 * Sizes interface elements to the screen and turns touches and typed text into listener calls and
 * text edits. Hit tests use the sizes that layout sets, so layout has to run before process in a
 * frame. Between frames, pressed_ remembers what each finger went down on and focused_ which field
 * takes the keyboard. Both hold ids that are looked up again at each use, because a listener may
 * destroy the element.
 */
#include "engine/runtime/interface_events.hpp"

#include <cmath>
#include <functional>
#include <vector>

#include "engine/scene/scene.hpp"

namespace velmora::engine {
namespace {

// Runs a copy of the listeners: a listener may add listeners or destroy things.
void runListeners(Scene& scene, std::uint32_t element,
                  std::vector<std::function<void()>> UiPart::*which) {
  ObjectData* data = scene.get(element);
  if (!data || !data->ui) return;
  std::vector<std::function<void()>> listeners = (*data->ui).*which;
  for (auto& listener : listeners) listener();
}

// Drops the last UTF-8 code point of text.
void eraseLastCodePoint(std::string& text) {
  if (text.empty()) return;
  // Continuation bytes look like 10xxxxxx, so i walks back to the lead byte: in "a" plus the
  // two-byte é (C3 A9) it goes from 2 to 1, and "a" remains.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

}  // namespace

void InterfaceEvents::layout(Scene& scene, const InputFrame& input) {
  for (std::uint32_t id : scene.uiObjects()) {
    ObjectData* data = scene.get(id);
    if (data->parent == 0 && data->name == "Canvas") {
      platform::Vec3 centre{input.width * 0.5f, input.height * 0.5f, 0};
      if (!(scene.world(*data).position == centre)) scene.setWorldPosition(*data, centre);
      data->ui->size = {static_cast<float>(input.width), static_cast<float>(input.height)};
    } else if (data->ui->stretch) {
      // Copies the parent's size as it is now, so a stretched parent must come earlier in
      // uiObjects() for its new size to arrive in the same pass.
      const ObjectData* parent = scene.get(data->parent);
      if (parent && parent->ui) data->ui->size = parent->ui->size;
    }
  }
}

std::uint32_t InterfaceEvents::hitTest(const Scene& scene, float x, float y) const {
  const std::vector<std::uint32_t>& elements = scene.uiObjects();
  // Later in scene order is drawn on top, so it is asked first.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const ObjectData* data = scene.get(*it);
    if (!data->ui->hitTestable || !scene.isActiveInScene(*it)) continue;
    const WorldTransform& w = scene.world(*data);
    // A mirrored element has a negative scale; fabs keeps its extent positive, so width 200 at
    // scale -0.5 gives 50.
    float halfW = 0.5f * data->ui->size.x * std::fabs(w.scale.x);
    float halfH = 0.5f * data->ui->size.y * std::fabs(w.scale.y);
    // An element without area catches nothing, also at its centre point.
    if (halfW <= 0 || halfH <= 0) continue;
    if (std::fabs(x - w.position.x) <= halfW && std::fabs(y - w.position.y) <= halfH) return *it;
  }
  return 0;
}

void InterfaceEvents::process(Scene& scene, const InputFrame& input) {
  for (const platform::Touch& touch : input.touches) {
    switch (touch.phase) {
      case platform::TouchPhase::Began: {
        std::uint32_t hit = hitTest(scene, touch.position.x, touch.position.y);
        // A miss is stored as 0, which also replaces an older entry of this finger.
        pressed_[touch.fingerId] = hit;
        const ObjectData* data = scene.get(hit);
        // A press on anything but an input field drops the focus. This comes before the listeners,
        // so one that calls focusField has the last word.
        focused_ = data && data->ui && data->ui->input ? hit : 0;
        if (hit) runListeners(scene, hit, &UiPart::downListeners);
        break;
      }
      case platform::TouchPhase::Ended:
      case platform::TouchPhase::Cancelled: {
        auto it = pressed_.find(touch.fingerId);
        if (it == pressed_.end()) break;
        std::uint32_t element = it->second;
        pressed_.erase(it);
        if (!element || !scene.get(element)) break;
        runListeners(scene, element, &UiPart::upListeners);
        // The release listeners have just run and may have hidden or moved the element, so it is
        // tested again. A cancelled touch gets the release but no click.
        if (touch.phase == platform::TouchPhase::Ended && scene.isActiveInScene(element) &&
            hitTest(scene, touch.position.x, touch.position.y) == element)
          runListeners(scene, element, &UiPart::clickListeners);
        break;
      }
      default:
        break;
    }
  }

  // Keyboard text goes to the focused field's child named "Text".
  if (!focused_) return;
  const ObjectData* field = scene.get(focused_);
  if (!field || !scene.isActiveInScene(focused_)) {
    focused_ = 0;
    return;
  }
  if (input.typedText.empty() && input.backspaces == 0) return;
  for (std::uint32_t child : field->children) {
    ObjectData* text = scene.get(child);
    if (text && text->name == "Text" && text->ui) {
      text->ui->text += input.typedText;
      // Backspaces apply after the typed text: "ab" with one backspace in the same frame adds "a".
      for (int i = 0; i < input.backspaces; ++i) eraseLastCodePoint(text->ui->text);
      break;
    }
  }
}

}  // namespace velmora::engine
