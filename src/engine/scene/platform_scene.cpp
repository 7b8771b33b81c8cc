// The platform's scene functions: searches, creation, clones and deferred destroy.

#include <string>

#include "engine/runtime/runtime.hpp"
#include "platform/errors.hpp"
#include "platform/scene.hpp"

namespace velmora::platform::scene {
namespace {

engine::Scene* currentScene() {
  engine::Runtime* rt = engine::Runtime::current();
  return rt ? &rt->scene() : nullptr;
}

// Places a fresh root at a world position and rotation and names it "<name>(Clone)".
Object placeClone(engine::Scene& s, std::uint32_t id, Vec3 position, Quat rotation) {
  engine::ObjectData* d = s.get(id);
  if (!d) return Object();
  d->name += kCloneSuffix;
  s.setWorldPose(*d, position, rotation);
  return Object(id);
}

}  // namespace

Object find(std::string_view path) {
  engine::Scene* s = currentScene();
  return s ? Object(s->find(path)) : Object();
}

Object findByName(std::string_view name) {
  engine::Scene* s = currentScene();
  return s ? Object(s->findByName(name)) : Object();
}

Object findByTag(std::string_view tag) {
  engine::Scene* s = currentScene();
  return s ? Object(s->findByTag(tag)) : Object();
}

void findAllByTag(std::string_view tag, std::vector<Object>& out) {
  engine::Scene* s = currentScene();
  if (s)
    s->findAllByTag(tag, out);
  else
    out.clear();
}

void findAll(std::vector<Object>& out) {
  engine::Scene* s = currentScene();
  if (s)
    s->findAll(out);
  else
    out.clear();
}

Object create(std::string_view name) {
  engine::Scene* s = currentScene();
  return s ? Object(s->create(name)) : Object();
}

Object clone(Template source, Vec3 position, Quat rotation) {
  engine::Scene* s = currentScene();
  if (!s || !s->assets()) return Object();
  const engine::ObjectDesc* desc = s->assets()->templateDesc(source);
  if (!desc) return Object();
  // A behaviour or field the template names but the game does not have is a content fault:
  // LoadError, which ends the program with one line naming the template's file.
  std::uint32_t id = s->build(*desc, 0, s->assets()->templateFile(source));
  return placeClone(*s, id, position, rotation);
}

Object clone(Object source, Vec3 position, Quat rotation) {
  engine::Scene* s = currentScene();
  if (!s || !s->get(source.id())) return Object();
  return placeClone(*s, s->clone(source.id()), position, rotation);
}

void destroy(Object object) {
  if (engine::Scene* s = currentScene()) s->destroy(object.id());
}

}  // namespace velmora::platform::scene
