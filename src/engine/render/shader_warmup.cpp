#include "engine/render/shader_warmup.hpp"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/image.hpp"
#include "engine/render/gl_api.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/program_cache.hpp"

namespace velmora::engine {

namespace {

// The parts' frames are this small: a variant does not depend on the target's size.
constexpr int kSide = 64;

Image picture(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
  return image;
}

// What the frames of all parts stand on: a small model, its palette, the stand-in pictures.
struct WarmupScene {
  VoxelFile file;
  VoxelModel cube;
  MaterialDesc textured;
  // The world's pictures are 64 x 64 tiles (their count of mip levels is part of the state).
  Image worldPicture = picture(64, 64);
  Image sky = picture(64, 32);         // its cube's side (16) has the real skies' class
  // The interface's pictures in the four classes of width and height (power of two or not).
  Image ui[4] = {picture(4, 4), picture(4, 3), picture(3, 4), picture(3, 3)};
  FontData font;

  WarmupScene() {
    for (auto& c : file.palette) c = {180, 160, 140, 255};
    cube.sizeX = cube.sizeY = cube.sizeZ = 2;
    for (std::uint8_t x = 0; x < 2; ++x)
      for (std::uint8_t y = 0; y < 2; ++y)
        for (std::uint8_t z = 0; z < 2; ++z) cube.voxels.push_back({x, y, z, 1});
    file.models.push_back(cube);
    textured.shading = Shading::Textured;
    textured.texture = "warmup";
    textured.color = {255, 255, 255, 255};
    // Any font fills the same atlas: the system's, so the game's assets need not be known here.
    std::ifstream in(kSystemFontFile, std::ios::binary);
    font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  MeshInstance mesh(glm::vec3 at, bool castsShadows) const {
    MeshInstance m;
    m.model = &file.models[0];
    m.file = &file;
    m.world = glm::mat4(1.0f);
    m.world[3] = glm::vec4(at, 1.0f);
    m.voxelSize = 0.5f;
    m.castsShadows = castsShadows;
    return m;
  }
};

FrameDesc emptyFrame() {
  FrameDesc f;
  f.width = f.height = kSide;
  return f;
}

// A warm-up thread's frames.
struct Part {
  const char* name;
  std::vector<FrameDesc> frames;
};

UiItem pictureItem(const Image* image) {
  UiItem item;
  item.center = {32, 32};
  item.size = {8, 8};
  item.image = image;
  return item;
}

// The parts, about one variant's compile each (a part's variants compile one after another).
std::vector<Part> makeParts(const WarmupScene& s) {
  std::vector<Part> parts;
  // The world's full program with a picture (the ground).
  FrameDesc full = emptyFrame();
  MeshInstance tiled = s.mesh({0, 0, 4}, false);
  tiled.material = &s.textured;
  tiled.textureImage = &s.worldPicture;
  full.meshes.push_back(tiled);
  parts.push_back({"textured world", {full}});
  // The plain world program.
  FrameDesc plain = emptyFrame();
  plain.meshes.push_back(s.mesh({0, 0, 4}, false));
  parts.push_back({"plain world", {plain}});
  // The shadow map alone: its caster stands behind the camera, towards the sun from a place the
  // camera sees (the map covers only what can shade the view).
  FrameDesc shadow = emptyFrame();
  const glm::vec3 towardsSun = -glm::normalize(shadow.sunDirection);
  shadow.meshes.push_back(s.mesh(glm::vec3(0, 0, 4) + 12.0f * towardsSun, true));
  parts.push_back({"shadow map", {shadow}});
  // The sky: drawn straight while the view moves (a first frame), then kept and copied.
  FrameDesc sky = emptyFrame();
  sky.skyTexture = &s.sky;
  parts.push_back({"sky", {sky, sky}});
  // The interface: a picture of each class, a text (the font atlas) and a plain rectangle.
  FrameDesc ui = emptyFrame();
  ui.ui = {pictureItem(&s.ui[0]), pictureItem(&s.ui[1])};
  if (!s.font.bytes.empty()) {
    UiItem text;
    text.kind = UiItem::Kind::Text;
    text.center = {32, 32};
    text.size = {60, 30};
    text.text = "Ag";
    text.font = &s.font;
    text.fontSize = 20;
    ui.ui.push_back(text);
  }
  parts.push_back({"interface", {ui}});
  FrameDesc ui2 = emptyFrame();
  ui2.ui = {pictureItem(&s.ui[2]), pictureItem(&s.ui[3]), pictureItem(nullptr)};
  parts.push_back({"interface pictures", {ui2}});
  return parts;
}

// Which parts have drawn, for the thread that draws their frames again on the renderer's context.
struct PartsDone {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> done;
  void mark(std::size_t part) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done[part] = 1;
    }
    changed.notify_all();
  }
};

// Draws frames with renderer into its framebuffer or the window's, adding up what was drawn.
void drawFrames(GlRenderer& renderer, const std::vector<FrameDesc>& frames, bool toWindow,
                WarmupPartStats& out) {
  for (const FrameDesc& frame : frames) {
    if (toWindow)
      renderer.drawToWindow(frame);
    else
      renderer.draw(frame);
    const RenderStats& st = renderer.stats();
    ++out.frames;
    out.drawCalls += st.drawCalls;
    out.shadowTriangles += st.shadowTriangles;
    out.plainWorldDraws += st.plainWorldDraws;
  }
}

}  // namespace

bool ShaderWarmup::primingPays() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  if (const char* off = std::getenv("VELMORA_SHADER_WARMUP"); off && std::strcmp(off, "0") == 0)
    return false;
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version && std::strstr(version, "Mesa");
#endif
}

bool ShaderWarmup::worthwhile() {
  if (const char* off = std::getenv("MESA_SHADER_CACHE_DISABLE");
      off && (std::strcmp(off, "1") == 0 || std::strcmp(off, "true") == 0))
    return false;
  return primingPays();
}

ShaderWarmup::ShaderWarmup(GlContext& mainContext, GlRenderer& renderer, bool toWindow,
                           bool withParts, std::function<void()> alsoThere)
    : main_(mainContext) {
  auto scene = std::make_shared<const WarmupScene>();
  std::vector<Part> parts = makeParts(*scene);
  primed_.name = "renderer's context";
  auto progress = std::make_shared<PartsDone>();
  progress->done.assign(parts.size(), withParts ? 0 : 1);
  if (withParts) stats_.resize(parts.size());
  for (std::size_t i = 0; withParts && i < parts.size(); ++i) {
    stats_[i].name = parts[i].name;
    std::string error;
    std::unique_ptr<GlContext> context = GlContext::createOffscreen(error);
    mainContext.makeCurrent();
    if (!context) {
      stats_[i].error = error;
      progress->mark(i);
      continue;
    }
    contexts_.push_back(std::move(context));
    GlContext* own = contexts_.back().get();
    WarmupPartStats* out = &stats_[i];
    auto draw = [own, out, scene, frames = parts[i].frames, toWindow, progress, i] {
      own->makeCurrent();
      try {
        // Programs come from the cache the renderer just filled (or are compiled here).
        GlRenderer renderer({}, ProgramCache::defaultDir());
        drawFrames(renderer, frames, toWindow, *out);
        glFinish();
      } catch (const std::exception& e) {
        out->error = e.what();
      }
      own->release();
      GlContext::endThread();
      progress->mark(i);
    };
    try {
      threads_.emplace_back(std::move(draw));
    } catch (const std::system_error& e) {
      out->error = e.what();
      contexts_.pop_back();
      progress->mark(i);
    }
  }

  // The renderer's context draws each part's frames once that part is done (its variants are in
  // the disk cache then), in the order they finish.
  auto prime = [this, &renderer, scene, parts = std::move(parts), toWindow, progress,
                alsoThere = std::move(alsoThere)] {
    main_.makeCurrent();
    try {
      if (alsoThere) alsoThere();
      GlRenderer own(renderer, {});
      primedShared_ = own.drawsWithProgramsOf(renderer) && main_.isCurrent();
      std::vector<char> drawn(parts.size(), 0);
      for (std::size_t left = parts.size(); left > 0; --left) {
        std::size_t next = 0;
        {
          std::unique_lock<std::mutex> lock(progress->mutex);
          progress->changed.wait(lock, [&] {
            for (next = 0; next < parts.size(); ++next)
              if (progress->done[next] && !drawn[next]) return true;
            return false;
          });
        }
        drawn[next] = 1;
        drawFrames(own, parts[next].frames, toWindow, primed_);
      }
      glFinish();
    } catch (const std::exception& e) {
      primed_.error = e.what();
    }
    main_.release();
    GlContext::endThread();
  };
  mainContext.release();
  mainReleased_ = true;
  try {
    primer_ = std::thread(std::move(prime));
  } catch (const std::system_error& e) {
    primed_.error = e.what();
    mainContext.makeCurrent();
    mainReleased_ = false;
  }
}

void ShaderWarmup::wait() {
  if (done_) return;
  if (primer_.joinable()) primer_.join();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  done_ = true;
  contexts_.clear();
  main_.makeCurrent();
}

ShaderWarmup::~ShaderWarmup() { wait(); }

}  // namespace velmora::engine
