#include "engine/render/gl_renderer.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/image.hpp"
#include "engine/render/gl_context.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/render/shader_warmup.hpp"
#include "support/gl_test_context.hpp"

namespace velmora::engine {
namespace {

// A font for texts: the game's own when it is there, else the system's DejaVu (a listed package).
FontData loadTestFont() {
  FontData font;
  for (const char* path : {VELMORA_SOURCE_DIR "/assets/Fonts/Main.ttf",
                           kSystemFontFile}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!font.bytes.empty()) break;
  }
  return font;
}

// Palette entries 1 to 7 in seven clearly different colours.
void giveSevenColours(VoxelFile& file) {
  for (int i = 1; i < 8; ++i)
    file.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(30 * i),
                                                 static_cast<std::uint8_t>(250 - 25 * i),
                                                 static_cast<std::uint8_t>(60 + 20 * i), 255};
}

VoxelModel solidModel(int sx, int sy, int sz, std::uint8_t color) {
  VoxelModel m;
  m.sizeX = sx;
  m.sizeY = sy;
  m.sizeZ = sz;
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y)
      for (int z = 0; z < sz; ++z)
        m.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                            static_cast<std::uint8_t>(z), color});
  return m;
}

class GlRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!tests::keptOffscreenContext(error))
      GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    renderer_ =
        std::make_unique<GlRenderer>([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override { renderer_.reset(); }

  // Screen pixel (x right, y down from the top row) of a world point.
  glm::ivec2 project(const FrameDesc& f, glm::vec3 p) const {
    const glm::mat4 view = glm::inverse(f.cameraWorld);
    const glm::mat4 proj = glm::perspectiveLH_NO(
        glm::radians(f.fovDegrees), float(f.width) / float(f.height), f.nearPlane, f.farPlane);
    glm::vec4 c = proj * view * glm::vec4(p, 1.0f);
    c /= c.w;
    return {static_cast<int>((c.x * 0.5f + 0.5f) * f.width),
            static_cast<int>((0.5f - c.y * 0.5f) * f.height)};
  }

  std::unique_ptr<GlRenderer> renderer_;
  std::vector<std::string> log_;
};

float brightness(const std::uint8_t* p) { return float(p[0]) + float(p[1]) + float(p[2]); }

// An instance of model at a voxel size, standing at a place (turned and scaled by nothing).
MeshInstance placed(const VoxelModel& model, const VoxelFile& file, float voxelSize,
                    glm::vec3 at = glm::vec3(0.0f)) {
  MeshInstance m;
  m.model = &model;
  m.file = &file;
  m.voxelSize = voxelSize;
  m.world = glm::translate(glm::mat4(1.0f), at);
  return m;
}

// A 2-unit block standing on a ground plate, seen from above and in front, the sun coming from
// the left and down to the right (so the block's shadow falls on the ground right of it).
void standBlockOnGround(FrameDesc& f, const VoxelModel& block, const VoxelModel& ground,
                        const VoxelFile& file) {
  f.cameraWorld =
      glm::inverse(glm::lookAtLH(glm::vec3(0, 3, -6), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0)));
  f.sunOn = true;
  f.sunDirection = glm::normalize(glm::vec3(1, -1, 0));
  f.meshes.push_back(placed(block, file, 0.5f, {0, 1, 0}));
  f.meshes.push_back(placed(ground, file, 1.0f, {0, -0.5f, 0}));
}

TEST_F(GlRendererTest, SkyLitAndShadowedFacesAndOutlinedText) {
  VoxelFile file;
  file.palette[1] = {200, 200, 200, 255};
  file.palette[2] = {120, 200, 120, 255};
  const VoxelModel block = solidModel(4, 4, 4, 1);
  const VoxelModel ground = solidModel(16, 16, 1, 2);  // flat in MagicaVoxel's z (our y)
  Image sky;
  sky.width = 64;
  sky.height = 64;
  sky.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &sky.pixels[(y * 64 + x) * 4];
      const bool upper = y < 32;
      p[0] = upper ? 40 : 200;
      p[1] = upper ? 120 : 180;
      p[2] = upper ? 230 : 150;
      p[3] = 255;
    }
  const FontData font = loadTestFont();
  ASSERT_FALSE(font.bytes.empty()) << "no font found for the text check";

  FrameDesc f;
  f.width = 640;
  f.height = 360;
  f.sunColor = glm::vec3(1.0f);
  f.skyTexture = &sky;
  standBlockOnGround(f, block, ground, file);
  UiItem text;
  text.kind = UiItem::Kind::Text;
  text.text = "I";
  text.font = &font;
  text.fontSize = 96;
  text.center = {100, 280};
  text.size = {200, 150};
  text.faceColor = {1, 1, 1, 1};
  text.outlineColor = {1, 0, 0, 1};
  text.outlineWidth = 0.15f;
  f.ui.push_back(text);

  renderer_->draw(f);
  if (std::getenv("VELMORA_RENDER_TEST_DUMP"))
    renderer_->writePng(std::getenv("VELMORA_RENDER_TEST_DUMP"));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  int w = 0, h = 0;
  const std::vector<std::uint8_t> px = renderer_->readPixels(w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 360);
  auto at = [&](glm::ivec2 p) { return &px[(static_cast<std::size_t>(p.y) * w + p.x) * 4]; };

  // The sky picture's upper half shows in the top corners.
  for (glm::ivec2 corner : {glm::ivec2(2, 2), glm::ivec2(w - 3, 2)}) {
    const std::uint8_t* p = at(corner);
    EXPECT_NEAR(p[0], 40, 3);
    EXPECT_NEAR(p[1], 120, 3);
    EXPECT_NEAR(p[2], 230, 3);
  }
  // The top of the block faces the light; its front side, turned away from it, is darker.
  const std::uint8_t* top = at(project(f, {0, 2, 0}));
  const std::uint8_t* front = at(project(f, {0, 1, -1}));
  EXPECT_GT(brightness(top), brightness(front) + 60)
      << "top " << int(top[0]) << " front " << int(front[0]);
  // The ground right of the block lies in its shadow; the ground left of it is lit.
  const std::uint8_t* shadowed = at(project(f, {1.8f, 0, -0.6f}));
  const std::uint8_t* lit = at(project(f, {-2.5f, 0, -0.6f}));
  EXPECT_GT(brightness(lit), brightness(shadowed) + 60)
      << "lit " << int(lit[1]) << " shadowed " << int(shadowed[1]);

  // Across the middle of the "I": outline colour, face colour, outline colour.
  const int row = h - 1 - 280;
  auto isWhite = [](const std::uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
  auto isRed = [](const std::uint8_t* p) { return p[0] > 200 && p[1] < 70 && p[2] < 70; };
  int firstWhite = -1, lastWhite = -1;
  for (int x = 0; x < 200; ++x)
    if (isWhite(at({x, row}))) {
      if (firstWhite < 0) firstWhite = x;
      lastWhite = x;
    }
  ASSERT_GE(firstWhite, 0) << "no face colour in the text";
  bool redLeft = false, redRight = false;
  for (int x = std::max(0, firstWhite - 8); x < firstWhite; ++x)
    redLeft = redLeft || isRed(at({x, row}));
  for (int x = lastWhite + 1; x <= std::min(w - 1, lastWhite + 8); ++x)
    redRight = redRight || isRed(at({x, row}));
  EXPECT_TRUE(redLeft && redRight) << "outline colour does not surround the face colour";
  // Shadow and main pass per model, the sky picture (drawn when the view turns) and its copy, one
  // interface batch.
  EXPECT_LE(renderer_->stats().drawCalls, 7);
  EXPECT_TRUE(log_.empty()) << log_.front();
}

// The shadow map takes the size of the light's view of each frame's view: frames of other shapes
// in turn (each resizing the map) still put the block's shadow on the ground where it falls.
TEST_F(GlRendererTest, ShadowsFallRightWhenTheViewsShapeResizesTheMap) {
  VoxelFile file;
  file.palette[1] = {200, 200, 200, 255};
  file.palette[2] = {120, 200, 120, 255};
  const VoxelModel block = solidModel(4, 4, 4, 1);
  const VoxelModel ground = solidModel(16, 16, 1, 2);
  FrameDesc f;
  standBlockOnGround(f, block, ground, file);
  const glm::ivec2 shapes[] = {{640, 360}, {270, 480}, {400, 400}, {640, 360}};
  for (const glm::ivec2 shape : shapes) {
    f.width = shape.x;
    f.height = shape.y;
    renderer_->draw(f);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> px = renderer_->readPixels(w, h);
    auto at = [&](glm::vec3 p) {
      const glm::ivec2 q = glm::clamp(project(f, p), glm::ivec2(0), glm::ivec2(w - 1, h - 1));
      return &px[(static_cast<std::size_t>(q.y) * w + q.x) * 4];
    };
    // Both on screen in every shape: right and left of the block, near its front.
    const std::uint8_t* shadowed = at({1.5f, 0, -0.6f});
    const std::uint8_t* lit = at({-1.5f, 0, -0.6f});
    EXPECT_GT(brightness(lit), brightness(shadowed) + 60)
        << shape.x << " x " << shape.y << ": lit " << int(lit[1]) << " shadowed "
        << int(shadowed[1]);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The driver folds the seamless cube map switch into every sampler's state, which is part of
// each compiled shader variant: switched on only when the first sky was drawn, it made every
// shader drawn before the sky compile again in the next frame. A renderer switches it on before
// anything is drawn (the kept test context may hold it from an earlier renderer, so it is off
// here first).
TEST_F(GlRendererTest, CubeMapsAreReadAcrossSeamsBeforeTheFirstDraw) {
  renderer_.reset();
  glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  renderer_ = std::make_unique<GlRenderer>();
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
}

// Each warm-up thread draws on a context of its own what it is there for; the renderer's context
// is the warm-up's meanwhile (current on no thread of the caller's), draws every part's frames
// with the renderer's own programs (with parts and without: a start that read its programs), and
// is current again afterwards.
TEST_F(GlRendererTest, EachWarmupPartDrawsTheStatesItIsFor) {
  std::string error;
  GlContext* main = tests::keptOffscreenContext(error);
  ASSERT_NE(main, nullptr) << error;
  const SDL_GLContext current = SDL_GL_GetCurrentContext();
  struct Want {
    int frames, drawCalls, plainWorldDraws;
    bool shadow;
  };
  // A sky's two frames: straight into the frame, then kept (a draw) and copied (a draw).
  const std::map<std::string, Want> wanted = {
      {"textured world", {1, 1, 0, false}},   {"plain world", {1, 1, 1, false}},
      {"shadow map", {1, 1, 0, true}},        {"sky", {2, 3, 0, false}},
      {"interface", {1, 3, 0, false}},        {"interface pictures", {1, 2, 0, false}}};
  Want all{0, 0, 0, true};
  for (const auto& [name, want] : wanted) {
    all.frames += want.frames;
    all.drawCalls += want.drawCalls;
    all.plainWorldDraws += want.plainWorldDraws;
  }
  for (const bool withParts : {true, false}) {
    SCOPED_TRACE(withParts ? "with parts" : "the renderer's context alone");
    bool ranThere = false;
    ShaderWarmup warmup(*main, *renderer_, false, withParts,
                        [&] { ranThere = main->isCurrent(); });
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "while the warm-up has the context";
    warmup.wait();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), current) << "after it is done";
    EXPECT_TRUE(ranThere) << "the step for the renderer's context runs with it current";
    ASSERT_EQ(warmup.parts().size(), withParts ? wanted.size() : 0u);
    for (const WarmupPartStats& part : warmup.parts()) {
      SCOPED_TRACE(part.name);
      ASSERT_TRUE(wanted.count(part.name));
      const Want& want = wanted.at(part.name);
      EXPECT_EQ(part.error, "");
      EXPECT_EQ(part.frames, want.frames);
      EXPECT_EQ(part.drawCalls, want.drawCalls);
      EXPECT_EQ(part.plainWorldDraws, want.plainWorldDraws);
      EXPECT_EQ(part.shadowTriangles > 0, want.shadow);
    }
    const WarmupPartStats& primed = warmup.primed();
    EXPECT_EQ(primed.error, "");
    EXPECT_EQ(primed.frames, all.frames);
    EXPECT_EQ(primed.drawCalls, all.drawCalls);
    EXPECT_EQ(primed.plainWorldDraws, all.plainWorldDraws);
    EXPECT_GT(primed.shadowTriangles, 0);
    EXPECT_TRUE(warmup.primedWithRenderersPrograms());
  }
  // The renderer's own context still draws.
  FrameDesc frame;
  frame.width = 16;
  frame.height = 16;
  renderer_->draw(frame);
  int w = 0, h = 0;
  EXPECT_EQ(renderer_->readPixels(w, h).size(), 16u * 16u * 4u);
}

// A renderer made with another's programs draws with those (not copies), and leaves them to it.
TEST_F(GlRendererTest, ARendererSharingProgramsDrawsWithThemAndLeavesThem) {
  VoxelFile file;
  file.palette[1] = {200, 200, 200, 255};
  const VoxelModel block = solidModel(4, 4, 4, 1), ground = solidModel(16, 1, 16, 1);
  auto drawn = [&] {
    FrameDesc f;
    f.width = 64;
    f.height = 48;
    f.sunColor = glm::vec3(1.0f);
    standBlockOnGround(f, block, ground, file);
    renderer_->draw(f);
    int w = 0, h = 0;
    return renderer_->readPixels(w, h);
  };
  const std::vector<std::uint8_t> before = drawn();
  {
    GlRenderer sharing(*renderer_, {});
    EXPECT_TRUE(sharing.drawsWithProgramsOf(*renderer_));
    GlRenderer own;
    EXPECT_FALSE(own.drawsWithProgramsOf(*renderer_));
  }
  EXPECT_EQ(drawn(), before) << "its programs are still there";
}

TEST_F(GlRendererTest, ScreenshotIsWrittenAsPng) {
  FrameDesc f;
  f.width = 64;
  f.height = 32;
  f.skyFallbackColor = {1, 0, 0};
  renderer_->draw(f);
  const std::string path = std::string(VELMORA_BINARY_DIR) + "/render_test_shot.png";
  ASSERT_TRUE(renderer_->writePng(path));
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const Image img = decodePng(bytes, path);
  ASSERT_EQ(img.width, 64);
  ASSERT_EQ(img.height, 32);
  EXPECT_EQ(img.pixels[0], 255);
  EXPECT_EQ(img.pixels[1], 0);
  EXPECT_FALSE(renderer_->writePng("/nonexistent-dir/x.png"));
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("/nonexistent-dir/x.png"), std::string::npos);
}

// How many pixels of two RGBA pictures of one size differ by more than tolerance in a colour
// channel (alpha is not compared).
int pixelsDiffering(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                    int tolerance) {
  int differing = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
        ++differing;
        break;
      }
  return differing;
}

// The colour of the last frame's pixel at a fraction of the width, halfway up.
std::array<int, 3> pixelAcross(GlRenderer& renderer, float across) {
  int w = 0, h = 0;
  const std::vector<std::uint8_t> px = renderer.readPixels(w, h);
  const auto x = static_cast<std::size_t>(across * static_cast<float>(w));
  const std::uint8_t* p = &px[(static_cast<std::size_t>(h / 2) * w + x) * 4];
  return {p[0], p[1], p[2]};
}

// A renderer releases a library picture's pixels once it is on the GPU (as an interface image and
// as a sky's cube); a renderer made later (a new context) decodes it again from its file instead
// of drawing the missing-picture colour or a white sky.
TEST_F(GlRendererTest, AReleasedPictureIsDecodedAgainForARendererMadeLater) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("velmora-released-picture-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "Images");
  const std::vector<std::uint8_t> tealPixels = {0, 128, 128, 255, 0, 128, 128, 255,
                                                0, 128, 128, 255, 0, 128, 128, 255};
  ASSERT_NE(stbi_write_png((root / "Images/teal.png").c_str(), 2, 2, 4, tealPixels.data(), 8), 0);
  AssetLibrary library(root);
  const Image* picture = library.sprite(library.loadSprite("Images/teal"));
  ASSERT_NE(picture, nullptr);

  FrameDesc f;
  f.width = 64;
  f.height = 32;
  f.skyTexture = picture;  // the right half
  UiItem item;               // the left half
  item.image = picture;
  item.center = {16, 16};
  item.size = {32, 32};
  f.ui.push_back(item);
  const std::array<int, 3> teal{0, 128, 128};
  renderer_->draw(f);
  for (const Image* uploaded : renderer_->takeUploaded()) library.releasePixels(uploaded);
  EXPECT_TRUE(picture->pixels.empty()) << "the pixels stay after the upload";
  EXPECT_EQ(pixelAcross(*renderer_, 0.25f), teal);
  EXPECT_EQ(pixelAcross(*renderer_, 0.75f), teal);

  renderer_.reset();
  GlRenderer later;
  later.draw(f);
  EXPECT_EQ(pixelAcross(later, 0.25f), teal) << "the interface image";
  EXPECT_EQ(pixelAcross(later, 0.75f), teal) << "the sky";
  std::filesystem::remove_all(root);
}

// The glyph atlas starts a few rows tall and grows while the texts need more, up to a limit (set
// low here) where it starts afresh, then beyond it for a frame whose own texts need more: the
// picture is the one drawn with an atlas that was at its full height from the start (the glyphs
// take the same places, the frame with more texts laying out the earlier ones first; laid out
// again after each growth, copied into each taller texture), and the atlas never grows past its
// width. Cases: texts that need the first rows, a few more, more than the limit, and more than
// the whole atlas (some are then not drawn, in both pictures).
// The rows the atlas of these tests grows to before it starts afresh.
constexpr int kLimit = 512;
struct AtlasGrowthCase {
  std::string name;
  std::vector<int> first, then;  // one outlined line of the ten digits at each pixel size
  int fewestRows, mostRows;      // the height the atlas reaches
};
void PrintTo(const AtlasGrowthCase& c, std::ostream* out) { *out << c.name; }

class FontAtlasGrowthTest : public GlRendererTest,
                            public ::testing::WithParamInterface<AtlasGrowthCase> {};

TEST_P(FontAtlasGrowthTest, TextsDrawAsInAnAtlasOfFullHeightFromTheStart) {
  const AtlasGrowthCase& c = GetParam();
  const FontData font = loadTestFont();
  ASSERT_FALSE(font.bytes.empty()) << "no font found for the text check";
  auto frameOf = [&](const std::vector<int>& pixelSizes) {
    FrameDesc f;
    f.width = 640;
    f.height = 360;
    for (std::size_t i = 0; i < pixelSizes.size(); ++i) {
      UiItem text;
      text.kind = UiItem::Kind::Text;
      text.text = "0123456789";
      text.font = &font;
      text.fontSize = static_cast<float>(pixelSizes[i]);
      // Spread over the frame, at places that are not whole pixels.
      text.center = {
          320.3f + 37.0f * static_cast<float>(i % 3),
          40.7f + 290.0f * static_cast<float>(i) / static_cast<float>(pixelSizes.size())};
      text.size = {4000, 400};
      text.faceColor = {1, 1, 1, 1};
      text.outlineColor = {0.9f, 0.1f, 0.1f, 1};
      text.outlineWidth = 0.2f;
      f.ui.push_back(text);
    }
    return f;
  };
  std::vector<int> all = c.first;
  all.insert(all.end(), c.then.begin(), c.then.end());
  const FrameDesc before = frameOf(c.first), after = frameOf(all);
  renderer_->planner().restartAtlas(FontAtlas::kFirstHeight, kLimit);
  renderer_->draw(before);
  renderer_->draw(after);
  const FontAtlas& atlas = renderer_->planner().atlas();
  EXPECT_GE(atlas.height(), c.fewestRows);
  EXPECT_LE(atlas.height(), c.mostRows);
  EXPECT_LE(atlas.height(), atlas.width());
  int w = 0, h = 0;
  const std::vector<std::uint8_t> grown = renderer_->readPixels(w, h);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  renderer_.reset();
  GlRenderer reference;
  reference.planner().restartAtlas(kFontAtlasSide, kFontAtlasSide);
  reference.draw(before);
  reference.draw(after);
  const std::vector<std::uint8_t> expected = reference.readPixels(w, h);
  int lit = 0;
  for (std::size_t i = 0; i < expected.size(); i += 4) lit += expected[i] > 100;
  EXPECT_GT(lit, 500) << "hardly any text in the picture";
  EXPECT_EQ(pixelsDiffering(grown, expected, 0), 0) << "pixels that differ of " << w * h;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FontAtlasGrowthTest,
    ::testing::Values(
        AtlasGrowthCase{
            "FitTheFirstRows", {24}, {20}, FontAtlas::kFirstHeight, FontAtlas::kFirstHeight},
        AtlasGrowthCase{"NeedAFewMoreRows", {24}, {90, 110}, FontAtlas::kFirstHeight * 2, kLimit},
        AtlasGrowthCase{"NeedMoreThanTheLimit",
                        {60},
                        {100, 120, 140, 160, 180, 200},
                        kLimit * 2,
                        kFontAtlasSide},
        AtlasGrowthCase{"NeedMoreThanTheWholeAtlas",
                        {200},
                        {240, 280, 320, 360, 400, 440, 480, 520},
                        kFontAtlasSide,
                        kFontAtlasSide}),
    [](const auto& info) { return info.param.name; });

// The interface reads its pictures without their smaller levels, so they are uploaded without
// them; a picture the interface met first and the world meets later gets them then: the ground
// far away (where the smaller levels are read) looks as drawn by a renderer that met it in the
// world first.
TEST_F(GlRendererTest, APictureOfTheInterfaceGetsItsLevelsWhenTheWorldMeetsIt) {
  VoxelFile file;
  file.palette[1] = {255, 255, 255, 255};
  const VoxelModel ground = solidModel(64, 64, 1, 1);
  // Fine stripes: far away, the mean of the smaller levels differs from a read of level 0.
  Image stripes;
  stripes.width = stripes.height = 64;
  stripes.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int k = 0; k < 4; ++k)
        stripes.pixels[static_cast<std::size_t>((y * 64 + x) * 4 + k)] =
            k == 3 ? 255 : static_cast<std::uint8_t>(x % 2 ? 250 : 10);
  MaterialDesc textured;
  textured.shading = Shading::Textured;
  textured.color = {255, 255, 255, 255};

  FrameDesc inInterface;
  inInterface.width = 160;
  inInterface.height = 90;
  UiItem item;
  item.image = &stripes;
  item.center = {80, 45};
  item.size = {64, 64};
  inInterface.ui.push_back(item);
  FrameDesc inWorld;
  inWorld.width = 160;
  inWorld.height = 90;
  inWorld.cameraWorld =
      glm::inverse(glm::lookAtLH(glm::vec3(0, 1.5f, -4), glm::vec3(0, 0, 20), glm::vec3(0, 1, 0)));
  MeshInstance floor = placed(ground, file, 1.0f, {0, -0.5f, 30});
  floor.material = &textured;
  floor.textureImage = &stripes;
  inWorld.meshes.push_back(floor);

  renderer_->draw(inInterface);
  renderer_->draw(inWorld);
  int w = 0, h = 0;
  const std::vector<std::uint8_t> later = renderer_->readPixels(w, h);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  renderer_.reset();
  GlRenderer worldFirst;
  worldFirst.draw(inWorld);
  const std::vector<std::uint8_t> expected = worldFirst.readPixels(w, h);
  int grey = 0;
  for (std::size_t i = 0; i < expected.size(); i += 4)
    grey += expected[i] > 60 && expected[i] < 200;
  EXPECT_GT(grey, w * h / 20) << "no ground far enough away to read the smaller levels";
  EXPECT_EQ(pixelsDiffering(later, expected, 0), 0) << "pixels that differ of " << w * h;
}

// A round end drawn scaled over a body of its own colour (as the jump bar is built) leaves no
// darker rim: the picture's transparent pixels are black in its file, and a filtered read across
// its edge must not mix that black in.
TEST_F(GlRendererTest, AScaledPictureDrawnOverItsOwnColourLeavesNoDarkRim) {
  Image disc;
  disc.width = disc.height = 128;
  disc.pixels.assign(128 * 128 * 4, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float dx = x + 0.5f - 64, dy = y + 0.5f - 64;
      if (dx * dx + dy * dy > 62.0f * 62.0f) continue;
      std::uint8_t* p = &disc.pixels[static_cast<std::size_t>((y * 128 + x) * 4)];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  const glm::vec4 yellow{1.0f, 0.84f, 0.25f, 1.0f};
  FrameDesc f;
  f.width = 160;
  f.height = 120;
  UiItem body;
  body.center = {80, 60};
  body.size = {140, 100};
  body.color = yellow;
  f.ui.push_back(body);
  UiItem end = body;
  end.image = &disc;
  end.size = {88.4f, 88.4f};
  end.center = {80.3f, 60.3f};
  f.ui.push_back(end);
  renderer_->draw(f);
  int w = 0, h = 0;
  const std::vector<std::uint8_t> px = renderer_->readPixels(w, h);
  int darker = 0;
  for (int y = 20; y < 100; ++y)
    for (int x = 20; x < 140; ++x) {
      const std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
      darker += p[0] < 250 || p[1] < 209 || p[2] < 60;
    }
  EXPECT_EQ(darker, 0) << "pixels darker than the body around the round end";
}

// The mesh store keeps no copy of what it uploaded: geometry met after the first frame, enough
// to make the buffers grow, keeps what was already there (the picture is the one drawn by a
// renderer that met all of it at once).
TEST_F(GlRendererTest, GeometryMetLaterGrowsTheBuffersAndKeepsWhatWasThere) {
  VoxelFile file;
  file.palette[1] = {200, 60, 60, 255};
  file.palette[2] = {60, 60, 200, 255};
  const VoxelModel first = solidModel(2, 2, 2, 1);
  // A checkerboard of two colours: faces do not merge, so it has thousands of vertices.
  VoxelModel later;
  later.sizeX = later.sizeY = later.sizeZ = 16;
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y)
      for (int z = 0; z < 16; ++z)
        later.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                static_cast<std::uint8_t>(z),
                                static_cast<std::uint8_t>((x + y + z) % 2 + 1)});
  FrameDesc f;
  f.width = 160;
  f.height = 90;
  f.cameraWorld =
      glm::inverse(glm::lookAtLH(glm::vec3(0, 2, -8), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
  MeshInstance a = placed(first, file, 0.5f, {-1.5f, 0, 0});
  f.meshes.push_back(a);
  renderer_->draw(f);
  MeshInstance b = a;
  b.model = &later;
  b.voxelSize = 1.0f / 8;
  b.world = glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0, 0));
  f.meshes.push_back(b);
  renderer_->draw(f);
  int w = 0, h = 0;
  const std::vector<std::uint8_t> grown = renderer_->readPixels(w, h);

  renderer_.reset();
  GlRenderer atOnce;
  atOnce.draw(f);
  const std::vector<std::uint8_t> expected = atOnce.readPixels(w, h);
  int differing = 0, red = 0;
  for (std::size_t i = 0; i < expected.size(); i += 4) {
    differing += !std::equal(&expected[i], &expected[i] + 3, &grown[i]);
    red += expected[i] > 2 * expected[i + 2];
  }
  EXPECT_GT(red, 0) << "the first model is not in the picture";
  EXPECT_EQ(differing, 0) << "pixels that differ of " << w * h;
}

// The same scene drawn with the face directions that cannot face the camera left out and with
// every face drawn: the picture is the same (what is left out was hidden), only cheaper. Cases:
// camera places around a ring of turned, scaled and mirrored blocks.
struct CullingCase {
  std::string name;
  glm::vec3 eye;
};
void PrintTo(const CullingCase& c, std::ostream* out) { *out << c.name; }

class FaceCullingPictureTest : public GlRendererTest,
                               public ::testing::WithParamInterface<CullingCase> {};

TEST_P(FaceCullingPictureTest, LeavingOutHiddenFacesChangesNoPixelAndDrawsFewerTriangles) {
  VoxelFile file;
  giveSevenColours(file);
  // A block with a colour per layer and a hollow, so inner faces exist.
  VoxelModel block = solidModel(6, 6, 6, 1);
  block.voxels.erase(std::remove_if(block.voxels.begin(), block.voxels.end(),
                                    [](const VoxelModel::Voxel& v) {
                                      return v.x >= 2 && v.x <= 3 && v.y >= 2 && v.y <= 3 && v.z >= 4;
                                    }),
                     block.voxels.end());
  for (auto& v : block.voxels) v.colorIndex = static_cast<std::uint8_t>(1 + (v.y + v.x) % 7);
  const VoxelModel ground = solidModel(24, 24, 1, 3);

  FrameDesc f;
  f.width = 320;
  f.height = 180;
  f.cameraWorld =
      glm::inverse(glm::lookAtLH(GetParam().eye, glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0)));
  f.sunDirection = glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f));
  MeshInstance floor = placed(ground, file, 0.5f, {0, -0.25f, 0});
  f.meshes.push_back(floor);
  for (int i = 0; i < 6; ++i) {
    MeshInstance mi = placed(block, file, 0.25f);
    const float a = static_cast<float>(i) * glm::two_pi<float>() / 6.0f;
    glm::mat4 w = glm::translate(glm::mat4(1.0f), glm::vec3(3 * std::cos(a), 0.75f, 3 * std::sin(a)));
    w = glm::rotate(w, a * 1.7f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f)));
    w = glm::scale(w, glm::vec3(i % 2 ? -1.0f : 1.0f, 1.0f + 0.2f * static_cast<float>(i), 1.0f));
    mi.world = w;
    f.meshes.push_back(mi);
  }

  renderer_->planner().setOptions({.faceCulling = true});
  renderer_->draw(f);
  const int culledTriangles = renderer_->stats().triangles;
  int w = 0, h = 0;
  const std::vector<std::uint8_t> culled = renderer_->readPixels(w, h);
  renderer_->planner().setOptions({.faceCulling = false});
  renderer_->draw(f);
  const int allTriangles = renderer_->stats().triangles;
  const std::vector<std::uint8_t> whole = renderer_->readPixels(w, h);
  renderer_->planner().setOptions({});

  ASSERT_EQ(culled.size(), whole.size());
  EXPECT_EQ(pixelsDiffering(culled, whole, 2), 0) << "pixels that differ of " << w * h;
  EXPECT_LT(culledTriangles, allTriangles * 3 / 4)
      << "culling left out too little: " << culledTriangles << " of " << allTriangles;
}

INSTANTIATE_TEST_SUITE_P(Views, FaceCullingPictureTest,
                         ::testing::Values(CullingCase{"FrontHigh", {0, 5, -8}},
                                           CullingCase{"SideLow", {8, 1.5f, 1}},
                                           CullingCase{"BehindAbove", {-3, 7, 6}},
                                           CullingCase{"Inside the ring", {0.5f, 1.2f, 0.2f}}),
                         [](const ::testing::TestParamInfo<CullingCase>& info) {
                           std::string n = info.param.name;
                           n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
                           return n;
                         });

// With a sky picture the colour buffer is not cleared: every pixel must get a mesh or the sky.
// A frame with only the clear colour (pure red) goes first; then frames with a sky (straight in
// while the view turns, the kept copy once it holds still), with and without a mesh in front:
// no pixel of the red may be left in any of them, nor in a frame that goes back to the kept sky
// straight after a red one.
TEST_F(GlRendererTest, WithASkyEveryPixelIsDrawnAfresh) {
  Image sky;
  sky.width = 16;
  sky.height = 8;
  sky.pixels.resize(16 * 8 * 4);
  for (int i = 0; i < 16 * 8; ++i) {
    sky.pixels[static_cast<std::size_t>(i * 4 + 0)] = static_cast<std::uint8_t>(10 * (i % 16));
    sky.pixels[static_cast<std::size_t>(i * 4 + 1)] = 160;
    sky.pixels[static_cast<std::size_t>(i * 4 + 2)] = 220;
    sky.pixels[static_cast<std::size_t>(i * 4 + 3)] = 255;
  }
  VoxelFile file;
  file.palette[1] = {40, 200, 40, 255};
  const VoxelModel block = solidModel(4, 4, 4, 1);
  FrameDesc f;
  f.width = 160;
  f.height = 90;
  f.skyFallbackColor = {1, 0, 0};
  renderer_->draw(f);  // all red
  f.skyTexture = &sky;
  MeshInstance mi = placed(block, file, 0.5f, {0, 0, 5});
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0));
  struct Step {
    const char* name;
    glm::mat4 camera;
    bool mesh;
  };
  const Step steps[] = {{"turning, sky only", turned, false},
                        {"held still, sky only", turned, false},
                        {"held still, a block", turned, true},
                        {"turning, a block", glm::mat4(1.0f), true},
                        {"held still again, a block", glm::mat4(1.0f), true},
                        {"the kept sky after a red frame", glm::mat4(1.0f), false}};
  for (const Step& step : steps) {
    f.cameraWorld = step.camera;
    f.meshes.clear();
    if (step.mesh) f.meshes.push_back(mi);
    if (&step == &steps[std::size(steps) - 1]) {
      f.skyTexture = nullptr;
      renderer_->draw(f);  // all red again; the sky kept for this view stays kept
      f.skyTexture = &sky;
    }
    renderer_->draw(f);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> px = renderer_->readPixels(w, h);
    int red = 0, green = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      red += px[i] > 200 && px[i + 1] < 40 && px[i + 2] < 40;
      green += px[i + 1] > px[i] + 60 && px[i + 1] > px[i + 2] + 60;
    }
    EXPECT_EQ(red, 0) << step.name << ": pixels of the frame before left";
    EXPECT_EQ(green > 0, step.mesh) << step.name;
  }
}

// Opaque untextured meshes out of every point light's reach are drawn with the plain build of
// the world program (no pictures, point lights or alpha); the picture is the one the full build
// draws. Cases: with and without the sun, a point light by one block or over everything, a
// textured ground; a see-through block (drawn with the full one) and a glowing one in each.
struct PlainWorldCase {
  std::string name;
  bool sun;
  std::vector<PointLightDesc> lights;
  bool texturedGround;
  bool plainDrawn;  // some draws use the plain build
};
void PrintTo(const PlainWorldCase& c, std::ostream* out) { *out << c.name; }

class PlainWorldProgramTest : public GlRendererTest,
                              public ::testing::WithParamInterface<PlainWorldCase> {};

TEST_P(PlainWorldProgramTest, DrawsThePictureOfTheFullProgram) {
  const PlainWorldCase& c = GetParam();
  VoxelFile file;
  giveSevenColours(file);
  // Layers of colours and a notch, so faces have occluded corners.
  VoxelModel block = solidModel(6, 6, 6, 1);
  block.voxels.erase(std::remove_if(block.voxels.begin(), block.voxels.end(),
                                    [](const VoxelModel::Voxel& v) { return v.x >= 3 && v.z >= 4; }),
                     block.voxels.end());
  for (auto& v : block.voxels) v.colorIndex = static_cast<std::uint8_t>(1 + (v.z + v.x) % 7);
  const VoxelModel ground = solidModel(24, 24, 1, 3);
  Image checker;
  checker.width = checker.height = 8;
  checker.pixels.resize(8 * 8 * 4);
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 4; ++k)
      checker.pixels[static_cast<std::size_t>(i * 4 + k)] =
          k == 3 ? 255 : static_cast<std::uint8_t>(((i % 8 + i / 8) % 2) ? 230 : 90);
  MaterialDesc textured;
  textured.shading = Shading::Textured;
  textured.color = {255, 255, 255, 255};
  MaterialDesc glowing;
  glowing.color = {255, 255, 255, 255};
  glowing.emission = {0.3f, 0.1f, 0.0f};
  MaterialDesc ghost;
  ghost.shading = Shading::Ghost;
  ghost.color = {120, 200, 255, 120};
  ghost.transparent = true;

  FrameDesc f;
  f.width = 320;
  f.height = 180;
  f.cameraWorld =
      glm::inverse(glm::lookAtLH(glm::vec3(1, 5, -8), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0)));
  f.sunOn = c.sun;
  f.sunDirection = glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f));
  f.pointLights = c.lights;
  MeshInstance floor = placed(ground, file, 0.5f, {0, -0.25f, 0});
  if (c.texturedGround) {
    floor.material = &textured;
    floor.textureImage = &checker;
  }
  f.meshes.push_back(floor);
  for (int i = 0; i < 5; ++i) {
    MeshInstance mi = placed(block, file, 0.25f);
    mi.material = i == 1 ? &glowing : (i == 4 ? &ghost : nullptr);
    mi.world = glm::rotate(
        glm::translate(glm::mat4(1.0f), glm::vec3(-4.0f + 2.0f * static_cast<float>(i), 0.75f,
                                                  static_cast<float>(i % 2))),
        0.4f * static_cast<float>(i), glm::vec3(0, 1, 0));
    f.meshes.push_back(mi);
  }

  renderer_->setPlainWorldProgram(true);
  renderer_->draw(f);
  const int plainDraws = renderer_->stats().plainWorldDraws;
  int w = 0, h = 0;
  const std::vector<std::uint8_t> plain = renderer_->readPixels(w, h);
  renderer_->setPlainWorldProgram(false);
  renderer_->draw(f);
  EXPECT_EQ(renderer_->stats().plainWorldDraws, 0);
  const std::vector<std::uint8_t> full = renderer_->readPixels(w, h);
  renderer_->setPlainWorldProgram(true);

  EXPECT_EQ(plainDraws > 0, c.plainDrawn) << plainDraws << " plain draws";
  ASSERT_EQ(plain.size(), full.size());
  EXPECT_EQ(pixelsDiffering(plain, full, 1), 0) << "pixels that differ of " << w * h;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PlainWorldProgramTest,
    ::testing::Values(
        PlainWorldCase{"SunAndShadows", true, {}, false, true},
        PlainWorldCase{"NoSun", false, {}, false, true},
        PlainWorldCase{"PointLightByOneBlock", true, {{{-4, 2.2f, -0.8f}, {4, 1, 0.4f}, 0.9f}},
                       false, true},
        PlainWorldCase{"PointLightOverAll", true, {{{0, 2, 0}, {2, 0.5f, 0.2f}, 40.0f}}, false,
                       false},
        PlainWorldCase{"TexturedGround", true, {}, true, true}),
    [](const ::testing::TestParamInfo<PlainWorldCase>& info) { return info.param.name; });

// A material that tints a model reads none of its palette entries, so the model is drawn from a
// mesh with every face in one colour: the picture is that of the same shape built of one entry
// (white, tinted alike), with no face missing, and a many-coloured model costs no more triangles.
TEST_F(GlRendererTest, ATintedModelOfManyColoursLooksLikeTheSameShapeInOneColour) {
  VoxelFile file;
  giveSevenColours(file);
  file.palette[8] = {255, 255, 255, 255};
  // Stripes of colours and a notch, so faces have occluded corners and many rectangles.
  VoxelModel striped = solidModel(8, 8, 8, 1);
  std::erase_if(striped.voxels, [](const VoxelModel::Voxel& v) { return v.x >= 5 && v.z >= 5; });
  for (auto& v : striped.voxels) v.colorIndex = static_cast<std::uint8_t>(1 + (v.x + 2 * v.y) % 7);
  VoxelModel white = striped;
  for (auto& v : white.voxels) v.colorIndex = 8;
  MaterialDesc flat;
  flat.shading = Shading::Flat;
  flat.color = {200, 120, 60, 255};
  MaterialDesc tinted;  // palette colours times the same tint
  tinted.color = flat.color;

  FrameDesc f;
  f.width = 320;
  f.height = 180;
  f.cameraWorld =
      glm::inverse(glm::lookAtLH(glm::vec3(2, 4, -6), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0)));
  f.sunDirection = glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f));
  auto draw = [&](const VoxelModel& model, const MaterialDesc& material, int& triangles) {
    f.meshes.clear();
    for (int i = 0; i < 2; ++i) {
      MeshInstance mi = placed(model, file, 0.25f);
      mi.material = &material;
      mi.world = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(-1.2f + 2.4f * i, 1, 0)),
                             0.5f + 0.8f * i, glm::vec3(0, 1, 0));
      f.meshes.push_back(mi);
    }
    renderer_->draw(f);
    triangles = renderer_->stats().triangles;
    int w = 0, h = 0;
    return renderer_->readPixels(w, h);
  };
  int stripedTriangles = 0, whiteTriangles = 0;
  const std::vector<std::uint8_t> one = draw(striped, flat, stripedTriangles);
  const std::vector<std::uint8_t> expected = draw(white, tinted, whiteTriangles);
  int lit = 0;
  for (std::size_t i = 0; i < expected.size(); i += 4) lit += expected[i] > 40;
  EXPECT_GT(lit, 2000) << "the models are not in the picture";
  EXPECT_EQ(pixelsDiffering(one, expected, 1), 0) << "pixels that differ of " << f.width * f.height;
  EXPECT_EQ(stripedTriangles, whiteTriangles);
}

// The sky goes straight into a frame whose view is turning and is kept (drawn once into a picture
// of the screen's size, then copied) while the view holds still: both give the same picture, a
// block in front hides it either way, and a turn shows the sky of the new view, not the kept one.
TEST_F(GlRendererTest, TheKeptSkyMatchesTheSkyDrawnDirectlyAndFollowsATurn) {
  // An equirectangular picture whose colour changes with the longitude (eight bands) and across
  // the horizon.
  Image sky;
  sky.width = 64;
  sky.height = 32;
  sky.pixels.resize(64 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &sky.pixels[(y * 64 + x) * 4];
      const int band = x / 8;
      p[0] = static_cast<std::uint8_t>(30 * band);
      p[1] = static_cast<std::uint8_t>(240 - 25 * band);
      p[2] = static_cast<std::uint8_t>(y < 16 ? 220 : 40);  // above and below the horizon
      p[3] = 255;
    }
  VoxelFile file;
  file.palette[1] = {250, 250, 250, 255};
  const VoxelModel block = solidModel(4, 4, 4, 1);
  FrameDesc f;
  f.width = 160;
  f.height = 90;
  f.sunOn = false;
  f.skyTexture = &sky;
  MeshInstance mi = placed(block, file, 0.25f, {0, 0, 5});
  f.meshes.push_back(mi);
  const glm::mat4 ahead(1.0f);
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(70.0f), glm::vec3(0, 1, 0));

  auto drawn = [&](const glm::mat4& camera, int& drawCalls) {
    f.cameraWorld = camera;
    renderer_->draw(f);
    drawCalls = renderer_->stats().drawCalls;
    int w = 0, h = 0;
    return renderer_->readPixels(w, h);
  };
  auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
          ++n;
          break;
        }
    return n;
  };
  int directCalls = 0, keepingCalls = 0, keptCalls = 0, turnCalls = 0, turnedKeptCalls = 0;
  const auto direct = drawn(ahead, directCalls);  // a first view counts as turning
  const auto keeping = drawn(ahead, keepingCalls);
  const auto kept = drawn(ahead, keptCalls);
  const auto turn = drawn(turned, turnCalls);
  drawn(turned, turnedKeptCalls);
  const auto turnedKept = drawn(turned, turnedKeptCalls);
  // The frame that keeps the sky draws it once more than the frames before and after it.
  ASSERT_EQ(keepingCalls, keptCalls + 1);
  ASSERT_EQ(directCalls, keptCalls);

  EXPECT_EQ(differing(direct, keeping), 0);
  EXPECT_EQ(differing(direct, kept), 0);
  EXPECT_EQ(differing(turn, turnedKept), 0);
  EXPECT_GT(differing(kept, turn), static_cast<int>(kept.size() / 4 / 4))
      << "the turned view shows the sky kept for the view before";
  // The block in the middle looks as it does with no sky picture (the sky is only drawn where
  // nothing is).
  f.skyTexture = nullptr;
  int calls = 0;
  const auto plain = drawn(ahead, calls);
  const std::size_t centre = (static_cast<std::size_t>(45) * 160 + 80) * 4;
  for (const auto* px : {&direct, &kept})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR((*px)[centre + c], plain[centre + c], 2) << c;
}

// Programs: a shader that does not build is one line naming it; a built one is kept in the
// cache folder and read from there next time.
TEST_F(GlRendererTest, ABrokenShaderIsOneLineNamingItAndBuiltProgramsAreReadBackFromTheCache) {
  const std::filesystem::path dir = std::filesystem::path(VELMORA_BINARY_DIR) /
                                    ("program-cache-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const char* vs = "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
  const char* fs = "out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  try {
    ProgramCache(dir).build("broken", vs, "out vec4 c;\nvoid main() { c = undefinedThing; }\n");
    ADD_FAILURE() << "a fragment shader with an undefined name built";
  } catch (const ShaderError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("shader broken (fragment) does not compile: ", 0), 0u) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  EXPECT_THROW(ProgramCache(dir).build("unlinked", vs, "void main() {}\nvoid main() {}\n"),
               ShaderError);

  ProgramCache first(dir);
  if (!first.binariesSupported()) GTEST_SKIP() << "this driver offers no program binaries";
  glDeleteProgram(first.build("good", vs, fs));
  EXPECT_EQ(first.programsCompiled(), 1);
  ProgramCache second(dir);
  const unsigned p = second.build("good", vs, fs);
  EXPECT_EQ(second.programsRead(), 1);
  EXPECT_EQ(second.programsCompiled(), 0);
  GLint linked = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  glDeleteProgram(p);
  // Another text is another key: compiled, not mistaken for the stored one.
  ProgramCache third(dir);
  glDeleteProgram(third.build("good", vs, "out vec4 c;\nvoid main() { c = vec4(0.5); }\n"));
  EXPECT_EQ(third.programsCompiled(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::engine
