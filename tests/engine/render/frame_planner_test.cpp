// The renderer's front end on its own, without GL: the order of the passes' batches, which face
// directions and which detail each model gets, and when the shadow map of the frame before holds.

#include "engine/render/frame_planner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/assets/asset_library.hpp"
#include "engine/assets/image.hpp"

namespace velmora::engine {
namespace {

VoxelModel solidModel(int sx, int sy, int sz) {
  VoxelModel m;
  m.sizeX = sx;
  m.sizeY = sy;
  m.sizeZ = sz;
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y)
      for (int z = 0; z < sz; ++z)
        m.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                            static_cast<std::uint8_t>(z), 1});
  return m;
}

class FramePlannerTest : public ::testing::Test {
 protected:
  FramePlannerTest() {
    frame_.cameraWorld = glm::inverse(
        glm::lookAtLH(glm::vec3(0, 2, -10), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
    file_.palette[1] = {200, 200, 200, 255};
    ghost_.shading = Shading::Ghost;
    ghost_.color = {255, 255, 255, 100};
    ghost_.transparent = true;
  }
  // A 1-unit cube at p (a model of its own when own is set, so it is not batched with others).
  void cube(glm::vec3 p, const MaterialDesc* material = nullptr, const VoxelModel* model = nullptr) {
    MeshInstance mi;
    mi.model = model ? model : &block_;
    mi.file = &file_;
    mi.material = material;
    mi.voxelSize = 0.25f;
    mi.world = glm::translate(glm::mat4(1.0f), p);
    frame_.meshes.push_back(mi);
  }
  // Triangles of a batch list, per instance drawn.
  static std::uint32_t triangles(const std::vector<DrawBatch>& batches) {
    std::uint32_t n = 0;
    for (const DrawBatch& b : batches)
      for (int r = 0; r < b.ranges.count; ++r)
        n += b.ranges.ranges[static_cast<std::size_t>(r)].count / 3 * b.instanceCount;
    return n;
  }

  VoxelModel block_ = solidModel(4, 4, 4);
  std::vector<VoxelModel> others_ = {solidModel(4, 4, 4), solidModel(4, 4, 4),
                                     solidModel(4, 4, 4)};
  VoxelFile file_;
  MaterialDesc ghost_;
  FrameDesc frame_;
  FramePlanner planner_;
  DrawLists lists_;
};

TEST_F(FramePlannerTest, OpaqueBatchesNearestFirstAndSeeThroughFarthestFirst) {
  // Different models, so each is a batch of its own; placed out of order on purpose.
  cube({0, 0, 6}, nullptr, &others_[0]);
  cube({0, 0, -4}, nullptr, &others_[1]);
  cube({0, 0, 1}, nullptr, &others_[2]);
  cube({1, 0, 4}, &ghost_);
  cube({-1, 0, -5}, &ghost_);
  cube({2, 0, 9}, &ghost_);
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.opaque.size(), 3u);
  for (std::size_t i = 1; i < lists_.opaque.size(); ++i)
    EXPECT_LT(lists_.opaque[i - 1].distance, lists_.opaque[i].distance) << "opaque batch " << i;
  // The see-through cubes share a model and material, but blending needs them far to near.
  std::vector<float> z;
  for (const DrawBatch& b : lists_.blend)
    for (std::uint32_t k = 0; k < b.instanceCount; ++k)
      z.push_back(lists_.instances[(b.firstInstance + k) * kInstanceFloats + 14]);  // m[3].z
  ASSERT_EQ(z.size(), 3u);
  EXPECT_GT(z[0], z[1]);
  EXPECT_GT(z[1], z[2]);
  for (std::size_t i = 1; i < lists_.blend.size(); ++i)
    EXPECT_GT(lists_.blend[i - 1].distance, lists_.blend[i].distance) << "blend batch " << i;
}

// Where the eye stands, and which of the cube's six face directions (+x, -x, +y, -y, +z, -z)
// face it there: a face is drawn only when the eye is in front of its plane.
struct FaceCase {
  std::string name;
  glm::vec3 eye;
  std::uint8_t faces;
};
void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.name; }

class FaceCullingTest : public FramePlannerTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceCullingTest, OnlyTheDirectionsThatCanFaceTheEyeAreDrawn) {
  const FaceCase& c = GetParam();
  frame_.cameraWorld =
      glm::inverse(glm::lookAtLH(c.eye, glm::vec3(0.0f), glm::vec3(0, 1, 0)));
  frame_.sunOn = false;
  cube({0, 0, 0});
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.opaque.size(), 1u);
  EXPECT_EQ(static_cast<int>(lists_.opaque[0].faces), static_cast<int>(c.faces));
  // Each direction of a solid cube is one rectangle: two triangles.
  EXPECT_EQ(triangles(lists_.opaque), 2u * static_cast<unsigned>(__builtin_popcount(c.faces)));

  planner_.setOptions({.faceCulling = false});
  planner_.plan(frame_, lists_);
  EXPECT_EQ(triangles(lists_.opaque), 12u) << "without culling every face is drawn";
}

INSTANTIATE_TEST_SUITE_P(Eyes, FaceCullingTest,
                         ::testing::Values(FaceCase{"FrontLeftAbove", {-5, 5, -5}, 0b100110},
                                           FaceCase{"BehindRightBelow", {5, -5, 5}, 0b011001},
                                           FaceCase{"StraightAhead", {0, 0, -8}, 0b100000},
                                           FaceCase{"AboveAndAhead", {0, 8, -8}, 0b100100}),
                         [](const ::testing::TestParamInfo<FaceCase>& info) {
                           return info.param.name;
                         });

// A cup (a block with a pit open at the top, so faces lie inside it too) seen from places around
// and above it: what is drawn is exactly the faces whose plane the eye is in front of, counted
// here from the mesher's own rectangles.
class CupCullingTest : public FramePlannerTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(CupCullingTest, ExactlyTheFacesTurnedTowardsTheEyeAreDrawn) {
  VoxelModel cup = solidModel(6, 6, 6);
  std::erase_if(cup.voxels, [](const VoxelModel::Voxel& v) {
    return v.x >= 1 && v.x <= 4 && v.y >= 2 && v.y <= 3 && v.z >= 1;  // MagicaVoxel z is our y
  });
  frame_.cameraWorld =
      glm::inverse(glm::lookAtLH(GetParam().eye, glm::vec3(0.0f), glm::vec3(0, 1, 0)));
  frame_.sunOn = false;
  cube({0, 0, 0}, nullptr, &cup);
  planner_.plan(frame_, lists_);
  // The cup's box is [-0.75, 0.75] around the origin: a voxel is 0.25 units.
  const glm::vec3 eye = (GetParam().eye + glm::vec3(0.75f)) / 0.25f;
  const VoxelMesh mesh = meshVoxelModel(cup);
  std::uint32_t facing = 0;
  unsigned directions = 0;
  for (std::size_t q = 0; q < mesh.vertices.size(); q += 4) {
    const VoxelVertex& v = mesh.vertices[q];
    const int axis = v.face / 2;
    const float plane = axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
    if (v.face % 2 == 0 ? eye[axis] > plane : eye[axis] < plane) {
      facing += 2;
      directions |= 1u << v.face;
    }
  }
  EXPECT_EQ(triangles(lists_.opaque), facing);
  ASSERT_EQ(lists_.opaque.size(), 1u);
  EXPECT_EQ(static_cast<unsigned>(lists_.opaque[0].faces), directions);
}

INSTANTIATE_TEST_SUITE_P(Eyes, CupCullingTest,
                         ::testing::Values(FaceCase{"AboveThePit", {0.1f, 6, -0.3f}, 0},
                                           FaceCase{"AboveOneWall", {0.6f, 5, 0.4f}, 0},
                                           // Just short of two inner walls that look back.
                                           FaceCase{"AboveNearTwoWalls", {0.35f, 6, 0.1f}, 0},
                                           FaceCase{"JustAboveTheRim", {2, 0.8f, -3}, 0},
                                           FaceCase{"BelowAndBehind", {-1, -4, 3}, 0},
                                           FaceCase{"StraightAhead", {0, 0, -8}, 0}),
                         [](const ::testing::TestParamInfo<FaceCase>& info) {
                           return info.param.name;
                         });

TEST_F(FramePlannerTest, FarModelsUseTheCoarseMeshAndNearOnesTheFullOne) {
  frame_.cameraWorld = glm::mat4(1.0f);  // at the origin, looking along +z
  cube({0, 0, 5}, nullptr, &others_[0]);
  cube({0, 0, 400}, nullptr, &others_[1]);  // a voxel of 0.25 units is a third of a pixel there
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.opaque.size(), 2u);
  EXPECT_EQ(lists_.opaque[0].detail, MeshDetail::Full);
  EXPECT_EQ(lists_.opaque[1].detail, MeshDetail::Coarse);

  planner_.setOptions({.farDetail = false});
  planner_.plan(frame_, lists_);
  EXPECT_EQ(lists_.opaque[1].detail, MeshDetail::Full);
}

TEST_F(FramePlannerTest, ShadowCastersUseTheOneColourCoarseMesh) {
  // A model of many colours: its coarse mesh keeps them (far models look the same), which splits
  // faces; the shadow map needs no colour, so its mesh merges them again.
  VoxelModel checker = solidModel(16, 16, 16);
  for (auto& v : checker.voxels)
    v.colorIndex = static_cast<std::uint8_t>(1 + ((v.x / 2 + v.y / 2 + v.z / 2) % 2));
  cube({0, 0, 0}, nullptr, &checker);
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.shadow.size(), 1u);
  EXPECT_EQ(lists_.shadow[0].detail, MeshDetail::Shadow);
  const MeshRange& mesh = *lists_.shadow[0].mesh;
  EXPECT_LT(mesh.shadow.indexCount * 4, mesh.coarse.indexCount)
      << "shadow " << mesh.shadow.indexCount << " coarse " << mesh.coarse.indexCount;
}

TEST_F(FramePlannerTest, TheShadowMapIsKeptOnlyWhileCastersAndLightStayPut) {
  cube({0, 0, 0});
  cube({2, 0, 0});
  planner_.plan(frame_, lists_);
  ASSERT_FALSE(lists_.shadow.empty());
  EXPECT_FALSE(lists_.shadowAsBefore) << "the first frame has no map to keep";
  planner_.plan(frame_, lists_);
  EXPECT_TRUE(lists_.shadowAsBefore);

  frame_.meshes[1].world = glm::translate(glm::mat4(1.0f), glm::vec3(2, 0.5f, 0));
  planner_.plan(frame_, lists_);
  EXPECT_FALSE(lists_.shadowAsBefore) << "a caster moved";
  planner_.plan(frame_, lists_);
  EXPECT_TRUE(lists_.shadowAsBefore);

  frame_.sunDirection = glm::vec3(-0.3f, -1.0f, 0.5f);
  planner_.plan(frame_, lists_);
  EXPECT_FALSE(lists_.shadowAsBefore) << "the light turned";

  frame_.meshes.pop_back();
  planner_.plan(frame_, lists_);
  EXPECT_FALSE(lists_.shadowAsBefore) << "a caster went";
}

// A view the shadow map is fitted to: its shape, field of view and where the camera looks from.
struct ShadowViewCase {
  std::string name;
  int width, height;
  float fov;
  glm::vec3 eye, target;
};
void PrintTo(const ShadowViewCase& c, std::ostream* out) { *out << c.name; }

class ShadowFitTest : public FramePlannerTest,
                      public ::testing::WithParamInterface<ShadowViewCase> {
 protected:
  void look(const ShadowViewCase& c, glm::vec3 shift = glm::vec3(0.0f)) {
    frame_.width = c.width;
    frame_.height = c.height;
    frame_.fovDegrees = c.fov;
    frame_.cameraWorld =
        glm::inverse(glm::lookAtLH(c.eye + shift, c.target + shift, glm::vec3(0, 1, 0)));
    planner_.plan(frame_, lists_);
  }
  // Where a world point falls in the map, in texels from its corner.
  glm::vec2 texelOf(glm::vec3 p) const {
    const glm::vec4 c = lists_.lightViewProj * glm::vec4(p, 1.0f);
    return (glm::vec2(c) * 0.5f + 0.5f) * glm::vec2(lists_.shadowWidth, lists_.shadowHeight);
  }
  // The corners of the part of the view that gets shadows (near plane to kShadowDistance).
  std::vector<glm::vec3> shadowedCorners() const {
    const float tanHalf = std::tan(glm::radians(frame_.fovDegrees) * 0.5f);
    const float aspect = static_cast<float>(frame_.width) / static_cast<float>(frame_.height);
    std::vector<glm::vec3> corners;
    for (float d : {frame_.nearPlane, kShadowDistance})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
          corners.emplace_back(
              frame_.cameraWorld * glm::vec4(sx * tanHalf * aspect * d, sy * tanHalf * d, d, 1));
    return corners;
  }
};

TEST_P(ShadowFitTest, TheMapCoversTheShadowedViewInWholeStepsOfTexels) {
  look(GetParam());
  EXPECT_EQ(lists_.shadowWidth % kShadowMapStep, 0) << lists_.shadowWidth;
  EXPECT_EQ(lists_.shadowHeight % kShadowMapStep, 0) << lists_.shadowHeight;
  EXPECT_LE(lists_.shadowWidth, kShadowMapSize);
  EXPECT_LE(lists_.shadowHeight, kShadowMapSize);
  for (const glm::vec3& corner : shadowedCorners()) {
    const glm::vec2 t = texelOf(corner);
    EXPECT_TRUE(t.x >= 0 && t.y >= 0 && t.x <= lists_.shadowWidth && t.y <= lists_.shadowHeight)
        << "corner (" << corner.x << ", " << corner.y << ", " << corner.z << ") at texel "
        << t.x << ", " << t.y;
  }
}

TEST_P(ShadowFitTest, TheTexelGridStaysPutAsTheCameraSlidesAndTurns) {
  // A moving camera must not shift the map by part of a texel (shadow edges would crawl), and a
  // turning one must not change the texels' size (they would swim).
  const ShadowViewCase& c = GetParam();
  look(c);
  const glm::vec3 probe(0.3f, 0.0f, 2.7f);
  const glm::vec2 before = texelOf(probe);
  const float texelSize = 2.0f / lists_.lightViewProj[0][0] / static_cast<float>(lists_.shadowWidth);
  look(c, glm::vec3(0.37f, 0.11f, -1.23f));
  const glm::vec2 after = texelOf(probe);
  for (int a = 0; a < 2; ++a) {
    const float moved = after[a] - before[a];
    EXPECT_NEAR(moved, std::round(moved), 2e-3f) << "axis " << a << " moved " << moved;
  }
  ShadowViewCase turned = c;
  turned.target = c.eye + glm::vec3(glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)) *
                                    glm::vec4(c.target - c.eye, 0.0f));
  look(turned);
  const float turnedSize =
      2.0f / lists_.lightViewProj[0][0] / static_cast<float>(lists_.shadowWidth);
  EXPECT_NEAR(turnedSize, texelSize, texelSize * 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ShadowFitTest,
    ::testing::Values(ShadowViewCase{"WideRunView", 1280, 720, 60, {4, 4.4f, -9}, {4, 0, 6}},
                      ShadowViewCase{"PortraitPhone", 720, 1280, 60, {0, 3, -6}, {0, 0, 4}},
                      ShadowViewCase{"NarrowLookingDown", 640, 640, 30, {0, 12, -2}, {0, 0, 1}},
                      ShadowViewCase{"WideLookingUp", 1280, 540, 75, {2, 1, -5}, {0, 6, 8}}),
    [](const ::testing::TestParamInfo<ShadowViewCase>& info) { return info.param.name; });

TEST_F(FramePlannerTest, AWideViewsShadowMapIsWellUnderTheSquareAroundItsSphere) {
  // The light looks down at a slant on a wide view: the light's view of the shadowed part is a
  // flat box, and only it is drawn; the texels are as large as the full square's would be.
  frame_.width = 1280;
  frame_.height = 720;
  frame_.sunDirection = glm::vec3(-0.32f, -0.77f, 0.56f);
  frame_.cameraWorld =
      glm::inverse(glm::lookAtLH(glm::vec3(4, 4.4f, -9), glm::vec3(4, 0, 6), glm::vec3(0, 1, 0)));
  planner_.plan(frame_, lists_);
  EXPECT_LT(lists_.shadowWidth * lists_.shadowHeight, kShadowMapSize * kShadowMapSize * 3 / 5)
      << lists_.shadowWidth << " x " << lists_.shadowHeight;
}

// A point light near a 1-unit cube at the origin (box -0.5 .. 0.5): whether its batch is marked
// as reached by a point light (those draw with the full world program; the rest with the plain
// one, which leaves point lights out).
struct PointLightCase {
  std::string name;
  std::vector<PointLightDesc> lights;
  bool reached;
};
void PrintTo(const PointLightCase& c, std::ostream* out) { *out << c.name; }

class PointLightReachTest : public FramePlannerTest,
                            public ::testing::WithParamInterface<PointLightCase> {};

TEST_P(PointLightReachTest, ABatchIsMarkedOnlyWhereALightsRangeReachesItsBox) {
  cube({0, 0, 0});
  frame_.pointLights = GetParam().lights;
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.opaque.size(), 1u);
  EXPECT_EQ(lists_.opaque[0].pointLit, GetParam().reached);
}

INSTANTIATE_TEST_SUITE_P(
    Lights, PointLightReachTest,
    ::testing::Values(
        PointLightCase{"NoLight", {}, false},
        PointLightCase{"Inside", {{{0.1f, 0, 0}, {1, 0, 0}, 0.2f}}, true},
        PointLightCase{"InFrontWithinRange", {{{0, 0, -1.4f}, {1, 0, 0}, 1.0f}}, true},
        PointLightCase{"InFrontShortOfIt", {{{0, 0, -2.0f}, {1, 0, 0}, 1.0f}}, false},
        // Each axis alone is within range of the corner, the distance is not (1.13).
        PointLightCase{"OffTheCornerShortOfIt", {{{1.3f, 1.3f, 0}, {1, 0, 0}, 1.1f}}, false},
        PointLightCase{"OnlyTheSecondReaches",
                       {{{0, 0, -9}, {1, 0, 0}, 2.0f}, {{0, 0.8f, 0}, {1, 0, 0}, 0.5f}},
                       true}),
    [](const ::testing::TestParamInfo<PointLightCase>& info) { return info.param.name; });

TEST_F(FramePlannerTest, ABatchWithOneInstanceInALightsReachIsMarked) {
  cube({0, 0, 0});
  cube({0, 0, 3});
  frame_.pointLights = {{{0, 0, 4}, {1, 0, 0}, 1.0f}};
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.opaque.size(), 1u);
  ASSERT_EQ(lists_.opaque[0].instanceCount, 2u);
  EXPECT_TRUE(lists_.opaque[0].pointLit);
}

// The interface shader reads one texture per pixel: a batch binds a picture or the font atlas.
// So a glyph after a picture (or a picture after glyphs, or another picture) starts a batch; a
// plain colour joins whatever batch is open, and a batch opened by one takes the texture of the
// first picture or glyph after it.
TEST_F(FramePlannerTest, InterfaceBatchesSplitWhereTheTextureReadChanges) {
  FontData font;
  for (const char* path : {VELMORA_SOURCE_DIR "/assets/Fonts/Main.ttf",
                           kSystemFontFile}) {
    std::ifstream in(path, std::ios::binary);
    font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!font.bytes.empty()) break;
  }
  ASSERT_FALSE(font.bytes.empty()) << "no font found";
  Image a, b;
  a.width = a.height = b.width = b.height = 1;
  a.pixels = {255, 0, 0, 255};
  b.pixels = {0, 255, 0, 255};
  auto rect = [&](const Image* image) {
    UiItem item;
    item.image = image;
    item.center = {100, 100};
    item.size = {50, 50};
    frame_.ui.push_back(item);
  };
  auto text = [&] {
    UiItem item;
    item.kind = UiItem::Kind::Text;
    item.text = "I";
    item.font = &font;
    item.center = {200, 100};
    item.size = {100, 60};
    frame_.ui.push_back(item);
  };
  rect(nullptr);  // plain colour: opens the first batch
  rect(&a);
  text();
  rect(nullptr);  // joins the glyphs
  rect(&a);
  rect(&b);
  planner_.plan(frame_, lists_);

  struct Expected {
    const Image* image;
    bool glyphs;
  };
  const std::vector<Expected> expected = {{&a, false}, {nullptr, true}, {&a, false}, {&b, false}};
  ASSERT_EQ(lists_.ui.size(), expected.size());
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const UiBatch& batch = lists_.ui[i];
    EXPECT_EQ(batch.image, expected[i].image) << "batch " << i;
    EXPECT_EQ(batch.glyphs, expected[i].glyphs) << "batch " << i;
    EXPECT_EQ(batch.first, next) << "batch " << i;
    next = batch.first + batch.count;
    // Each vertex's own read matches what its batch binds (mode 0 picture, 1 glyph, 2 plain).
    for (std::uint32_t v = batch.first; v < next; ++v) {
      const float mode = lists_.uiVertices[v].mode;
      if (mode == 0.0f) {
        EXPECT_TRUE(batch.image && !batch.glyphs) << "vertex " << v;
      } else if (mode == 1.0f) {
        EXPECT_TRUE(batch.glyphs) << "vertex " << v;
      }
    }
  }
  EXPECT_EQ(next, lists_.uiVertices.size());
  EXPECT_EQ(lists_.ui[0].count, 12u) << "the plain colour and the first picture";
}

TEST_F(FramePlannerTest, EachPaletteRowIsUploadedOnce) {
  cube({0, 0, 0});
  cube({2, 0, 0});
  planner_.plan(frame_, lists_);
  ASSERT_EQ(lists_.paletteUploads.size(), 1u);
  EXPECT_EQ(lists_.paletteUploads[0].texels[4], 200);  // entry 1, red
  planner_.plan(frame_, lists_);
  EXPECT_TRUE(lists_.paletteUploads.empty());
}

}  // namespace
}  // namespace velmora::engine
