/*
 * Checks how an asset library turns a folder of JSON descriptions, voxel models, pictures, sounds
 * and fonts into handles and parsed structures. The fixture gives each test a temporary root
 * folder; a test writes small files there, loads them by path and compares what comes back,
 * including error texts and log lines. The library is built at its first use and remembers what it
 * has loaded, so files go to disk before the load that reads them, and a test that changes a file
 * already loaded must drop the library first. Some tests go through the platform functions
 * instead, which need a current library to be set.
 */
#include "engine/assets/asset_library.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/vox.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;
using platform::Color32;
using platform::Vec3;

// Owns the temporary folder, the library over it and the log lines it wrote. The helpers take
// paths relative to the root and create parent folders as needed, so a test names a file just as
// the asset paths do.
class AssetLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep the folders apart when tests run at once in
    // several processes.
    root_ = fs::temp_directory_path() /
            ("velmora-assets-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that died before TearDown can have left a folder of the same name, since
    // process ids are reused.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The order of the parts matters: body becomes model 0 and wing model 1, which later tests
    // check as an index and in the text of an error. The file also counts as the one model in the
    // preload test.
    writeModel("Models/duck.vox", {"body", "wing"});
  }
  void TearDown() override {
    // Some tests make library_ the current library, and the fixture destroys it after this call.
    // Clearing the global pointer first keeps it from dangling into the next test.
    setCurrentAssetLibrary(nullptr);
    fs::remove_all(root_);
  }

  // Writes the text byte for byte; binary mode prevents line-end translation. The length comes
  // from the view, and a view made from a plain literal ends at its first zero byte, so content
  // with zeros has to arrive as a string or view with an explicit length.
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((root_ / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load can read the file straight afterwards.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  void writeBytes(const std::string& rel, const std::vector<std::uint8_t>& bytes) {
    write(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void writeModel(const std::string& rel, std::vector<std::string> parts) {
    std::string bytes = voxBytes(std::move(parts));
    write(rel, bytes);
  }
  // A .vox file of 2 x 3 x 4 models with one voxel each, named as given ("" leaves one unnamed,
  // as editors that write the plain layout do).
  static std::string voxBytes(std::vector<std::string> parts) {
    // The file is made with the engine's own writer, so these tests rely on writeVox and the
    // library's reader agreeing on the format.
    VoxelFile f;
    f.palette = defaultVoxPalette();
    for (const auto& name : parts) {
      VoxelModel m;
      m.sizeX = 2;
      m.sizeY = 3;
      m.sizeZ = 4;
      m.voxels = {{1, 2, 3, 9}};
      m.name = name;
      f.models.push_back(m);
    }
    std::vector<std::uint8_t> bytes = writeVox(f);
    // Returned as a string because the table of bad cases keeps file contents as strings; the
    // iterator pair carries the size, so zero bytes survive.
    return {bytes.begin(), bytes.end()};
  }
  // rgba must hold w * h * 4 bytes, row after row without padding, because the stride passed on is
  // w * 4. A failed assertion leaves only this helper, not the test that called it.
  void writePng(const std::string& rel, int w, int h, const std::vector<std::uint8_t>& rgba) {
    fs::create_directories((root_ / rel).parent_path());
    ASSERT_NE(stbi_write_png((root_ / rel).c_str(), w, h, 4, rgba.data(), w * 4), 0);
  }
  // A mono sine of the given length, in the given libsndfile format.
  void writeSound(const std::string& rel, int format, float seconds, int rate = 8000) {
    fs::create_directories((root_ / rel).parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    // With one channel a frame is one sample, so the sample count below also serves as the frame
    // count.
    info.channels = 1;
    info.format = format;
    SNDFILE* sf = sf_open((root_ / rel).c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    // The count is seconds times rate, cut to a whole number: 0.5 s at 8000 gives 4000 samples,
    // and 0.25 s at 22050 gives 5512, a hair under the length asked for.
    std::vector<short> samples(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // The phase advances by sample index, not by time, so a test can work out any sample without
      // knowing the rate. The peak of 8000 stays well inside the range of a short.
      samples[i] = static_cast<short>(8000 * std::sin(0.05 * static_cast<double>(i)));
    }
    sf_writef_short(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the file on disk; until then a load could find it unfinished.
    sf_close(sf);
  }
  // Builds the library on first use, so a test can write its files beforehand. After
  // library_.reset() the next call makes a new one that has loaded nothing, without any behaviour
  // check set earlier. The log sink captures this fixture, so the library must not outlive it.
  AssetLibrary& library() {
    if (!library_) {
      library_ = std::make_unique<AssetLibrary>(root_);
      library_->setLogSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    return *library_;
  }

  fs::path root_;
  std::unique_ptr<AssetLibrary> library_;
  // Log lines in the order they came. Resetting the library does not empty this, so a test that
  // counts lines across several libraries clears it itself.
  std::vector<std::string> lines_;
};

// Loads one template that mixes given and omitted keys, then walks the parsed tree. The values
// given in the JSON must come through, and the omitted ones must take their defaults.
TEST_F(AssetLibraryTest, TemplateWithChildrenAndPartsParsesIntoTheExpectedDescription) {
  write("Materials/Red.material.json", R"({"shading": "flat", "color": [200, 0, 0]})");
  write("Characters/duck.template.json", R"({"root": {
    "name": "duck", "tag": "Player", "scale": [0.8, 1, 0.8],
    "collider": {"center": [0, 0.5, 0], "size": [1, 1, 1]},
    "rigidbody": {"kinematic": true, "mass": 2},
    "behaviours": [{"type": "PlayerController", "fields": {"speed": 3.5, "name": "Dee", "alive": true}}],
    "children": [
      {"name": "Body", "active": false, "position": [0, 0.25, 0], "rotation": [0, 90, 0],
       "mesh": {"model": "Models/duck.vox", "part": "wing", "voxelSize": 0.125, "pivot": "bottom",
                "material": "Materials/Red", "shadows": false}},
      {"name": "Dust", "particles": {"color": [1, 2, 3, 4], "speed": [1, 3], "rate": 20}},
      {"name": "Lamp", "light": {"type": "point", "intensity": 2}}
    ]}})");
  platform::Template t = library().loadTemplate("Characters/duck");
  ASSERT_TRUE(t);
  // The description belongs to the library; the references taken from it here are used while that
  // library is still alive.
  const ObjectDesc& root = *library().templateRoot(t);
  EXPECT_EQ(root.name, "duck");
  EXPECT_EQ(root.tag, "Player");
  EXPECT_EQ(root.scale, (Vec3{0.8f, 1, 0.8f}));
  ASSERT_TRUE(root.collider && root.collider->center && root.collider->size);
  EXPECT_EQ(*root.collider->center, (Vec3{0, 0.5f, 0}));
  // The JSON does not mention a trigger, so this checks the default.
  EXPECT_FALSE(root.collider->trigger);
  ASSERT_TRUE(root.rigidbody);
  EXPECT_TRUE(root.rigidbody->kinematic);
  EXPECT_EQ(root.rigidbody->mass, 2);
  // A part that is not in the JSON stays absent instead of turning up with default values.
  EXPECT_FALSE(root.mesh);
  ASSERT_EQ(root.behaviours.size(), 1u);
  EXPECT_EQ(root.behaviours[0].type, "PlayerController");
  using F = std::vector<std::pair<std::string, platform::FieldValue>>;
  // Compared as a list, so order counts: speed, name, alive as in the file, not sorted by name.
  EXPECT_EQ(root.behaviours[0].fields,
            (F{{"speed", 3.5}, {"name", std::string("Dee")}, {"alive", true}}));

  ASSERT_EQ(root.children.size(), 3u);
  const ObjectDesc& body = root.children[0];
  EXPECT_EQ(body.name, "Body");
  // The child gives no tag. It gets the default and does not inherit the root's tag, Player.
  EXPECT_EQ(body.tag, "Untagged");
  EXPECT_FALSE(body.active);
  EXPECT_EQ(body.rotation, (Vec3{0, 90, 0}));
  ASSERT_TRUE(body.mesh);
  EXPECT_EQ(body.mesh->model, "Models/duck.vox");
  EXPECT_EQ(body.mesh->part, "wing");
  // The part name is resolved to an index while parsing: wing is the second model that SetUp
  // wrote, so 1.
  EXPECT_EQ(body.mesh->modelIndex, 1);
  EXPECT_EQ(body.mesh->voxelSize, 0.125f);
  EXPECT_TRUE(body.mesh->pivotBottom);
  EXPECT_EQ(body.mesh->material, "Materials/Red");
  EXPECT_FALSE(body.mesh->shadows);
  ASSERT_TRUE(root.children[1].particles);
  EXPECT_EQ(root.children[1].particles->color, (Color32{1, 2, 3, 4}));
  // The pair [1, 3] is a range from lowest to highest, so its second number ends up here.
  EXPECT_EQ(root.children[1].particles->speedMax, 3);
  ASSERT_TRUE(root.children[2].light);
  EXPECT_FALSE(root.children[2].light->directional);

  // What the parse pulled in is there for the renderer, by path.
  ASSERT_NE(library().findModel("Models/duck.vox"), nullptr);
  // Compares addresses, not contents: the mesh description must lead to the model inside the
  // loaded file, not to a copy of it.
  EXPECT_EQ(library().voxelModel(*body.mesh), &library().findModel("Models/duck.vox")->models[1]);
  ASSERT_NE(library().findMaterial("Materials/Red"), nullptr);
  EXPECT_EQ(library().findMaterial("Materials/Red")->shading, Shading::Flat);
  // A colour of three channels gets alpha 255.
  EXPECT_EQ(library().findMaterial("Materials/Red")->color, (Color32{200, 0, 0, 255}));
}

// Loading a path again must give an equal handle, also when the call goes through the platform
// functions, and the handle can then be asked for its name or path.
TEST_F(AssetLibraryTest, SamePathGivesSameHandleThroughThePlatformFunctions) {
  write("Props/coin.template.json", R"({"root": {"name": "Coin"}})");
  write("Materials/Gold.material.json",
        R"({"color": [255, 200, 0], "emission": [255, 0, 51], "palette": {"3": [1, 2, 3]}})");
  // The platform functions work on whichever library is current; without this line loadTemplate
  // would throw.
  setCurrentAssetLibrary(&library());
  platform::Template a = platform::assets::loadTemplate("Props/coin");
  EXPECT_EQ(platform::assets::loadTemplate("Props/coin"), a);
  // The name is the one of the template's root object, not the path it was loaded from.
  EXPECT_EQ(a.name(), "Coin");
  platform::Material m = platform::assets::loadMaterial("Materials/Gold");
  ASSERT_TRUE(m);
  EXPECT_EQ(platform::assets::loadMaterial("Materials/Gold"), m);
  EXPECT_EQ(m.path(), "Materials/Gold");
  const MaterialDesc& gold = *library().material(m);
  // The JSON gives no shading, so Palette is the default.
  EXPECT_EQ(gold.shading, Shading::Palette);
  // Emission is written in 0-255 and stored in 0-1: 255 becomes 1, 0 stays 0, and 51 / 255 is 0.2.
  EXPECT_EQ(gold.emission, (Vec3{1, 0, 0.2f}));
  // JSON keys are strings, so "3" has to be turned into the palette index 3.
  EXPECT_EQ(gold.paletteOverrides.at(3), (Color32{1, 2, 3, 255}));
  EXPECT_EQ(platform::Template{}.name(), "");
}

// Covers three levels of reuse: a template that contains another template, a scene object that is
// just a template, and a scene object that overrides parts of one.
TEST_F(AssetLibraryTest, SceneTemplateInstancesTakeTheirOverrides) {
  write("Swag/House.template.json", R"({"root": {"name": "House", "tag": "Scrollable",
    "position": [1, 2, 3], "scale": [2, 2, 2],
    "children": [{"name": "Roof", "mesh": {"model": "Models/duck.vox"}},
                 {"name": "Shed", "template": "Swag/Shed", "position": [5, 0, 0]}]}})");
  write("Swag/Shed.template.json", R"({"root": {"name": "Shed", "tag": "Small", "collider": {}}})");
  write("scenes/main.scene.json", R"({"tags": ["Player", "Scrollable"],
    "sky": {"ambient": [10, 20, 30]},
    "objects": [
      {"name": "Main Camera", "camera": {"fov": 50}},
      {"template": "Swag/House"},
      {"name": "Houses", "template": "Swag/House", "position": [0, 0, 10], "active": false,
       "behaviours": [{"type": "Scroller"}], "children": [{"name": "Extra"}]}
    ]})");
  // A scene is asked for by bare name; main stands for scenes/main.scene.json.
  SceneDesc scene = library().loadScene("main");
  EXPECT_EQ(scene.tags, (std::vector<std::string>{"Player", "Scrollable"}));
  EXPECT_EQ(scene.ambient, (Color32{10, 20, 30, 255}));
  ASSERT_EQ(scene.objects.size(), 3u);
  ASSERT_TRUE(scene.objects[0].camera);
  EXPECT_EQ(scene.objects[0].camera->fov, 50);

  // This object names only its template, so its name, position and children all come from House.
  const ObjectDesc& plain = scene.objects[1];
  EXPECT_EQ(plain.name, "House");
  EXPECT_EQ(plain.position, (Vec3{1, 2, 3}));
  ASSERT_EQ(plain.children.size(), 2u);
  EXPECT_EQ(plain.children[1].name, "Shed");
  // The shed is put together from two files: the tag and the collider come from its own template,
  // the position from the entry in House.
  EXPECT_EQ(plain.children[1].tag, "Small");
  EXPECT_EQ(plain.children[1].position, (Vec3{5, 0, 0}));
  EXPECT_TRUE(plain.children[1].collider);

  // Name, active and position are replaced by the scene's values, while tag and scale, which the
  // scene leaves out, stay as House has them.
  const ObjectDesc& houses = scene.objects[2];
  EXPECT_EQ(houses.name, "Houses");
  EXPECT_EQ(houses.tag, "Scrollable");
  EXPECT_FALSE(houses.active);
  EXPECT_EQ(houses.position, (Vec3{0, 0, 10}));
  EXPECT_EQ(houses.scale, (Vec3{2, 2, 2}));
  // An instance's own children are added after the template's and do not replace them: Roof and
  // Shed from House, then Extra, makes 3.
  ASSERT_EQ(houses.children.size(), 3u);
  EXPECT_EQ(houses.children[0].name, "Roof");
  EXPECT_EQ(houses.children[2].name, "Extra");
  ASSERT_EQ(houses.behaviours.size(), 1u);
  EXPECT_EQ(houses.behaviours[0].type, "Scroller");

  // The template itself is untouched by an instance's overrides.
  const ObjectDesc& house = *library().templateRoot(library().loadTemplate("Swag/House"));
  // Loaded after the scene on purpose: had an override been written into the shared description,
  // the name would now be Houses and there would be three children.
  EXPECT_EQ(house.name, "House");
  EXPECT_TRUE(house.active);
  EXPECT_EQ(house.children.size(), 2u);
}

// One broken set of files, the load that should fail on it, and the error expected. files maps a
// path relative to the root to its contents, and what labels the case in a failure message.
struct BadCase {
  const char* what;
  std::map<std::string, std::string> files;
  const char* load;    // "template:<path>", "material:<path>" or "scene:<name>"
  const char* file;    // the file the error names (relative to the root)
  const char* reason;  // a part of the reason
};

// Runs a table of broken content through the loader. Each entry must raise a LoadError whose file,
// reason and single-line text can be checked, so a new kind of mistake needs only a new entry.
TEST_F(AssetLibraryTest, MalformedContentIsOneLineNamingTheFileAndKey) {
  // Also used cut short: its first 10 characters are {"root": { with nothing closed, which makes a
  // template that fails to parse when a scene pulls it in.
  const std::string okRoot = R"({"root": {"name": "X"}})";
  // A reason about a key starts with its place in the JSON, such as root.children[0].scale[1]. The
  // file named is the one at fault, not always the one asked for: loading P/a blames P/b when P/b
  // closes the cycle, and a broken model is blamed itself. When several parts are asked of one
  // unnamed model, each missing name is listed once, in the order first asked for, at the place of
  // the first request.
  std::vector<BadCase> cases = {
      {"syntax error",
       {{"P/a.template.json", R"({"root": {"name": "X",}})"}},
       "template:P/a",
       "P/a.template.json",
       "invalid JSON: parse error at line 1"},
      {"no root",
       {{"P/a.template.json", R"({"name": "X"})"}},
       "template:P/a",
       "P/a.template.json",
       "name: unknown key"},
      {"root not an object",
       {{"P/a.template.json", R"({"root": [1]})"}},
       "template:P/a",
       "P/a.template.json",
       "root: expected an object"},
      {"missing name",
       {{"P/a.template.json", R"({"root": {"tag": "T"}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.name: missing"},
      {"wrong type",
       {{"P/a.template.json", R"({"root": {"name": "X", "position": "up"}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.position: expected an array of 3 numbers"},
      {"wrong element type",
       {{"P/a.template.json",
         R"({"root": {"name": "X", "children": [{"name": "C", "scale": [1, "2", 1]}]}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.children[0].scale[1]: expected a number"},
      {"unknown key with a line break",
       {{"P/a.template.json", R"({"root": {"name": "X", "a\nb": 1}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.a\\x0ab: unknown key"},
      {"unknown part",
       {{"P/a.template.json", R"({"root": {"name": "X", "wheels": {}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.wheels: unknown key"},
      {"unknown key in a part",
       {{"P/a.template.json", R"({"root": {"name": "X", "collider": {"centre": [0, 0, 0]}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.collider.centre: unknown key"},
      {"colour out of range",
       {{"P/a.template.json", R"({"root": {"name": "X", "light": {"color": [255, 256, 0]}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.light.color[1]: colour channel 256 outside 0-255"},
      {"missing model",
       {{"P/a.template.json", R"({"root": {"name": "X", "mesh": {"model": "Models/none.vox"}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.mesh.model: no model \"Models/none.vox\""},
      {"missing part",
       {{"P/a.template.json",
         R"({"root": {"name": "X", "children": [{"name": "C", "mesh": {"model": "Models/duck.vox", "part": "tail"}}]}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.children[0].mesh.part: no part \"tail\" in \"Models/duck.vox\" (parts: body, wing)"},
      {"malformed model",
       {{"Models/bad.vox", "VOX \xc8"},
        {"P/a.template.json", R"({"root": {"name": "X", "mesh": {"model": "Models/bad.vox"}}})"}},
       "template:P/a",
       "Models/bad.vox",
       "truncated header"},
      {"missing material",
       {{"P/a.template.json",
         R"({"root": {"name": "X", "mesh": {"model": "Models/duck.vox", "material": "Materials/None"}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.mesh.material: no material \"Materials/None\""},
      {"path leaving the root",
       {{"P/a.template.json", R"({"root": {"name": "X", "mesh": {"model": "../duck.vox"}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.mesh.model: \"../duck.vox\" is not an asset path"},
      {"bad behaviour field",
       {{"P/a.template.json",
         R"({"root": {"name": "X", "behaviours": [{"type": "B", "fields": {"speed": [1]}}]}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.behaviours[0].fields.speed: expected a number, a string or true/false"},
      {"missing template",
       {{"P/a.template.json", R"({"root": {"template": "P/none"}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.template: no template \"P/none\""},
      {"template naming itself",
       {{"P/a.template.json", R"({"root": {"name": "A", "children": [{"template": "P/a"}]}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.children[0].template: \"P/a\" refers back to itself"},
      {"template cycle",
       {{"P/a.template.json", R"({"root": {"name": "A", "children": [{"template": "P/b"}]}})"},
        {"P/b.template.json", R"({"root": {"template": "P/a"}})"}},
       "template:P/a",
       "P/b.template.json",
       "root.template: \"P/a\" refers back to itself"},
      {"unknown shading",
       {{"M/a.material.json", R"({"shading": "shiny"})"}},
       "material:M/a",
       "M/a.material.json",
       "shading: unknown value \"shiny\""},
      {"material colour wrong size",
       {{"M/a.material.json", R"({"color": [1, 2]})"}},
       "material:M/a",
       "M/a.material.json",
       "color: expected a colour"},
      {"palette index out of range",
       {{"M/a.material.json", R"({"palette": {"0": [1, 2, 3]}})"}},
       "material:M/a",
       "M/a.material.json",
       "palette.0: palette index outside 1-255"},
      {"textured without texture",
       {{"M/a.material.json", R"({"shading": "textured"})"}},
       "material:M/a",
       "M/a.material.json",
       "texture: missing"},
      {"missing texture",
       {{"M/a.material.json", R"({"shading": "textured", "texture": "Images/no"})"}},
       "material:M/a",
       "M/a.material.json",
       "texture: no image \"Images/no\""},
      {"scene unknown key",
       {{"scenes/s.scene.json", R"({"objects": [], "lights": []})"}},
       "scene:s",
       "scenes/s.scene.json",
       "lights: unknown key"},
      {"scene missing template",
       {{"scenes/s.scene.json", R"({"objects": [{"name": "H", "template": "Swag/None"}]})"}},
       "scene:s",
       "scenes/s.scene.json",
       "objects[0].template: no template \"Swag/None\""},
      {"scene broken template",
       {{"P/a.template.json", okRoot.substr(0, 10)},
        {"scenes/s.scene.json", R"({"objects": [{"template": "P/a"}]})"}},
       "scene:s",
       "P/a.template.json",
       "invalid JSON"},
      {"scene missing sprite",
       {{"scenes/s.scene.json",
         R"({"objects": [{"name": "Btn", "ui": {"kind": "image", "sprite": "Images/b"}}]})"}},
       "scene:s",
       "scenes/s.scene.json",
       "objects[0].ui.sprite: no image \"Images/b\""},
      {"scene unknown ui kind",
       {{"scenes/s.scene.json", R"({"objects": [{"name": "Btn", "ui": {"kind": "slider"}}]})"}},
       "scene:s",
       "scenes/s.scene.json",
       "objects[0].ui.kind: unknown value \"slider\""},
      {"number outside double range in a template",
       {{"P/a.template.json", R"({"root": {"name": "X", "position": [1e999, 0, 0]}})"}},
       "template:P/a",
       "P/a.template.json",
       "invalid JSON: number overflow parsing '1e999'"},
      {"number outside double range in a material",
       {{"M/a.material.json", R"({"tile": [2, -1e400]})"}},
       "material:M/a",
       "M/a.material.json",
       "invalid JSON: number overflow"},
      {"number outside double range in a scene",
       {{"scenes/s.scene.json", R"({"objects": [{"name": "O", "scale": [1, 1, 1E+999]}]})"}},
       "scene:s",
       "scenes/s.scene.json",
       "invalid JSON: number overflow"},
      {"several parts of one unnamed model",
       {{"Models/plain.vox", voxBytes({""})},
        {"P/a.template.json",
         R"({"root": {"name": "X", "children": [
              {"name": "B", "mesh": {"model": "Models/plain.vox", "part": "body"}},
              {"name": "H", "mesh": {"model": "Models/plain.vox", "part": "head"}},
              {"name": "B2", "mesh": {"model": "Models/plain.vox", "part": "body"}}]}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.children[0].mesh.part: no parts \"body\", \"head\" in \"Models/plain.vox\""},
      {"several parts of one unnamed model in a scene",
       {{"Models/plain.vox", voxBytes({""})},
        {"scenes/s.scene.json",
         R"({"objects": [{"name": "B", "mesh": {"model": "Models/plain.vox", "part": "a"}},
                         {"name": "C", "mesh": {"model": "Models/plain.vox", "part": "b"}}]})"}},
       "scene:s",
       "scenes/s.scene.json",
       "objects[0].mesh.part: no parts \"a\", \"b\" in \"Models/plain.vox\""},
      {"a part of a file with several unnamed models",
       {{"Models/plain2.vox", voxBytes({"", ""})},
        {"P/a.template.json",
         R"({"root": {"name": "X", "mesh": {"model": "Models/plain2.vox", "part": "body"}}})"}},
       "template:P/a",
       "P/a.template.json",
       "root.mesh.part: no part \"body\" in \"Models/plain2.vox\" (parts: none named)"},
      {"missing scene", {}, "scene:none", "scenes/none.scene.json", "no such scene file"},
      {"missing template", {}, "template:P/none", "P/none.template.json", "no such template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what earlier cases wrote. The models go one by one because Models/duck.vox from SetUp
    // has to stay for the cases that use it; a case that writes anywhere else needs its own
    // removal here.
    fs::remove_all(root_ / "P");
    fs::remove_all(root_ / "M");
    fs::remove_all(root_ / "scenes");
    fs::remove(root_ / "Models/bad.vox");
    fs::remove(root_ / "Models/plain.vox");
    fs::remove(root_ / "Models/plain2.vox");
    lines_.clear();
    for (const auto& [rel, text] : c.files) write(rel, text);
    // Many cases reuse the path P/a with different contents. A library that had already loaded a
    // file from an earlier case could answer from memory, so each case starts with a new one.
    library_.reset();
    std::string load = c.load;
    // Takes what follows the colon: "template:P/a" gives "P/a". The prefix then selects the
    // loader.
    std::string path = load.substr(load.find(':') + 1);
    try {
      if (load.starts_with("template:")) library().loadTemplate(path);
      if (load.starts_with("material:")) library().loadMaterial(path);
      if (load.starts_with("scene:")) library().loadScene(path);
      // Reached when nothing was thrown, and also when a case has a prefix that matches none of
      // the three loaders.
      ADD_FAILURE() << "no error";
    } catch (const platform::LoadError& e) {
      // The error carries the full path, so the root is put in front of the relative name from the
      // table.
      EXPECT_EQ(e.file(), (root_ / c.file).string());
      // Only a part is compared, because some reasons go on with details that the table leaves
      // out, such as the rest of the parser's message.
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      // The key with a line break in the table is what puts this to the test: it must show up
      // escaped, as \x0a.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
  }
}

// A file whose single model has no name can stand in for a named part, as long as just one
// distinct part is asked of it. Both children ask for "block", so both get model 0; asking for two
// different parts is an error, as the table of bad cases shows.
TEST_F(AssetLibraryTest, OneUnnamedModelServesTheOnePartATemplateAsksFor) {
  writeModel("Models/plain.vox", {""});
  write("P/block.template.json", R"({"root": {"name": "Block", "children": [
          {"name": "Top", "mesh": {"model": "Models/plain.vox", "part": "block"}},
          {"name": "Again", "mesh": {"model": "Models/plain.vox", "part": "block"}}]}})");
  const ObjectDesc* root = library().templateRoot(library().loadTemplate("P/block"));
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->children.size(), 2u);
  for (const ObjectDesc& child : root->children) {
    ASSERT_TRUE(child.mesh);
    EXPECT_EQ(child.mesh->modelIndex, 0);
    EXPECT_NE(library().voxelModel(*child.mesh), nullptr);
  }
  // The count is exact, but only the first line's wording is checked.
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[0].find("\"Models/plain.vox\" holds one unnamed model: it serves part \"block\""),
            std::string::npos)
      << lines_[0];
}

// The library knows no behaviour types itself; it asks the function it is given. Other tests set
// none, and there any type name passes.
TEST_F(AssetLibraryTest, UnknownBehaviourTypeIsAnErrorWhenTheRegistryCanTell) {
  write("P/a.template.json", R"({"root": {"name": "X", "behaviours": [{"type": "Flyer"}]}})");
  library().setBehaviourCheck([](std::string_view type) { return type == "Walker"; });
  try {
    library().loadTemplate("P/a");
    ADD_FAILURE() << "no error";
  } catch (const platform::LoadError& e) {
    EXPECT_EQ(e.reason(), "root.behaviours[0].type: unknown behaviour \"Flyer\"");
  }
  // Same library and same path as the failed load: the failure must not be remembered, and the new
  // check must take the old one's place.
  library().setBehaviourCheck([](std::string_view type) { return type == "Flyer"; });
  EXPECT_TRUE(library().loadTemplate("P/a"));
}

// A missing optional asset gives an empty handle so the game can go on, while a missing template
// or model throws.
TEST_F(AssetLibraryTest, MissingAssetsGiveEmptyHandlesAndOneLogLineEach) {
  EXPECT_FALSE(library().loadMaterial("Materials/None"));
  // A missing material is the quiet case: an empty handle and no log line.
  EXPECT_TRUE(lines_.empty());
  EXPECT_FALSE(library().loadSprite("Images/none"));
  // Asked for a second time to show that the same missing path is logged once.
  EXPECT_FALSE(library().loadSprite("Images/none"));
  EXPECT_FALSE(library().loadTexture("Images/Worlds/world9"));
  EXPECT_FALSE(library().loadClip("Sounds/none"));
  EXPECT_FALSE(library().loadClip("../Sounds/none"));
  EXPECT_EQ(library().loadFont("Fonts/None"), nullptr);
  // Six failed loads give five lines: the repeated sprite adds none, and the sprite, the texture,
  // the two clip paths and the font add one each.
  ASSERT_EQ(lines_.size(), 5u);
  EXPECT_NE(lines_[0].find("Images/none"), std::string::npos);
  EXPECT_NE(lines_[1].find("Images/Worlds/world9"), std::string::npos);
  EXPECT_NE(lines_[2].find("Sounds/none"), std::string::npos);
  EXPECT_THROW(library().loadTemplate("Characters/none"), platform::LoadError);
  EXPECT_THROW(library().loadModel("Models/none.vox"), platform::LoadError);
  // Without a library the platform functions find nothing, and a template is an error.
  EXPECT_FALSE(platform::assets::loadSprite("Images/none"));
  EXPECT_THROW(platform::assets::loadTemplate("Characters/duck"), platform::LoadError);
}

TEST_F(AssetLibraryTest, PngDecodesToRgbaPixels) {
  // Six pixels of four bytes, 24 in all. They include half and fully transparent ones, so a
  // decoder that multiplied colour by alpha or dropped hidden colour would show.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 0,
                                    1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
  writePng("Images/tiny.png", 3, 2, rgba);
  platform::Texture t = library().loadTexture("Images/tiny");
  platform::Sprite s = library().loadSprite("Images/tiny");
  ASSERT_TRUE(t);
  ASSERT_TRUE(s);
  // Pointer equality: a texture and a sprite of the same path share a single decoded image.
  EXPECT_EQ(library().texture(t), library().sprite(s));  // one decoded picture
  EXPECT_EQ(library().texturePath(t), "Images/tiny");
  const Image& image = *library().texture(t);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // PNG is lossless, so the bytes must match exactly, which also rules out flipped rows or swapped
  // channels.
  EXPECT_EQ(image.pixels, rgba);

  // One file has a proper PNG signature with nonsense after it, the other starts like a JPEG.
  // Unlike a missing picture, which is logged, a damaged one throws.
  write("Images/broken.png", "\x89PNG\r\n\x1a\n garbage");
  write("Images/jpeg.png", "\xff\xd8\xff\xe0 not a png");
  EXPECT_THROW(library().loadTexture("Images/broken"), platform::LoadError);
  EXPECT_THROW(library().loadSprite("Images/jpeg"), platform::LoadError);
}

// Textures loaded a few at a time are the ones loaded one by one: the same handles in order (a
// path twice gives one), the same pixels, a missing one empty with its one log line, and a
// malformed one's error raised.
TEST_F(AssetLibraryTest, TexturesLoadedTogetherAreTheOnesLoadedOneByOne) {
  std::vector<std::string_view> paths;
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    // Picture i is i + 1 wide and 3 high, so the sizes differ and mixed-up results would be
    // noticed.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(4 * (i + 1) * 3));
    // The offset i also makes the pixels differ: picture 2 starts 2, 9, 16. Values past 255 wrap
    // around in the cast.
    for (std::size_t k = 0; k < rgba.size(); ++k) rgba[k] = static_cast<std::uint8_t>(k * 7 + i);
    names.push_back("Images/Worlds/world" + std::to_string(i));
    writePng(names.back() + ".png", i + 1, 3, rgba);
  }
  // paths holds views into names, so it is filled only once names has stopped growing; a
  // reallocation would leave the views dangling.
  for (const std::string& n : names) paths.push_back(n);
  // Positions 6 and 7 are the special ones: a path with no file, then a repeat of picture 2.
  paths.push_back("Images/Worlds/none");
  paths.push_back(names[2]);
  const std::vector<platform::Texture> together = library().loadTextures(paths);
  ASSERT_EQ(together.size(), paths.size());
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("Images/Worlds/none"), std::string::npos);
  EXPECT_FALSE(together[6]);
  EXPECT_EQ(together[7], together[2]);

  // A second library on the same folder loads the six pictures in sequence as the reference.
  AssetLibrary alone(root_);
  alone.setLogSink([](std::string_view) {});
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const platform::Texture one = alone.loadTexture(names[i]);
    ASSERT_TRUE(together[i]);
    // Equal ids across two libraries mean that loading together hands out handles in the order of
    // the paths, not in the order decoding happens to finish.
    EXPECT_EQ(together[i].id, one.id);
    EXPECT_EQ(library().texturePath(together[i]), names[i]);
    const Image* a = library().texture(together[i]);
    const Image* b = alone.texture(one);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->pixels, b->pixels);
    EXPECT_EQ(a->file, b->file);
  }

  // The broken picture comes before a good one, so its error must still get out when a later
  // picture in the same call loads well.
  write("Images/Worlds/broken.png", "\x89PNG\r\n\x1a\n garbage");
  writePng("Images/Worlds/after.png", 1, 1, {1, 2, 3, 4});
  EXPECT_THROW(library().loadTextures({"Images/Worlds/broken", "Images/Worlds/after"}),
               platform::LoadError);
}

TEST_F(AssetLibraryTest, SoundsDecodeAndOggIsPreferredOverWav) {
  writeSound("Sounds/jump.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5f);
  writeSound("Sounds/coin.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5f);
  // The two coin files differ in length and rate, so the checks below can tell which one was
  // chosen.
  writeSound("Sounds/coin.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.25f, 22050);
  setCurrentAssetLibrary(&library());
  platform::AudioClip jump = platform::assets::loadClip("Sounds/jump");
  ASSERT_TRUE(jump);
  EXPECT_EQ(platform::assets::loadClip("Sounds/jump"), jump);
  EXPECT_FLOAT_EQ(jump.length(), 0.5f);
  EXPECT_EQ(jump.path(), "Sounds/jump");
  const Sound& pcm = *library().clip(jump);
  EXPECT_EQ(pcm.channels, 1);
  EXPECT_EQ(pcm.sampleRate, 8000);
  ASSERT_EQ(pcm.samples.size(), 4000u);
  // Recomputed with the formula in writeSound; 16-bit PCM keeps it exact. For sample 31 the sine
  // of 1.55 is about 0.9998, which gives 7998 after truncation.
  EXPECT_EQ(pcm.samples[31], static_cast<short>(8000 * std::sin(0.05 * 31)));

  platform::AudioClip coin = platform::assets::loadClip("Sounds/coin");
  ASSERT_TRUE(coin);
  EXPECT_EQ(library().clip(coin)->sampleRate, 22050);
  // A tolerance is needed because 0.25 s at 22050 is not a whole number of samples.
  EXPECT_NEAR(coin.length(), 0.25f, 0.01f);

  write("Sounds/broken.wav", "RIFF\x10\0\0\0WAVEfmt nonsense");
  EXPECT_THROW(library().loadClip("Sounds/broken"), platform::LoadError);
}

// Music (a clip longer than kStreamedClipSeconds) is kept as its file and decoded as it plays; a
// short effect is decoded whole at load and has no stream.
TEST_F(AssetLibraryTest, LongClipsAreStreamedAndShortOnesDecodedWhole) {
  // One second over the limit, written relative to the constant so the test still holds if the
  // limit changes.
  writeSound("Sounds/music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kStreamedClipSeconds + 1);
  writeSound("Sounds/tick.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5f);
  const platform::AudioClip music = library().loadClip("Sounds/music");
  const platform::AudioClip tick = library().loadClip("Sounds/tick");
  EXPECT_TRUE(library().streamed(music));
  EXPECT_FALSE(library().streamed(tick));
  EXPECT_EQ(library().openStream(tick), nullptr);
  EXPECT_NEAR(library().clipLength(music), kStreamedClipSeconds + 1, 0.01f);

  auto first = library().openStream(music), second = library().openStream(music);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);  // every source playing it has a decoder of its own
  std::vector<std::int16_t> a(4000), b(4000);
  // One stream reads 4000 samples at once, the other the same stretch in two halves. Equal results
  // show that each keeps its own position and that the size of a read does not alter the sound.
  ASSERT_EQ(first->read(a.data(), 4000), 4000u);
  ASSERT_EQ(second->read(b.data(), 2000), 2000u);
  ASSERT_EQ(second->read(b.data() + 2000, 2000), 2000u);
  EXPECT_EQ(a, b);
  const Sound* whole = library().clip(music);  // still there for whoever wants it whole
  ASSERT_NE(whole, nullptr);
  // Compares the first 4000 samples, half a second, of the whole decode with what the stream gave.
  EXPECT_TRUE(std::equal(a.begin(), a.end(), whole->samples.begin()));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(AssetLibraryTest, FontsLoadTheirBytes) {
  // The length is spelled out because the data starts with a zero byte, at which a plain literal
  // would end. The 30 covers 12 binary bytes, 17 characters of text and the literal's closing
  // zero.
  std::string ttf("\x00\x01\x00\x00\x00\x0a\x00\x80\x00\x03\x00\x20 rest of the font", 30);
  write("Fonts/Main.ttf", ttf);
  write("Fonts/Bad.ttf", "<html>not a font</html>");
  const FontData* font = library().loadFont("Fonts/Main");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->bytes.size(), ttf.size());
  EXPECT_EQ(library().findFont("Fonts/Main"), font);
  EXPECT_THROW(library().loadFont("Fonts/Bad"), platform::LoadError);
}

// Preloading walks the whole folder and counts by kind, so every file written here shows up in
// exactly one of the counters below.
TEST_F(AssetLibraryTest, PreloadLoadsEveryFileAndStopsAtABrokenOne) {
  write("Materials/Grass.material.json", R"({"color": [0, 200, 0]})");
  write(
      "Characters/duck.template.json",
      R"({"root": {"name": "duck", "mesh": {"model": "Models/duck.vox", "material": "Materials/Grass"}}})");
  write("scenes/main.scene.json", R"({"objects": [{"template": "Characters/duck"}]})");
  writePng("Images/dot.png", 1, 1, {1, 2, 3, 4});
  writeSound("Sounds/jump.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1f);
  // Not an asset of any kind: it must be counted as skipped and not raise an error.
  write("README.md", "notes");
  PreloadReport report = library().preloadAll();
  EXPECT_EQ(report.templates, 1);
  EXPECT_EQ(report.materials, 1);
  EXPECT_EQ(report.scenes, 1);
  EXPECT_EQ(report.images, 1);
  EXPECT_EQ(report.sounds, 1);
  // This is Models/duck.vox from SetUp; the test writes no other model before this point.
  EXPECT_EQ(report.models, 1);
  EXPECT_EQ(report.skipped, 1);
  EXPECT_GT(report.bytes, 0u);
  EXPECT_NE(library().findImage("Images/dot"), nullptr);

  write("Models/zz.vox", "VOX \x96\0\0\0MAIN");
  // A new library has to read the folder from the start, so the broken model just added is met.
  library_.reset();
  try {
    library().preloadAll();
    ADD_FAILURE() << "no error";
  } catch (const platform::LoadError& e) {
    // The error must name the broken file itself, although the call named no file at all.
    EXPECT_EQ(e.file(), (root_ / "Models/zz.vox").string());
  }
}

}  // namespace
}  // namespace velmora::engine
