#include "engine/render/gl_renderer.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/image.hpp"
#include "engine/render/gl_api.hpp"

namespace velmora::engine {

namespace {

// Shaders use only what GLSL ES 3.00 also has, so a phone build swaps the version line only.
#if defined(__EMSCRIPTEN__)
constexpr const char* kVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp sampler2DShadow;\nprecision highp samplerCube;\n";
#else
constexpr const char* kVersion = "#version 330 core\n";
#endif

// Lighting that is the same across a voxel face (ambient by facing and occlusion, the sun's angle,
// point lights) is worked out per vertex; per pixel only the shadow map is read.
constexpr const char* kWorldVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in uvec4 aInfo;  // face, ambient occlusion, palette entry, unused
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iTint;
layout(location = 7) in vec4 iParams;    // palette row, mode, tile u, tile v
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uMeshSize;
uniform sampler2D uPalette;
uniform int uSunOn;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uPointCount;
uniform vec4 uPointPos[8];    // position, range
uniform vec4 uPointColor[8];
out vec4 vLit;       // colour lit by everything but the sun (and emission), alpha
out vec3 vSun;       // colour lit by the sun where it is not in shadow
out vec3 vShadowPos; // place in the shadow map (the light's projection is orthographic)
out vec2 vUv;
flat out int vTextured;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 world = m * vec4(aPos, 1.0);
  int face = int(aInfo.x);
  int axis = face / 2;
  // The face's own axis, outward; for rotations and scales (mirroring included) the matrix takes
  // it to the world normal's direction, so no inverse is needed.
  vec3 local = vec3(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0) *
               (face - axis * 2 == 0 ? 1.0 : -1.0);
  vec3 n = normalize(mat3(m) * local);
  int mode = int(iParams.y + 0.5);
  vec4 base = iTint;
  if (mode == 0) base *= texelFetch(uPalette, ivec2(int(aInfo.z), int(iParams.x + 0.5)), 0);
  vTextured = mode == 3 ? 1 : 0;
  vec3 p = aPos / uMeshSize;
  vec2 uv = axis == 0 ? p.zy : (axis == 1 ? p.xz : p.xy);
  vUv = uv * iParams.zw;
  float ao = mix(0.45, 1.0, float(aInfo.y) / 3.0);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) * ao;
#ifdef POINT_LIGHTS
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - world.xyz;
    float dist = max(length(d), 1e-4);
    float att = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
    ambient += uPointColor[i].rgb * (max(dot(n, d / dist), 0.0) * 0.7 + 0.3) * att * att;
  }
#endif
  vLit = vec4(base.rgb * ambient + iEmission.rgb, base.a);
  vSun = uSunOn == 1 ? base.rgb * uSunColor * max(dot(n, -uSunDir), 0.0) : vec3(0.0);
  vShadowPos = (uLightViewProj * vec4(world.xyz + n * 0.03, 1.0)).xyz * 0.5 + 0.5;
  gl_Position = uViewProj * world;
}
)";
constexpr const char* kWorldFs = R"(
precision highp float;
in vec4 vLit;
in vec3 vSun;
in vec3 vShadowPos;
in vec2 vUv;
flat in int vTextured;
uniform sampler2DShadow uShadow;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec3 color = vLit.rgb;
  if (vSun.r + vSun.g + vSun.b > 0.0) {
    vec3 lc = vShadowPos;
    float lit = 1.0;
    if (lc.x > 0.0 && lc.x < 1.0 && lc.y > 0.0 && lc.y < 1.0 && lc.z < 1.0)
      lit = texture(uShadow, vec3(lc.xy, lc.z - 0.0015));
    color += vSun * lit;
  }
  if (vTextured == 1) color *= texture(uTexture, vUv).rgb;
  fragColor = vec4(color, vLit.a);
}
)";

constexpr const char* kShadowVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

constexpr const char* kShadowFs = R"(
precision mediump float;
void main() {}
)";

// The sky: the equirectangular picture is turned into a cube map once, so a pixel costs one
// lookup along its view ray (interpolated as a homogeneous vector across the screen).
constexpr const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec4 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vRay = uInvViewProj * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
precision highp float;
in vec4 vRay;
uniform samplerCube uSky;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uSky, vRay.xyz / vRay.w).rgb, 1.0); }
)";

// Copies the half-resolution sky under the meshes (only where the depth buffer is still empty).
constexpr const char* kSkyCopyFs = R"(
precision mediump float;
uniform sampler2D uSkyLow;
uniform vec2 uInvSize;
out vec4 fragColor;
void main() { fragColor = texture(uSkyLow, gl_FragCoord.xy * uInvSize); }
)";

constexpr const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out int vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vMode = int(aMode + 0.5);
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFs = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
flat in int vMode;
uniform sampler2D uImage;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  if (vMode == 0) fragColor = texture(uImage, vUv) * vColor;
  else if (vMode == 1) fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
  else fragColor = vColor;
}
)";

unsigned compile(GLenum type, const char* body, std::string& error) {
  const unsigned shader = glCreateShader(type);
  const char* sources[2] = {kVersion, body};
  glShaderSource(shader, 2, sources, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[2048] = {};
    glGetShaderInfoLog(shader, sizeof info, nullptr, info);
    error += info;
  }
  return shader;
}

unsigned program(const char* vs, const char* fs, std::function<void(std::string_view)>& log) {
  std::string error;
  const unsigned v = compile(GL_VERTEX_SHADER, vs, error);
  const unsigned f = compile(GL_FRAGMENT_SHADER, fs, error);
  const unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[2048] = {};
    glGetProgramInfoLog(p, sizeof info, nullptr, info);
    error += info;
  }
  glDeleteShader(v);
  glDeleteShader(f);
  if (!error.empty() && log) log("render: shader problem: " + error);
  return p;
}

GLint loc(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

glm::vec4 toVec4(platform::Color32 c) { return glm::vec4(c.r, c.g, c.b, c.a) / 255.0f; }

constexpr int kInstanceFloats = 28;  // mat4, tint, params, emission
constexpr int kPaletteRows = 256;
// How far from the camera shadows are drawn (world units).
constexpr float kShadowDistance = 20.0f;

// Counts a mesh's indices per face direction; false when the directions are not in order (then
// the mesh is always drawn whole).
bool countFaces(const VoxelMesh& m, std::array<std::uint32_t, 6>& counts) {
  counts = {};
  int last = 0;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const int face = m.vertices[m.indices[i]].face;
    if (face < last || face > 5) return false;
    last = face;
    counts[static_cast<std::size_t>(face)] += 3;
  }
  return true;
}

// A grouped mesh's indices repeat its face directions in this order (the first six are the whole
// mesh), so that the directions an instance can show are mostly one contiguous window: every
// choice of one side per axis is, and so is both x sides with one side of y and z (a model
// straight ahead); the rest take two windows.
constexpr std::array<int, 13> kFaceOrder = {1, 2, 4, 0, 3, 5, 1, 5, 2, 0, 1, 4, 3};

// A window of kFaceOrder: first position and length.
struct FaceWindow {
  std::uint8_t start = 0, length = 0;
};

// For each set of face directions, the fewest windows of kFaceOrder that draw exactly that set.
struct FacePlan {
  std::array<FaceWindow, 6> windows{};
  int count = 0;
};

const std::array<FacePlan, 64>& facePlans() {
  static const std::array<FacePlan, 64> plans = [] {
    std::vector<std::pair<unsigned, FaceWindow>> windows;
    for (std::size_t i = 0; i < kFaceOrder.size(); ++i) {
      unsigned set = 0;
      for (std::size_t l = 1; l <= 6 && i + l <= kFaceOrder.size(); ++l) {
        const unsigned bit = 1u << kFaceOrder[i + l - 1];
        if (set & bit) break;
        set |= bit;
        windows.push_back({set, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(l)}});
      }
    }
    std::array<FacePlan, 64> result{};
    for (unsigned mask = 1; mask < 64; ++mask) {
      FacePlan& plan = result[mask];
      for (const auto& [set, w] : windows)
        if (set == mask && plan.count == 0) plan.windows[plan.count++] = w;
      for (const auto& [a, wa] : windows) {
        if (plan.count != 0) break;
        if ((a & mask) != a) continue;
        for (const auto& [b, wb] : windows)
          if (b == (mask & ~a)) {
            plan.windows[plan.count++] = wa;
            plan.windows[plan.count++] = wb;
            break;
          }
      }
      if (plan.count == 0) {  // one window per direction
        for (int f = 0; f < 6; ++f)
          if (mask & (1u << f)) {
            const auto at = std::find(kFaceOrder.begin(), kFaceOrder.end(), f);
            plan.windows[plan.count++] = {static_cast<std::uint8_t>(at - kFaceOrder.begin()), 1};
          }
      }
    }
    return result;
  }();
  return plans;
}

}  // namespace

struct GlRenderer::Batch {
  int pass = 0;  // 0 opaque, 1 see-through
  const Image* texture = nullptr;
  const MeshRange* mesh = nullptr;
  bool mirrored = false;
  bool shadowMap = false;            // drawn into the shadow map (with the coarse copy)
  std::size_t first = 0, count = 0;  // instances
  std::uint8_t faces = 0x3f;         // face directions drawn (bit per direction)
};

GlRenderer::GlRenderer(std::function<void(std::string_view)> log)
    : log_(std::move(log)), atlas_(std::make_unique<FontAtlas>(2048, log_)) {
  worldProgram_ = program(kWorldVs, kWorldFs, log_);
  pointLightProgram_ =
      program((std::string("#define POINT_LIGHTS\n") + kWorldVs).c_str(), kWorldFs, log_);
  shadowProgram_ = program(kShadowVs, kShadowFs, log_);
  skyProgram_ = program(kSkyVs, kSkyFs, log_);
  skyCopyProgram_ = program(kSkyVs, kSkyCopyFs, log_);
  uiProgram_ = program(kUiVs, kUiFs, log_);

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glGenBuffers(1, &instanceBuffer_);
  glGenVertexArrays(1, &emptyVao_);

  // The unit cube for particles.
  VoxelModel cube;
  cube.sizeX = cube.sizeY = cube.sizeZ = 1;
  cube.voxels.push_back({0, 0, 0, 1});
  cube_ = mesh(cube);
  meshes_.erase(&cube);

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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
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

  glGenTextures(1, &atlasTexture_);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_->side(), atlas_->side(), 0, GL_RED, GL_UNSIGNED_BYTE,
               atlas_->pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  atlas_->markUploaded();

  glGenSamplers(1, &samplerClamp_);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(samplerClamp_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenSamplers(1, &samplerRepeat_);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(samplerRepeat_, GL_TEXTURE_WRAP_T, GL_REPEAT);

  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  constexpr GLsizei kUiStride = 24;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kUiStride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kUiStride, reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kUiStride, reinterpret_cast<void*>(16));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, kUiStride, reinterpret_cast<void*>(20));
  glBindVertexArray(0);

  for (unsigned p : {worldProgram_, pointLightProgram_}) {
    glUseProgram(p);
    glUniform1i(loc(p, "uPalette"), 0);
    glUniform1i(loc(p, "uShadow"), 1);
    glUniform1i(loc(p, "uTexture"), 2);
  }
  glUseProgram(skyProgram_);
  glUniform1i(loc(skyProgram_, "uSky"), 0);
  glUseProgram(skyCopyProgram_);
  glUniform1i(loc(skyCopyProgram_, "uSkyLow"), 0);
  glUseProgram(uiProgram_);
  glUniform1i(loc(uiProgram_, "uImage"), 0);
  glUniform1i(loc(uiProgram_, "uAtlas"), 1);
  glUseProgram(0);
}

GlRenderer::~GlRenderer() {
  for (auto& [key, t] : textures_) glDeleteTextures(1, &t.id);
  const unsigned texturesToDelete[] = {paletteTexture_, whiteTexture_, shadowTexture_,
                                       atlasTexture_};
  glDeleteTextures(4, texturesToDelete);
  const unsigned buffers[] = {vbo_, ibo_, instanceBuffer_, uiVbo_};
  glDeleteBuffers(4, buffers);
  const unsigned vaos[] = {vao_, emptyVao_, uiVao_};
  glDeleteVertexArrays(3, vaos);
  glDeleteFramebuffers(1, &shadowFbo_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (colorRb_) glDeleteRenderbuffers(1, &colorRb_);
  if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
  const unsigned samplers[] = {samplerClamp_, samplerRepeat_};
  glDeleteSamplers(2, samplers);
  glDeleteProgram(worldProgram_);
  glDeleteProgram(pointLightProgram_);
  glDeleteProgram(shadowProgram_);
  glDeleteProgram(skyProgram_);
  glDeleteProgram(skyCopyProgram_);
  if (skyFbo_) glDeleteFramebuffers(1, &skyFbo_);
  if (skyLowTexture_) glDeleteTextures(1, &skyLowTexture_);
  glDeleteProgram(uiProgram_);
}

void GlRenderer::prepareModel(const VoxelModel& model) { mesh(model); }

const GlRenderer::MeshRange& GlRenderer::mesh(const VoxelModel& model) {
  auto it = meshes_.find(&model);
  if (it != meshes_.end()) return it->second;
  VoxelMesh m = meshVoxelModel(model);
  MeshRange range;
  range.size = glm::vec3(std::max(m.sizeX, 1), std::max(m.sizeY, 1), std::max(m.sizeZ, 1));
  // Appends a mesh's indices: in kFaceOrder when they are grouped by direction, else as they are.
  auto appendIndices = [&](const VoxelMesh& vm, std::uint32_t base, bool grouped,
                           const std::array<std::uint32_t, 6>& counts) {
    if (!grouped) {
      for (auto i : vm.indices) indices_.push_back(base + i);
      return;
    }
    std::array<std::uint32_t, 6> starts{};
    for (int f = 1; f < 6; ++f) starts[f] = starts[f - 1] + counts[f - 1];
    for (int f : kFaceOrder)
      for (std::uint32_t k = 0; k < counts[f]; ++k)
        indices_.push_back(base + vm.indices[starts[f] + k]);
  };
  const bool meshGrouped = countFaces(m, range.faceCounts);
  range.firstIndex = static_cast<std::uint32_t>(indices_.size());
  range.indexCount = static_cast<std::uint32_t>(m.indices.size());
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), m.vertices.begin(), m.vertices.end());
  appendIndices(m, base, meshGrouped, range.faceCounts);

  // The shadow map only needs the caster's far side from the light (front faces are culled
  // there), so a model with half the resolution, at most one voxel larger, casts the same
  // shadow for a quarter of the triangles.
  VoxelModel coarse;
  coarse.sizeX = (model.sizeX + 1) / 2;
  coarse.sizeY = (model.sizeY + 1) / 2;
  coarse.sizeZ = (model.sizeZ + 1) / 2;
  std::vector<std::uint8_t> filled(
      static_cast<std::size_t>(coarse.sizeX) * coarse.sizeY * coarse.sizeZ, 0);
  for (const auto& v : model.voxels) {
    if (v.colorIndex == 0 || v.x >= model.sizeX || v.y >= model.sizeY || v.z >= model.sizeZ)
      continue;
    const std::size_t cell =
        (static_cast<std::size_t>(v.z / 2) * coarse.sizeY + v.y / 2) * coarse.sizeX + v.x / 2;
    if (filled[cell]) continue;
    filled[cell] = 1;
    coarse.voxels.push_back({static_cast<std::uint8_t>(v.x / 2), static_cast<std::uint8_t>(v.y / 2),
                             static_cast<std::uint8_t>(v.z / 2), 1});
  }
  VoxelMesh c = meshVoxelModel(coarse);
  const bool coarseGrouped = countFaces(c, range.shadowFaceCounts);
  range.grouped = meshGrouped && coarseGrouped;
  range.shadowFirstIndex = static_cast<std::uint32_t>(indices_.size());
  range.shadowIndexCount = static_cast<std::uint32_t>(c.indices.size());
  const auto coarseBase = static_cast<std::uint32_t>(vertices_.size());
  for (VoxelVertex v : c.vertices) {
    v.x *= 2;
    v.y *= 2;
    v.z *= 2;
    vertices_.push_back(v);
  }
  appendIndices(c, coarseBase, coarseGrouped, range.shadowFaceCounts);
  return meshes_[&model] = range;
}

int GlRenderer::paletteRow(const VoxelFile* file, const MaterialDesc* material) {
  const void* paletteKey = file;
  const void* overrideKey = (material && !material->paletteOverrides.empty())
                                ? static_cast<const void*>(material)
                                : nullptr;
  const auto key = std::make_pair(paletteKey, overrideKey);
  auto it = paletteRows_.find(key);
  if (it != paletteRows_.end()) return it->second;
  const int row = static_cast<int>(paletteRows_.size()) % kPaletteRows;
  std::array<std::uint8_t, 256 * 4> texels{};
  for (int i = 0; i < 256; ++i) {
    platform::Color32 c = file ? file->palette[static_cast<std::size_t>(i)] : platform::Color32{};
    if (overrideKey) {
      auto o = material->paletteOverrides.find(i);
      if (o != material->paletteOverrides.end()) c = o->second;
    }
    texels[i * 4 + 0] = c.r;
    texels[i * 4 + 1] = c.g;
    texels[i * 4 + 2] = c.b;
    texels[i * 4 + 3] = 255;
  }
  glBindTexture(GL_TEXTURE_2D, paletteTexture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  paletteRows_[key] = row;
  return row;
}

const GlRenderer::Texture& GlRenderer::texture(const Image& image, bool) {
  auto it = textures_.find(&image);
  if (it != textures_.end()) return it->second;
  Texture t;
  t.width = image.width;
  t.height = image.height;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (image.width > 0 && image.height > 0 &&
      image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height * 4) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
  } else {
    const std::uint8_t magenta[4] = {255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
  }
  glGenerateMipmap(GL_TEXTURE_2D);
  return textures_[&image] = t;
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

void GlRenderer::updateAmbient(const FrameDesc& frame) {
  if (frame.ambientVersion == ambientVersion_) return;
  ambientVersion_ = frame.ambientVersion;
  const Image* sky = frame.skyTexture;
  if (!sky || sky->width <= 0 || sky->height <= 0 ||
      sky->pixels.size() < static_cast<std::size_t>(sky->width) * sky->height * 4) {
    ambientSky_ = frame.sceneAmbient;
    ambientGround_ = frame.sceneAmbient * 0.7f;
    return;
  }
  // The ambient light is the sky's average colour above the horizon, and below it for faces that
  // look down; sampled on a coarse grid so a large picture costs little.
  glm::dvec3 upper(0.0), lower(0.0);
  double upperCount = 0, lowerCount = 0;
  const int stepX = std::max(1, sky->width / 64), stepY = std::max(1, sky->height / 32);
  for (int y = 0; y < sky->height; y += stepY) {
    for (int x = 0; x < sky->width; x += stepX) {
      const std::uint8_t* p = &sky->pixels[(static_cast<std::size_t>(y) * sky->width + x) * 4];
      const glm::dvec3 c(p[0], p[1], p[2]);
      if (y < sky->height / 2) {
        upper += c;
        upperCount += 1;
      } else {
        lower += c;
        lowerCount += 1;
      }
    }
  }
  if (upperCount > 0) ambientSky_ = glm::vec3(upper / (upperCount * 255.0)) * 0.8f;
  ambientGround_ = lowerCount > 0 ? glm::vec3(lower / (lowerCount * 255.0)) * 0.6f : ambientSky_;
}

void GlRenderer::draw(const FrameDesc& frame) {
  stats_ = {};
  ensureTarget(frame.width, frame.height);
  updateAmbient(frame);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(frame.skyFallbackColor.r, frame.skyFallbackColor.g, frame.skyFallbackColor.b, 1);
#if defined(__EMSCRIPTEN__)
  glClearDepthf(1.0f);
#else
  glClearDepth(1.0);
#endif
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawWorld(frame);
  drawUi(frame);
  glBindVertexArray(0);
  glUseProgram(0);
}

namespace {

// The six planes (inside: dot(plane.xyz, p) + plane.w >= 0) of a view-projection's clip volume.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& m) {
  const glm::mat4 t = glm::transpose(m);
  std::array<glm::vec4, 6> planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                     t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (auto& p : planes) p /= glm::length(glm::vec3(p));
  return planes;
}

// Whether a box (centre, half extents along the world axes) reaches into the volume.
bool boxVisible(const std::array<glm::vec4, 6>& planes, const glm::vec3& c, const glm::vec3& e) {
  for (const auto& p : planes) {
    const float r = e.x * std::abs(p.x) + e.y * std::abs(p.y) + e.z * std::abs(p.z);
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  }
  return true;
}

}  // namespace

void GlRenderer::drawWorld(const FrameDesc& frame) {
  const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
  glm::mat4 camera = frame.cameraWorld;
  // Scale does not belong in the view: keep only rotation and position.
  for (int c = 0; c < 3; ++c) {
    const float len = glm::length(glm::vec3(camera[c]));
    if (len > 0) camera[c] = glm::vec4(glm::vec3(camera[c]) / len, 0.0f);
  }
  const glm::vec3 eye(camera[3]);
  const glm::mat4 view = glm::inverse(camera);
  const glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(frame.fovDegrees), aspect,
                                               frame.nearPlane, frame.farPlane);
  const glm::mat4 viewProj = proj * view;

  // The shadow map from the directional light covers the part of the view near the camera.
  glm::mat4 lightViewProj(1.0f);
  const bool sun = frame.sunOn && glm::length(frame.sunDirection) > 0;
  const glm::vec3 sunDir = sun ? glm::normalize(frame.sunDirection) : glm::vec3(0, -1, 0);
  if (sun) {
    const float shadowDistance = std::min(frame.farPlane, kShadowDistance);
    const float tanHalf = std::tan(glm::radians(frame.fovDegrees) * 0.5f);
    glm::vec3 corners[8];
    int k = 0;
    for (float d : {frame.nearPlane, shadowDistance})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
          corners[k++] =
              glm::vec3(camera * glm::vec4(sx * tanHalf * aspect * d, sy * tanHalf * d, d, 1));
    glm::vec3 center(0.0f);
    for (auto& c : corners) center += c / 8.0f;
    float radius = 0;
    for (auto& c : corners) radius = std::max(radius, glm::length(c - center));
    radius = std::ceil(radius);
    const glm::vec3 up = std::abs(sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightRot = glm::lookAtLH(glm::vec3(0.0f), sunDir, up);
    glm::vec3 lc = glm::vec3(lightRot * glm::vec4(center, 1.0f));
    // Snap to whole shadow texels so the map does not shimmer as the camera moves.
    const float texel = 2.0f * radius / static_cast<float>(shadowSize_);
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    const glm::mat4 lightProj =
        glm::orthoLH_NO(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                        lc.z - radius - 60.0f, lc.z + radius);
    lightViewProj = lightProj * lightRot;
  }
  prepareSky(frame, viewProj, eye);
  const auto viewPlanes = frustumPlanes(viewProj);
  const auto lightPlanes = frustumPlanes(lightViewProj);

  // Collect what the camera or the light sees, with batch keys; models outside both are skipped.
  struct Item {
    int pass;
    const Image* texture;
    const MeshRange* mesh;
    bool mirrored, shadows, seen, shadowSeen;
    std::uint8_t faces, shadowFaces;  // face directions the camera / the light's map can use
    float distance;                   // from the eye to the box centre
    std::array<float, kInstanceFloats> data;
  };
  // A face direction is left out where no face of it can turn towards the eye: the eye, in the
  // mesh's own space, is behind every plane of that direction (a test that holds for any affine
  // placement, mirroring and uneven scale included). Comparisons with NaN (a flat matrix) keep
  // everything.
  auto cameraFaces = [&](const glm::mat4& model, const glm::vec3& size) {
    const glm::vec3 e = glm::vec3(glm::inverse(model) * glm::vec4(eye, 1.0f));
    unsigned faces = 0x3f;
    for (int a = 0; a < 3; ++a) {
      if (e[a] <= 1.0f) faces &= ~(1u << (2 * a));            // + faces lie at 1 .. size
      if (e[a] >= size[a] - 1.0f) faces &= ~(2u << (2 * a));  // - faces lie at 0 .. size - 1
    }
    return static_cast<std::uint8_t>(faces);
  };
  // The shadow map keeps the faces turned away from the light (it culls the front ones).
  auto lightFaces = [&](const glm::mat4& model) {
    const glm::vec3 d = glm::inverse(glm::mat3(model)) * sunDir;
    unsigned faces = 0x3f;
    for (int a = 0; a < 3; ++a) {
      if (d[a] <= 0.0f) faces &= ~(1u << (2 * a));
      if (d[a] >= 0.0f) faces &= ~(2u << (2 * a));
    }
    return static_cast<std::uint8_t>(faces);
  };
  std::vector<Item> items;
  items.reserve(frame.meshes.size() + frame.particles.size());
  for (const MeshInstance& mi : frame.meshes) {
    if (!mi.model) continue;
    const MeshRange& range = mesh(*mi.model);
    if (range.indexCount == 0) continue;
    const float vs = mi.voxelSize;
    const glm::vec3 offset(-range.size.x * 0.5f, mi.pivotBottom ? 0.0f : -range.size.y * 0.5f,
                           -range.size.z * 0.5f);
    const glm::mat4 model = mi.world * glm::scale(glm::mat4(1.0f), glm::vec3(vs)) *
                            glm::translate(glm::mat4(1.0f), offset);
    // World box of the model's box.
    const glm::vec3 half = range.size * 0.5f;
    const glm::vec3 center = glm::vec3(model * glm::vec4(half, 1.0f));
    const glm::mat3 m3(model);
    const glm::vec3 extent =
        glm::abs(m3[0]) * half.x + glm::abs(m3[1]) * half.y + glm::abs(m3[2]) * half.z;
    const MaterialDesc* mat = mi.material;
    Item it{};
    it.mesh = &range;
    glm::vec4 tint(1.0f);
    int mode = 0;
    glm::vec2 tile(1.0f);
    glm::vec3 emission(0.0f);
    if (mat) {
      tint = toVec4(mat->color);
      emission = glm::clamp(glm::vec3(mat->emission.x, mat->emission.y, mat->emission.z),
                            glm::vec3(0.0f), glm::vec3(1.0f));
      switch (mat->shading) {
        case Shading::Palette:
          mode = 0;
          break;
        case Shading::Flat:
          mode = 1;
          break;
        case Shading::Ghost:
          mode = 2;
          break;
        case Shading::Textured:
          mode = 3;
          break;
      }
      if (mode != 2 && !mat->transparent) tint.a = 1.0f;
      tile = {mat->tile.x, mat->tile.y};
    }
    it.pass = (mode == 2 || (mat && mat->transparent)) ? 1 : 0;
    it.shadows = mi.castsShadows && it.pass == 0 && sun;
    it.seen = boxVisible(viewPlanes, center, extent);
    it.shadowSeen = it.shadows && boxVisible(lightPlanes, center, extent);
    if (!it.seen && !it.shadowSeen) continue;
    it.distance = glm::length(center - eye);
    if (mode == 3) {
      it.texture = mi.textureImage;
      if (!it.texture) mode = 1;
    }
    it.mirrored = glm::determinant(m3) < 0.0f;
    it.faces = range.grouped ? cameraFaces(model, range.size) : 0x3f;
    it.shadowFaces = range.grouped && it.shadowSeen ? lightFaces(model) : 0x3f;
    std::memcpy(it.data.data(), glm::value_ptr(model), 16 * sizeof(float));
    const int row = mode == 0 ? paletteRow(mi.file, mat) : 0;
    const float rest[12] = {tint.r,
                            tint.g,
                            tint.b,
                            tint.a,
                            static_cast<float>(row),
                            static_cast<float>(mode),
                            tile.x,
                            tile.y,
                            emission.r,
                            emission.g,
                            emission.b,
                            0.0f};
    std::memcpy(it.data.data() + 16, rest, sizeof rest);
    items.push_back(it);
  }
  for (const ParticleInstance& p : frame.particles) {
    const glm::vec3 e(p.size * 0.5f);
    if (!boxVisible(viewPlanes, p.position, e)) continue;
    Item it{};
    it.mesh = &cube_;
    it.pass = p.color.a < 1.0f ? 1 : 0;
    it.seen = true;
    it.distance = glm::length(p.position - eye);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), p.position) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(p.size)) *
                            glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f));
    it.faces = cube_.grouped ? cameraFaces(model, cube_.size) : 0x3f;
    it.shadowFaces = 0x3f;
    std::memcpy(it.data.data(), glm::value_ptr(model), 16 * sizeof(float));
    const float rest[12] = {p.color.r, p.color.g, p.color.b, p.color.a, 0, 1, 1, 1, 0, 0, 0, 0};
    std::memcpy(it.data.data() + 16, rest, sizeof rest);
    items.push_back(it);
  }

  // Instances in two runs of one buffer: the shadow casters the light sees (by model), then what
  // the camera sees (by pass, texture, model and winding). Each batch is one instanced draw.
  std::vector<const Item*> order;
  order.reserve(items.size() * 2);
  for (const Item& it : items)
    if (it.shadowSeen) order.push_back(&it);
  std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    return std::tie(a->mesh, a->mirrored, a->shadowFaces) <
           std::tie(b->mesh, b->mirrored, b->shadowFaces);
  });
  const std::size_t shadowCount = order.size();
  for (const Item& it : items)
    if (it.seen) order.push_back(&it);
  std::stable_sort(
      order.begin() + static_cast<std::ptrdiff_t>(shadowCount), order.end(),
      [](const Item* a, const Item* b) {
        return std::tie(a->pass, a->texture, a->mesh, a->mirrored, a->faces, a->distance) <
               std::tie(b->pass, b->texture, b->mesh, b->mirrored, b->faces, b->distance);
      });
  std::vector<Batch> shadowBatches, batches;
  instanceData_.clear();
  instanceData_.reserve(order.size() * kInstanceFloats);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Item& it = *order[i];
    const bool shadowRun = i < shadowCount;
    std::vector<Batch>& list = shadowRun ? shadowBatches : batches;
    const std::uint8_t faces = shadowRun ? it.shadowFaces : it.faces;
    if (list.empty() || list.back().mesh != it.mesh || list.back().mirrored != it.mirrored ||
        list.back().faces != faces ||
        (!shadowRun && (list.back().pass != it.pass || list.back().texture != it.texture))) {
      list.push_back({it.pass, it.texture, it.mesh, it.mirrored, shadowRun, i, 0, faces});
    }
    ++list.back().count;
    instanceData_.insert(instanceData_.end(), it.data.begin(), it.data.end());
  }
  // Opaque batches nearest first, so hidden pixels fail the depth test before they are shaded;
  // each batch's instances are already nearest first.
  std::stable_sort(batches.begin(), batches.end(), [&](const Batch& a, const Batch& b) {
    if (a.pass != b.pass) return a.pass < b.pass;
    return order[a.first]->distance < order[b.first]->distance;
  });
  stats_.meshInstances = static_cast<int>(order.size() - shadowCount);
  stats_.shadowInstances = static_cast<int>(shadowCount);

  // Upload geometry meshed since the last frame (including this frame's new models).
  if (vertices_.size() != uploadedVertices_ || indices_.size() != uploadedIndices_) {
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (vertices_.size() > vboCapacity_) {
      vboCapacity_ = std::max<std::size_t>(vertices_.size() * 2, 4096);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity_ * sizeof(VoxelVertex)),
                   nullptr, GL_STATIC_DRAW);
      uploadedVertices_ = 0;
    }
    glBufferSubData(
        GL_ARRAY_BUFFER, static_cast<GLintptr>(uploadedVertices_ * sizeof(VoxelVertex)),
        static_cast<GLsizeiptr>((vertices_.size() - uploadedVertices_) * sizeof(VoxelVertex)),
        vertices_.data() + uploadedVertices_);
    uploadedVertices_ = vertices_.size();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    if (indices_.size() > iboCapacity_) {
      iboCapacity_ = std::max<std::size_t>(indices_.size() * 2, 8192);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboCapacity_ * 4), nullptr,
                   GL_STATIC_DRAW);
      uploadedIndices_ = 0;
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(uploadedIndices_ * 4),
                    static_cast<GLsizeiptr>((indices_.size() - uploadedIndices_) * 4),
                    indices_.data() + uploadedIndices_);
    uploadedIndices_ = indices_.size();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(VoxelVertex),
                          reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribIPointer(1, 4, GL_UNSIGNED_BYTE, sizeof(VoxelVertex),
                           reinterpret_cast<void*>(offsetof(VoxelVertex, face)));
  }

  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
               instanceData_.empty() ? nullptr : instanceData_.data(), GL_STREAM_DRAW);
  for (int a = 2; a <= 8; ++a) {
    glEnableVertexAttribArray(static_cast<GLuint>(a));
    glVertexAttribDivisor(static_cast<GLuint>(a), 1);
  }
  auto pointInstances = [&](std::size_t first) {
    const std::size_t stride = kInstanceFloats * sizeof(float);
    for (int a = 0; a < 7; ++a) {
      glVertexAttribPointer(
          static_cast<GLuint>(2 + a), 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
          reinterpret_cast<void*>(first * stride + static_cast<std::size_t>(a) * 16));
    }
  };
  auto drawBatch = [&](const Batch& b) {
    pointInstances(b.first);
    const std::uint32_t first = b.shadowMap ? b.mesh->shadowFirstIndex : b.mesh->firstIndex;
    const std::uint32_t count = b.shadowMap ? b.mesh->shadowIndexCount : b.mesh->indexCount;
    auto drawRange = [&](std::uint32_t start, std::uint32_t n) {
      if (n == 0) return;
      glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(n), GL_UNSIGNED_INT,
                              reinterpret_cast<void*>(static_cast<std::size_t>(start) * 4),
                              static_cast<GLsizei>(b.count));
      ++stats_.drawCalls;
      stats_.triangles += static_cast<int>(n / 3 * b.count);
    };
    if (!b.mesh->grouped || b.faces == 0x3f) {
      drawRange(first, count);
      return;
    }
    // The directions with no faces cost nothing, so they may join any window.
    const auto& counts = b.shadowMap ? b.mesh->shadowFaceCounts : b.mesh->faceCounts;
    unsigned mask = b.faces;
    for (int f = 0; f < 6; ++f)
      if (counts[static_cast<std::size_t>(f)] == 0) mask |= 1u << f;
    std::array<std::uint32_t, kFaceOrder.size() + 1> offsets{};
    for (std::size_t k = 0; k < kFaceOrder.size(); ++k)
      offsets[k + 1] = offsets[k] + counts[static_cast<std::size_t>(kFaceOrder[k])];
    const FacePlan& plan = facePlans()[mask];
    for (int w = 0; w < plan.count; ++w) {
      const FaceWindow& win = plan.windows[static_cast<std::size_t>(w)];
      drawRange(first + offsets[win.start], offsets[win.start + win.length] - offsets[win.start]);
    }
  };

  if (sun) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Only faces turned away from the light go into the map: half the work, and lit faces do not
    // shadow themselves.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(loc(shadowProgram_, "uLightViewProj"), 1, GL_FALSE,
                       glm::value_ptr(lightViewProj));
    for (const Batch& b : shadowBatches) {
      glFrontFace(b.mirrored ? GL_CCW : GL_CW);
      drawBatch(b);
    }
    stats_.shadowTriangles = stats_.triangles;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
  }

  // Opaque meshes (with the point-light variant of the program only when there are any).
  const int points = std::min<int>(static_cast<int>(frame.pointLights.size()), 8);
  const unsigned world = points > 0 ? pointLightProgram_ : worldProgram_;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glUseProgram(world);
  glUniformMatrix4fv(loc(world, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(loc(world, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform1i(loc(world, "uSunOn"), sun ? 1 : 0);
  glUniform3fv(loc(world, "uSunDir"), 1, glm::value_ptr(sunDir));
  glUniform3fv(loc(world, "uSunColor"), 1, glm::value_ptr(frame.sunColor));
  glUniform3fv(loc(world, "uAmbientSky"), 1, glm::value_ptr(ambientSky_));
  glUniform3fv(loc(world, "uAmbientGround"), 1, glm::value_ptr(ambientGround_));
  std::array<glm::vec4, 8> pos{}, col{};
  for (int i = 0; i < points; ++i) {
    const auto& light = frame.pointLights[static_cast<std::size_t>(i)];
    pos[static_cast<std::size_t>(i)] = glm::vec4(light.position, light.range);
    col[static_cast<std::size_t>(i)] = glm::vec4(light.color, 1);
  }
  glUniform1i(loc(world, "uPointCount"), points);
  glUniform4fv(loc(world, "uPointPos"), 8, glm::value_ptr(pos[0]));
  glUniform4fv(loc(world, "uPointColor"), 8, glm::value_ptr(col[0]));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, paletteTexture_);
  glBindSampler(0, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glBindSampler(1, 0);
  glActiveTexture(GL_TEXTURE2);
  glBindSampler(2, samplerRepeat_);
  const GLint meshSizeLoc = loc(world, "uMeshSize");
  // The texture last bound to unit 2 (none: the white one); empty before the first batch.
  std::optional<const Image*> boundTexture;
  auto drawMain = [&](const Batch& b) {
    if (boundTexture != b.texture) {
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, b.texture ? texture(*b.texture, true).id : whiteTexture_);
      boundTexture = b.texture;
    }
    glFrontFace(b.mirrored ? GL_CCW : GL_CW);
    glUniform3fv(meshSizeLoc, 1, glm::value_ptr(b.mesh->size));
    drawBatch(b);
  };
  for (const Batch& b : batches)
    if (b.pass == 0) drawMain(b);

  // The sky fills what no mesh covered.
  drawSky(frame);

  // See-through meshes over everything opaque.
  bool anyGhost = false;
  for (const Batch& b : batches) anyGhost = anyGhost || b.pass == 1;
  if (anyGhost) {
    glUseProgram(world);
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, paletteTexture_);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    for (const Batch& b : batches)
      if (b.pass == 1) drawMain(b);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  glBindSampler(2, 0);
}

unsigned GlRenderer::skyCube(const Image& image) {
  if (skyCubeSource_ == &image && skyCube_) return skyCube_;
  if (!skyCube_) glGenTextures(1, &skyCube_);
  skyCubeSource_ = &image;
  const bool ok = image.width > 0 && image.height > 0 &&
                  image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height * 4;
  const int side = ok ? std::clamp(image.width / 4, 16, 512) : 1;
  std::vector<std::uint8_t> face(static_cast<std::size_t>(side) * side * 4);
  // Bilinear sample of the picture at (u, v) in [0, 1], u wrapping around.
  auto sample = [&](float u, float v, std::uint8_t* out) {
    const float x = u * static_cast<float>(image.width) - 0.5f;
    const float y = std::clamp(v * static_cast<float>(image.height) - 0.5f, 0.0f,
                               static_cast<float>(image.height - 1));
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    for (int c = 0; c < 4; ++c) {
      float acc = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int px = ((x0 + dx) % image.width + image.width) % image.width;
          const int py = std::min(y0 + dy, image.height - 1);
          const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
          acc += w * image.pixels[(static_cast<std::size_t>(py) * image.width + px) * 4 + c];
        }
      out[c] = static_cast<std::uint8_t>(std::clamp(acc + 0.5f, 0.0f, 255.0f));
    }
  };
  glBindTexture(GL_TEXTURE_CUBE_MAP, skyCube_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int f = 0; f < 6; ++f) {
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        std::uint8_t* out = &face[(static_cast<std::size_t>(j) * side + i) * 4];
        if (!ok) {
          out[0] = out[1] = out[2] = out[3] = 255;
          continue;
        }
        // Direction through texel (i, j) of cube face f (GL's face orientation).
        const float a = 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(side) - 1.0f;
        const float b = 2.0f * (static_cast<float>(j) + 0.5f) / static_cast<float>(side) - 1.0f;
        glm::vec3 d;
        switch (f) {
          case 0:
            d = {1, -b, -a};
            break;
          case 1:
            d = {-1, -b, a};
            break;
          case 2:
            d = {a, 1, b};
            break;
          case 3:
            d = {a, -1, -b};
            break;
          case 4:
            d = {a, -b, 1};
            break;
          default:
            d = {-a, -b, -1};
            break;
        }
        d = glm::normalize(d);
        const float u = std::atan2(d.x, d.z) / (2.0f * glm::pi<float>()) + 0.5f;
        const float v = 0.5f - std::asin(std::clamp(d.y, -1.0f, 1.0f)) / glm::pi<float>();
        sample(u, v, out);
      }
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 0, GL_RGBA8, side, side,
                 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
#if !defined(__EMSCRIPTEN__)
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);  // always so in OpenGL ES 3
#endif
  return skyCube_;
}

void GlRenderer::prepareSky(const FrameDesc& frame, const glm::mat4& viewProj,
                            const glm::vec3& eye) {
  // The sky depends only on where the camera looks (not where it stands), so it is drawn at half
  // the resolution into a picture of its own, again only when the view turns, and copied under
  // the meshes from there.
  if (!frame.skyTexture) return;
  const int w = std::max(1, width_ / 2), h = std::max(1, height_ / 2);
  const glm::mat4 rotationOnly = viewProj * glm::translate(glm::mat4(1.0f), eye);
  if (!skyFbo_) {
    glGenFramebuffers(1, &skyFbo_);
    glGenTextures(1, &skyLowTexture_);
  }
  if (w != skyLowWidth_ || h != skyLowHeight_) {
    glBindTexture(GL_TEXTURE_2D, skyLowTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, skyLowTexture_, 0);
    skyLowWidth_ = w;
    skyLowHeight_ = h;
    skyLowValid_ = false;
  }
  if (skyLowValid_ && skyLowSource_ == frame.skyTexture && rotationOnly == skyLowView_) return;
  skyLowValid_ = true;
  skyLowSource_ = frame.skyTexture;
  skyLowView_ = rotationOnly;
  glBindFramebuffer(GL_FRAMEBUFFER, skyFbo_);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBindVertexArray(emptyVao_);
  glUseProgram(skyProgram_);
  const glm::mat4 inv = glm::inverse(rotationOnly);
  glUniformMatrix4fv(loc(skyProgram_, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, skyCube(*frame.skyTexture));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

void GlRenderer::drawSky(const FrameDesc& frame) {
  // With no picture the clear colour is the sky.
  if (!frame.skyTexture) return;
  glUseProgram(skyCopyProgram_);
  glBindVertexArray(emptyVao_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUniform2f(loc(skyCopyProgram_, "uInvSize"), 1.0f / static_cast<float>(width_),
              1.0f / static_cast<float>(height_));
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, skyLowTexture_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glDepthMask(GL_TRUE);
}

void GlRenderer::uploadAtlas() {
  if (atlas_->dirtyBegin() == atlas_->dirtyEnd()) return;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int y0 = atlas_->dirtyBegin(), rows = atlas_->dirtyEnd() - atlas_->dirtyBegin();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, atlas_->side(), rows, GL_RED, GL_UNSIGNED_BYTE,
                  atlas_->pixels().data() + static_cast<std::ptrdiff_t>(y0) * atlas_->side());
  atlas_->markUploaded();
}

void GlRenderer::drawUi(const FrameDesc& frame) {
  if (frame.ui.empty()) return;
  struct Vertex {
    float x, y, u, v;
    std::uint8_t r, g, b, a;
    float mode;
  };
  static_assert(sizeof(Vertex) == 24);
  struct UiBatch {
    const Image* image;
    std::size_t first, count;
  };
  std::vector<Vertex> verts;
  std::vector<UiBatch> batches;
  auto color8 = [](const glm::vec4& c, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
  };
  auto quad = [&](glm::vec2 lo, glm::vec2 hi, glm::vec2 uvLo, glm::vec2 uvHi, const glm::vec4& c,
                  int mode, const Image* image) {
    if (mode == 0) {
      if (batches.empty() || (batches.back().image != image && batches.back().image != nullptr))
        batches.push_back({image, verts.size(), 0});
      batches.back().image = image;
    } else if (batches.empty()) {
      batches.push_back({nullptr, verts.size(), 0});
    }
    std::uint8_t rgba[4];
    color8(c, rgba);
    // Two triangles; v runs down from the top of the picture.
    const Vertex corners[4] = {
        {lo.x, lo.y, uvLo.x, uvHi.y, rgba[0], rgba[1], rgba[2], rgba[3], static_cast<float>(mode)},
        {hi.x, lo.y, uvHi.x, uvHi.y, rgba[0], rgba[1], rgba[2], rgba[3], static_cast<float>(mode)},
        {hi.x, hi.y, uvHi.x, uvLo.y, rgba[0], rgba[1], rgba[2], rgba[3], static_cast<float>(mode)},
        {lo.x, hi.y, uvLo.x, uvLo.y, rgba[0], rgba[1], rgba[2], rgba[3], static_cast<float>(mode)}};
    for (int k : {0, 1, 2, 0, 2, 3}) verts.push_back(corners[k]);
    batches.back().count += 6;
  };

  // Lay out every item; when the glyph atlas runs full, start it afresh and lay out again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    verts.clear();
    batches.clear();
    bool atlasFull = false;
    TextLayout layout;
    for (const UiItem& item : frame.ui) {
      const glm::vec2 half = item.size * 0.5f;
      if (item.kind == UiItem::Kind::Image) {
        if (item.color.a <= 0.0f) continue;
        glm::vec2 lo = item.center - glm::abs(half), hi = item.center + glm::abs(half);
        glm::vec2 uvLo(0.0f), uvHi(1.0f);
        if (item.size.x < 0) std::swap(uvLo.x, uvHi.x);
        if (item.size.y < 0) std::swap(uvLo.y, uvHi.y);
        quad(lo, hi, uvLo, uvHi, item.color, item.image ? 0 : 2, item.image);
        continue;
      }
      const FontData* font = item.font ? item.font : defaultFont_;
      if (!font || (item.text.empty() && !item.caret)) continue;
      TextRequest req;
      req.fontKey = font;
      req.fontBytes = &font->bytes;
      req.text = item.text;
      req.pixelSize = std::max(1, static_cast<int>(std::lround(item.fontSize)));
      const bool outline = item.outlineColor.a > 0.0f && item.outlineWidth > 0.0f;
      req.outlineRadius =
          outline ? std::max(1.0f, item.outlineWidth * item.fontSize * 0.25f) : 0.0f;
      req.center = item.center;
      req.size = item.size;
      req.align = item.align;
      if (!atlas_->layout(req, layout)) {
        if (atlas_->full()) {
          atlasFull = true;
          break;
        }
        continue;
      }
      for (const auto& g : layout.outline)
        quad(g.min, g.max, g.uvMin, g.uvMax, item.outlineColor, 1, nullptr);
      for (const auto& g : layout.face)
        quad(g.min, g.max, g.uvMin, g.uvMax, item.faceColor, 1, nullptr);
      if (item.caret) {
        const float w = std::max(2.0f, item.fontSize / 16.0f);
        quad(layout.caretBottom, layout.caretBottom + glm::vec2(w, layout.caretHeight), {0, 0},
             {1, 1}, item.faceColor, 2, nullptr);
      }
    }
    if (!atlasFull) break;
    atlas_->reset();
  }
  if (verts.empty()) return;
  uploadAtlas();

  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(uiProgram_);
  glUniform2f(loc(uiProgram_, "uScreen"), static_cast<float>(width_), static_cast<float>(height_));
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)),
               verts.data(), GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glBindSampler(1, samplerClamp_);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, samplerClamp_);
  for (const UiBatch& b : batches) {
    glBindTexture(GL_TEXTURE_2D, b.image ? texture(*b.image, false).id : whiteTexture_);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++stats_.drawCalls;
  }
  glBindSampler(0, 0);
  glBindSampler(1, 0);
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
  if (!fbo_) {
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
