/*
 * Turns a list of voxel models into the bytes of one .vox file. voxBytes checks each model and
 * gathers the chunks in one buffer: a SIZE and XYZI pair per model, then the scene graph, then the
 * palette. MAIN is written last, because a chunk header states byte counts that are known only
 * once its buffers are complete. Shapes refer to models by position, so both loops must walk the
 * list in the same order.
 */
#include "assetgen/vox_writer.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::tools {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Dict = std::vector<std::pair<std::string, std::string>>;

// Shifting puts the lowest byte first whatever the host's byte order: 150 becomes 96 00 00 00 in
// hex.
void putU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putI32(Bytes& out, std::int32_t v) { putU32(out, static_cast<std::uint32_t>(v)); }
void putString(Bytes& out, const std::string& s) {
  putI32(out, static_cast<std::int32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
void putDict(Bytes& out, const Dict& d) {
  putI32(out, static_cast<std::int32_t>(d.size()));
  for (const auto& [k, v] : d) putString(out, k), putString(out, v);
}
// Copies exactly four characters of id, without a terminator. The two counts leave out the 12
// header bytes.
void chunk(Bytes& out, const char* id, const Bytes& content, const Bytes& children = {}) {
  out.insert(out.end(), id, id + 4);
  putU32(out, static_cast<std::uint32_t>(content.size()));
  putU32(out, static_cast<std::uint32_t>(children.size()));
  out.insert(out.end(), content.begin(), content.end());
  out.insert(out.end(), children.begin(), children.end());
}
void transformNode(Bytes& out, int id, const Dict& attrs, int child, const Dict& frame) {
  Bytes c;
  putI32(c, id);
  putDict(c, attrs);
  putI32(c, child);
  putI32(c, -1);  // reserved
  putI32(c, -1);  // layer
  putI32(c, 1);   // frames
  putDict(c, frame);
  chunk(out, "nTRN", c);
}

}  // namespace

std::vector<std::uint8_t> voxBytes(const std::vector<VoxModel>& models) {
  if (models.empty()) throw std::invalid_argument("a .vox file needs a model");
  Bytes children;
  for (const VoxModel& m : models) {
    // Voxel coordinates are single bytes, so 256 per axis (0 to 255) is the most a model can
    // address.
    if (m.sizeX < 1 || m.sizeY < 1 || m.sizeZ < 1 || m.sizeX > 256 || m.sizeY > 256 ||
        m.sizeZ > 256)
      throw std::invalid_argument("model size out of range: " + m.name);
    Bytes size;
    putI32(size, m.sizeX), putI32(size, m.sizeY), putI32(size, m.sizeZ);
    chunk(children, "SIZE", size);
    Bytes xyzi;
    putU32(xyzi, static_cast<std::uint32_t>(m.voxels.size()));
    for (const auto& v : m.voxels) {
      // Colour 0 is refused because the RGBA chunk starts at index 1.
      if (v.x >= m.sizeX || v.y >= m.sizeY || v.z >= m.sizeZ || v.colour == 0)
        throw std::invalid_argument("voxel outside its model: " + m.name);
      xyzi.insert(xyzi.end(), {v.x, v.y, v.z, v.colour});
    }
    chunk(children, "XYZI", xyzi);
  }
  // Scene graph: root transform 0 -> group 1 -> (transform 2k+2 -> shape 2k+3) per model.
  transformNode(children, 0, {}, 1, {});
  {
    Bytes g;
    putI32(g, 1);
    putDict(g, {});
    putI32(g, static_cast<std::int32_t>(models.size()));
    // Three models give the children 2, 4 and 6; the transforms written below must use the same
    // ids.
    for (std::size_t k = 0; k < models.size(); ++k) putI32(g, static_cast<std::int32_t>(2 * k + 2));
    chunk(children, "nGRP", g);
  }
  // Left edge of the next loose model, two voxels after the last one: widths 10 and 6 give centres
  // at 5 and 12 + 3 = 15.
  int offsetX = 0;
  for (std::size_t k = 0; k < models.size(); ++k) {
    const VoxModel& m = models[k];
    Dict attrs;
    if (!m.name.empty()) attrs.push_back({"_name", m.name});
    // Parts keep their places; loose models are spread side by side so that an editor shows them.
    const std::string t =
        m.placed ? std::to_string(m.centreX) + " " + std::to_string(m.centreY) + " " +
                       std::to_string(m.centreZ)
                 : std::to_string(offsetX + m.sizeX / 2) + " 0 " + std::to_string(m.sizeZ / 2);
    if (!m.placed) offsetX += m.sizeX + 2;
    transformNode(children, static_cast<int>(2 * k + 2), attrs, static_cast<int>(2 * k + 3),
                  {{"_t", t}});
    Bytes s;
    putI32(s, static_cast<std::int32_t>(2 * k + 3));
    putDict(s, {});
    putI32(s, 1);
    putI32(s, static_cast<std::int32_t>(k));
    putDict(s, {});
    chunk(children, "nSHP", s);
  }
  {
    Bytes rgba;
    const auto& pal = palette();
    // Entry k of the chunk is colour index k + 1.
    for (int i = 1; i <= 256; ++i) {
      // A voxel's colour is a byte, so index 256 cannot occur; transparent black fills that last
      // entry.
      const Rgb c = i < 256 ? pal[i] : Rgb{0, 0, 0};
      rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(i < 256 ? 255 : 0)});
    }
    chunk(children, "RGBA", rgba);
  }
  Bytes out = {'V', 'O', 'X', ' '};
  putI32(out, 150);
  chunk(out, "MAIN", {}, children);
  return out;
}

}  // namespace velmora::tools
