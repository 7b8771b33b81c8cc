#pragma once
// Assets by asset path ("Characters/duck", "Materials/Grass", "Sounds/jump"). Handles are small
// values; an empty handle means "no such asset". Loading the same path twice gives the same handle.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// An object template: a hierarchy that clones are made from.
struct Template {
  std::uint32_t id = 0;
  // True when the handle names a loaded template.
  explicit operator bool() const { return id != 0; }
  // The template's name (its root object's name); clones are named name + "(Clone)".
  const std::string& name() const;
  friend bool operator==(Template, Template) = default;
};

// A material for mesh renderers.
struct Material {
  std::uint32_t id = 0;
  // True when the handle names a loaded material.
  explicit operator bool() const { return id != 0; }
  // The asset path it was loaded from (empty for none).
  const std::string& path() const;
  friend bool operator==(Material, Material) = default;
};

// A sprite for interface images.
struct Sprite {
  std::uint32_t id = 0;
  // True when the handle names a loaded sprite.
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Sprite, Sprite) = default;
};

// A texture: texture images, world pictures, sky textures.
struct Texture {
  std::uint32_t id = 0;
  // True when the handle names a loaded texture.
  explicit operator bool() const { return id != 0; }
  // The asset path it was loaded from (empty for none).
  const std::string& path() const;
  friend bool operator==(Texture, Texture) = default;
};

// A decoded sound.
struct AudioClip {
  std::uint32_t id = 0;
  // True when the handle names a loaded clip.
  explicit operator bool() const { return id != 0; }
  // Length in seconds (0 for none).
  float length() const;
  // The asset path it was loaded from (empty for none).
  const std::string& path() const;
  friend bool operator==(AudioClip, AudioClip) = default;
};

namespace assets {
// The template at path; a missing or malformed template raises LoadError.
Template loadTemplate(std::string_view path);
// The material at path; empty when there is none (no log line); malformed raises LoadError.
Material loadMaterial(std::string_view path);
// The sprite at path; empty with one log line naming the path when missing.
Sprite loadSprite(std::string_view path);
// The texture at path; empty with one log line naming the path when missing.
Texture loadTexture(std::string_view path);
// The textures at paths, as loadTexture gives each (a picture of a few at a time is quicker:
// their files are decoded side by side).
std::vector<Texture> loadTextures(const std::vector<std::string_view>& paths);
// The clip at path; empty with one log line naming the path when missing.
AudioClip loadClip(std::string_view path);
}  // namespace assets

}  // namespace velmora::platform
