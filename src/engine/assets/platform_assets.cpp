// The platform asset functions and handle accessors, served by the current asset library.

#include "engine/assets/asset_library.hpp"
#include "platform/assets.hpp"
#include "platform/errors.hpp"

namespace velmora::platform {

namespace {
// Accessors return references, so the fallback has to outlive the call; a temporary string here
// would leave callers with a dangling reference.
const std::string kNone;
// Looked up on every call and not cached, so a change of the current library takes effect at the
// next call. It can be null, which is why each function below tests it first.
engine::AssetLibrary* library() { return engine::currentAssetLibrary(); }
}  // namespace

const std::string& Template::name() const {
  const engine::ObjectDesc* root = library() ? library()->templateRoot(*this) : nullptr;
  return root ? root->name : kNone;
}

const std::string& Material::path() const {
  const engine::MaterialDesc* m = library() ? library()->material(*this) : nullptr;
  return m ? m->path : kNone;
}

const std::string& Texture::path() const {
  return library() ? library()->texturePath(*this) : kNone;
}

float AudioClip::length() const { return library() ? library()->clipLength(*this) : 0.0f; }

const std::string& AudioClip::path() const {
  return library() ? library()->clipPath(*this) : kNone;
}

namespace assets {

Template loadTemplate(std::string_view path) {
  // With no library this load throws, while the other loads return a default-constructed handle.
  if (!library()) throw LoadError(std::string(path), "no asset library to load the template from");
  return library()->loadTemplate(path);
}

Material loadMaterial(std::string_view path) {
  return library() ? library()->loadMaterial(path) : Material{};
}

Sprite loadSprite(std::string_view path) {
  return library() ? library()->loadSprite(path) : Sprite{};
}

Texture loadTexture(std::string_view path) {
  return library() ? library()->loadTexture(path) : Texture{};
}

std::vector<Texture> loadTextures(const std::vector<std::string_view>& paths) {
  // Without a library the result still has one default handle per path, so three paths give three
  // textures and callers can index both vectors alike.
  return library() ? library()->loadTextures(paths) : std::vector<Texture>(paths.size());
}

AudioClip loadClip(std::string_view path) {
  return library() ? library()->loadClip(path) : AudioClip{};
}

}  // namespace assets

}  // namespace velmora::platform
