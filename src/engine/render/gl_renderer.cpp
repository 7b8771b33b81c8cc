#include "engine/render/gl_renderer.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "engine/assets/image.hpp"
#include "engine/render/gl_api.hpp"
#include "engine/render/mip_levels.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/render/shader_sources.hpp"
#include "engine/render/sky_cube.hpp"
#include "engine/render/transparent_edges.hpp"

namespace velmora::engine {

namespace {

constexpr int kPaletteRows = 256;

GLint loc(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

GlRenderer::GlRenderer(std::function<void(std::string_view)> log,
                       const std::filesystem::path& programCacheDir)
    : log_(std::move(log)), planner_(log_) {
  ProgramCache programs(programCacheDir);
  const std::string full = shaders::kWorldFullDefines;
  worldProgram_ = programs.build("world", full + shaders::kWorldVertex,
                                 full + shaders::kWorldFragment);
  worldPlainProgram_ =
      programs.build("world_plain", shaders::kWorldVertex, shaders::kWorldFragment);
  shadowProgram_ = programs.build("shadow", shaders::kShadowVertex, shaders::kShadowFragment);
  skyProgram_ = programs.build("sky", shaders::kSkyVertex, shaders::kSkyFragment);
  skyCopyProgram_ = programs.build("sky_copy", shaders::kSkyVertex, shaders::kSkyCopyFragment);
  uiProgram_ = programs.build("interface", shaders::kUiVertex, shaders::kUiFragment);
  programsRead_ = programs.programsRead();
  programsCompiled_ = programs.programsCompiled();
  makeObjects();
}

GlRenderer::GlRenderer(const GlRenderer& programsOf, std::function<void(std::string_view)> log)
    : log_(std::move(log)), planner_(log_), ownsPrograms_(false) {
  worldProgram_ = programsOf.worldProgram_;
  worldPlainProgram_ = programsOf.worldPlainProgram_;
  shadowProgram_ = programsOf.shadowProgram_;
  skyProgram_ = programsOf.skyProgram_;
  skyCopyProgram_ = programsOf.skyCopyProgram_;
  uiProgram_ = programsOf.uiProgram_;
  makeObjects();
}

bool GlRenderer::drawsWithProgramsOf(const GlRenderer& other) const {
  return worldProgram_ == other.worldProgram_ && worldPlainProgram_ == other.worldPlainProgram_ &&
         shadowProgram_ == other.shadowProgram_ && skyProgram_ == other.skyProgram_ &&
         skyCopyProgram_ == other.skyCopyProgram_ && uiProgram_ == other.uiProgram_;
}

void GlRenderer::makeObjects() {
  auto worldUniforms = [](unsigned p) {
    return WorldUniforms{loc(p, "uViewProj"),   loc(p, "uLightViewProj"), loc(p, "uMeshSize"),
                         loc(p, "uSunOn"),      loc(p, "uSunDir"),        loc(p, "uSunColor"),
                         loc(p, "uAmbientSky"), loc(p, "uAmbientGround"), loc(p, "uPointCount"),
                         loc(p, "uPointPos"),   loc(p, "uPointColor")};
  };
  world_ = worldUniforms(worldProgram_);
  worldPlain_ = worldUniforms(worldPlainProgram_);
  shadowLightViewProj_ = loc(shadowProgram_, "uLightViewProj");
  skyInvViewProj_ = loc(skyProgram_, "uInvViewProj");
  uiScreen_ = loc(uiProgram_, "uScreen");

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glGenBuffers(1, &instanceBuffer_);
  glGenVertexArrays(1, &emptyVao_);

  glGenTextures(1, &paletteTexture_);
  glBindTexture(GL_TEXTURE_2D, paletteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, kPaletteRows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

  glGenTextures(1, &shadowTexture_);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  resizeShadowMap(kShadowMapStep, kShadowMapStep);  // each frame's lists give its size
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  glDrawBuffers(0, nullptr);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  uploadAtlas();  // made at the atlas's first height and cleared to zero
  glActiveTexture(GL_TEXTURE0);

  glGenSamplers(1, &samplerClamp_);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Untextured world draws read the white picture through this one: llvmpipe makes a shader
  // variant per sampler state, and with one filter and no mipmaps it leaves out the level-of-detail
  // work and three of the four texel reads a filtered read costs in every pixel (a branch does not
  // skip the read there: both sides of it run).
  glGenSamplers(1, &samplerPlain_);
  glSamplerParameteri(samplerPlain_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(samplerPlain_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(samplerPlain_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(samplerPlain_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenSamplers(1, &samplerRepeat_);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_WRAP_T, GL_REPEAT);

  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  constexpr GLsizei kUiStride = sizeof(UiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kUiStride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kUiStride, reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kUiStride, reinterpret_cast<void*>(16));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, kUiStride, reinterpret_cast<void*>(20));
  glBindVertexArray(0);

#if !defined(__EMSCRIPTEN__)
  // Cube maps are read across their seams (always so in OpenGL ES 3). Set before the first draw:
  // the driver folds this switch into the state of every sampler, so turning it on later (when
  // the first sky is drawn) made every shader drawn before it compile again in the next frame.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
#endif
  settleWorldVertexLayout();

  for (unsigned p : {worldProgram_, worldPlainProgram_}) {
    glUseProgram(p);
    glUniform1i(loc(p, "uPalette"), 0);
    glUniform1i(loc(p, "uShadow"), 1);
    glUniform1i(loc(p, "uTexture"), 2);  // the full program only
  }
  glUseProgram(skyProgram_);
  glUniform1i(loc(skyProgram_, "uSky"), 0);
  glUseProgram(skyCopyProgram_);
  glUniform1i(loc(skyCopyProgram_, "uSkyKept"), 0);
  glUseProgram(uiProgram_);
  glUniform1i(loc(uiProgram_, "uImage"), 0);
  glUseProgram(0);
}

GlRenderer::~GlRenderer() {
  for (auto& [key, t] : textures_) glDeleteTextures(1, &t.id);
  const unsigned texturesToDelete[] = {paletteTexture_, whiteTexture_, shadowTexture_,
                                       atlasTexture_};
  glDeleteTextures(4, texturesToDelete);
  if (skyCube_) glDeleteTextures(1, &skyCube_);
  const unsigned buffers[] = {vbo_, ibo_, instanceBuffer_, uiVbo_};
  glDeleteBuffers(4, buffers);
  const unsigned vaos[] = {vao_, emptyVao_, uiVao_};
  glDeleteVertexArrays(3, vaos);
  glDeleteFramebuffers(1, &shadowFbo_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (colorRb_) glDeleteRenderbuffers(1, &colorRb_);
  if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
  const unsigned samplers[] = {samplerClamp_, samplerRepeat_, samplerPlain_};
  glDeleteSamplers(3, samplers);
  if (skyFbo_) glDeleteFramebuffers(1, &skyFbo_);
  if (skyKeptTexture_) glDeleteTextures(1, &skyKeptTexture_);
  if (ownsPrograms_)
    for (unsigned p : {worldProgram_, worldPlainProgram_, shadowProgram_, skyProgram_,
                       skyCopyProgram_, uiProgram_})
      glDeleteProgram(p);
}

const GlRenderer::Texture& GlRenderer::texture(const Image& picture, bool withLevels) {
  auto it = textures_.find(&picture);
  if (it != textures_.end() && (it->second.levels || !withLevels)) return it->second;
  // A picture whose pixels were released after another renderer uploaded it (or after this one
  // uploaded it for the interface alone) is decoded again.
  Image spare;
  const Image* source = &withPixels(picture, spare);
  // Filtered reads mix a visible edge with its transparent neighbours: those get the edge's own
  // colour first, in spare (a copy unless the pixels were decoded into it: the picture itself is
  // the asset library's).
  if (hasTransparentPixel(*source)) {
    if (source != &spare) spare = *source;
    fillTransparentColour(spare);
    source = &spare;
  }
  const Image& image = *source;
  uploaded_.push_back(&picture);
  const bool hasPixels = holdsPixels(image);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (it != textures_.end()) {
    // Drawn in the interface first, now in the world: the smaller levels join level 0.
    Texture& t = it->second;
    glBindTexture(GL_TEXTURE_2D, t.id);
    if (hasPixels && image.width == t.width && image.height == t.height) uploadSmallerLevels(image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);  // both as a new texture has
    t.levels = true;
    return t;
  }
  Texture t;
  t.width = image.width;
  t.height = image.height;
  t.levels = withLevels;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  if (!withLevels) {
    // The interface reads level 0 only (its sampler filters without levels): the picture keeps
    // none but it, complete under any sampler, and says so before its storage is made (so the
    // driver makes no room for smaller ones).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  if (hasPixels) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    if (withLevels) uploadSmallerLevels(image);
  } else {
    const std::uint8_t magenta[4] = {255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
  }
  return textures_[&picture] = t;
}

void GlRenderer::uploadSmallerLevels(const Image& image) {
  // The smaller levels made here, not by glGenerateMipmap (see mip_levels.hpp).
  const std::vector<Image> levels = mipLevels(image);
  for (std::size_t i = 0; i < levels.size(); ++i)
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), GL_RGBA8, levels[i].width,
                 levels[i].height, 0, GL_RGBA, GL_UNSIGNED_BYTE, levels[i].pixels.data());
}

void GlRenderer::ensureTarget(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (fbo_ && width == width_ && height == height_) return;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colorRb_);
    glGenRenderbuffers(1, &depthRb_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  width_ = width;
  height_ = height;
}

void GlRenderer::draw(const FrameDesc& frame) {
  planner_.plan(frame, lists_);
  runStepBeforeDraws();
  ensureTarget(lists_.width, lists_.height);
  lastToWindow_ = false;
  execute(lists_, fbo_);
}

void GlRenderer::drawToWindow(const FrameDesc& frame) {
  planner_.plan(frame, lists_);
  runStepBeforeDraws();
  lastToWindow_ = true;
  execute(lists_, 0);
}

void GlRenderer::runStepBeforeDraws() {
  if (beforeDraws_) std::exchange(beforeDraws_, {})();
}

void GlRenderer::endPass(RenderPass pass, double startMs) {
  if (!passTiming_) return;
  glFinish();
  stats_.passMs[static_cast<std::size_t>(pass)] = nowMs() - startMs;
}

void GlRenderer::execute(const DrawLists& lists, unsigned framebuffer) {
  stats_ = {};
  framebuffer_ = framebuffer;
  uploadGeometry();
  uploadPalettes(lists);
  uploadInstances(lists);
  double start = passTiming_ ? nowMs() : 0;
  shadowPass(lists);
  prepareSky(lists);
  endPass(RenderPass::Shadow, start);
  start = passTiming_ ? nowMs() : 0;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, lists.width, lists.height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(lists.clearColor.r, lists.clearColor.g, lists.clearColor.b, 1);
#if defined(__EMSCRIPTEN__)
  glClearDepthf(1.0f);
#else
  glClearDepth(1.0);
#endif
  // With a sky picture every pixel gets a mesh or the sky (drawn where the depth stayed cleared),
  // so clearing the colour would only be written over.
  glClear(lists.sky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  skyCopiedUnder_ = copyKeptSkyUnder(lists);
  opaquePass(lists);
  endPass(RenderPass::Opaque, start);
  start = passTiming_ ? nowMs() : 0;
  skyPass(lists);
  endPass(RenderPass::Sky, start);
  start = passTiming_ ? nowMs() : 0;
  blendPass(lists);
  endPass(RenderPass::Blend, start);
  start = passTiming_ ? nowMs() : 0;
  interfacePass(lists);
  endPass(RenderPass::Interface, start);
  glBindVertexArray(0);
  glUseProgram(0);
  std::uint32_t seen = 0;
  for (const auto* list : {&lists.opaque, &lists.blend})
    for (const DrawBatch& b : *list) seen += b.instanceCount;
  stats_.meshInstances = static_cast<int>(seen);
}

namespace {

// Makes buffer (bound to target) hold capacity bytes, keeping its first keep bytes: the store
// keeps no copy of what it already uploaded, so a larger buffer is filled from the old one.
void growBuffer(unsigned& buffer, GLenum target, std::size_t keep, std::size_t capacity) {
  unsigned grown = 0;
  glGenBuffers(1, &grown);
  glBindBuffer(target, grown);
  glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STATIC_DRAW);
  if (keep > 0) {
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, target, 0, 0, static_cast<GLsizeiptr>(keep));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
  }
  glDeleteBuffers(1, &buffer);
  buffer = grown;
}

}  // namespace

void GlRenderer::uploadGeometry() {
  // Geometry meshed since the last frame (including this frame's new models).
  MeshStore& meshes = planner_.meshes();
  const auto& vertices = meshes.pendingVertices();
  const auto& indices = meshes.pendingIndices();
  if (vertices.empty() && indices.empty()) return;
  glBindVertexArray(vao_);
  const std::size_t vertexCount = meshes.vertexCount(), indexCount = meshes.indexCount();
  const std::size_t firstVertex = meshes.firstPendingVertex(), firstIndex = meshes.firstPendingIndex();
  if (vertexCount > vboCapacity_) {
    // A quarter to spare: geometry is met a few times a session (new models), and the driver
    // keeps every byte of the capacity in memory while a larger step would keep it unused.
    vboCapacity_ = std::max<std::size_t>(vertexCount + vertexCount / 4, 4096);
    growBuffer(vbo_, GL_ARRAY_BUFFER, firstVertex * sizeof(VoxelVertex),
               vboCapacity_ * sizeof(VoxelVertex));
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(firstVertex * sizeof(VoxelVertex)),
                  static_cast<GLsizeiptr>(vertices.size() * sizeof(VoxelVertex)), vertices.data());
  // The index buffer is the vertex array's: bound with it bound.
  if (indexCount > iboCapacity_) {
    iboCapacity_ = std::max<std::size_t>(indexCount + indexCount / 4, 8192);
    growBuffer(ibo_, GL_ELEMENT_ARRAY_BUFFER, firstIndex * 4, iboCapacity_ * 4);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(firstIndex * 4),
                  static_cast<GLsizeiptr>(indices.size() * 4), indices.data());
  meshes.markUploaded();
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(VoxelVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribIPointer(1, 4, GL_UNSIGNED_BYTE, sizeof(VoxelVertex),
                         reinterpret_cast<void*>(offsetof(VoxelVertex, face)));
}

void GlRenderer::uploadPalettes(const DrawLists& lists) {
  if (lists.paletteUploads.empty()) return;
  glBindTexture(GL_TEXTURE_2D, paletteTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const PaletteUpload& up : lists.paletteUploads)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, up.row, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    up.texels.data());
}

void GlRenderer::uploadInstances(const DrawLists& lists) {
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // A fresh store each frame (the driver need not wait for the last frame's draws).
  const std::size_t bytes = lists.instances.size() * sizeof(float);
  if (bytes > instanceCapacity_) instanceCapacity_ = std::max<std::size_t>(bytes * 2, 64 * 1024);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
               GL_STREAM_DRAW);
  if (bytes > 0)
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), lists.instances.data());
  for (int a = 2; a <= 8; ++a) {
    glEnableVertexAttribArray(static_cast<GLuint>(a));
    glVertexAttribDivisor(static_cast<GLuint>(a), 1);
  }
}

void GlRenderer::settleWorldVertexLayout() {
  // Mesa lays a vertex array's attributes out anew (a buffer per attribute instead of shared
  // ones) once their places have moved between draws more than four times, and a new layout is
  // a new vertex-program variant to compile. The instanced attributes of the world move with
  // every batch, so the array is given the layout it keeps here, by moving them between empty
  // draws (which reach that bookkeeping but draw nothing), before any draw compiles a variant.
  // Other drivers draw nothing and keep what they had.
  constexpr int kMoves = 8;
  const std::size_t stride = kInstanceFloats * sizeof(float);
  glUseProgram(worldProgram_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stride * (kMoves + 1)), nullptr,
               GL_STREAM_DRAW);
  for (int a = 2; a <= 8; ++a) {
    glEnableVertexAttribArray(static_cast<GLuint>(a));
    glVertexAttribDivisor(static_cast<GLuint>(a), 1);
  }
  for (int move = 0; move < kMoves; ++move) {
    for (int a = 0; a < 7; ++a)
      glVertexAttribPointer(static_cast<GLuint>(2 + a), 4, GL_FLOAT, GL_FALSE,
                            static_cast<GLsizei>(stride),
                            reinterpret_cast<void*>(static_cast<std::size_t>(move) * stride +
                                                    static_cast<std::size_t>(a) * 16));
    glDrawArraysInstanced(GL_TRIANGLES, 0, 0, 1);
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

void GlRenderer::drawWorldBatches(const std::vector<DrawBatch>& batches, bool opaque) {
  const Image* bound = nullptr;
  unsigned program = 0;
  for (const DrawBatch& b : batches) {
    // Opaque untextured draws out of every point light's reach need none of the full program.
    const bool plain = plainWorld_ && opaque && !b.texture && !b.pointLit;
    const unsigned wanted = plain ? worldPlainProgram_ : worldProgram_;
    if (wanted != program) {
      glUseProgram(wanted);
      program = wanted;
    }
    if (b.texture != bound) {
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, b.texture ? texture(*b.texture, true).id : whiteTexture_);
      glBindSampler(2, b.texture ? samplerRepeat_ : samplerPlain_);
      bound = b.texture;
    }
    glUniform3fv((plain ? worldPlain_ : world_).meshSize, 1, glm::value_ptr(b.mesh->size));
    const int calls = stats_.drawCalls;
    drawBatch(b, false);
    if (plain) stats_.plainWorldDraws += stats_.drawCalls - calls;
  }
}

void GlRenderer::drawBatch(const DrawBatch& b, bool shadowMap) {
  // Instanced attributes start at the batch's first instance (no base-instance draws in GLES 3).
  const std::size_t stride = kInstanceFloats * sizeof(float);
  for (int a = 0; a < 7; ++a)
    glVertexAttribPointer(
        static_cast<GLuint>(2 + a), 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
        reinterpret_cast<void*>(b.firstInstance * stride + static_cast<std::size_t>(a) * 16));
  glFrontFace(b.mirrored ? GL_CCW : GL_CW);
  for (int r = 0; r < b.ranges.count; ++r) {
    const IndexRange& range = b.ranges.ranges[static_cast<std::size_t>(r)];
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<std::size_t>(range.first) * 4),
                            static_cast<GLsizei>(b.instanceCount));
    ++stats_.drawCalls;
    const int triangles = static_cast<int>(range.count / 3 * b.instanceCount);
    stats_.triangles += triangles;
    if (shadowMap) stats_.shadowTriangles += triangles;
  }
}

void GlRenderer::resizeShadowMap(int width, int height) {
  shadowWidth_ = std::clamp(width, 1, kShadowMapSize);
  shadowHeight_ = std::clamp(height, 1, kShadowMapSize);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  // Sixteen bits hold the light's depth finely enough: a step is under 1/100 of the comparison's
  // bias, and half the bytes of 24 (stored in 32) make clearing, drawing and reading the map cheaper.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowWidth_, shadowHeight_, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
  shadowValid_ = false;
}

void GlRenderer::shadowPass(const DrawLists& lists) {
  if (!lists.sun) return;
  for (const DrawBatch& b : lists.shadow) stats_.shadowInstances += static_cast<int>(b.instanceCount);
  if (lists.shadowAsBefore && shadowValid_) {
    stats_.shadowReused = true;
    return;
  }
  if (lists.shadowWidth != shadowWidth_ || lists.shadowHeight != shadowHeight_)
    resizeShadowMap(lists.shadowWidth, lists.shadowHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowWidth_, shadowHeight_);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Only faces turned away from the light go into the map: half the work, and lit faces do not
  // shadow themselves.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Three steps of a 24-bit depth (the offset the map's look was tuned with), in 16-bit steps.
  glPolygonOffset(1.5f, 3.0f / 256.0f);
  glUseProgram(shadowProgram_);
  glUniformMatrix4fv(shadowLightViewProj_, 1, GL_FALSE, glm::value_ptr(lists.lightViewProj));
  glBindVertexArray(vao_);
  for (const DrawBatch& b : lists.shadow) drawBatch(b, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glCullFace(GL_BACK);
  shadowValid_ = true;
}

void GlRenderer::useWorldProgram(const DrawLists& lists) {
  // Both builds get this frame's values (a program keeps its own); the batches pick one.
  for (const auto& [program, u] :
       {std::pair{worldProgram_, world_}, std::pair{worldPlainProgram_, worldPlain_}}) {
    glUseProgram(program);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(lists.viewProj));
    glUniformMatrix4fv(u.lightViewProj, 1, GL_FALSE, glm::value_ptr(lists.lightViewProj));
    glUniform1i(u.sunOn, lists.sun ? 1 : 0);
    glUniform3fv(u.sunDir, 1, glm::value_ptr(lists.sunDirection));
    glUniform3fv(u.sunColor, 1, glm::value_ptr(lists.sunColor));
    glUniform3fv(u.ambientSky, 1, glm::value_ptr(lists.ambientSky));
    glUniform3fv(u.ambientGround, 1, glm::value_ptr(lists.ambientGround));
    glUniform1i(u.pointCount, lists.pointCount);  // location -1 in the plain one: ignored
    glUniform4fv(u.pointPos, 8, glm::value_ptr(lists.pointPosition[0]));
    glUniform4fv(u.pointColor, 8, glm::value_ptr(lists.pointColor[0]));
  }
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, paletteTexture_);
  glBindSampler(0, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glBindSampler(1, 0);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glBindSampler(2, samplerPlain_);
}

void GlRenderer::opaquePass(const DrawLists& lists) {
  if (lists.opaque.empty()) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  useWorldProgram(lists);
  drawWorldBatches(lists.opaque, true);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  glBindSampler(2, 0);
}

void GlRenderer::prepareSky(const DrawLists& lists) {
  skyDirect_ = false;
  if (!lists.sky) return;
  const int w = std::max(1, lists.width), h = std::max(1, lists.height);
  // A view that differs from the last frame's is likely to turn again next frame: the sky goes
  // straight into the frame (only the pixels it shows), and is kept once the view holds still.
  const bool settled = lists.sky == lastSkySource_ && lists.skyInverseViewProj == lastSkyView_;
  lastSkySource_ = lists.sky;
  lastSkyView_ = lists.skyInverseViewProj;
  if (skyKeptValid_ && w == skyKeptWidth_ && h == skyKeptHeight_ && skyKeptSource_ == lists.sky &&
      lists.skyInverseViewProj == skyKeptView_)
    return;
  if (!settled) {
    skyDirect_ = true;
    return;
  }
  if (!skyFbo_) {
    glGenFramebuffers(1, &skyFbo_);
    glGenTextures(1, &skyKeptTexture_);
  }
  if (w != skyKeptWidth_ || h != skyKeptHeight_) {
    glBindTexture(GL_TEXTURE_2D, skyKeptTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, skyKeptTexture_, 0);
    skyKeptWidth_ = w;
    skyKeptHeight_ = h;
  }
  skyKeptValid_ = true;
  skyKeptSource_ = lists.sky;
  skyKeptView_ = lists.skyInverseViewProj;
  glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  useSkyProgram(lists);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void GlRenderer::useSkyProgram(const DrawLists& lists) {
  glBindVertexArray(emptyVao_);
  glUseProgram(skyProgram_);
  glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, glm::value_ptr(lists.skyInverseViewProj));
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, skyCube(*lists.sky));
}

bool GlRenderer::copyKeptSkyUnder(const DrawLists& lists) {
  // Between two pictures of our own with the same format and size the driver copies memory; the
  // meshes are then drawn over the copy. Into a window (whose format is the system's) a blit is a
  // full-screen draw and saves nothing over the copy after the meshes, which reads only the pixels
  // they left.
  if (!lists.sky || skyDirect_ || framebuffer_ == 0 || framebuffer_ != fbo_ ||
      skyKeptWidth_ != lists.width || skyKeptHeight_ != lists.height)
    return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, skyFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  glBlitFramebuffer(0, 0, lists.width, lists.height, 0, 0, lists.width, lists.height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  ++stats_.drawCalls;
  return true;
}

void GlRenderer::skyPass(const DrawLists& lists) {
  // With no picture the clear colour is the sky.
  if (!lists.sky || skyCopiedUnder_) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  if (skyDirect_) {
    useSkyProgram(lists);
  } else {
    glUseProgram(skyCopyProgram_);
    glBindVertexArray(emptyVao_);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, skyKeptTexture_);
  }
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  if (skyDirect_) glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glDepthMask(GL_TRUE);
}

void GlRenderer::blendPass(const DrawLists& lists) {
  if (lists.blend.empty()) return;
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  useWorldProgram(lists);
  drawWorldBatches(lists.blend, false);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  glBindSampler(2, 0);
}

unsigned GlRenderer::skyCube(const Image& picture) {
  if (skyCubeSource_ == &picture && skyCube_) return skyCube_;
  if (!skyCube_) glGenTextures(1, &skyCube_);
  skyCubeSource_ = &picture;
  Image spare;
  const SkyCubeFaces faces = skyCubeFaces(withPixels(picture, spare));
  uploaded_.push_back(&picture);  // a sky met again later is decoded again (a change of world)
  glBindTexture(GL_TEXTURE_CUBE_MAP, skyCube_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 0, GL_RGBA8, faces.side,
                 faces.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, faces.pixels[f].data());
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  return skyCube_;
}

namespace {

// Writes zeros into rows [first, last) of the bound R8 texture of the given width, a band of rows
// at a time, so clearing needs no buffer of the texture's size.
void clearRows(int width, int first, int last) {
  constexpr int kBandRows = 64;
  if (first >= last) return;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * kBandRows, 0);
  for (int y = first; y < last; y += kBandRows)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, std::min(kBandRows, last - y), GL_RED,
                    GL_UNSIGNED_BYTE, zeros.data());
}

}  // namespace

void GlRenderer::uploadAtlas() {
  FontAtlas& atlas = planner_.atlas();
  const bool resized = atlas.height() != atlasHeight_;
  if (!resized && !atlas.clearPending() && atlas.pendingGlyphs().empty()) return;
  glActiveTexture(GL_TEXTURE1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int width = atlas.width();
  if (resized) {
    // A taller texture; the rows the glyphs already use are copied over from the old one (the
    // atlas keeps no copy of its pixels), the rest start at zero.
    unsigned grown = 0;
    glGenTextures(1, &grown);
    glBindTexture(GL_TEXTURE_2D, grown);
    // One level, said before the storage is made (so the driver makes no room for smaller ones).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, atlas.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
    const int kept = atlas.clearPending() ? 0 : std::min(atlasHeight_, atlas.height());
    if (kept > 0) {
      GLint drawn = 0;
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &drawn);
      unsigned from = 0;
      glGenFramebuffers(1, &from);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             atlasTexture_, 0);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, kept);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(drawn));
      glDeleteFramebuffers(1, &from);
    }
    clearRows(width, kept, atlas.height());
    if (atlasTexture_) glDeleteTextures(1, &atlasTexture_);
    atlasTexture_ = grown;
    atlasHeight_ = atlas.height();
  } else {
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    if (atlas.clearPending()) clearRows(width, 0, atlasHeight_);
  }
  for (const FontAtlas::PendingGlyph& g : atlas.pendingGlyphs())
    glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE,
                    g.coverage.data());
  atlas.markUploaded();
}

void GlRenderer::interfacePass(const DrawLists& lists) {
  if (lists.uiVertices.empty()) return;
  uploadAtlas();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(uiProgram_);
  glUniform2f(uiScreen_, static_cast<float>(lists.width), static_cast<float>(lists.height));
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  const std::size_t bytes = lists.uiVertices.size() * sizeof(UiVertex);
  if (bytes > uiCapacity_) uiCapacity_ = std::max<std::size_t>(bytes * 2, 64 * 1024);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), lists.uiVertices.data());
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, samplerClamp_);
  for (const UiBatch& b : lists.ui) {
    glBindTexture(GL_TEXTURE_2D, b.glyphs
                                     ? atlasTexture_
                                     : (b.image ? texture(*b.image, false).id : whiteTexture_));
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++stats_.drawCalls;
  }
  glBindSampler(0, 0);
  glDisable(GL_BLEND);
}

void GlRenderer::present(int windowWidth, int windowHeight) {
  if (!fbo_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::vector<std::uint8_t> GlRenderer::readPixels(int& width, int& height) {
  if (lastToWindow_) {
    // The window's pixels are gone after the swap: the last frame's lists are drawn again here.
    const RenderStats stats = stats_;
    ensureTarget(lists_.width, lists_.height);
    execute(lists_, fbo_);
    stats_ = stats;
  }
  width = width_;
  height = height_;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width_) * height_ * 4);
  if (!fbo_) return rows;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL reads bottom row first; pictures are stored top row first.
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> out(rows.size());
  for (int y = 0; y < height_; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * stride],
                &rows[static_cast<std::size_t>(height_ - 1 - y) * stride], stride);
  return out;
}

bool GlRenderer::writePng(const std::string& path) {
  if (!fbo_ && !lastToWindow_) {
    if (log_) log_("screenshot: no frame was drawn, nothing written to " + path);
    return false;
  }
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels = readPixels(w, h);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // an opaque picture
  if (stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4) == 0) {
    if (log_) log_("screenshot: cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace velmora::engine
