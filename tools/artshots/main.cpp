// velmora-artshots: pictures of the game's content drawn by the game itself (its scene core and
// its OpenGL renderer, offscreen): the world pictures of the world menu, rendered from each world's
// own track and scenery, and the contact sheets of the characters and the obstacles.
//
//   velmora-artshots --assets DIR --worlds     writes DIR/Images/Worlds/world1..5.png
//   velmora-artshots --assets DIR --sheets OUT writes OUT/characters.png and OUT/obstacles.png
//   velmora-artshots --assets DIR --icon       writes DIR/Images/icon.png (window and desktop icon)

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/window_backends.hpp"
#include "assetgen/image.hpp"
#include "assetgen/font.hpp"
#include "engine/assets/image.hpp"
#include "engine/headless/recording_audio.hpp"
#include "engine/headless/scripted_input.hpp"
#include "engine/runtime/runtime.hpp"
#include "game/register.hpp"
#include "platform/assets.hpp"
#include "platform/errors.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/sky.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// A headless runtime that draws offscreen at w x h, with its settings in a fresh folder.
std::unique_ptr<engine::Runtime> makeRuntime(const fs::path& assets, const fs::path& data, int w,
                                             int h) {
  engine::RuntimeConfig config;
  config.headless = true;
  // The seed is fixed, so runs start from the same random state.
  config.seed = 7;
  config.dataDir = data;
  config.assetsDir = assets;
  config.width = w;
  config.height = h;
  // Settings left by an earlier runtime in this folder would change what the game shows, so the
  // folder is emptied before the runtime is made. Pass only a folder that may be deleted.
  fs::remove_all(data);
  fs::create_directories(data);
  engine::Backends backends;
  backends.input = std::make_unique<engine::ScriptedInput>();
  backends.audio = std::make_unique<engine::RecordingAudio>();
  std::string error;
  // The renderer comes back null when it cannot be made, with the reason in error.
  backends.render = app::makeOffscreenRenderer(config, error);
  if (!backends.render) throw std::runtime_error("no offscreen renderer: " + error);
  return std::make_unique<engine::Runtime>(config, std::move(backends));
}

// Draws the scene as it stands (without running behaviours) and reads the picture back.
engine::Image shoot(engine::Runtime& rt, const fs::path& file) {
  // Rendering directly instead of through runFrame() keeps the camera where the caller has just
  // put it, as no behaviour gets a turn to move it.
  rt.backends().render->render(rt.scene(), rt.assets());
  if (!rt.backends().render->writeScreenshot(file.string()))
    throw std::runtime_error("screenshot not written: " + file.string());
  // The picture takes the way through a PNG file because the renderer's screenshot call writes to
  // a path. The file is overwritten by the next shot that uses the same name.
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return engine::decodePng(bytes, file.string());
}

tools::Image toImage(const engine::Image& src) {
  tools::Image img(src.width, src.height);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      // Pixels are four bytes each, row by row: in a picture 384 wide, x = 2 and y = 1 start at
      // byte (384 + 2) * 4 = 1544. The alpha byte is dropped and the result made opaque.
      const std::uint8_t* p = &src.pixels[(static_cast<std::size_t>(y) * src.width + x) * 4];
      img.set(x, y, {p[0], p[1], p[2], 255});
    }
  return img;
}

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  // The target folder may not exist yet in a fresh output directory, and opening the file would
  // then fail.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One row of the world table. The index, name, nickname and gravity go into the settings the game
// starts from, while the sky and the hero are applied to the scene after it has started.
struct World {
  int index;
  const char* name;
  const char* nickname;
  float gravity;
  const char* sky;
  const char* hero;  // a character standing on the track
};

// The world pictures: the real start-up of each world (track, scenery, light), seen from a
// little above and ahead, without the interface.
void worlds(const fs::path& assets, const fs::path& scratch) {
  const World list[] = {
      {100, "Marathon", "marathon", -9.8f, "Skybox/Sky5", "Characters/man2"},
      {200, "To the moon and back", "moon", -3.2f, "Skybox/moon_sky", "Characters/robot"},
      {300, "Urban city", "default", -9.8f, "Skybox/Sky5", "Characters/duck"},
      {400, "Candyland", "candy", -9.8f, "Skybox/candy_sky", "Characters/unicorn"},
      {500, "Urban city night", "urbannight", -9.8f, "Skybox/night_sky",
       "Characters/chickenninja"}};
  int n = 1;
  for (const World& w : list) {
    // Every world gets its own runtime and settings folder, so nothing from the previous world
    // carries over.
    auto rt = makeRuntime(assets, scratch / ("world" + std::to_string(n)), 384, 384);
    // The choice of world must be stored before the scene loads, since the start-up frames below
    // already run with it.
    platform::settings::setInt("World.index", w.index);
    platform::settings::setString("World.name", w.name);
    platform::settings::setString("World.nickname", w.nickname);
    platform::settings::setFloat("World.gravity", w.gravity);
    game::registerBehaviours();
    rt->loadScene(rt->assets().loadScene("main"));
    // These frames let the behaviours start and build the world before anything is changed by
    // hand.
    for (int i = 0; i < 3; ++i) rt->runFrame();
    // The sky is set after the start-up frames so that they cannot replace it, and the ambient
    // light is refreshed after the sky has changed.
    platform::setSkyTexture(platform::assets::loadTexture(w.sky));
    platform::refreshAmbientLight();
    // Hides the interface; a scene without a Canvas is accepted.
    if (auto canvas = platform::scene::find("Canvas")) canvas.setActive(false);
    // The character stands on the block at x = 0 (blocks at 2n + 2 carry level 0 until 6).
    platform::scene::clone(platform::assets::loadTemplate(w.hero), {12, 0.5f, 0.5f},
                                 platform::Quat::euler({0, -35, 0}));
    // Runs the new character for two frames before the picture is taken.
    for (int i = 0; i < 2; ++i) rt->runFrame();
    auto camera = platform::scene::find("Main Camera");
    // The camera is placed after the last frame. Placed earlier, a behaviour that steers it could
    // move it again before the shot.
    camera.setPosition({18.5f, 4.2f, -9.5f});
    camera.setEulerDegrees({13, -18, 0});
    const engine::Image shot = shoot(*rt, scratch / "shot.png");
    writeFile(assets / "Images" / "Worlds" / ("world" + std::to_string(n) + ".png"),
              toImage(shot).png());
    std::cout << "rendered Images/Worlds/world" << n << "\n";
    // The file number counts the rows, so the world with index 300 is written as world3.png.
    ++n;
  }
}

// The box around every mesh of an object hierarchy, in the root's units (rotations left out:
// the templates hang their parts unturned).
struct Box {
  // The box starts inside out, so the first mesh replaces both corners. If no mesh is found, lo
  // stays above hi.
  platform::Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

// Walks the hierarchy and widens box by each mesh it finds. Origin is where this object stands and
// scale is what its parents add up to; the object's own scale is applied here, its own position by
// the caller. The root's position is therefore ignored.
void extent(engine::AssetLibrary& lib, const engine::ObjectDesc& o, platform::Vec3 origin,
            platform::Vec3 scale, Box& box) {
  const platform::Vec3 s{scale.x * o.scale.x, scale.y * o.scale.y, scale.z * o.scale.z};
  if (o.mesh) {
    if (const engine::VoxelModel* m = lib.voxelModel(*o.mesh)) {
      const float v = o.mesh->voxelSize;
      // Voxel models have z pointing up and the scene has y, so the two sizes swap. A model of 10
      // x 6 x 20 voxels at 0.1 is 1 wide, 2 high and 0.6 deep. The absolute value keeps a mirrored
      // part's size positive.
      const platform::Vec3 size{m->sizeX * v * std::abs(s.x), m->sizeZ * v * std::abs(s.y),
                                m->sizeY * v * std::abs(s.z)};
      // With the pivot at the bottom, a mesh 2 high at y = 0 reaches from 0 to 2, otherwise from
      // -1 to 1.
      const float bottom = o.mesh->pivotBottom ? origin.y : origin.y - size.y / 2;
      box.lo = {std::min(box.lo.x, origin.x - size.x / 2), std::min(box.lo.y, bottom),
                std::min(box.lo.z, origin.z - size.z / 2)};
      box.hi = {std::max(box.hi.x, origin.x + size.x / 2), std::max(box.hi.y, bottom + size.y),
                std::max(box.hi.z, origin.z + size.z / 2)};
    }
  }
  // A child's position is in its parent's units, so it is multiplied by the scale gathered so far:
  // at x = 2 under a scale of 0.5 it stands 1 from its parent.
  for (const engine::ObjectDesc& c : o.children)
    extent(lib, c,
           {origin.x + c.position.x * s.x, origin.y + c.position.y * s.y,
            origin.z + c.position.z * s.z},
           s, box);
}

// One cell of a sheet. An index of 0 leaves the template's own material in place.
struct Entry {
  std::string path, label;
  int index = 0;  // the character's index: its palette material, if it has one
};

// One sheet: each template alone on a plain stage, turned three quarters to the camera, framed by
// its size, with its name under it (no names: just the pictures, as for the game's icon).
void sheet(const fs::path& assets, const fs::path& scratch, const std::vector<Entry>& entries,
           int columns, const fs::path& out, const tools::Font& font, bool labels = true) {
  // Without labels the strip under the picture vanishes, so the icon, with one entry in one
  // column, comes out at exactly 256 x 256.
  const int cell = 256, label = labels ? 40 : 0;
  auto rt = makeRuntime(assets, scratch / "sheet", cell, cell);
  game::registerBehaviours();
  // The stage is built in code with just a camera and a light, so nothing else appears behind the
  // templates.
  engine::SceneDesc stage;
  engine::ObjectDesc camera;
  camera.name = "Camera";
  camera.camera = engine::CameraDesc{};
  camera.camera->fov = 30;
  engine::ObjectDesc light;
  light.name = "Light";
  light.rotation = {50, -40, 0};
  light.light = engine::LightDesc{};
  light.light->color = {255, 248, 232, 255};
  stage.objects = {camera, light};
  stage.skyTexture = "Skybox/Sky5";
  stage.ambient = {150, 156, 170, 255};
  rt->loadScene(stage);
  // Rounds up so that a partly filled last row gets its space: 19 entries in 5 columns give (19 +
  // 4) / 5 = 4 rows. Unused cells keep the background colour.
  const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
  tools::Image img(columns * cell, rows * (cell + label), {236, 238, 244, 255});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const platform::Template t = platform::assets::loadTemplate(entries[i].path);
    platform::Object o =
        platform::scene::clone(t, {0, 0, 0}, platform::Quat::euler({0, -30, 0}));
    if (entries[i].index > 0) {
      // As the character menu shows it: its own palette material, else the default one.
      platform::Material m = platform::assets::loadMaterial("Materials/PlayerPalette_" +
                                                            std::to_string(entries[i].index));
      if (!m) m = platform::assets::loadMaterial("Materials/DefaultPalette");
      o.renderer().setMaterial(m);
    }
    // Runs the new object for one frame before its picture; the camera is set only afterwards.
    rt->runFrame();
    // Frame the object by the box of its meshes: the larger of its height and width sets the
    // distance, the camera aims at the box's middle.
    Box box;
    // The size comes from the template's description and not from the live object, so the turn
    // given to the clone is not part of it.
    if (const engine::ObjectDesc* root = rt->assets().templateRoot(t))
      extent(rt->assets(), *root, {0, 0, 0}, {1, 1, 1}, box);
    // The object stands turned, so both its width and its depth can fill the picture sideways; the
    // larger one counts.
    const float h = box.hi.y - box.lo.y, w = std::max(box.hi.x - box.lo.x, box.hi.z - box.lo.z);
    // A box 2 high and 1 wide gives size 2 and distance 5.8. One 1 high and 2 wide gives size 1.8
    // and distance 5.28.
    const float size = std::max(h, w * 0.9f), distance = size * 2.6f + 0.6f;
    const float cy = 0.5f * (box.lo.y + box.hi.y);
    const float pitch = 14, yaw = 0;
    platform::Object cam = platform::scene::find("Camera");
    const float rad = pitch * 3.14159265f / 180;
    // The camera sits up and back along a line through the box's middle, raised by the same angle
    // it is pitched down. Changing the pitch in only one place would push the object off centre.
    cam.setPosition({0, cy + distance * std::sin(rad), -distance * std::cos(rad)});
    cam.setEulerDegrees({pitch, yaw, 0});
    const engine::Image shot = shoot(*rt, scratch / "cell.png");
    const tools::Image pic = toImage(shot);
    // Entry 7 in 5 columns lands in column 2, row 1: x = 512 and, with labels, y = 296.
    const int ox = static_cast<int>(i % columns) * cell,
              oy = static_cast<int>(i / columns) * (cell + label);
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) img.set(ox + x, oy + y, pic.at(x, y));
    // The text is placed 27 pixels into the 40 pixel strip below the picture.
    if (labels)
      font.draw(img, entries[i].label, 20, ox + cell / 2.0, oy + cell + 27, {40, 40, 60},
                {0, 0, 0, 0}, 0);
    // The object goes before the next one is cloned, and a frame runs in between, because all
    // templates share the same spot on the stage.
    platform::scene::destroy(o);
    rt->runFrame();
  }
  // The sheet is written once all its cells are drawn, so a template that throws leaves any
  // earlier sheet file as it was.
  writeFile(out, img.png());
  std::cout << "rendered " << out.string() << "\n";
}

}  // namespace

// Reads all options before drawing, so a wrong one ends the program with code 2 and no output. The
// options can be combined; with no picture option nothing is drawn and the result is 0. A failure
// while drawing gives 1.
int main(int argc, char** argv) {
  fs::path assets = "assets", sheets;
  bool doWorlds = false, doIcon = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last fails this test and ends up in the usage
    // message.
    if (a == "--assets" && i + 1 < argc)
      assets = argv[++i];
    else if (a == "--sheets" && i + 1 < argc)
      sheets = argv[++i];
    else if (a == "--worlds")
      doWorlds = true;
    else if (a == "--icon")
      doIcon = true;
    else {
      std::cerr << "usage: velmora-artshots [--assets DIR] [--worlds] [--sheets OUT_DIR] [--icon]\n";
      return 2;
    }
  }
  // The process id gives each run its own scratch folder, which is deleted on success and after a
  // caught error alike.
  const fs::path scratch =
      fs::temp_directory_path() / ("velmora-artshots-" + std::to_string(::getpid()));
  try {
    if (doWorlds) worlds(assets, scratch);
    if (doIcon) {
      // sheet() takes a font in any case, so the icon needs the font file too, although it draws
      // no text.
      const tools::Font font((assets / "Fonts" / "Main.ttf").string());
      // Index 100 asks for the same palette material as the duck on the character sheet.
      sheet(assets, scratch, {{"Characters/duck", "", 100}}, 1, assets / "Images" / "icon.png",
            font, false);
    }
    if (!sheets.empty()) {
      const tools::Font font((assets / "Fonts" / "Main.ttf").string());
      // A template may appear twice under different indexes: chickencool is drawn with palette 200
      // and again with 1100.
      const std::vector<Entry> characters = {{"Swag/Treasurebox3", "Get 200 coins", 54},
                                             {"Characters/duck", "Ducky Duck", 100},
                                             {"Characters/chickencool", "Cool Chicken", 200},
                                             {"Characters/frog", "Froggy frog", 1400},
                                             {"Characters/man1", "Tor Vemby", 300},
                                             {"Characters/man2", "Jumping Jackson", 400},
                                             {"Characters/woman1", "Lucky Lady", 500},
                                             {"Characters/penquin", "Pretty Penquin", 600},
                                             {"Characters/pig1", "Big Pig", 700},
                                             {"Characters/pig2", "Tiny Pig", 800},
                                             {"Characters/flamingo", "Ugly Flamingo", 900},
                                             {"Characters/chickenninja", "Ninja Chicken", 1000},
                                             {"Characters/chickencool", "Haisenbird", 1100},
                                             {"Characters/robot", "Rusty Roboteer", 1200},
                                             {"Characters/chicken", "Just Chicken", 1300},
                                             {"Characters/something", "Hamster Dog", 1500},
                                             {"Characters/yeler", "Periscope Pat", 1600},
                                             {"Characters/turtle", "Tweeny Turtle", 1700},
                                             {"Characters/unicorn", "Pinkie", 1800}};
      sheet(assets, scratch, characters, 5, sheets / "characters.png", font);
      std::vector<Entry> obstacles;
      for (const char* name :
           {"ObstacleFence1",    "ObstacleFence2",    "ObstacleFence3",    "ObstacleCones",
            "ObstacleFirepost",  "ObstacleGrill",     "ObstacleCarrots",   "ObstacleStatue",
            "ObstacleFountain",  "ObstacleGate",      "Trampoline",        "ObstacleHighWall1",
            "ObstacleHighWall2", "ObstacleHighWall3", "ObstacleCarPolice", "ObstacleTree",
            "ObstacleLog",       "ObstacleCandy1",    "ObstacleCandy2",    "ObstacleCandy3",
            "ObstacleCandy4",    "ObstacleCandy5",    "ObstacleCandy6",    "ObstacleCandy7",
            "ObstacleCandy8"})
        obstacles.push_back({std::string("Obstacles/") + name, name});
      // The coin is added separately because its path lies outside Obstacles, which the loop puts
      // before each name.
      obstacles.push_back({"Collectable/Coin", "Coin"});
      sheet(assets, scratch, obstacles, 6, sheets / "obstacles.png", font);
      // The sheets option also writes this third picture, scenery.png. Its entries have no index,
      // so they keep their own materials.
      const std::vector<Entry> scenery = {
          {"Swag/Houses", "Houses"},         {"Swag/Road", "Road"},
          {"Swag/Billboard", "Billboard"},   {"Swag/Stand", "Stand"},
          {"Swag/Police", "Police"},         {"Swag/Helicopter", "Helicopter"},
          {"Swag/Finish", "Finish"},         {"Swag/Flower1", "Flower1"},
          {"Collectable/Treasurebox", "Treasurebox"}, {"_FX/FX_BloodSplatter", "FX_BloodSplatter"}};
      sheet(assets, scratch, scenery, 5, sheets / "scenery.png", font);
    }
  } catch (const std::exception& e) {
    std::cerr << "velmora-artshots: " << e.what() << "\n";
    fs::remove_all(scratch);
    return 1;
  }
  fs::remove_all(scratch);
  return 0;
}
