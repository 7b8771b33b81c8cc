#include "engine/render/frame_planner.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/assets/image.hpp"

namespace velmora::engine {

namespace {

constexpr int kPaletteRows = 256;
// A model whose voxels would cover less than this many pixels is drawn with its coarse mesh.
constexpr float kCoarseBelowPixels = 1.0f;

glm::vec4 toVec4(platform::Color32 c) { return glm::vec4(c.r, c.g, c.b, c.a) / 255.0f; }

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

// A face direction is left out where no face of it can turn towards the eye: the eye, in the
// mesh's own space, is behind every plane of that direction (a test that holds for any affine
// placement, mirroring and uneven scale included). Comparisons with NaN (a flat matrix) keep
// everything. eyeInMesh receives the eye in the mesh's space, for leaving out single faces.
std::uint8_t cameraFaces(const glm::mat4& model, const glm::vec3& size, const glm::vec3& eye,
                         glm::vec3& eyeInMesh) {
  const glm::vec3 e = glm::vec3(glm::inverse(model) * glm::vec4(eye, 1.0f));
  eyeInMesh = e;
  unsigned faces = 0x3f;
  for (int a = 0; a < 3; ++a) {
    if (e[a] <= 1.0f) faces &= ~(1u << (2 * a));            // + faces lie at 1 .. size
    if (e[a] >= size[a] - 1.0f) faces &= ~(2u << (2 * a));  // - faces lie at 0 .. size - 1
  }
  return static_cast<std::uint8_t>(faces);
}

// The shadow map keeps the faces turned away from the light (it culls the front ones).
std::uint8_t lightFaces(const glm::mat4& model, const glm::vec3& sunDir) {
  const glm::vec3 d = glm::inverse(glm::mat3(model)) * sunDir;
  unsigned faces = 0x3f;
  for (int a = 0; a < 3; ++a) {
    if (d[a] <= 0.0f) faces &= ~(1u << (2 * a));
    if (d[a] >= 0.0f) faces &= ~(2u << (2 * a));
  }
  return static_cast<std::uint8_t>(faces);
}

// Whether a box (centre, half extents along the world axes) reaches into the range of one of the
// frame's point lights. Where it does not, every light's falloff is zero at each of its points.
bool reachesPointLight(const DrawLists& lists, const glm::vec3& c, const glm::vec3& e) {
  for (int i = 0; i < lists.pointCount; ++i) {
    const glm::vec4& light = lists.pointPosition[static_cast<std::size_t>(i)];
    const glm::vec3 outside = glm::max(glm::abs(glm::vec3(light) - c) - e, glm::vec3(0.0f));
    // A little slack for rounding: the shader measures from the transformed vertices.
    if (glm::length(outside) < light.w * 1.001f + 1e-3f) return true;
  }
  return false;
}

// The light's orthographic projection and the shadow map's size in texels.
struct ShadowFit {
  glm::mat4 lightViewProj{1.0f};
  int width = 1, height = 1;
};

// The light's orthographic projection around the part of the view near the camera. The size of a
// texel comes from the sphere around that part, so it does not change as the view turns; the map
// covers only the light's view of that part (its box in the light's space), which for a wide view
// is well under the sphere's square. Its edges are whole texels on one grid fixed in the light's
// space, so the map does not shimmer as the camera moves.
ShadowFit fitShadow(const FrameDesc& frame, const glm::mat4& camera, float aspect,
                    const glm::vec3& sunDir) {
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
  const float texel = 2.0f * radius / static_cast<float>(kShadowMapSize);
  glm::vec2 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
  for (auto& c : corners) {
    const glm::vec2 l(lightRot * glm::vec4(c, 1.0f));
    low = glm::min(low, l);
    high = glm::max(high, l);
  }
  ShadowFit fit;
  glm::vec2 lower, upper;
  for (int a = 0; a < 2; ++a) {
    // Two texels more than the box spans, so snapping to the grid cannot cut into it.
    const float spans = (high[a] - low[a]) / texel + 2.0f;
    int texels = static_cast<int>(std::ceil(spans / kShadowMapStep)) * kShadowMapStep;
    texels = std::clamp(texels, kShadowMapStep, kShadowMapSize);
    const float first = std::floor((low[a] + high[a]) * 0.5f / texel) - static_cast<float>(texels / 2);
    lower[a] = first * texel;
    upper[a] = (first + static_cast<float>(texels)) * texel;
    (a == 0 ? fit.width : fit.height) = texels;
  }
  const float lightZ = glm::vec3(lightRot * glm::vec4(center, 1.0f)).z;
  const glm::mat4 lightProj = glm::orthoLH_NO(lower.x, upper.x, lower.y, upper.y,
                                              lightZ - radius - 60.0f, lightZ + radius);
  fit.lightViewProj = lightProj * lightRot;
  return fit;
}

// One model or particle the camera or the light sees, before batching.
struct Item {
  bool blend = false;
  const Image* texture = nullptr;
  const MeshRange* mesh = nullptr;
  MeshDetail detail = MeshDetail::Full;
  bool mirrored = false, seen = false, shadowSeen = false;
  bool pointLit = false;  // its box reaches into a point light's range
  std::uint8_t faces = 0x3f, shadowFaces = 0x3f;  // directions the camera / the light can use
  glm::vec3 eyeInMesh{NAN};                       // the eye in the mesh's own space
  FaceRanges ranges;                              // what the camera's pass draws of the mesh
  float distance = 0;                             // from the eye to the box centre
  std::array<float, kInstanceFloats> data{};
};

// Appends the items (in order) as batches of consecutive items that share a key.
template <typename SameBatch>
void batchItems(const std::vector<const Item*>& items, bool shadow, DrawLists& out,
                std::vector<DrawBatch>& batches, SameBatch same) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = *items[i];
    if (i == 0 || !same(*items[i - 1], it)) {
      DrawBatch b;
      b.mesh = it.mesh;
      b.detail = shadow ? MeshDetail::Shadow : it.detail;
      b.texture = shadow ? nullptr : it.texture;
      b.mirrored = it.mirrored;
      b.faces = shadow ? it.shadowFaces : it.faces;
      b.ranges = shadow ? faceRanges(*it.mesh, b.detail, b.faces) : it.ranges;
      b.firstInstance = static_cast<std::uint32_t>(out.instances.size() / kInstanceFloats);
      b.distance = it.distance;
      batches.push_back(b);
    }
    ++batches.back().instanceCount;
    batches.back().pointLit = batches.back().pointLit || it.pointLit;
    out.instances.insert(out.instances.end(), it.data.begin(), it.data.end());
  }
}

}  // namespace

FramePlanner::FramePlanner(std::function<void(std::string_view)> log)
    : log_(std::move(log)), atlas_(std::make_unique<FontAtlas>(kFontAtlasSide, log_)) {}

void FramePlanner::plan(const FrameDesc& frame, DrawLists& out) {
  out.width = std::max(frame.width, 1);
  out.height = std::max(frame.height, 1);
  out.clearColor = frame.skyFallbackColor;
  out.paletteUploads.clear();
  updateAmbient(frame);
  planWorld(frame, out);
  planUi(frame, out);
}

int FramePlanner::paletteRow(const VoxelFile* file, const MaterialDesc* material, DrawLists& out) {
  const void* overrideKey = (material && !material->paletteOverrides.empty())
                                ? static_cast<const void*>(material)
                                : nullptr;
  const auto key = std::make_pair(static_cast<const void*>(file), overrideKey);
  auto it = paletteRows_.find(key);
  if (it != paletteRows_.end()) return it->second;
  PaletteUpload up;
  up.row = static_cast<int>(paletteRows_.size()) % kPaletteRows;
  for (int i = 0; i < 256; ++i) {
    platform::Color32 c = file ? file->palette[static_cast<std::size_t>(i)] : platform::Color32{};
    if (overrideKey) {
      auto o = material->paletteOverrides.find(i);
      if (o != material->paletteOverrides.end()) c = o->second;
    }
    up.texels[static_cast<std::size_t>(i) * 4 + 0] = c.r;
    up.texels[static_cast<std::size_t>(i) * 4 + 1] = c.g;
    up.texels[static_cast<std::size_t>(i) * 4 + 2] = c.b;
    up.texels[static_cast<std::size_t>(i) * 4 + 3] = 255;
  }
  out.paletteUploads.push_back(up);
  paletteRows_[key] = up.row;
  return up.row;
}

void FramePlanner::updateAmbient(const FrameDesc& frame) {
  if (frame.ambientVersion == ambientVersion_) return;
  ambientVersion_ = frame.ambientVersion;
  Image spare;
  const Image* sky = frame.skyTexture ? &withPixels(*frame.skyTexture, spare) : nullptr;
  if (!sky || !holdsPixels(*sky)) {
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

void FramePlanner::planWorld(const FrameDesc& frame, DrawLists& out) {
  out.instances.clear();
  out.shadow.clear();
  out.opaque.clear();
  out.blend.clear();
  out.ambientSky = ambientSky_;
  out.ambientGround = ambientGround_;

  const float aspect = static_cast<float>(out.width) / static_cast<float>(out.height);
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
  out.eye = eye;
  out.viewProj = proj * view;
  // The sky depends only on where the camera looks, not where it stands.
  out.sky = frame.skyTexture;
  out.skyInverseViewProj = glm::inverse(out.viewProj * glm::translate(glm::mat4(1.0f), eye));

  out.sun = frame.sunOn && glm::length(frame.sunDirection) > 0;
  out.sunDirection = out.sun ? glm::normalize(frame.sunDirection) : glm::vec3(0, -1, 0);
  out.sunColor = frame.sunColor;
  const ShadowFit fit =
      out.sun ? fitShadow(frame, camera, aspect, out.sunDirection) : ShadowFit{};
  out.lightViewProj = fit.lightViewProj;
  out.shadowWidth = fit.width;
  out.shadowHeight = fit.height;
  out.pointCount = std::min<int>(static_cast<int>(frame.pointLights.size()), 8);
  out.pointPosition = {};
  out.pointColor = {};
  for (int i = 0; i < out.pointCount; ++i) {
    const auto& light = frame.pointLights[static_cast<std::size_t>(i)];
    out.pointPosition[static_cast<std::size_t>(i)] = glm::vec4(light.position, light.range);
    out.pointColor[static_cast<std::size_t>(i)] = glm::vec4(light.color, 1);
  }

  const auto viewPlanes = frustumPlanes(out.viewProj);
  const auto lightPlanes = frustumPlanes(out.lightViewProj);
  // Pixels per world unit at distance 1 from the eye.
  const float pixelsPerUnit = static_cast<float>(out.height) /
                              (2.0f * std::tan(glm::radians(frame.fovDegrees) * 0.5f));

  // Models met for the first time (a first frame meets dozens) are meshed side by side first.
  newModels_.clear();
  for (const MeshInstance& mi : frame.meshes) {
    if (!mi.model || meshes_.has(*mi.model)) continue;
    const MaterialDesc* mat = mi.material;
    newModels_.emplace_back(mi.model,
                            mat && (mat->shading == Shading::Flat || mat->shading == Shading::Ghost));
  }
  // (Called every frame: it also drops what an earlier frame prepared for a model it then culled.)
  meshes_.prepare(newModels_);

  // Collect what the camera or the light sees; models outside both are skipped.
  std::vector<Item> items;
  items.reserve(frame.meshes.size() + frame.particles.size());
  for (const MeshInstance& mi : frame.meshes) {
    if (!mi.model) continue;
    const MeshRange* found = &meshes_.mesh(*mi.model);
    if (found->full.indexCount == 0) continue;
    const MaterialDesc* mat = mi.material;
    // A material that only tints a model (flat or see-through) does not read its palette
    // entries: faces of every entry merge in its one-colour meshes. A picture keeps the model's
    // own rectangles: across the far larger ones of one colour its coordinates would be
    // interpolated less exactly (a huge ground moves its stripes).
    const bool tintOnly = mat && (mat->shading == Shading::Flat || mat->shading == Shading::Ghost);
    if (tintOnly) found = &meshes_.oneColour(*mi.model);
    const MeshRange& range = *found;
    const glm::vec3 offset(-range.size.x * 0.5f, mi.pivotBottom ? 0.0f : -range.size.y * 0.5f,
                           -range.size.z * 0.5f);
    const glm::mat4 model = mi.world * glm::scale(glm::mat4(1.0f), glm::vec3(mi.voxelSize)) *
                            glm::translate(glm::mat4(1.0f), offset);
    // World box of the model's box.
    const glm::vec3 half = range.size * 0.5f;
    const glm::vec3 center = glm::vec3(model * glm::vec4(half, 1.0f));
    const glm::mat3 m3(model);
    const glm::vec3 extent =
        glm::abs(m3[0]) * half.x + glm::abs(m3[1]) * half.y + glm::abs(m3[2]) * half.z;
    Item it;
    it.mesh = &range;
    glm::vec4 tint(1.0f);
    ShadingMode mode = ShadingMode::Palette;
    glm::vec2 tile(1.0f);
    glm::vec3 emission(0.0f);
    if (mat) {
      tint = toVec4(mat->color);
      emission = glm::clamp(glm::vec3(mat->emission.x, mat->emission.y, mat->emission.z),
                            glm::vec3(0.0f), glm::vec3(1.0f));
      switch (mat->shading) {
        case Shading::Palette:
          mode = ShadingMode::Palette;
          break;
        case Shading::Flat:
          mode = ShadingMode::Flat;
          break;
        case Shading::Ghost:
          mode = ShadingMode::Ghost;
          break;
        case Shading::Textured:
          mode = ShadingMode::Textured;
          break;
      }
      if (mode != ShadingMode::Ghost && !mat->transparent) tint.a = 1.0f;
      tile = {mat->tile.x, mat->tile.y};
    }
    it.blend = mode == ShadingMode::Ghost || (mat && mat->transparent);
    it.seen = boxVisible(viewPlanes, center, extent);
    it.shadowSeen =
        mi.castsShadows && !it.blend && out.sun && boxVisible(lightPlanes, center, extent);
    if (!it.seen && !it.shadowSeen) continue;
    it.distance = glm::length(center - eye);
    it.pointLit = reachesPointLight(out, center, extent);
    if (mode == ShadingMode::Textured) {
      it.texture = mi.textureImage;
      if (!it.texture) mode = ShadingMode::Flat;
    }
    it.mirrored = glm::determinant(m3) < 0.0f;
    const bool cull = options_.faceCulling && range.grouped;
    it.faces = cull ? cameraFaces(model, range.size, eye, it.eyeInMesh) : 0x3f;
    it.shadowFaces = cull && it.shadowSeen ? lightFaces(model, out.sunDirection) : 0x3f;
    if (options_.farDetail) {
      const float voxel = std::max({glm::length(m3[0]), glm::length(m3[1]), glm::length(m3[2])});
      const float nearest = std::max(it.distance - glm::length(extent), frame.nearPlane);
      if (voxel * pixelsPerUnit / nearest < kCoarseBelowPixels) it.detail = MeshDetail::Coarse;
    }
    if (tintOnly)
      it.detail = it.detail == MeshDetail::Coarse ? MeshDetail::Shadow : MeshDetail::OneColour;
    it.ranges = visibleFaceRanges(range, it.detail, it.faces, it.eyeInMesh);
    std::memcpy(it.data.data(), glm::value_ptr(model), 16 * sizeof(float));
    const int row = mode == ShadingMode::Palette ? paletteRow(mi.file, mat, out) : 0;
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
  const MeshRange& cube = meshes_.cube();
  for (const ParticleInstance& p : frame.particles) {
    const glm::vec3 e(p.size * 0.5f);
    if (!boxVisible(viewPlanes, p.position, e)) continue;
    Item it;
    it.mesh = &cube;
    it.blend = p.color.a < 1.0f;
    it.seen = true;
    it.distance = glm::length(p.position - eye);
    it.pointLit = reachesPointLight(out, p.position, e);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), p.position) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(p.size)) *
                            glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f));
    it.faces = options_.faceCulling && cube.grouped
                   ? cameraFaces(model, cube.size, eye, it.eyeInMesh)
                   : 0x3f;
    it.ranges = visibleFaceRanges(cube, it.detail, it.faces, it.eyeInMesh);
    std::memcpy(it.data.data(), glm::value_ptr(model), 16 * sizeof(float));
    const float rest[12] = {p.color.r, p.color.g, p.color.b, p.color.a, 0, 1, 1, 1, 0, 0, 0, 0};
    std::memcpy(it.data.data() + 16, rest, sizeof rest);
    items.push_back(it);
  }

  // The shadow casters the light sees, by model: each batch is one instanced draw.
  std::vector<const Item*> order;
  order.reserve(items.size());
  for (const Item& it : items)
    if (it.shadowSeen) order.push_back(&it);
  std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    return std::tie(a->mesh, a->mirrored, a->shadowFaces) <
           std::tie(b->mesh, b->mirrored, b->shadowFaces);
  });
  batchItems(order, true, out, out.shadow, [](const Item& a, const Item& b) {
    return a.mesh == b.mesh && a.mirrored == b.mirrored && a.shadowFaces == b.shadowFaces;
  });
  const std::size_t shadowFloats = out.instances.size();

  // Opaque: batched by picture, model, detail, winding and directions, instances nearest first;
  // then the batches nearest first, so hidden pixels fail the depth test before they are shaded.
  auto sameMain = [](const Item& a, const Item& b) {
    return a.texture == b.texture && a.mesh == b.mesh && a.detail == b.detail &&
           a.mirrored == b.mirrored && a.ranges == b.ranges;
  };
  order.clear();
  for (const Item& it : items)
    if (it.seen && !it.blend) order.push_back(&it);
  std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    return std::tie(a->texture, a->mesh, a->detail, a->mirrored, a->ranges, a->distance) <
           std::tie(b->texture, b->mesh, b->detail, b->mirrored, b->ranges, b->distance);
  });
  batchItems(order, false, out, out.opaque, sameMain);
  std::stable_sort(out.opaque.begin(), out.opaque.end(),
                   [](const DrawBatch& a, const DrawBatch& b) { return a.distance < b.distance; });

  // See-through: blending needs what is behind drawn first, so farthest first; only neighbours in
  // that order share a batch.
  order.clear();
  for (const Item& it : items)
    if (it.seen && it.blend) order.push_back(&it);
  std::stable_sort(order.begin(), order.end(),
                   [](const Item* a, const Item* b) { return a->distance > b->distance; });
  batchItems(order, false, out, out.blend, sameMain);

  // The shadow map of the previous frame still holds when the light's projection and every
  // caster (placement, model and directions) are the same.
  const bool sameCasters =
      out.lightViewProj == lastLightViewProj_ && out.shadow.size() == lastShadowBatches_.size() &&
      std::equal(out.instances.begin(), out.instances.begin() + static_cast<std::ptrdiff_t>(shadowFloats),
                 lastShadowInstances_.begin(), lastShadowInstances_.end()) &&
      std::equal(out.shadow.begin(), out.shadow.end(), lastShadowBatches_.begin(),
                 [](const DrawBatch& a, const DrawBatch& b) {
                   return a.mesh == b.mesh && a.faces == b.faces && a.mirrored == b.mirrored &&
                          a.instanceCount == b.instanceCount;
                 });
  out.shadowAsBefore = out.sun && sameCasters;
  lastLightViewProj_ = out.lightViewProj;
  lastShadowInstances_.assign(out.instances.begin(),
                              out.instances.begin() + static_cast<std::ptrdiff_t>(shadowFloats));
  lastShadowBatches_ = out.shadow;
}

}  // namespace velmora::engine
