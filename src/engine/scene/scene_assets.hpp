#pragma once
// What the scene core needs from the asset side: template descriptions, path-to-handle lookups
// and voxel model sizes (to fit colliders to meshes). The runtime implements it on top of the
// AssetLibrary; tests can run the scene without one (lookups then give empty handles).

#include <string>
#include <string_view>

#include "engine/assets/object_desc.hpp"
#include "platform/assets.hpp"

namespace velmora::engine {

// Asset lookups used while objects are built.
class SceneAssets {
 public:
  virtual ~SceneAssets() = default;
  // The description of a loaded template (null for an empty or unknown handle).
  virtual const ObjectDesc* templateDesc(platform::Template handle) const = 0;
  // The file a template was loaded from, for error messages.
  virtual std::string templateFile(platform::Template handle) const = 0;
  // The material at path (empty when there is none).
  virtual platform::Material material(std::string_view path) = 0;
  // The sprite at path (empty when there is none).
  virtual platform::Sprite sprite(std::string_view path) = 0;
  // The texture at path (empty when there is none).
  virtual platform::Texture texture(std::string_view path) = 0;
  // The voxel model a mesh draws (null when it is not loaded).
  virtual const VoxelModel* voxelModel(const MeshDesc& mesh) = 0;
};

}  // namespace velmora::engine
