#include "engine/render/scene_renderer.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/vox.hpp"
#include "engine/scene/scene.hpp"
#include "support/gl_test_context.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;

// The scene renderer over a real scene: world matrices through the hierarchy, mirrored objects,
// interface elements placed from their transforms, the entry caret.
class SceneRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    SceneRenderer* renderer = tests::keptOffscreenSceneRenderer(error);
    if (!renderer) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    renderer_ = renderer;
    dir_ = fs::temp_directory_path() / ("velmora-scene-renderer-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "Models");
    VoxelFile file;
    file.palette = defaultVoxPalette();
    file.palette[1] = {200, 200, 200, 255};
    VoxelModel block;
    block.sizeX = block.sizeY = block.sizeZ = 4;
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y)
        for (int z = 0; z < 4; ++z)
          block.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                  static_cast<std::uint8_t>(z), 1});
    file.models.push_back(block);
    const std::vector<std::uint8_t> bytes = writeVox(file);
    std::ofstream(dir_ / "Models" / "block.vox", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    assets_ = std::make_unique<AssetLibrary>(dir_);
    assets_->loadModel("Models/block.vox");
  }
  void TearDown() override {
    assets_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::uint32_t object(std::string_view name, platform::Vec3 position, std::uint32_t parent = 0) {
    const std::uint32_t id = scene_.create(name, parent);
    ObjectData* d = scene_.get(id);
    d->localPosition = position;
    scene_.touchTransform(*d);
    return id;
  }
  void addBlock(std::uint32_t id) {
    MeshPart mesh;
    mesh.desc.model = "Models/block.vox";
    mesh.desc.voxelSize = 0.25f;  // a 1-unit cube
    scene_.get(id)->mesh = mesh;
  }

  SceneRenderer* renderer_ = nullptr;
  fs::path dir_;
  std::unique_ptr<AssetLibrary> assets_;
  Scene scene_;
};

TEST_F(SceneRendererTest, MirroredObjectIsLitLikeItsTwin) {
  const std::uint32_t camera = object("Main Camera", {0, 3, -5});
  scene_.get(camera)->camera = CameraPart{};
  scene_.get(camera)->localRotation = platform::Quat::euler({30, 0, 0});
  scene_.touchTransform(*scene_.get(camera));
  const std::uint32_t sun = object("Directional Light", {0, 0, 0});
  scene_.get(sun)->light = LightPart{};
  scene_.get(sun)->localRotation = platform::Quat::euler({60, 20, 0});
  scene_.touchTransform(*scene_.get(sun));
  // Two cubes side by side, each a child; the right one's parent mirrors it along x.
  const std::uint32_t left = object("Left", {-1, 0, 0});
  addBlock(object("Model", {0, 0, 0}, left));
  const std::uint32_t right = object("Right", {1, 0, 0});
  scene_.get(right)->localScale = {-1, 1, 1};
  scene_.touchTransform(*scene_.get(right));
  addBlock(object("Model", {0, 0, 0}, right));

  FrameDesc frame;
  renderer_->buildFrame(scene_, *assets_, frame);
  ASSERT_EQ(frame.meshes.size(), 2u);
  EXPECT_TRUE(frame.sunOn);
  EXPECT_NEAR(frame.meshes[1].world[3][0], 1.0f, 1e-5);
  EXPECT_LT(glm::determinant(glm::mat3(frame.meshes[1].world)), 0.0f);

  renderer_->render(scene_, *assets_);
  int w = 0, h = 0;
  const std::vector<std::uint8_t> px = renderer_->renderer().readPixels(w, h);
  // The tops of both cubes (the camera looks down at them) are lit alike.
  auto brightness = [&](int x, int y) {
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    return int(p[0]) + int(p[1]) + int(p[2]);
  };
  // Screen points of the cubes' top centres, projected as the renderer does.
  const glm::mat4 view = glm::inverse(frame.cameraWorld);
  const glm::mat4 proj =
      glm::perspectiveLH_NO(glm::radians(60.0f), float(w) / float(h), 0.3f, 1000.0f);
  auto screen = [&](glm::vec3 p) {
    glm::vec4 c = proj * view * glm::vec4(p, 1);
    c /= c.w;
    return glm::ivec2(int((c.x * 0.5f + 0.5f) * w), int((0.5f - c.y * 0.5f) * h));
  };
  const glm::ivec2 a = screen({-1, 0.5f, 0}), b = screen({1, 0.5f, 0});
  EXPECT_NEAR(brightness(a.x, a.y), brightness(b.x, b.y), 6);
  EXPECT_GT(brightness(a.x, a.y), 300) << "the top face should be lit";
}

// A start whose programs were compiled (an empty cache) warms the driver's shader variants on
// threads of their own, and its own context draws them again with its programs on a thread; the
// first frame waits for that before its first GL call and is drawn on its own context
// afterwards; a later start that read every program from the cache only primes its context.
TEST_F(SceneRendererTest, AStartThatCompiledItsProgramsWarmsTheDriverBeforeTheFirstDraw) {
  const char* was = std::getenv("XDG_CACHE_HOME");
  const std::string saved = was ? was : "";
  setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  struct Restore {
    std::string value;
    bool had;
    ~Restore() { had ? setenv("XDG_CACHE_HOME", value.c_str(), 1) : unsetenv("XDG_CACHE_HOME"); }
  } restore{saved, was != nullptr};

  // Asked with the kept renderer's context current (the same driver's).
  if (!ShaderWarmup::worthwhile()) GTEST_SKIP() << "warming does not pay on this driver";
  std::string error;
  auto first = SceneRenderer::createOffscreen(64, 36, {}, error);
  ASSERT_TRUE(first) << error;
  // (renderer() would wait for the warm-up: asked for only after the first frame.)
  ASSERT_NE(first->warmup(), nullptr);
  EXPECT_FALSE(first->warmup()->done());
  EXPECT_FALSE(first->warmup()->parts().empty()) << "an empty cache: variants compiled side by side";

  const std::uint32_t camera = object("Main Camera", {0, 0, -3});
  scene_.get(camera)->camera = CameraPart{};
  addBlock(object("Block", {0, 0, 0}));
  first->render(scene_, *assets_);
  EXPECT_TRUE(first->warmup()->done());
  for (const WarmupPartStats& part : first->warmup()->parts()) EXPECT_EQ(part.error, "") << part.name;
  EXPECT_EQ(first->warmup()->primed().error, "");
  EXPECT_GT(first->warmup()->primed().frames, 0);
  EXPECT_TRUE(first->warmup()->primedWithRenderersPrograms());
  EXPECT_GT(first->renderer().programsCompiled(), 0);
  int w = 0, h = 0;
  const std::vector<std::uint8_t> px = first->renderer().readPixels(w, h);
  ASSERT_EQ(px.size(), 64u * 36u * 4u);
  const std::uint8_t* centre = &px[(18u * 64u + 32u) * 4u];
  const std::uint8_t* corner = &px[0];
  EXPECT_NE(std::vector<std::uint8_t>(centre, centre + 3), std::vector<std::uint8_t>(corner, corner + 3))
      << "the block should stand in the middle of the first frame";

  auto second = SceneRenderer::createOffscreen(64, 36, {}, error);
  ASSERT_TRUE(second) << error;
  ASSERT_NE(second->warmup(), nullptr) << "a start that read its programs still primes its context";
  EXPECT_FALSE(second->warmup()->done());
  const bool withParts = !second->warmup()->parts().empty();
  EXPECT_EQ(withParts, second->renderer().programsCompiled() > 0);
  EXPECT_TRUE(second->warmup()->done()) << "the renderer is handed out once the context is back";
  EXPECT_TRUE(second->warmup()->primedWithRenderersPrograms());
}

TEST_F(SceneRendererTest, InterfaceItemsFollowTheirTransformsAndTheFocusedFieldHasACaret) {
  const std::uint32_t canvas = object("Canvas", {160, 90, 0});
  scene_.get(canvas)->ui = UiPart{};
  const std::uint32_t panel = object("Panel", {40, -20, 0}, canvas);
  UiPart image;
  image.kind = platform::UiKind::Image;
  image.size = {50, 30};
  image.color = {255, 0, 0, 255};
  scene_.get(panel)->ui = image;
  scene_.get(panel)->localScale = {2, -1, 1};
  scene_.touchTransform(*scene_.get(panel));
  const std::uint32_t field = object("NameField", {-60, 40, 0}, canvas);
  UiPart input;
  input.kind = platform::UiKind::Image;
  input.input = true;
  scene_.get(field)->ui = input;
  const std::uint32_t text = object("Text", {0, 0, 0}, field);
  UiPart label;
  label.kind = platform::UiKind::Text;
  label.text = "Ann";
  label.fontSize = 20;
  scene_.get(text)->ui = label;
  const std::uint32_t hidden = object("Hidden", {0, 0, 0}, canvas);
  scene_.get(hidden)->ui = image;
  scene_.get(hidden)->active = false;

  renderer_->setFocusedField([field] { return field; });
  FrameDesc frame;
  // The caret blinks by the interface's clock: on for 0.53 s, off for as long.
  double seconds = 0;
  renderer_->setInterfaceClock([&seconds] { return seconds; });
  auto caretAt = [&](double at) {
    seconds = at;
    renderer_->buildFrame(scene_, *assets_, frame);
    bool caret = false;
    for (const auto& item : frame.ui) caret = caret || item.caret;
    return caret;
  };
  EXPECT_FALSE(caretAt(0.6));
  EXPECT_TRUE(caretAt(1.1));
  const bool caretSeen = caretAt(0.0);
  renderer_->setFocusedField({});
  ASSERT_EQ(frame.ui.size(),
            3u);  // the inactive element is not drawn, the panel-less canvas neither
  EXPECT_EQ(frame.ui[0].center, glm::vec2(200, 70));
  EXPECT_EQ(frame.ui[0].size, glm::vec2(100, -30));  // a negative scale mirrors the picture
  EXPECT_EQ(frame.ui[2].kind, UiItem::Kind::Text);
  EXPECT_EQ(frame.ui[2].center, glm::vec2(100, 130));
  EXPECT_TRUE(caretSeen);

  renderer_->render(scene_, *assets_);
  int w = 0, h = 0;
  const std::vector<std::uint8_t> px = renderer_->renderer().readPixels(w, h);
  const std::uint8_t* inside = &px[(static_cast<std::size_t>(h - 1 - 70) * w + 245) * 4];
  EXPECT_EQ(inside[0], 255);  // x = 245 is inside only because of the scale 2
  EXPECT_EQ(inside[1], 0);
}

}  // namespace
}  // namespace velmora::engine
