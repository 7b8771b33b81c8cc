#pragma once
// Finding, creating, cloning and destroying scene objects. Searches see active objects only
// (active in the hierarchy); destroy is deferred to the end of the frame, so a destroyed object
// stays a child of its parent and findable until then.

#include <string_view>
#include <vector>

#include "platform/assets.hpp"
#include "platform/object.hpp"

namespace velmora::platform::scene {

// What a clone's name adds to its source's name.
inline constexpr std::string_view kCloneSuffix = "(Clone)";

// The active object at a path of names from a root ("Canvas/BottomBar/BtnRestart"); none if any
// step is missing or inactive.
Object find(std::string_view path);
// The first active object with that name, in scene order.
Object findByName(std::string_view name);
// The first active object with that tag, in scene order.
Object findByTag(std::string_view tag);
// Replaces out with every active object with that tag, in scene order (reuses out's storage).
void findAllByTag(std::string_view tag, std::vector<Object>& out);
// Replaces out with every active object, in scene order (reuses out's storage).
void findAll(std::vector<Object>& out);

// A new empty root object.
Object create(std::string_view name);
// A clone of a template at a world position and rotation, as a root object named
// "<name>(Clone)", with every part and behaviour copied.
Object clone(Template source, Vec3 position, Quat rotation);
// A clone of a scene object's whole hierarchy (parts, behaviours with their fields, active flags),
// as a root object named "<name>(Clone)".
Object clone(Object source, Vec3 position, Quat rotation);
// Destroys the object and its children at the end of this frame.
void destroy(Object object);

}  // namespace velmora::platform::scene
