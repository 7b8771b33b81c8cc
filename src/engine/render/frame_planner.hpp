#pragma once
// The renderer's front end: turns a FrameDesc into DrawLists (frustum and shadow fitting, culling
// of models and of face directions, material decoding, level of detail, sorting and batching,
// interface layout). Pure: no GL, so it is tested on its own; only the back end calls GL.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/render/draw_lists.hpp"
#include "engine/render/font_atlas.hpp"
#include "engine/render/frame_desc.hpp"
#include "engine/render/mesh_store.hpp"

namespace velmora::engine {

// Choices of the front end that tests and benchmarks switch off to compare.
struct PlanOptions {
  bool faceCulling = true;  // leave out face directions that cannot face the camera (or light)
  bool farDetail = true;    // far models with their coarse mesh
};

// How far from the camera (along its view) shadows are drawn, in world units.
constexpr float kShadowDistance = 20.0f;
// The shadow map's texels: the sphere around the part of the view that gets shadows is this many
// texels across, and the map is never larger (its fitting snaps to them).
constexpr int kShadowMapSize = 1024;
// The map's sides are multiples of this many texels, so a turning view seldom resizes it.
constexpr int kShadowMapStep = 32;

// Width of the glyph atlas in pixels, and the most rows it grows to.
constexpr int kFontAtlasSide = 2048;

// Makes the draw lists of frames; keeps the meshes, palette rows and glyphs it made.
class FramePlanner {
 public:
  // log receives one line per problem (a font that does not load).
  explicit FramePlanner(std::function<void(std::string_view)> log = {});
  // The lists of one frame (out is reused from frame to frame to keep its memory).
  void plan(const FrameDesc& frame, DrawLists& out);
  // Meshes a model now (at load) so that its first frame does not.
  void prepareModel(const VoxelModel& model) { meshes_.mesh(model); }
  // The font used for texts that name none (or whose font is missing).
  void setDefaultFont(const FontData* font) { defaultFont_ = font; }
  void setOptions(const PlanOptions& options) { options_ = options; }
  MeshStore& meshes() { return meshes_; }
  FontAtlas& atlas() { return *atlas_; }
  // Starts a new, empty glyph atlas of the rows given (see FontAtlas), e.g. one that starts at its
  // full height to compare with.
  void restartAtlas(int firstHeight, int firstLimit) {
    atlas_ = std::make_unique<FontAtlas>(kFontAtlasSide, log_, firstHeight, firstLimit);
  }

 private:
  void planWorld(const FrameDesc& frame, DrawLists& out);
  void planUi(const FrameDesc& frame, DrawLists& out);
  void updateAmbient(const FrameDesc& frame);
  int paletteRow(const VoxelFile* file, const MaterialDesc* material, DrawLists& out);

  std::function<void(std::string_view)> log_;
  PlanOptions options_;
  MeshStore meshes_;
  std::vector<std::pair<const VoxelModel*, bool>> newModels_;  // this frame's, for meshes_.prepare
  std::unique_ptr<FontAtlas> atlas_;
  const FontData* defaultFont_ = nullptr;
  std::map<std::pair<const void*, const void*>, int> paletteRows_;
  glm::vec3 ambientSky_{0.43f, 0.47f, 0.55f}, ambientGround_{0.3f, 0.3f, 0.3f};
  std::uint64_t ambientVersion_ = ~0ull;
  // The shadow pass of the previous frame, to tell when it would draw the same map again.
  glm::mat4 lastLightViewProj_{0.0f};
  std::vector<float> lastShadowInstances_;
  std::vector<DrawBatch> lastShadowBatches_;
};

}  // namespace velmora::engine
