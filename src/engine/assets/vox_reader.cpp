// The .vox reader: every read is bounds-checked against the chunk that holds it, so a truncated
// or lying file becomes a LoadError with the offset and the chunk at fault, never a wild read.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <map>
#include <optional>
#include <string>

#include "engine/assets/load_guard.hpp"
#include "engine/assets/vox.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

using platform::LoadError;

// A chunk id in a form fit for an error message.
std::string chunkName(const std::uint8_t* id) {
  // The id has no terminator, so exactly four bytes are read. An escaped byte takes four
  // characters, so an id with any unprintable byte comes out longer than four and cannot match
  // names such as "SIZE" that the parser compares with.
  std::string name;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(id[i]);
    if (c >= 0x20 && c < 0x7f) {
      name += c;
    } else {
      // Room for the backslash, the x, two hex digits and the terminator.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", id[i]);
      name += hex;
    }
  }
  return name;
}

// Reads little-endian values from [pos, end) of the file; running past end is an error naming
// the chunk being read.
class ChunkReader {
 public:
  // Needs pos <= end <= bytes.size(), because the later checks compare against end only. The file
  // name is kept by reference and must outlive the reader.
  ChunkReader(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t end,
              const std::string& file, std::string what)
      : bytes_(bytes), pos_(pos), end_(end), file_(file), what_(std::move(what)) {}

  std::int32_t i32(const char* field) {
    need(4, field);
    // Assembled unsigned so that shifting into the top bit is well defined; the cast then restores
    // the sign. Bytes FE FF FF FF give -2.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  std::uint32_t u32(const char* field) { return static_cast<std::uint32_t>(i32(field)); }
  std::uint8_t u8(const char* field) {
    need(1, field);
    return bytes_[pos_++];
  }
  // A count that must not be negative.
  std::int32_t count(const char* field) {
    std::int32_t n = i32(field);
    if (n < 0) fail(std::string(field) + " is negative (" + std::to_string(n) + ")");
    return n;
  }
  std::string string(const char* field) {
    std::int32_t n = count(field);
    // Checked before the string is built, so a false length ends in an error and not in a huge
    // allocation.
    need(static_cast<std::size_t>(n), field);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  // A dictionary of string pairs.
  std::map<std::string, std::string> dict(const char* field) {
    std::map<std::string, std::string> out;
    std::int32_t n = count(field);
    // Each pair uses at least 8 bytes for its two lengths, so an inflated count soon fails as
    // truncated. A repeated key keeps its last value.
    for (std::int32_t i = 0; i < n; ++i) {
      std::string key = string("dictionary key");
      out[key] = string("dictionary value");
    }
    return out;
  }
  std::size_t remaining() const { return end_ - pos_; }
  std::size_t pos() const { return pos_; }
  void skip(std::size_t n) { pos_ += n; }
  [[noreturn]] void fail(const std::string& reason) const {
    throw LoadError(file_, what_ + ": " + reason);
  }

 private:
  void need(std::size_t n, const char* field) const {
    // Subtracting keeps the test free of overflow, which pos_ + n could suffer. It relies on pos_
    // never passing end_, or the unsigned difference would wrap to a huge number.
    if (end_ - pos_ < n) {
      fail("truncated (" + std::string(field) + " needs " + std::to_string(n) +
           " bytes at offset " + std::to_string(pos_) + ", " + std::to_string(end_ - pos_) +
           " left)");
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_, end_;
  const std::string& file_;
  std::string what_;
};

// Where one chunk lies, in offsets from the start of the file. A chunk at 8 with no content and
// 100 bytes of children has contentBegin and contentEnd 20 and end 120.
struct Chunk {
  std::string id;
  std::size_t offset;        // of the chunk header
  std::size_t contentBegin;  // first content byte
  std::size_t contentEnd;    // one past the content (children follow)
  std::size_t end;           // one past the children
};

// Reads the chunk header at pos inside a parent ending at parentEnd.
Chunk readChunkHeader(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t parentEnd,
                      const std::string& parent, const std::string& file) {
  // The caller must pass pos <= parentEnd, since the difference is unsigned.
  if (parentEnd - pos < 12) {
    throw LoadError(file, "truncated chunk header at offset " + std::to_string(pos) + " in " +
                              parent + " (" + std::to_string(parentEnd - pos) + " of 12 bytes)");
  }
  Chunk c;
  c.id = chunkName(bytes.data() + pos);
  c.offset = pos;
  ChunkReader header(bytes, pos + 4, pos + 12, file, "chunk " + c.id);
  // Both sizes are widened to 64 bits before they are added: two sizes near 4 GiB would wrap in 32
  // bits and could pass the parent check below.
  std::uint64_t content = header.u32("content size");
  std::uint64_t children = header.u32("children size");
  std::uint64_t begin = pos + 12;
  if (begin + content + children > parentEnd) {
    throw LoadError(file, "chunk " + c.id + " at offset " + std::to_string(pos) +
                              " runs past its parent " + parent + " (ends at " +
                              std::to_string(begin + content + children) + ", parent ends at " +
                              std::to_string(parentEnd) + ")");
  }
  c.contentBegin = static_cast<std::size_t>(begin);
  c.contentEnd = static_cast<std::size_t>(begin + content);
  c.end = static_cast<std::size_t>(begin + content + children);
  return c;
}

// What is kept of an nTRN node until all chunks are read; child is the node id that may turn out
// to be a shape.
struct Transform {
  std::string name;
  std::array<int, 3> offset{};
  std::int32_t child = -1;
};

// The translation "_t" of a transform frame ("x y z"); anything else reads as no translation.
std::array<int, 3> parseTranslation(const std::string& text) {
  std::array<int, 3> out{};
  int got = 0;
  long value = 0;
  char* end = nullptr;
  const char* at = text.c_str();
  for (; got < 3; ++got) {
    // strtol skips leading blanks and leaves end at its start when it finds no number, so "1 2"
    // fails on the third pass. A number too large for long comes back as the extreme value and
    // fails the range test. Either way the parts already read are dropped.
    value = std::strtol(at, &end, 10);
    if (end == at || value < -1000000 || value > 1000000) return {};
    out[static_cast<std::size_t>(got)] = static_cast<int>(value);
    at = end;
  }
  while (*at == ' ') ++at;
  // Text after the third number voids the whole translation: "3 -4 5" gives {3, -4, 5}, but "3 -4
  // 5 6" gives zeros.
  return *at == '\0' ? out : std::array<int, 3>{};
}

}  // namespace

namespace {

// Works in two passes: the loop gathers models, palette, transforms and shapes in file order, then
// the node ids are resolved, as a node may refer to something stored after it.
VoxelFile readVoxContent(std::span<const std::uint8_t> bytes, const std::string& file) {
  if (bytes.size() < 8) {
    throw LoadError(file, "truncated header (" + std::to_string(bytes.size()) + " of 8 bytes)");
  }
  if (bytes[0] != 'V' || bytes[1] != 'O' || bytes[2] != 'X' || bytes[3] != ' ') {
    throw LoadError(file, "not a .vox file (no 'VOX ' header)");
  }
  ChunkReader header(bytes, 4, 8, file, "header");
  std::int32_t version = header.i32("version");
  if (version != 150 && version != 200) {
    throw LoadError(file, "unsupported .vox version " + std::to_string(version) + " (150 or 200)");
  }

  Chunk main = readChunkHeader(bytes, 8, bytes.size(), "file", file);
  if (main.id != "MAIN") throw LoadError(file, "first chunk is " + main.id + ", not MAIN");

  VoxelFile out;
  // Stays in use unless an RGBA chunk overwrites entries 1 to 255; entry 0 is never overwritten.
  out.palette = defaultVoxPalette();
  // Set by SIZE and cleared by XYZI, which forces the two to come in pairs. Other chunks may stand
  // between them.
  std::optional<Chunk> pendingSize;
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  std::map<std::int32_t, Transform> transforms;
  std::map<std::int32_t, std::vector<std::int32_t>> shapes;

  // Children start where MAIN's own content ends. Each pass advances by at least the 12 header
  // bytes and no child may run past main.end, so the loop ends exactly there.
  for (std::size_t pos = main.contentEnd; pos < main.end;) {
    Chunk c = readChunkHeader(bytes, pos, main.end, "MAIN", file);
    // Advanced before the content is parsed, so a branch may leave bytes unread without disturbing
    // the next chunk.
    pos = c.end;
    std::string what = "chunk " + c.id + " at offset " + std::to_string(c.offset);
    ChunkReader r(bytes, c.contentBegin, c.contentEnd, file, what);

    if (c.id == "SIZE") {
      if (pendingSize) r.fail("follows a SIZE chunk that has no XYZI");
      int dims[3];
      for (int& d : dims) {
        d = r.i32("size");
        if (d < 1 || d > kMaxVoxModelSize) {
          r.fail("model size " + std::to_string(d) + " outside 1..256");
        }
      }
      sizeX = dims[0];
      sizeY = dims[1];
      sizeZ = dims[2];
      pendingSize = c;
    } else if (c.id == "XYZI") {
      if (!pendingSize) r.fail("has no SIZE chunk before it");
      pendingSize.reset();
      std::uint32_t n = r.u32("voxel count");
      // Dividing the room avoids n * 4, which wraps in 32 bits. With 36 bytes left there is room
      // for 9 voxels, so a count of 10 fails. This also bounds the reserve below.
      if (n > r.remaining() / 4) {
        r.fail("declares " + std::to_string(n) + " voxels but holds room for " +
               std::to_string(r.remaining() / 4));
      }
      VoxelModel model;
      model.sizeX = sizeX;
      model.sizeY = sizeY;
      model.sizeZ = sizeZ;
      model.voxels.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        // Braces guarantee left-to-right evaluation, so the four reads follow the file's byte
        // order.
        VoxelModel::Voxel v{r.u8("x"), r.u8("y"), r.u8("z"), r.u8("colour index")};
        // Tested before empty voxels are dropped, so a voxel outside the size is an error even
        // with colour index 0.
        if (v.x >= sizeX || v.y >= sizeY || v.z >= sizeZ) {
          r.fail("model " + std::to_string(out.models.size()) + ": voxel (" + std::to_string(v.x) +
                 ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ") outside its size " +
                 std::to_string(sizeX) + "x" + std::to_string(sizeY) + "x" + std::to_string(sizeZ));
        }
        // Colour index 0 is MagicaVoxel's "empty": nothing to draw.
        if (v.colorIndex != 0) model.voxels.push_back(v);
      }
      // A model's position in this vector is the id that nSHP chunks use, so a model left with no
      // voxels must still be added.
      out.models.push_back(std::move(model));
    } else if (c.id == "RGBA") {
      if (r.remaining() < 1024)
        r.fail("truncated palette (" + std::to_string(r.remaining()) + " of 1024 bytes)");
      // File entry k is colour index k + 1; the last entry has no index.
      for (int k = 0; k < 255; ++k) {
        platform::Color32 col;
        col.r = r.u8("red");
        col.g = r.u8("green");
        col.b = r.u8("blue");
        col.a = r.u8("alpha");
        out.palette[k + 1] = col;
      }
    } else if (c.id == "nTRN") {
      std::int32_t id = r.i32("node id");
      auto attributes = r.dict("attributes");
      Transform t;
      t.child = r.i32("child node id");
      // Read only to move past the field, as is the next one; the order of these calls is the file
      // layout.
      r.i32("reserved id");
      r.i32("layer id");
      std::int32_t frames = r.count("frame count");
      // Later frames are read for their bounds checks, but only the first supplies the offset.
      for (std::int32_t f = 0; f < frames; ++f) {
        auto frame = r.dict("frame attributes");
        if (f == 0) {
          if (auto it = frame.find("_t"); it != frame.end()) t.offset = parseTranslation(it->second);
        }
      }
      if (auto it = attributes.find("_name"); it != attributes.end()) t.name = it->second;
      transforms[id] = std::move(t);
    } else if (c.id == "nGRP") {
      // The group is checked but not stored, so a model's offset comes from the transform directly
      // above its shape, with no sum over outer transforms.
      r.i32("node id");
      r.dict("attributes");
      std::int32_t n = r.count("child count");
      for (std::int32_t i = 0; i < n; ++i) r.i32("child node id");
    } else if (c.id == "nSHP") {
      std::int32_t id = r.i32("node id");
      r.dict("attributes");
      std::int32_t n = r.count("model count");
      // Grown as entries are read and not reserved from n, because nothing has yet checked n
      // against the bytes present.
      std::vector<std::int32_t> models;
      for (std::int32_t i = 0; i < n; ++i) {
        models.push_back(r.i32("model id"));
        r.dict("model attributes");
      }
      shapes[id] = std::move(models);
    }
    // Every other chunk (PACK, MATL, LAYR, rOBJ, rCAM, NOTE, IMAP, ...) is skipped whole.
  }
  if (pendingSize) {
    throw LoadError(file, "chunk SIZE at offset " + std::to_string(pendingSize->offset) +
                              " has no XYZI chunk after it");
  }

  // Waits until every model is known, since a shape may precede its model. The loop further down
  // indexes out.models on the strength of this check.
  for (const auto& [id, models] : shapes) {
    for (std::int32_t m : models) {
      if (m < 0 || static_cast<std::size_t>(m) >= out.models.size()) {
        throw LoadError(file, "shape node " + std::to_string(id) + " names model " +
                                  std::to_string(m) + " of " + std::to_string(out.models.size()));
      }
    }
  }
  // A shape takes the name and the translation of the transform above it (the first of each
  // wins).
  std::vector<bool> placed(out.models.size(), false);
  // The map iterates by node id, so "first" means the lowest id and not the earliest in the file.
  for (const auto& [id, t] : transforms) {
    auto shape = shapes.find(t.child);
    // The child is a group or an absent node, so there is no model to name.
    if (shape == shapes.end()) continue;
    for (std::int32_t m : shape->second) {
      auto& model = out.models[static_cast<std::size_t>(m)];
      // Name and offset are settled separately. If transform 2 is unnamed with offset {1, 0, 0}
      // and transform 4 is "Arm", a model under both gets the offset of 2 and the name "Arm". The
      // offset needs the placed flag because {0, 0, 0} is a valid translation.
      if (model.name.empty()) model.name = t.name;
      if (!placed[static_cast<std::size_t>(m)]) model.offset = t.offset;
      placed[static_cast<std::size_t>(m)] = true;
    }
  }
  return out;
}

}  // namespace

VoxelFile readVox(std::span<const std::uint8_t> bytes, const std::string& file) {
  // Errors raised by the parser pass through unchanged; the guard converts others, such as a
  // failed allocation, so callers need handle only LoadError.
  return guardedLoad(file, [&] { return readVoxContent(bytes, file); });
}

}  // namespace velmora::engine
