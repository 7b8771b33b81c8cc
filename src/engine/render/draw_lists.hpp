#pragma once
// What the GL back end executes for one frame: the matrices and lights of the world passes, one
// buffer of per-instance data, the sorted batches of each pass, the interface's vertices, and the
// palette rows to upload. Made by the front end (frame_planner.hpp) from a FrameDesc, without GL.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh_store.hpp"

namespace velmora::engine {

struct Image;

// Floats per instance in DrawLists::instances: the model matrix, tint, params (palette row,
// shading mode, tile u, tile v), emission (rgb, unused).
constexpr int kInstanceFloats = 28;
// Shading modes (params.y): palette colours, flat tint, see-through ghost, textured.
enum class ShadingMode : int { Palette = 0, Flat = 1, Ghost = 2, Textured = 3 };

// One instanced draw of one model with one set of face directions.
struct DrawBatch {
  const MeshRange* mesh = nullptr;
  MeshDetail detail = MeshDetail::Full;
  const Image* texture = nullptr;  // the picture of textured shading; null: none
  bool mirrored = false;           // the instances' matrices mirror: the winding flips
  std::uint8_t faces = 0x3f;       // face directions drawn (bit per FaceDir)
  FaceRanges ranges;               // the index ranges of those directions
  std::uint32_t firstInstance = 0, instanceCount = 0;
  // Some instance's box reaches into the range of a point light (else no point light adds to
  // any of its pixels).
  bool pointLit = false;
  // Distance from the eye to the batch's first instance (its box centre): the nearest one in
  // opaque batches, the farthest in see-through ones.
  float distance = 0;
};

// A new palette row (256 RGBA entries) for the palette texture.
struct PaletteUpload {
  int row = 0;
  std::array<std::uint8_t, 256 * 4> texels{};
};

// One corner of an interface triangle.
struct UiVertex {
  float x, y, u, v;         // screen pixels from the bottom-left; picture coordinates
  std::uint8_t r, g, b, a;  // tint
  float mode;               // 0 picture, 1 glyph of the font atlas, 2 plain colour
};
static_assert(sizeof(UiVertex) == 24);

// A run of interface triangles that read one texture: a picture, or the font atlas (glyphs);
// plain colours join any batch (neither: plain colours only).
struct UiBatch {
  const Image* image = nullptr;  // the picture of the batch's pictures
  bool glyphs = false;           // the batch's texture is the font atlas
  std::uint32_t first = 0, count = 0;  // vertices
};

// Everything one frame draws, in the order of its passes.
struct DrawLists {
  int width = 1, height = 1;
  glm::vec3 clearColor{0.0f};
  // The world.
  glm::vec3 eye{0.0f};
  glm::mat4 viewProj{1.0f};
  bool sun = false;
  glm::vec3 sunDirection{0, -1, 0}, sunColor{1.0f};
  glm::mat4 lightViewProj{1.0f};
  int shadowWidth = 1, shadowHeight = 1;  // of the shadow map, in texels
  glm::vec3 ambientSky{0.0f}, ambientGround{0.0f};
  int pointCount = 0;
  std::array<glm::vec4, 8> pointPosition{}, pointColor{};  // position and range; colour
  std::vector<float> instances;                          // kInstanceFloats per instance
  std::vector<DrawBatch> shadow;  // into the shadow map, by model
  std::vector<DrawBatch> opaque;  // nearest first, so hidden pixels fail the depth test early
  std::vector<DrawBatch> blend;   // see-through, farthest first, drawn over the sky
  // The shadow casters and the light's projection are those of the previous frame, so a shadow
  // map drawn then still holds.
  bool shadowAsBefore = false;
  // The sky picture (null: the clear colour is the sky) and the inverse of the view's turn.
  const Image* sky = nullptr;
  glm::mat4 skyInverseViewProj{1.0f};
  std::vector<PaletteUpload> paletteUploads;
  // The interface, drawn last.
  std::vector<UiVertex> uiVertices;
  std::vector<UiBatch> ui;
};

}  // namespace velmora::engine
