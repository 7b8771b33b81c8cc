// Fuzz target of the template, material and scene reader: any text gives either a description or
// one load error naming the file (and, for a referenced file, that one), never a crash. Each input
// is read as all three kinds; references resolve against a small fixed set of assets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/assets/desc_parser.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace velmora::engine;

VoxelFile makeModel(std::initializer_list<const char*> names) {
  VoxelFile f;
  for (const char* name : names) {
    VoxelModel m;
    m.sizeX = m.sizeY = m.sizeZ = 2;
    m.voxels = {{0, 0, 0, 1}, {1, 1, 1, 2}};
    m.name = name;
    f.models.push_back(m);
  }
  return f;
}

// The assets the fuzzed text may refer to: two models (one with named parts, one with a single
// unnamed model), materials, pictures and fonts under their folders, and one template.
class FixedResolver final : public DescResolver {
 public:
  const VoxelFile* model(std::string_view path) override {
    if (path == "Models/duck.vox") return &duck_;
    if (path == "Models/plain.vox") return &plain_;
    return nullptr;
  }
  bool material(std::string_view path) override { return path.starts_with("Materials/"); }
  const ObjectDesc* templateDesc(std::string_view path) override {
    return path == "T/box" || path == "T/self" ? &box_ : nullptr;
  }
  bool templateInProgress(std::string_view path) const override { return path == "T/self"; }
  bool image(std::string_view path) override { return path.starts_with("Images/"); }
  bool font(std::string_view path) override { return path.starts_with("Fonts/"); }
  bool behaviourType(std::string_view type) const override { return type != "Unknown"; }

 private:
  VoxelFile duck_ = makeModel({"body", "wing"});
  VoxelFile plain_ = makeModel({""});
  ObjectDesc box_ = [] {
    ObjectDesc d;
    d.name = "Box";
    return d;
  }();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FixedResolver resolver;
  const std::string file = "fuzz.json";
  try {
    parseTemplate(text, file, resolver);
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
  }
  try {
    parseMaterial(text, file, "Materials/Fuzz", resolver);
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
  }
  try {
    parseScene(text, file, resolver);
  } catch (const velmora::platform::LoadError& e) {
    velmora::fuzz::checkLoadError(e, file);
  }
  return 0;
}
