#pragma once
// The OpenGL 3.3 core renderer (shaders kept to what GLES 3.0 / WebGL2 also has). draw() has the
// front end (FramePlanner) turn a FrameDesc into draw lists and then executes them: the shadow map
// from the directional light, the opaque voxel meshes nearest first (instanced per model), the
// sky where nothing covered it, the see-through meshes farthest first, then the interface. This
// back end is the only code that calls GL. Frames go to the renderer's own framebuffer (read back
// as pixels, copied to a window) or straight to the window's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/draw_lists.hpp"
#include "engine/render/font_atlas.hpp"
#include "engine/render/frame_desc.hpp"
#include "engine/render/frame_planner.hpp"

namespace velmora::engine {

// The passes of a frame, in their order (for per-pass timing).
enum class RenderPass { Shadow, Opaque, Sky, Blend, Interface, Count };

// Counts of the last frame.
struct RenderStats {
  int drawCalls = 0;
  int meshInstances = 0;
  int triangles = 0;        // in every pass
  int shadowTriangles = 0;  // of them, in the shadow map
  int shadowInstances = 0;
  bool shadowReused = false;  // the shadow map of the frame before was still right
  int plainWorldDraws = 0;    // draw calls with the world program without pictures and lights
  // Milliseconds per pass, measured only with setPassTiming(true) (which finishes each pass).
  std::array<double, static_cast<int>(RenderPass::Count)> passMs{};
};

// Draws frames with the GL context that is current when it is made.
class GlRenderer {
 public:
  // log receives one line per problem (a font that does not load, a failed screenshot);
  // programCacheDir keeps linked programs between starts (empty: none). Raises ShaderError when
  // a shader does not compile or link.
  explicit GlRenderer(std::function<void(std::string_view)> log = {},
                      const std::filesystem::path& programCacheDir = {});
  // A renderer on the same context as programsOf drawing with its programs (not copies of them):
  // the shader variants the driver makes for this one's draws are then programsOf's too (Mesa
  // keeps them per program). programsOf must outlive it.
  GlRenderer(const GlRenderer& programsOf, std::function<void(std::string_view)> log);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the frame into the renderer's framebuffer (sized to frame.width x frame.height).
  void draw(const FrameDesc& frame);
  // Draws the frame straight into the default framebuffer of the current window (no copy).
  void drawToWindow(const FrameDesc& frame);
  // Copies the last frame drawn into the renderer's framebuffer to the window's.
  void present(int windowWidth, int windowHeight);
  // The last frame as RGBA8, first row at the top (drawn again offscreen when it went to the
  // window).
  std::vector<std::uint8_t> readPixels(int& width, int& height);
  // Writes the last frame as a PNG; false (with a log line) when it cannot.
  bool writePng(const std::string& path);
  // Counts of the last frame.
  const RenderStats& stats() const { return stats_; }
  // Whether each pass is finished and timed (slower; for benchmarks).
  void setPassTiming(bool on) { passTiming_ = on; }
  // Whether opaque untextured meshes out of every point light's reach are drawn with the world
  // program built without pictures and point lights (on; off draws all with the full one, to
  // compare).
  void setPlainWorldProgram(bool on) { plainWorld_ = on; }
  // The font used for texts that name none (or whose font is missing).
  void setDefaultFont(const FontData* font) { planner_.setDefaultFont(font); }
  // Meshes a model now (at load) so that its first frame does not.
  void prepareModel(const VoxelModel& model) { planner_.prepareModel(model); }
  // The front end (its options, for comparisons in tests and benchmarks).
  FramePlanner& planner() { return planner_; }
  // Pictures copied to the GPU since the last call, a sky's as its cube (this renderer reads
  // their pixels again only through withPixels: a sky met again, the ambient light of a sky).
  std::vector<const Image*> takeUploaded() { return std::exchange(uploaded_, {}); }
  // Runs once, in the next frame drawn, after its planning and before its first GL call (so the
  // step may hand this renderer's context back from another thread).
  void runBeforeNextDraws(std::function<void()> step) { beforeDraws_ = std::move(step); }
  // Gives the offscreen target its storage for frames of width x height now (at load), so the
  // first frame does not.
  void reserveTarget(int width, int height) { ensureTarget(width, height); }
  // Whether this renderer draws with other's programs (one made sharing them, or other itself).
  bool drawsWithProgramsOf(const GlRenderer& other) const;
  // Programs read from the program cache and compiled when the renderer was made.
  int programsRead() const { return programsRead_; }
  int programsCompiled() const { return programsCompiled_; }

 private:
  struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;
    bool levels = false;  // has its smaller levels (a world draw read it)
  };

  // Finds the programs' uniforms and makes the buffers, pictures and samplers every frame uses.
  void makeObjects();
  void runStepBeforeDraws();
  void execute(const DrawLists& lists, unsigned framebuffer);
  void uploadGeometry();
  void uploadPalettes(const DrawLists& lists);
  void uploadInstances(const DrawLists& lists);
  // Gives the world's vertex array the attribute layout the driver keeps for it (see the body).
  void settleWorldVertexLayout();
  void shadowPass(const DrawLists& lists);
  // Gives the shadow map storage of width x height texels (its old contents are gone).
  void resizeShadowMap(int width, int height);
  void opaquePass(const DrawLists& lists);
  void skyPass(const DrawLists& lists);
  // Copies the kept sky into the frame before the meshes where that is a plain copy (our own
  // target); true when done, and the sky pass then has nothing left to draw.
  bool copyKeptSkyUnder(const DrawLists& lists);
  void prepareSky(const DrawLists& lists);
  void useSkyProgram(const DrawLists& lists);
  void blendPass(const DrawLists& lists);
  void interfacePass(const DrawLists& lists);
  void useWorldProgram(const DrawLists& lists);
  void drawBatch(const DrawBatch& batch, bool shadowMap);
  // Draws batches with a world program (the plain one where it can: opaque, untextured, no point
  // lights), binding each batch's texture when it changes.
  void drawWorldBatches(const std::vector<DrawBatch>& batches, bool opaque);
  void endPass(RenderPass pass, double startMs);
  // The picture's texture, uploaded at its first use; withLevels: with its smaller levels (the
  // world's sampler reads them; the interface's reads level 0 only), added when a picture the
  // interface uploaded is met in the world.
  const Texture& texture(const Image& image, bool withLevels);
  // Uploads levels 1 to the last of image into the bound texture.
  void uploadSmallerLevels(const Image& image);
  unsigned skyCube(const Image& image);
  void ensureTarget(int width, int height);
  void uploadAtlas();

  std::function<void(std::string_view)> log_;
  std::function<void()> beforeDraws_;
  FramePlanner planner_;
  DrawLists lists_;
  RenderStats stats_;
  bool passTiming_ = false;
  bool plainWorld_ = true;
  bool lastToWindow_ = false;
  unsigned framebuffer_ = 0;  // the one being drawn into
  int programsRead_ = 0, programsCompiled_ = 0;
  bool ownsPrograms_ = true;  // false: they are another renderer's (deleted with it)

  // Programs and their uniform locations.
  unsigned worldProgram_ = 0, worldPlainProgram_ = 0, shadowProgram_ = 0, skyProgram_ = 0,
           uiProgram_ = 0;
  struct WorldUniforms {
    int viewProj, lightViewProj, meshSize, sunOn, sunDir, sunColor, ambientSky, ambientGround,
        pointCount, pointPos, pointColor;
  } world_{}, worldPlain_{};
  int shadowLightViewProj_ = -1, skyInvViewProj_ = -1, uiScreen_ = -1;
  // Geometry of every meshed model in one vertex and one index buffer, and the instances.
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0, instanceBuffer_ = 0;
  std::size_t vboCapacity_ = 0, iboCapacity_ = 0;
  std::size_t instanceCapacity_ = 0;
  // Palettes (with material overrides) as rows of one texture.
  unsigned paletteTexture_ = 0;
  // Pictures by address.
  std::unordered_map<const void*, Texture> textures_;
  std::vector<const Image*> uploaded_;  // since the last takeUploaded
  unsigned whiteTexture_ = 0;
  // Sampler objects: a picture is uploaded once and each use picks its filtering and wrapping.
  unsigned samplerClamp_ = 0, samplerRepeat_ = 0, samplerPlain_ = 0;
  // Shadow map; valid once drawn (a frame with the same casters keeps it).
  unsigned shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowWidth_ = 0, shadowHeight_ = 0;  // of the shadow map's storage, in texels
  bool shadowValid_ = false;
  // Offscreen target.
  unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  int width_ = 0, height_ = 0;
  // Sky.
  unsigned emptyVao_ = 0;
  // The sky kept at the screen's size for the view it was drawn for.
  unsigned skyCopyProgram_ = 0, skyFbo_ = 0, skyKeptTexture_ = 0;
  int skyKeptWidth_ = 0, skyKeptHeight_ = 0;
  bool skyKeptValid_ = false;
  const Image* skyKeptSource_ = nullptr;
  glm::mat4 skyKeptView_{1.0f};
  // The last frame's sky and view, to tell a settled view from a turning one.
  const Image* lastSkySource_ = nullptr;
  glm::mat4 lastSkyView_{0.0f};
  bool skyDirect_ = false;  // this frame's sky is drawn straight into the frame
  bool skyCopiedUnder_ = false;  // this frame's kept sky was copied in before the meshes
  unsigned skyCube_ = 0;                  // the sky picture as a cube map
  const Image* skyCubeSource_ = nullptr;  // the picture it was made from
  // Interface.
  unsigned atlasTexture_ = 0, uiVao_ = 0, uiVbo_ = 0;
  int atlasHeight_ = 0;  // rows of the atlas texture (it grows with the atlas)
  std::size_t uiCapacity_ = 0;
};

}  // namespace velmora::engine
