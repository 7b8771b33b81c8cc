#pragma once
// Finding interface elements that may be hidden: a search by path sees only active objects, the
// overlays start hidden.

#include <string_view>

#include "platform/object.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

// The direct child of parent with that name, active or not; none when there is no such child.
inline platform::Object childNamed(platform::Object parent, std::string_view name) {
  for (int i = 0; i < parent.childCount(); ++i)
    if (parent.child(i).name() == name) return parent.child(i);
  return {};
}

// The element at a path of child names under "Canvas" ("PauseOverlay/Panel"), active or not.
inline platform::Object canvasElement(std::string_view path) {
  platform::Object at = platform::scene::find("Canvas");
  while (at && !path.empty()) {
    const std::size_t slash = path.find('/');
    at = childNamed(at, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return at;
}

}  // namespace velmora::game
