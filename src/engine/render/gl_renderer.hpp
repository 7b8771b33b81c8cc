#pragma once

#include <array>
// The OpenGL 3.3 core renderer (shaders kept to what GLES 3.0 also has). Draws a FrameDesc into its
// own framebuffer: shadow map from the directional light, voxel meshes instanced per model and
// material kind, particles as instanced cubes, the sky from an equirectangular picture, then the
// interface in batches. The finished frame can be shown on the window or read back as pixels.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/font_atlas.hpp"
#include "engine/render/frame_desc.hpp"
#include "engine/render/voxel_mesher.hpp"

namespace velmora::engine {

// Counts of the last frame.
struct RenderStats {
  int drawCalls = 0;
  int meshInstances = 0;
  int triangles = 0;        // in every pass
  int shadowTriangles = 0;  // of them, in the shadow map
  int shadowInstances = 0;
};

// Draws frames with the GL context that is current when it is made.
class GlRenderer {
 public:
  // log receives one line per problem (a font that does not load, a failed screenshot).
  explicit GlRenderer(std::function<void(std::string_view)> log = {});
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the frame into the renderer's framebuffer (sized to frame.width x frame.height).
  void draw(const FrameDesc& frame);
  // Copies the last frame to the default framebuffer of a window of the given size.
  void present(int windowWidth, int windowHeight);
  // The last frame as RGBA8, first row at the top.
  std::vector<std::uint8_t> readPixels(int& width, int& height);
  // Writes the last frame as a PNG; false (with a log line) when it cannot.
  bool writePng(const std::string& path);
  // Counts of the last frame.
  const RenderStats& stats() const { return stats_; }
  // The font used for texts that name none (or whose font is missing).
  void setDefaultFont(const FontData* font) { defaultFont_ = font; }
  // Meshes a model now (at load) so that its first frame does not; cached by address.
  void prepareModel(const VoxelModel& model);

 private:
  struct MeshRange {
    std::uint32_t firstIndex = 0, indexCount = 0;
    // A coarser copy (voxels merged two by two along each axis) for the shadow map.
    std::uint32_t shadowFirstIndex = 0, shadowIndexCount = 0;
    glm::vec3 size{1.0f};  // voxels
    // Indices per face direction (+x, -x, +y, -y, +z, -z), in that order within each range, so
    // the directions an instance cannot show are left out of its draw; empty when not grouped.
    std::array<std::uint32_t, 6> faceCounts{}, shadowFaceCounts{};
    bool grouped = false;
  };
  struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;
  };
  struct Batch;

  const MeshRange& mesh(const VoxelModel& model);
  int paletteRow(const VoxelFile* file, const MaterialDesc* material);
  const Texture& texture(const Image& image, bool repeat);
  void ensureTarget(int width, int height);
  void updateAmbient(const FrameDesc& frame);
  void drawWorld(const FrameDesc& frame);
  unsigned skyCube(const Image& image);
  void prepareSky(const FrameDesc& frame, const glm::mat4& viewProj, const glm::vec3& eye);
  void drawSky(const FrameDesc& frame);
  void drawUi(const FrameDesc& frame);
  void uploadAtlas();

  std::function<void(std::string_view)> log_;
  RenderStats stats_;

  // Programs and uniforms.
  unsigned worldProgram_ = 0, pointLightProgram_ = 0, shadowProgram_ = 0, skyProgram_ = 0,
           uiProgram_ = 0;
  // Geometry of every meshed model in one vertex and one index buffer.
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0, instanceBuffer_ = 0;
  std::vector<VoxelVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::size_t vboCapacity_ = 0, iboCapacity_ = 0, uploadedVertices_ = 0, uploadedIndices_ = 0;
  std::unordered_map<const VoxelModel*, MeshRange> meshes_;
  MeshRange cube_;
  std::vector<float> instanceData_;
  std::size_t instanceCapacity_ = 0;
  // Palettes (with material overrides) as rows of one texture.
  unsigned paletteTexture_ = 0;
  std::map<std::pair<const void*, const void*>, int> paletteRows_;
  // Pictures by address.
  std::unordered_map<const void*, Texture> textures_;
  unsigned whiteTexture_ = 0;
  // Sampler objects: a picture is uploaded once and each use picks its filtering and wrapping.
  unsigned samplerClamp_ = 0, samplerRepeat_ = 0;
  // Shadow map.
  unsigned shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowSize_ = 1024;
  // Offscreen target.
  unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  int width_ = 0, height_ = 0;
  // Sky and ambient light.
  unsigned emptyVao_ = 0;
  unsigned skyCopyProgram_ = 0, skyFbo_ = 0, skyLowTexture_ = 0;  // the half-resolution sky
  int skyLowWidth_ = 0, skyLowHeight_ = 0;
  bool skyLowValid_ = false;
  const Image* skyLowSource_ = nullptr;
  glm::mat4 skyLowView_{1.0f};            // the turn of the view it was drawn for
  unsigned skyCube_ = 0;                  // the sky picture as a cube map
  const Image* skyCubeSource_ = nullptr;  // the picture it was made from
  glm::vec3 ambientSky_{0.43f, 0.47f, 0.55f}, ambientGround_{0.3f, 0.3f, 0.3f};
  std::uint64_t ambientVersion_ = ~0ull;
  // Interface.
  std::unique_ptr<FontAtlas> atlas_;
  unsigned atlasTexture_ = 0, uiVao_ = 0, uiVbo_ = 0;
  std::size_t uiCapacity_ = 0;
  const FontData* defaultFont_ = nullptr;
};

}  // namespace velmora::engine
