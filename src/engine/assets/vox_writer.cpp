// The .vox writer and MagicaVoxel's default palette. Kept free of the rest of the engine so that
// the content generators in tools/ can link this file alone.

#include <stdexcept>
#include <string>

#include "engine/assets/vox.hpp"

namespace velmora::engine {

namespace {

// Builds the default palette: a 6x6x6 colour cube (red slowest, blue fastest, from bright to
// dark, without the final black), then ten-step ramps of red, green, blue and grey.
std::array<platform::Color32, 256> makeDefaultPalette() {
  std::array<platform::Color32, 256> palette{};
  palette[0] = {0, 0, 0, 0};
  int index = 1;
  static constexpr std::uint8_t kCube[6] = {0xff, 0xcc, 0x99, 0x66, 0x33, 0x00};
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        if (index > 215) break;
        palette[index++] = {kCube[r], kCube[g], kCube[b], 255};
      }
    }
  }
  static constexpr std::uint8_t kRamp[10] = {0xee, 0xdd, 0xbb, 0xaa, 0x88,
                                             0x77, 0x55, 0x44, 0x22, 0x11};
  for (std::uint8_t v : kRamp) palette[index++] = {v, 0, 0, 255};
  for (std::uint8_t v : kRamp) palette[index++] = {0, v, 0, 255};
  for (std::uint8_t v : kRamp) palette[index++] = {0, 0, v, 255};
  for (std::uint8_t v : kRamp) palette[index++] = {v, v, v, 255};
  return palette;
}

// Appends little-endian values and chunks to a byte buffer.
class VoxOut {
 public:
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void i32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void id(const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
  }
  void string(const std::string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // A dictionary of string pairs.
  void dict(const std::vector<std::pair<std::string, std::string>>& entries) {
    i32(static_cast<std::int32_t>(entries.size()));
    for (const auto& [key, value] : entries) {
      string(key);
      string(value);
    }
  }
  // Starts a chunk without children; returns the offset to patch its content size.
  std::size_t begin(const char* tag) {
    id(tag);
    std::size_t at = bytes.size();
    i32(0);
    i32(0);
    return at;
  }
  // Patches the content size of the chunk started at `at`.
  void end(std::size_t at) {
    auto size = static_cast<std::uint32_t>(bytes.size() - at - 8);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }

  std::vector<std::uint8_t> bytes;
};

void checkModel(const VoxelModel& model, std::size_t index) {
  auto where = "model " + std::to_string(index);
  for (int size : {model.sizeX, model.sizeY, model.sizeZ}) {
    if (size < 1 || size > kMaxVoxModelSize) {
      throw std::invalid_argument(where + ": size " + std::to_string(size) + " outside 1..256");
    }
  }
  for (const auto& v : model.voxels) {
    if (v.x >= model.sizeX || v.y >= model.sizeY || v.z >= model.sizeZ) {
      throw std::invalid_argument(where + ": voxel outside its size");
    }
    if (v.colorIndex == 0) throw std::invalid_argument(where + ": voxel with colour index 0");
  }
}

}  // namespace

const std::array<platform::Color32, 256>& defaultVoxPalette() {
  static const std::array<platform::Color32, 256> palette = makeDefaultPalette();
  return palette;
}

std::vector<std::uint8_t> writeVox(const VoxelFile& file) {
  for (std::size_t i = 0; i < file.models.size(); ++i) checkModel(file.models[i], i);

  VoxOut children;
  for (const auto& model : file.models) {
    auto size = children.begin("SIZE");
    children.i32(model.sizeX);
    children.i32(model.sizeY);
    children.i32(model.sizeZ);
    children.end(size);
    auto xyzi = children.begin("XYZI");
    children.i32(static_cast<std::int32_t>(model.voxels.size()));
    for (const auto& v : model.voxels) {
      children.u8(v.x);
      children.u8(v.y);
      children.u8(v.z);
      children.u8(v.colorIndex);
    }
    children.end(xyzi);
  }

  // Scene graph: transform 0 -> group 1 -> (transform 2+2i -> shape 3+2i) per model.
  auto root = children.begin("nTRN");
  children.i32(0);
  children.dict({});
  children.i32(1);   // child
  children.i32(-1);  // reserved
  children.i32(-1);  // layer
  children.i32(1);   // frames
  children.dict({});
  children.end(root);

  auto group = children.begin("nGRP");
  children.i32(1);
  children.dict({});
  children.i32(static_cast<std::int32_t>(file.models.size()));
  for (std::size_t i = 0; i < file.models.size(); ++i) {
    children.i32(static_cast<std::int32_t>(2 + 2 * i));
  }
  children.end(group);

  for (std::size_t i = 0; i < file.models.size(); ++i) {
    const auto& model = file.models[i];
    auto node = static_cast<std::int32_t>(2 + 2 * i);
    auto transform = children.begin("nTRN");
    children.i32(node);
    if (model.name.empty()) {
      children.dict({});
    } else {
      children.dict({{"_name", model.name}});
    }
    children.i32(node + 1);
    children.i32(-1);
    children.i32(0);
    children.i32(1);
    if (model.offset == std::array<int, 3>{}) {
      children.dict({});
    } else {
      children.dict({{"_t", std::to_string(model.offset[0]) + " " + std::to_string(model.offset[1]) +
                                " " + std::to_string(model.offset[2])}});
    }
    children.end(transform);

    auto shape = children.begin("nSHP");
    children.i32(node + 1);
    children.dict({});
    children.i32(1);
    children.i32(static_cast<std::int32_t>(i));
    children.dict({});
    children.end(shape);
  }

  // The file's palette entry k holds colour index k + 1; its last entry is unused.
  auto rgba = children.begin("RGBA");
  for (int k = 0; k < 256; ++k) {
    const auto& c = k < 255 ? file.palette[k + 1] : platform::Color32{0, 0, 0, 0};
    children.u8(c.r);
    children.u8(c.g);
    children.u8(c.b);
    children.u8(c.a);
  }
  children.end(rgba);

  VoxOut out;
  out.id("VOX ");
  out.i32(200);
  out.id("MAIN");
  out.i32(0);
  out.i32(static_cast<std::int32_t>(children.bytes.size()));
  out.bytes.insert(out.bytes.end(), children.bytes.begin(), children.bytes.end());
  return std::move(out.bytes);
}

}  // namespace velmora::engine
