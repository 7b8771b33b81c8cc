#include "voxparts/vox_parts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "engine/assets/vox.hpp"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using engine::VoxelFile;
using engine::VoxelModel;
using platform::Color32;

std::vector<std::uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(file.string() + ": cannot write");
}

std::string hexColour(Color32 c) {
  char text[10];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return text;
}

Color32 parseColour(const std::string& text, const fs::path& file) {
  unsigned r = 0, g = 0, b = 0, a = 0;
  if (text.size() != 8 || std::sscanf(text.c_str(), "%2x%2x%2x%2x", &r, &g, &b, &a) != 4)
    throw std::runtime_error(file.string() + ": palette entry \"" + text + "\" is not RRGGBBAA");
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
          static_cast<std::uint8_t>(a)};
}

// A file name for a part: its position and its name, with anything unsafe replaced.
std::string partFileName(std::size_t index, const std::string& name) {
  char number[8];
  std::snprintf(number, sizeof number, "%02zu", index + 1);
  std::string safe;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    safe += ok ? c : '_';
  }
  return std::string(number) + (safe.empty() ? "" : "-" + safe) + ".vox";
}

// The lowest corner of a model's voxels (0, 0, 0 for an empty model).
std::array<int, 3> lowCorner(const VoxelModel& m) {
  if (m.voxels.empty()) return {0, 0, 0};
  std::array<int, 3> low{255, 255, 255};
  for (const auto& v : m.voxels) {
    low[0] = std::min<int>(low[0], v.x);
    low[1] = std::min<int>(low[1], v.y);
    low[2] = std::min<int>(low[2], v.z);
  }
  return low;
}

// The palette entries a model's voxels use, in order. Materials recolour by entry, so a palette
// may hold one colour twice on purpose; these say which of the two a part meant.
std::vector<int> usedEntries(const VoxelModel& m) {
  std::set<int> used;
  for (const auto& v : m.voxels) used.insert(v.colorIndex);
  return {used.begin(), used.end()};
}

// Editors crop a model's box to its voxels on export (Goxel does): put the voxels back where they
// began in the box the split recorded, growing the box only where the edit needs more room.
void restoreBox(VoxelModel& m, const Json& part, const fs::path& file) {
  if (!part.contains("size") || !part.contains("min")) return;
  const std::array<int, 3> size{part["size"].at(0).get<int>(), part["size"].at(1).get<int>(),
                                part["size"].at(2).get<int>()};
  const std::array<int, 3> wanted{part["min"].at(0).get<int>(), part["min"].at(1).get<int>(),
                                  part["min"].at(2).get<int>()};
  const auto low = lowCorner(m);
  std::array<int, 3> grown = size;
  for (auto& v : m.voxels) {
    const int x = v.x + wanted[0] - low[0], y = v.y + wanted[1] - low[1],
              z = v.z + wanted[2] - low[2];
    if (x < 0 || y < 0 || z < 0 || x > 255 || y > 255 || z > 255)
      throw std::runtime_error(file.string() + ": the part no longer fits where it began");
    v.x = static_cast<std::uint8_t>(x);
    v.y = static_cast<std::uint8_t>(y);
    v.z = static_cast<std::uint8_t>(z);
    grown = {std::max(grown[0], x + 1), std::max(grown[1], y + 1), std::max(grown[2], z + 1)};
  }
  m.sizeX = grown[0];
  m.sizeY = grown[1];
  m.sizeZ = grown[2];
}

}  // namespace

std::vector<fs::path> splitModel(const VoxelFile& model, const fs::path& folder) {
  fs::create_directories(folder);
  Json parts = Json::array();
  std::vector<fs::path> written;
  for (std::size_t i = 0; i < model.models.size(); ++i) {
    VoxelFile single;
    single.palette = model.palette;
    single.models.push_back(model.models[i]);
    // The part file is what an editor opens: no scene graph name or offset to lose there.
    single.models[0].name.clear();
    single.models[0].offset = {};
    const std::string file = partFileName(i, model.models[i].name);
    writeBytes(folder / file, engine::writeVox(single));
    written.push_back(folder / file);
    const auto& m = model.models[i];
    const auto& o = m.offset;
    const auto low = lowCorner(m);
    parts.push_back({{"file", file},
                     {"name", m.name},
                     {"offset", {o[0], o[1], o[2]}},
                     {"size", {m.sizeX, m.sizeY, m.sizeZ}},
                     {"min", {low[0], low[1], low[2]}},
                     {"colours", usedEntries(m)}});
  }
  Json palette = Json::array();
  for (int k = 1; k < 256; ++k) palette.push_back(hexColour(model.palette[static_cast<std::size_t>(k)]));
  Json index = {{"parts", parts}, {"palette", palette}};
  std::ofstream(folder / "parts.json") << index.dump(2) << "\n";
  return written;
}

VoxelFile joinModel(const fs::path& folder) {
  const fs::path indexFile = folder / "parts.json";
  Json index;
  try {
    std::ifstream in(indexFile);
    if (!in) throw std::runtime_error("cannot open");
    index = Json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error(indexFile.string() + ": " + e.what());
  }
  VoxelFile out;
  out.palette = engine::defaultVoxPalette();
  const Json& palette = index.at("palette");
  if (!palette.is_array() || palette.size() != 255)
    throw std::runtime_error(indexFile.string() + ": palette must list 255 colours");
  for (std::size_t k = 0; k < 255; ++k)
    out.palette[k + 1] = parseColour(palette[k].get<std::string>(), indexFile);

  // Read every part first: a colour the palette lacks may only take an entry no voxel uses.
  std::vector<VoxelFile> files;
  std::set<int> used;
  for (const Json& part : index.at("parts")) {
    const fs::path file = folder / part.at("file").get<std::string>();
    VoxelFile single = engine::readVox(readBytes(file), file.string());
    if (single.models.size() != 1)
      throw std::runtime_error(file.string() + ": holds " + std::to_string(single.models.size()) +
                               " models, a part file must hold one");
    for (const auto& v : single.models[0].voxels) {
      const Color32 c = single.palette[v.colorIndex];
      if (out.palette[v.colorIndex] == c) used.insert(v.colorIndex);
    }
    files.push_back(std::move(single));
  }
  std::set<int> meant;  // entries the parts used when they were split
  for (const Json& part : index.at("parts"))
    if (part.contains("colours"))
      for (const Json& k : part["colours"]) meant.insert(k.get<int>());
  std::size_t at = 0;
  for (const Json& part : index.at("parts")) {
    std::set<int> ownMeant;
    if (part.contains("colours"))
      for (const Json& k : part["colours"]) ownMeant.insert(k.get<int>());
    VoxelFile& single = files[at++];
    VoxelModel model = std::move(single.models[0]);
    restoreBox(model, part, folder / part.at("file").get<std::string>());
    model.name = part.at("name").get<std::string>();
    const Json& o = part.at("offset");
    model.offset = {o.at(0).get<int>(), o.at(1).get<int>(), o.at(2).get<int>()};
    std::map<int, int> mapped;  // this part's palette entry -> the model's
    for (auto& v : model.voxels) {
      auto it = mapped.find(v.colorIndex);
      if (it == mapped.end()) {
        const Color32 c = single.palette[v.colorIndex];
        int target = 0;
        if (out.palette[v.colorIndex] == c) target = v.colorIndex;
        // Of the entries holding the colour: one this part used, one any part used, any one.
        for (const std::set<int>* prefer : {&ownMeant, &meant}) {
          for (int k : *prefer)
            if (target == 0 && k >= 1 && k < 256 && out.palette[static_cast<std::size_t>(k)] == c)
              target = k;
        }
        for (int k = 1; k < 256 && target == 0; ++k)
          if (out.palette[static_cast<std::size_t>(k)] == c) target = k;
        for (int k = 255; k >= 1 && target == 0; --k) {
          if (!used.count(k) && !meant.count(k)) {
            target = k;
            out.palette[static_cast<std::size_t>(k)] = c;
          }
        }
        if (target == 0)
          throw std::runtime_error(folder.string() + ": more than 255 colours in the parts");
        used.insert(target);
        it = mapped.emplace(v.colorIndex, target).first;
      }
      v.colorIndex = static_cast<std::uint8_t>(it->second);
    }
    out.models.push_back(std::move(model));
  }
  return out;
}

bool sameModel(const VoxelFile& a, const VoxelFile& b) {
  // Entry 0 of a palette is unused: it may differ.
  if (!std::equal(a.palette.begin() + 1, a.palette.end(), b.palette.begin() + 1)) return false;
  return a.models == b.models;
}

}  // namespace velmora::tools
