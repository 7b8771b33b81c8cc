#include "engine/render/scene_renderer.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/asset_library.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/runtime/runtime.hpp"
#include "engine/scene/scene.hpp"

namespace velmora::engine {

namespace {

// The font texts use when they name none.
constexpr const char* kDefaultFont = "Fonts/Main";
// When the program was loaded (static initialisation runs before main): the start of the clock
// for the first-frame line.
const auto kProgramStart = std::chrono::steady_clock::now();
// Reach of point lights in world units.
constexpr float kPointLightRange = 8.0f;

glm::vec3 toVec3(platform::Vec3 v) { return {v.x, v.y, v.z}; }
glm::vec4 toColor(platform::Color32 c) { return glm::vec4(c.r, c.g, c.b, c.a) / 255.0f; }
glm::quat toQuat(platform::Quat q) { return glm::quat(q.w, q.x, q.y, q.z); }

glm::mat4 trs(platform::Vec3 p, platform::Quat r, platform::Vec3 s) {
  glm::mat4 m = glm::mat4_cast(toQuat(r));
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
  return m;
}

TextAlign alignOf(const std::string& align) {
  if (align == "left") return TextAlign::Left;
  if (align == "right") return TextAlign::Right;
  return TextAlign::Center;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes.empty();
}

}  // namespace

std::unique_ptr<SceneRenderer> SceneRenderer::onContext(std::unique_ptr<GlContext> context,
                                                        LogSink log, std::string& error) {
  if (!context) return nullptr;
  std::unique_ptr<SceneRenderer> r(new SceneRenderer());
  r->log_ = std::move(log);
  r->context_ = std::move(context);
  if (!r->makeRenderer(error)) return nullptr;
  return r;
}

std::unique_ptr<SceneRenderer> SceneRenderer::createForWindow(SDL_Window* window, LogSink log,
                                                              std::string& error) {
  auto r = onContext(GlContext::createForWindow(window, error), std::move(log), error);
  if (r) {
    r->context_->drawableSize(r->width_, r->height_);
    r->startWarmup(true);
  }
  return r;
}

std::unique_ptr<SceneRenderer> SceneRenderer::createForCanvas(const std::string& selector,
                                                              LogSink log, std::string& error) {
  auto r = onContext(GlContext::createForCanvas(selector, error), std::move(log), error);
  if (r) r->context_->drawableSize(r->width_, r->height_);
  return r;
}

std::unique_ptr<SceneRenderer> SceneRenderer::createOffscreen(int width, int height, LogSink log,
                                                              std::string& error) {
  auto r = onContext(GlContext::createOffscreen(error), std::move(log), error);
  if (!r) return nullptr;
  r->width_ = width;
  r->height_ = height;
  r->offscreen_ = true;
  r->startWarmup(false);
  return r;
}

void SceneRenderer::startWarmup(bool toWindow) {
  if (!ShaderWarmup::primingPays()) return;
  // Programs all read from the program cache tell of an earlier start on this driver, which left
  // its variants in the driver's disk cache too; else they are compiled on contexts of their own
  // first. Started after the renderer is made, so those read the programs it put in the cache.
  const bool withParts = renderer_->programsCompiled() > 0 && ShaderWarmup::worthwhile();
  // The offscreen target's storage is made there too (megabytes the driver clears).
  std::function<void()> alsoThere;
  if (offscreen_)
    alsoThere = [renderer = renderer_.get(), w = width_, h = height_] {
      renderer->reserveTarget(w, h);
    };
  warmup_ = std::make_unique<ShaderWarmup>(*context_, *renderer_, toWindow, withParts,
                                           std::move(alsoThere));
  // The renderer's context is the warm-up's until it is done: the first frame waits for it after
  // its planning, before its first GL call. What comes before (the game's loading and first
  // update, meshing) runs meanwhile.
  renderer_->runBeforeNextDraws([this] { finishWarmup(); });
}

void SceneRenderer::finishWarmup() {
  if (!warmup_ || warmup_->done()) return;
  warmup_->wait();
  if (!log_) return;
  for (const WarmupPartStats& part : warmup_->parts())
    if (!part.error.empty())
      log_("render: shader warm-up (" + part.name + ") drew nothing: " + part.error);
  if (!warmup_->primed().error.empty())
    log_("render: shader warm-up on the renderer's context stopped: " + warmup_->primed().error);
}

bool SceneRenderer::makeRenderer(std::string& error) {
  try {
    renderer_ = std::make_unique<GlRenderer>(log_, ProgramCache::defaultDir());
  } catch (const ShaderError& e) {
    error = e.what();
    return false;
  }
  return true;
}

SceneRenderer::~SceneRenderer() {
  finishWarmup();
  warmup_.reset();
  // The renderer's GL objects go with the context they were made in.
  if (context_) context_->makeCurrent();
  renderer_.reset();
}

const FontData* SceneRenderer::font(const AssetLibrary& assets, const std::string& name) {
  const std::string path = name.empty() ? kDefaultFont : name;
  if (const FontData* f = assets.findFont(path)) return f;
  auto it = ownFonts_.find(path);
  if (it != ownFonts_.end()) return it->second.get();
  auto loaded = std::make_unique<FontData>();
  if (!readFile(assets.fileOf(path + ".ttf").string(), loaded->bytes)) {
    if (readFile(kSystemFontFile, loaded->bytes)) {
      if (log_) log_("text: font " + path + " not found; texts use " + kSystemFontFile);
    } else {
      if (log_) log_("text: font " + path + " not found and no fallback font; texts are not drawn");
      loaded.reset();
    }
  }
  const FontData* raw = loaded.get();
  ownFonts_[path] = std::move(loaded);
  return raw;
}

void SceneRenderer::buildFrame(const Scene& scene, const AssetLibrary& assets, FrameDesc& f) {
  f.width = width_;
  f.height = height_;
  f.meshes.clear();
  f.particles.clear();
  f.pointLights.clear();
  f.ui.clear();
  f.sunOn = false;

  const std::vector<std::uint32_t>& order = scene.order();
  worlds_.resize(order.size());
  active_.resize(order.size());
  bool haveCamera = false;
  const std::uint32_t focused =
      focused_ ? focused_()
               : (Runtime::current() ? Runtime::current()->interfaceEvents().focusedField() : 0);
  // The caret shows for 0.53 s, then hides for as long, from the interface's first frame.
  double seconds = 0;
  if (clock_)
    seconds = clock_();
  else if (Runtime::current())
    seconds = Runtime::current()->interfaceTime();
  else
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
  const bool caretOn = static_cast<std::int64_t>(std::floor(seconds / 0.53)) % 2 == 0;

  for (std::size_t i = 0; i < order.size(); ++i) {
    const ObjectData* d = scene.get(order[i]);
    if (!d) {
      active_[i] = 0;
      continue;
    }
    const ObjectData* parent = d->parent ? scene.get(d->parent) : nullptr;
    const glm::mat4 local = trs(d->localPosition, d->localRotation, d->localScale);
    if (parent && parent->orderIndex < i) {
      worlds_[i] = worlds_[parent->orderIndex] * local;
      active_[i] = d->active && active_[parent->orderIndex];
    } else {
      worlds_[i] = local;
      active_[i] = d->active;
    }
    if (!active_[i]) continue;

    if (d->camera && !haveCamera) {
      haveCamera = true;
      const WorldTransform& w = scene.world(*d);
      f.cameraWorld = trs(w.position, w.rotation, {1, 1, 1});
      f.fovDegrees = d->camera->fov;
      f.nearPlane = d->camera->nearPlane;
      f.farPlane = d->camera->farPlane;
    }
    if (d->light) {
      const glm::vec3 color = glm::vec3(toColor(d->light->color)) * d->light->intensity;
      const WorldTransform& w = scene.world(*d);
      if (d->light->directional) {
        if (!f.sunOn) {
          f.sunOn = true;
          f.sunColor = color;
          f.sunDirection = toVec3(w.rotation.rotate({0, 0, 1}));
        }
      } else {
        f.pointLights.push_back({toVec3(w.position), color, kPointLightRange});
      }
    }
    if (d->mesh) {
      const MeshDesc& desc = d->mesh->desc;
      const VoxelFile* file = assets.findModel(desc.model);
      if (file && desc.modelIndex >= 0 && desc.modelIndex < static_cast<int>(file->models.size())) {
        MeshInstance mi;
        mi.model = &file->models[static_cast<std::size_t>(desc.modelIndex)];
        mi.file = file;
        mi.material = d->mesh->material ? assets.material(d->mesh->material) : nullptr;
        if (mi.material && mi.material->shading == Shading::Textured &&
            !mi.material->texture.empty())
          mi.textureImage = assets.findImage(mi.material->texture);
        mi.world = worlds_[i];
        mi.voxelSize = desc.voxelSize;
        mi.pivotBottom = desc.pivotBottom;
        mi.castsShadows = d->mesh->castsShadows;
        f.meshes.push_back(mi);
      }
    }
    if (d->particles) {
      const ParticlesDesc& s = d->particles->settings;
      const glm::vec4 color = toColor(s.color);
      for (const Particle& p : d->particles->particles) {
        // Particles shrink away over the last third of their life.
        const float left = p.lifetime > 0 ? (p.lifetime - p.age) / (p.lifetime / 3.0f) : 1.0f;
        const float size = s.size * std::clamp(left, 0.0f, 1.0f);
        if (size <= 0) continue;
        f.particles.push_back({toVec3(p.position), size, glm::vec4(glm::vec3(color), 1.0f)});
      }
    }
    if (d->ui && d->ui->kind != platform::UiKind::Panel) {
      const UiPart& ui = *d->ui;
      const WorldTransform& w = scene.world(*d);
      UiItem item;
      // The interface is laid out in interface pixels; the display's scale makes them device ones.
      const float k = scene.interfaceScale();
      item.center = {w.position.x * k, w.position.y * k};
      item.size = {ui.size.x * w.scale.x * k, ui.size.y * w.scale.y * k};
      switch (ui.kind) {
        case platform::UiKind::Image:
          item.color = toColor(ui.color);
          item.image = ui.sprite ? assets.sprite(ui.sprite) : nullptr;
          break;
        case platform::UiKind::TextureImage:
          item.color = toColor(ui.color);
          item.image = ui.texture ? assets.texture(ui.texture) : nullptr;
          break;
        default:
          item.kind = UiItem::Kind::Text;
          item.text = ui.text;
          item.font = font(assets, ui.font);
          item.fontSize = static_cast<float>(ui.fontSize) * std::fabs(w.scale.y) * k;
          item.faceColor = toColor(ui.faceColor);
          item.outlineColor = toColor(ui.outlineColor);
          item.outlineWidth = ui.outlineWidth;
          item.align = alignOf(ui.align);
          item.caret = focused != 0 && d->parent == focused && d->name == "Text" && caretOn;
          if (!item.font) continue;
          break;
      }
      f.ui.push_back(item);
    }
  }

  const SkyState& sky = scene.sky();
  f.skyTexture = sky.texture ? assets.texture(sky.texture) : nullptr;
  f.sceneAmbient = glm::vec3(toColor(sky.ambient));
  f.ambientVersion = sky.ambientVersion;
}

bool SceneRenderer::canDraw() {
  if (context_->lost()) {
    if (renderer_) {
      // Its objects went with the context; deleting them now is a no-op the driver allows.
      renderer_.reset();
      if (log_) log_("render: the GL context was lost; no frame is drawn until it is back");
    }
    return false;
  }
  if (renderer_) return true;
  // The context is back, empty: a fresh renderer meshes, uploads and compiles everything again
  // (released pictures are decoded again from their files).
  std::string error;
  if (!makeRenderer(error)) {
    if (log_ && !rebuildFailureLogged_) log_("render: cannot draw on the restored context: " + error);
    rebuildFailureLogged_ = true;
    return false;
  }
  if (log_) log_("render: the GL context is back; everything is drawn again");
  return true;
}

void SceneRenderer::render(const Scene& scene, AssetLibrary& assets) {
  // While warming, the context is current on the warm-up's thread; the renderer's step before
  // its first GL call takes it back (the frame is planned meanwhile).
  if (!warmup_ || warmup_->done()) context_->makeCurrent();
  if (!canDraw()) return;
  if (!offscreen_) {
    int w = 0, h = 0;
    if (context_->drawableSize(w, h)) {
      width_ = w;
      height_ = h;
    }
  }
  buildFrame(scene, assets, frame_);
  if (offscreen_) {
    renderer_->draw(frame_);
  } else {
    renderer_->drawToWindow(frame_);
    context_->swap();
  }
  // A picture on the GPU is drawn from there for the renderer's life: its pixels can go.
  const std::vector<const Image*> uploaded = renderer_->takeUploaded();
  for (const Image* picture : uploaded) assets.releasePixels(picture);
#if defined(__GLIBC__)
  // glibc keeps freed blocks of its heap mapped (a picture's pixels are often carved from it):
  // the pages go back to the system here, only on the frames that released pictures.
  if (!uploaded.empty()) malloc_trim(0);
#endif
  if (!firstFrameLogged_) {
    firstFrameLogged_ = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - kProgramStart)
                        .count();
    if (log_)
      log_("render: first frame after " + std::to_string(ms) + " ms, " +
           std::to_string(static_cast<long>(std::clock() * 1000.0 / CLOCKS_PER_SEC)) +
           " ms of processor time (" + context_->description() +
           ", " + std::to_string(width_) + "x" + std::to_string(height_) + ", " +
           std::to_string(renderer_->stats().drawCalls) + " draw calls, " +
           std::to_string(renderer_->programsRead()) + " programs read from the cache, " +
           std::to_string(renderer_->programsCompiled()) + " compiled)");
  }
}

bool SceneRenderer::writeScreenshot(const std::string& path) {
  finishWarmup();
  context_->makeCurrent();
  return renderer_ && renderer_->writePng(path);
}

}  // namespace velmora::engine
