#pragma once
// The loaded, immutable description of an object hierarchy: what a template or a scene
// entry holds before it is cloned. The asset loaders produce it from JSON; the scene core
// turns it into live objects (and clones of it). Each part's fields are defined once, here: the
// live parts (engine/scene/object_data.hpp) are these same types, or wrap them and add only
// what is resolved or changes at run time, so a new field is one edit.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"

namespace velmora::engine {

// Palette-indexed voxels of one model, as read from a .vox file (MagicaVoxel axes: z up).
struct VoxelModel {
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  struct Voxel {
    std::uint8_t x, y, z, colorIndex;  // colorIndex 1..255 into the palette
    friend bool operator==(const Voxel&, const Voxel&) = default;
  };
  std::vector<Voxel> voxels;
  std::string name;  // the shape's name from the scene graph ("" when unnamed)
  std::array<int, 3> offset{};  // its transform's translation in the scene graph ("_t")
  // Same size, voxels in the same order, name and offset.
  friend bool operator==(const VoxelModel&, const VoxelModel&) = default;
};

// A whole .vox file: its models and its 256-entry palette (entry 0 unused).
struct VoxelFile {
  std::vector<VoxelModel> models;
  std::array<platform::Color32, 256> palette{};
  // Same models and the whole palette, entry 0 included.
  friend bool operator==(const VoxelFile&, const VoxelFile&) = default;
};

// How a material shades.
enum class Shading { Palette, Flat, Ghost, Textured };

// A loaded material.
struct MaterialDesc {
  std::string path;
  Shading shading = Shading::Palette;
  platform::Color32 color;
  std::string texture;  // asset path of the texture ("" for none)
  platform::Vec2 tile{1, 1};
  platform::Vec3 emission;
  bool transparent = false;
  std::map<int, platform::Color32> paletteOverrides;
};

struct MeshDesc {
  std::string model;   // asset path of the .vox file
  std::string part;    // shape name inside it ("" for the first model)
  int modelIndex = 0;  // resolved index into the file's models
  float voxelSize = 1.0f / 16.0f;
  bool pivotBottom = false;  // false: box centred on the origin; true: origin at bottom middle
  std::string material;      // asset path ("" for the palette)
  bool shadows = true;
};

// A box collider's settings besides its box, alike in templates and live colliders.
struct ColliderSettings {
  bool trigger = false;  // reports enters, is not solid
};

// A box collider as a template gives it: the box may be left to fit the meshes.
struct ColliderDesc : ColliderSettings {
  std::optional<platform::Vec3> center;  // absent: fit the meshes
  std::optional<platform::Vec3> size;
};

// A rigid body (templates and live bodies alike).
struct RigidBodyDesc {
  bool kinematic = false;
  float mass = 1.0f;
};

// A light, on while its object is active (templates and live lights alike).
struct LightDesc {
  platform::Color32 color;
  float intensity = 1.0f;
  bool directional = true;
};

struct ParticlesDesc {
  platform::Color32 color;
  float size = 0.1f;
  float lifetime = 1.0f;
  float speedMin = 0.5f, speedMax = 2.0f;
  float spread = 0.5f;
  float gravity = -4.0f;
  float rate = 0;
};

// A perspective camera (templates and live cameras alike).
struct CameraDesc {
  float fov = 60, nearPlane = 0.3f, farPlane = 1000;
};

// What an interface element shows and how, alike in templates and live elements.
struct UiLook {
  platform::UiKind kind = platform::UiKind::Panel;
  platform::Vec2 size{100, 100};
  bool stretch = false;
  platform::Color32 color;
  std::string text;
  int fontSize = 32;
  std::string font;
  platform::Color32 faceColor;
  platform::Color32 outlineColor{0, 0, 0, 0};
  float outlineWidth = 0.15f;
  std::string align = "center";
  bool button = false;
  bool input = false;  // a text entry field (edits its child named "Text")
};

// An interface element as a template gives it: pictures by asset path.
struct UiDesc : UiLook {
  std::string sprite, texture;
  std::optional<bool> hitTestable;  // absent: true for buttons and images, false otherwise
};

struct BehaviourDesc {
  std::string type;
  std::vector<std::pair<std::string, platform::FieldValue>> fields;
};

// One object of a hierarchy.
struct ObjectDesc {
  std::string name;
  std::string tag = "Untagged";
  bool active = true;
  platform::Vec3 position;
  platform::Vec3 rotation;  // Euler degrees, local
  platform::Vec3 scale{1, 1, 1};
  std::optional<MeshDesc> mesh;
  std::optional<ColliderDesc> collider;
  std::optional<RigidBodyDesc> rigidbody;
  std::optional<LightDesc> light;
  std::optional<ParticlesDesc> particles;
  std::optional<CameraDesc> camera;
  std::optional<UiDesc> ui;
  std::vector<BehaviourDesc> behaviours;
  std::vector<ObjectDesc> children;
};

// A loaded scene file.
struct SceneDesc {
  std::string path;
  std::vector<std::string> tags;
  std::string skyTexture;
  platform::Color32 ambient{110, 120, 140, 255};
  std::vector<ObjectDesc> objects;  // template references already expanded
};

}  // namespace velmora::engine
