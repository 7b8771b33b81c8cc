#pragma once
// One frame as the GL renderer draws it: camera, lights, sky, mesh instances, particles and the
// interface items in drawing order. Built from the scene each frame (scene_frame.cpp) and kept free
// of scene types so the renderer can be driven and tested on its own.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets/object_desc.hpp"

namespace velmora::engine {

struct Image;
struct FontData;

// A voxel model placed in the world.
struct MeshInstance {
  const VoxelModel* model = nullptr;       // meshed and uploaded on first use, cached by address
  const VoxelFile* file = nullptr;         // whose palette the model's colour indices refer to
  const MaterialDesc* material = nullptr;  // null: the palette as it is
  const Image* textureImage = nullptr;     // the material's picture (textured shading)
  glm::mat4 world{1.0f};                   // the object's world matrix
  float voxelSize = 1.0f / 16.0f;          // world units per voxel (before the world matrix)
  bool pivotBottom = false;                // origin at the middle of the bottom face, else centre
  bool castsShadows = true;
};

// A particle drawn as a small cube.
struct ParticleInstance {
  glm::vec3 position{0.0f};
  float size = 0.1f;
  glm::vec4 color{1.0f};  // 0..1, alpha fades it
};

// A point light (the police car's flashing light).
struct PointLightDesc {
  glm::vec3 position{0.0f};
  glm::vec3 color{1.0f};  // colour times intensity
  float range = 6.0f;     // no light at this distance and beyond
};

// Horizontal placement of text lines inside their element.
enum class TextAlign { Left, Center, Right };

// One interface item: an image (sprite, texture or plain colour) or a text, in screen pixels from
// the bottom-left corner.
struct UiItem {
  enum class Kind { Image, Text } kind = Kind::Image;
  glm::vec2 center{0.0f};        // the element's reference point
  glm::vec2 size{0.0f};          // width and height after scale; a negative one mirrors an image
  glm::vec4 color{1.0f};         // image tint, 0..1
  const Image* image = nullptr;  // null: a plain colour rectangle
  // Text only.
  std::string_view text;
  const FontData* font = nullptr;  // null: the renderer's default font
  float fontSize = 32;             // pixels, after scale
  glm::vec4 faceColor{1.0f};
  glm::vec4 outlineColor{0.0f};
  float outlineWidth = 0.15f;  // outline thickness as a fraction of the font size
  TextAlign align = TextAlign::Center;
  bool caret = false;  // draw the entry caret after the text
};

// Everything drawn in one frame.
struct FrameDesc {
  int width = 1280, height = 720;  // target size in pixels
  // Camera: world matrix (position and rotation; scale ignored) and perspective.
  glm::mat4 cameraWorld{1.0f};
  float fovDegrees = 60, nearPlane = 0.3f, farPlane = 1000;
  // The directional light: shines along direction; off in the night world.
  bool sunOn = true;
  glm::vec3 sunDirection{0.3f, -1.0f, 0.5f};
  glm::vec3 sunColor{1.0f};  // colour times intensity
  std::vector<PointLightDesc> pointLights;
  // Sky: an equirectangular picture (null: a plain colour) and the ambient light taken from it.
  const Image* skyTexture = nullptr;
  glm::vec3 skyFallbackColor{0.19f, 0.30f, 0.47f};
  glm::vec3 sceneAmbient{0.43f, 0.47f, 0.55f};  // used while no sky picture lights the scene
  std::uint64_t ambientVersion = 0;             // a change recomputes the ambient from the sky
  std::vector<MeshInstance> meshes;
  std::vector<ParticleInstance> particles;
  std::vector<UiItem> ui;  // in drawing order: later items on top
};

}  // namespace velmora::engine
