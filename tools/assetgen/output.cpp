#include "assetgen/output.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace velmora::tools {

namespace fs = std::filesystem;

void Output::add(const std::string& path, Bytes bytes) {
  if (!files_.emplace(path, std::move(bytes)).second)
    throw std::logic_error("generated twice: " + path);
}

void Output::addText(const std::string& path, const std::string& text) {
  add(path, Bytes(text.begin(), text.end()));
}

namespace {

// Two-space indentation like dump(2), but arrays of plain values stay on one line ([1, 2, 3]).
void format(const Json& j, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  if (j.is_object()) {
    if (j.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first) out += ",\n";
      first = false;
      out += pad + Json(it.key()).dump() + ": ";
      format(it.value(), indent + 2, out);
    }
    out += "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "}";
  } else if (j.is_array()) {
    bool flat = true;
    for (const Json& e : j) flat = flat && !e.is_structured();
    if (flat) {
      out += "[";
      for (std::size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
      out += "]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < j.size(); ++i) {
      out += (i ? ",\n" : "") + pad;
      format(j[i], indent + 2, out);
    }
    out += "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "]";
  } else {
    out += j.dump();
  }
}

}  // namespace

void Output::addJson(const std::string& path, const Json& json) {
  std::string text;
  format(json, 0, text);
  addText(path, text + "\n");
}

const std::vector<std::string>& generatedFolders() {
  static const std::vector<std::string> folders = {
      "Characters", "Collectable", "Images", "Materials", "Models",   "Obstacles",
      "Skybox",     "Sounds",      "Swag",   "Terrain",   "Textures", "_FX"};
  return folders;
}

namespace {

bool readFile(const fs::path& p, Bytes& bytes) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::set<std::string> existingGenerated(const std::string& root) {
  std::set<std::string> found;
  for (const std::string& folder : generatedFolders()) {
    const fs::path dir = fs::path(root) / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string path = fs::relative(entry.path(), root).generic_string();
      // The world pictures and the icon are rendered by the game itself (velmora-artshots), not
      // generated here.
      const bool rendered = path.rfind("Images/Worlds/", 0) == 0 || path == "Images/icon.png";
      if (entry.is_regular_file() && !rendered) found.insert(path);
    }
  }
  return found;
}

}  // namespace

int writeAll(const Output& out, const std::string& root, std::ostream& log) {
  int changed = 0;
  for (const auto& [path, bytes] : out.files()) {
    const fs::path target = fs::path(root) / path;
    Bytes old;
    if (readFile(target, old) && old == bytes) continue;
    fs::create_directories(target.parent_path());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + target.string());
    log << "wrote " << path << "\n";
    ++changed;
  }
  for (const std::string& path : existingGenerated(root)) {
    if (out.files().count(path)) continue;
    fs::remove(fs::path(root) / path);
    log << "removed stale " << path << "\n";
    ++changed;
  }
  return changed;
}

int checkAll(const Output& out, const std::string& root, std::ostream& log) {
  int differences = 0;
  for (const auto& [path, bytes] : out.files()) {
    Bytes old;
    if (!readFile(fs::path(root) / path, old)) {
      log << "missing: " << path << "\n";
      ++differences;
    } else if (old != bytes) {
      log << "differs: " << path << " (committed " << old.size() << " bytes, generated "
          << bytes.size() << ")\n";
      ++differences;
    }
  }
  for (const std::string& path : existingGenerated(root)) {
    if (out.files().count(path)) continue;
    log << "stale (no generator makes it): " << path << "\n";
    ++differences;
  }
  return differences;
}

}  // namespace velmora::tools
