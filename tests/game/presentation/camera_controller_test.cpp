// The camera's two passes by game state, the death zoom and shake, and the sky per world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/assets/object_desc.hpp"
#include "game/presentation/camera_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/sky.hpp"
#include "support/asset_folder.hpp"
#include "support/case_names.hpp"
#include "support/game_statics.hpp"
#include "support/headless_runtime.hpp"
#include "support/log_lines.hpp"

namespace velmora::tests {
namespace {

using game::GameState;
using game::gameStates;
using game::Helper;
using platform::Vec3;

// How far two angles in degrees are apart, the shorter way round.
float angleGap(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180 ? 360 - d : d;
}

void expectAngles(Vec3 actual, Vec3 expected, float tolerance) {
  EXPECT_LE(angleGap(actual.x, expected.x), tolerance) << actual.x;
  EXPECT_LE(angleGap(actual.y, expected.y), tolerance) << actual.y;
  EXPECT_LE(angleGap(actual.z, expected.z), tolerance) << actual.z;
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The camera alone, with or without a runner tagged "Player", over an asset folder with the
// four sky textures (any of which a test may leave out).
class Camera : public ::testing::Test {
 protected:
  explicit Camera(const char* missingSky = nullptr) : rt_(options(skies(assets_, missingSky))) {
    resetGameStatics();
    engine::SceneDesc scene;
    scene.tags = {"Player", "Untagged"};
    engine::ObjectDesc camera;
    camera.name = "Main Camera";
    camera.position = {4, 3.7f, -9.05f};
    camera.camera = engine::CameraDesc{};
    scene.objects.push_back(camera);
    rt_.runtime().loadScene(scene);
    camera_ = platform::scene::find("Main Camera");
    controller_ = camera_.addBehaviour<game::CameraController>();
  }
  static const std::filesystem::path& skies(const AssetFolder& assets, const char* missing) {
    for (const char* sky :
         {"Skybox/moon_sky", "Skybox/candy_sky", "Skybox/night_sky", "Skybox/Sky5"})
      if (!missing || std::string(sky) != missing) assets.picture(sky);
    return assets.root();
  }
  static HeadlessRuntime::Options options(const std::filesystem::path& assets) {
    HeadlessRuntime::Options o;
    o.assetsDir = assets;
    return o;
  }
  platform::Object addRunner(Vec3 position) {
    platform::Object runner = platform::scene::create("Runner");
    runner.setTag("Player");
    runner.setPosition(position);
    return runner;
  }
  // Runs frames in a state.
  void runIn(gameStates state, int frames) {
    GameState::Change(state);
    rt_.run(frames);
  }
  float pitch() const { return camera_.eulerDegrees().x; }

  AssetFolder assets_;
  HeadlessRuntime rt_;
  platform::Object camera_;
  game::CameraController* controller_ = nullptr;
};

TEST_F(Camera, PlayFollowsHalfThePlayersHeight) {
  platform::Object runner = addRunner({0, 0.5f, 0.5f});
  runIn(gameStates::Play, 2);
  expectNear(camera_.position(), {4, 3.95f, -9.05f}, 1e-5);
  expectAngles(camera_.eulerDegrees(), {0, 0, 0}, 1e-3f);
  // A jump to height 4 raises the camera by 2 units.
  runner.setPosition({0, 4.5f, 0.5f});
  rt_.run(1);
  expectNear(camera_.position(), {4, 5.95f, -9.05f}, 1e-5);
  runIn(gameStates::InitPlay, 1);
  expectNear(camera_.position(), {4, 5.95f, -9.05f}, 1e-5);
}

TEST_F(Camera, AliveMenusWithoutAPlayerUseTheCloseView) {
  runIn(gameStates::MenuCharacter, 3);
  expectNear(camera_.position(), {0, 1.85f, -4.525f}, 1e-5);
  expectAngles(camera_.eulerDegrees(), {0, 0, 0}, 1e-3f);
}

TEST_F(Camera, TheTitleMenuBeforeAnyRunKeepsThePlayPosition) {
  runIn(gameStates::InitStart, 1);
  runIn(gameStates::InitMenu, 1);
  runIn(gameStates::Menu, 30);
  EXPECT_EQ(controller_->t, 0);
  expectNear(camera_.position(), {4, 3.7f, -9.05f}, 1e-5);
  expectAngles(camera_.eulerDegrees(), {0, 0, 0}, 1e-3f);
}

TEST_F(Camera, TiltsIntoTheWorldMenuAndBackAlongTheShorterWay) {
  runIn(gameStates::MenuCharacter, 2);
  runIn(gameStates::MenuWorld, 15);
  EXPECT_NEAR(pitch(), 337.5f, 0.01);
  rt_.run(15);
  EXPECT_NEAR(pitch(), 315, 0.01);
  // Entering the world menu again without another mode between does not restart the tilt.
  runIn(gameStates::InitMenuWorld, 1);
  runIn(gameStates::MenuWorld, 5);
  EXPECT_NEAR(pitch(), 315, 0.01);
  // Back through 360, not through 180.
  runIn(gameStates::InitMenuCharacter, 1);
  runIn(gameStates::MenuCharacter, 15);
  EXPECT_NEAR(pitch(), 337.5f, 0.01);
  rt_.run(15);
  EXPECT_LE(angleGap(pitch(), 0), 0.01f);
}

TEST_F(Camera, AChangeWithinOneModeDoesNotRestartTheBlend) {
  runIn(gameStates::MenuCharacter, 2);
  runIn(gameStates::MenuWorld, 30);
  runIn(gameStates::MenuCharacter, 10);
  const float midway = pitch();
  runIn(gameStates::Start, 5);
  // The blend carried on through Start (both count as the normal view).
  EXPECT_NEAR(pitch(), platform::lerpAngle(315, 0, 15 * 2.0f / 60), 0.01);
  EXPECT_NE(midway, pitch());
}

TEST_F(Camera, DeathZoomsOntoTheBodyAndShakesOnlyInTheFirstFifthOfASecond) {
  platform::Object runner = addRunner({-1.5f, 0.5f, 0.5f});
  runIn(gameStates::Play, 10);
  GameState::Change(gameStates::InitDeath);
  Helper::setDeathTime(platform::gameTime() + 1.0f / 60);
  // The zoom starts where the camera was in play (the runner stood at 0.5).
  const Vec3 start{4, 3.95f, -9.05f};
  const Vec3 zoom{-1.5f, 1.85f, -4.525f};
  bool shook = false;
  for (int frame = 1; frame <= 45; ++frame) {
    if (frame == 2) GameState::Change(gameStates::Death);
    if (frame == 3) GameState::Change(gameStates::InitMenu);
    if (frame == 4) GameState::Change(gameStates::Menu);
    rt_.run(1);
    const Vec3 still = platform::lerp(start, zoom, controller_->t);
    const Vec3 seen = camera_.position();
    const float since = platform::gameTime() - Helper::getDeathTime();
    if (since < 0.2f - 1e-4f) {
      // The same random offset on x and y, within the fading amplitude.
      EXPECT_NEAR(seen.x - still.x, seen.y - still.y, 1e-4) << frame;
      EXPECT_LE(std::fabs(seen.x - still.x), (0.2f - since) * 20 + 1e-3) << frame;
      shook = shook || std::fabs(seen.x - still.x) > 1e-3;
    } else {
      expectNear(seen, still, 1e-4, "frame " + std::to_string(frame));
    }
    EXPECT_NEAR(seen.z, still.z, 1e-5);
  }
  EXPECT_TRUE(shook);
  EXPECT_GE(controller_->t, 1);
  expectNear(camera_.position(), zoom, 1e-4);
  expectAngles(camera_.eulerDegrees(), {0, 0, 0}, 1e-3f);
  // The body moves on; the zoom follows its x.
  runner.setPosition({2, 0.5f, 0.5f});
  rt_.run(1);
  expectNear(camera_.position(), {2, 1.85f, -4.525f}, 1e-4);
}

// Whether a point is inside the camera's view, at least `margin` from its top and bottom edges.
bool inView(platform::Object camera, Vec3 point, float margin) {
  const Vec3 c = camera.position();
  const float depth = point.z - c.z;
  const float half = depth * std::tan(30.0f * 3.14159265f / 180.0f);
  return point.y <= c.y + half - margin && point.y >= c.y - half + margin;
}

struct ViewCase {
  const char* name;
  float height;  // of the runner's centre, taking off from a block whose top is at 0
};

class CameraView : public Camera, public ::testing::WithParamInterface<ViewCase> {};

// High in a jump, both the character and the track it left stay in frame; low, the camera is
// where the plain follow puts it.
TEST_P(CameraView, KeepsTheCharacterAndTheTrackInFrame) {
  const ViewCase& c = GetParam();
  platform::Object runner = addRunner({0, 0.5f, 0.5f});
  Helper::setGrounded(true);
  runIn(gameStates::Play, 2);
  Helper::setGrounded(false);
  runner.setPosition({0, c.height, 0.5f});
  rt_.run(1);
  EXPECT_TRUE(inView(camera_, {0, c.height + 0.5f, 0.5f}, 0.5f)) << "character's top";
  EXPECT_TRUE(inView(camera_, {0, c.height - 0.5f, 0.5f}, 0.5f)) << "character's bottom";
  EXPECT_TRUE(inView(camera_, {0, 0, 0.5f}, 0.2f)) << "the track";
  const Vec3 follow{4, 0.5f * c.height + 3.7f, -9.05f};
  if (c.height <= 3) expectNear(camera_.position(), follow, 1e-4f, "plain follow");
}

INSTANTIATE_TEST_SUITE_P(Heights, CameraView,
                         ::testing::Values(ViewCase{"Standing", 0.5f}, ViewCase{"Hop", 2},
                                           ViewCase{"Jump", 3}, ViewCase{"High", 6},
                                           ViewCase{"Higher", 12}, ViewCase{"Highest", 24}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Camera, TheViewFollowsAJumpWithoutJumps) {
  platform::Object runner = addRunner({0, 0.5f, 0.5f});
  Helper::setGrounded(true);
  runIn(gameStates::Play, 2);
  Helper::setGrounded(false);
  Vec3 previous = camera_.position();
  // Up to 24 and back in steps of a physics step's travel at full speed.
  for (float y = 0.5f; y < 48; y += 0.4f) {
    runner.setPosition({0, y < 24 ? y : 48 - y, 0.5f});
    rt_.run(1);
    EXPECT_LT(platform::distance(camera_.position(), previous), 0.5f) << y;
    previous = camera_.position();
  }
}

TEST_F(Camera, TheDeathZoomStartsWhereTheCameraWas) {
  platform::Object runner = addRunner({0, 6.5f, 0.5f});
  Helper::setGrounded(true);
  runIn(gameStates::Play, 2);
  const Vec3 inPlay = camera_.position();
  Helper::setDeathTime(platform::gameTime() - 1);  // no shake, to see the zoom alone
  runIn(gameStates::InitDeath, 1);
  // A mid-air death does not snap the camera down to the standing view.
  EXPECT_LT(platform::distance(camera_.position(), inPlay), 0.5f);
  expectNear(controller_->zoomStart, inPlay, 1e-5f);
}

TEST_F(Camera, ABodyThatLeftTheFieldIsNotFollowed) {
  platform::Object runner = addRunner({-2, 0.5f, 0.5f});
  runIn(gameStates::Play, 2);
  runIn(gameStates::Menu, 60);
  expectNear(camera_.position(), {-2, 1.85f, -4.525f}, 1e-3f);
  for (Vec3 away : {Vec3{-90, 0.5f, 0.5f}, Vec3{-3, -5595, 0.5f}, Vec3{-3, 40, 0.5f}}) {
    runner.setPosition(away);
    rt_.run(30);
    expectNear(camera_.position(), {-2, 1.85f, -4.525f}, 1e-3f);
  }
}

struct SkyCase {
  const char* world;
  const char* texture;
  friend void PrintTo(const SkyCase& c, std::ostream* os) { *os << c.world; }
};

class SkyByWorld : public Camera, public ::testing::WithParamInterface<SkyCase> {};

TEST_P(SkyByWorld, TheCharacterMenuPutsTheStoredWorldsSky) {
  platform::settings::setString("World.name", "Scene world");
  runIn(gameStates::MenuWorld, 2);
  // Launched with the sky of "Scene world"; taken away to see when it is set again.
  platform::setSkyTexture(platform::Texture{});
  platform::settings::setString("World.name", GetParam().world);
  // Not in the world menu itself.
  rt_.run(2);
  EXPECT_FALSE(platform::skyTexture());
  runIn(gameStates::MenuCharacter, 1);
  EXPECT_EQ(platform::skyTexture().path(), GetParam().texture) << GetParam().world;
  EXPECT_EQ(controller_->currentWorld, GetParam().world);
  EXPECT_EQ(game::CameraController::skyTexturePath(GetParam().world),
            std::string(GetParam().texture));
}

TEST_P(SkyByWorld, LaunchShowsTheStoredWorldsSkyAndItsAmbientLight) {
  platform::settings::setString("World.name", GetParam().world);
  const std::uint64_t ambientBefore = rt_.scene().sky().ambientVersion;
  runIn(gameStates::InitStart, 1);
  EXPECT_EQ(platform::skyTexture().path(), GetParam().texture) << GetParam().world;
  EXPECT_GT(rt_.scene().sky().ambientVersion, ambientBefore) << GetParam().world;
  EXPECT_EQ(controller_->currentWorld, GetParam().world);
}

INSTANTIATE_TEST_SUITE_P(Worlds, SkyByWorld,
                         ::testing::Values(SkyCase{"To the moon and back", "Skybox/moon_sky"},
                                           SkyCase{"Candyland", "Skybox/candy_sky"},
                                           SkyCase{"Urban city night", "Skybox/night_sky"},
                                           SkyCase{"Urban city", "Skybox/Sky5"},
                                           SkyCase{"Marathon", "Skybox/Sky5"},
                                           SkyCase{"candyland", "Skybox/Sky5"}),
                         CaseNames());

TEST_F(Camera, TheSkyIsSetOnlyWhenTheStoredWorldChanged) {
  // Set at launch for the stored world, then not again while it stays the same.
  platform::settings::setString("World.name", "Urban city");
  runIn(gameStates::MenuCharacter, 1);
  EXPECT_EQ(platform::skyTexture().path(), "Skybox/Sky5");
  platform::setSkyTexture(platform::Texture{});
  rt_.run(2);
  EXPECT_EQ(controller_->currentWorld, "Urban city");
  EXPECT_FALSE(platform::skyTexture());
  platform::settings::setString("World.name", "Candyland");
  rt_.run(1);
  EXPECT_EQ(platform::skyTexture().path(), "Skybox/candy_sky");
  // Set once: the same world does not set it again.
  platform::setSkyTexture(platform::Texture{});
  rt_.run(3);
  EXPECT_FALSE(platform::skyTexture());
}

class CameraWithoutNightSky : public Camera {
 protected:
  CameraWithoutNightSky() : Camera("Skybox/night_sky") {}
};

TEST_F(CameraWithoutNightSky, AMissingSkyTextureLeavesTheSkyEmptyAndIsLoggedOnce) {
  platform::settings::setString("World.name", "Urban city");
  runIn(gameStates::MenuCharacter, 1);
  platform::setSkyTexture(platform::Texture{});
  for (int i = 0; i < 2; ++i) {
    platform::settings::setString("World.name", "Urban city night");
    rt_.run(1);
    EXPECT_FALSE(platform::skyTexture());
    EXPECT_EQ(controller_->currentWorld, "Urban city night");
    platform::settings::setString("World.name", "Urban city");
    rt_.run(1);
  }
  EXPECT_EQ(logLinesWith(rt_.dataDir(), "Skybox/night_sky"), 1);
}

}  // namespace
}  // namespace velmora::tests
