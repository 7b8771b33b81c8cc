/*
 * Holds generated files in memory and brings an asset folder in line with them, or reports where
 * the two disagree. Generators fill an Output through add, directly or by way of addText and
 * addJson, and writeAll or checkAll then walks its sorted map. Both read the manifest of the
 * previous run, whose hashes tell bytes the tool wrote from bytes somebody changed afterwards. A
 * second pass over the generator-owned folders finds files that no longer have a generator. Only
 * writeAll touches the disk, and it saves the new manifest last.
 */
#include "assetgen/output.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <openssl/evp.h>
#include <set>
#include <sstream>
#include <stdexcept>

namespace velmora::tools {

namespace fs = std::filesystem;

// emplace leaves an existing entry alone, so after the throw the first file's bytes are still the
// ones stored.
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
  // Indentation of the children, one level deeper than the closing bracket. The opening bracket
  // gets no padding because the caller has already written the key or the pad before it.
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
      // Dumping the key as a JSON string supplies its quotes and escapes.
      out += pad + Json(it.key()).dump() + ": ";
      format(it.value(), indent + 2, out);
    }
    out += "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "}";
  } else if (j.is_array()) {
    bool flat = true;
    // One nested object or array makes the whole array multi-line: [1, 2] stays on one line, while
    // [[3]] puts [3] on a line of its own. An empty array counts as flat and gives [].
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
  // The closing newline is added here and not in format, which calls itself for nested values.
  addText(path, text + "\n");
}

const std::vector<std::string>& generatedFolders() {
  // This list also bounds what writeAll may delete: with force, a file in one of these folders
  // that no generator makes is removed, except the rendered pictures that existingGenerated leaves
  // out.
  static const std::vector<std::string> folders = {
      "Characters", "Collectable", "Images", "Materials", "Models",   "Obstacles",
      "Skybox",     "Sounds",      "Swag",   "Terrain",   "Textures", "_FX"};
  return folders;
}

namespace {

// Returns false and leaves bytes as they were when the file can't be opened; an empty file gives
// true with no bytes.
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
    // A folder that doesn't exist yet is skipped, since iterating over it would throw.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // Relative paths with forward slashes, the form of the keys in Output and the manifest, so
      // they can be compared as strings.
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

namespace {

std::string sha256(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Two lower-case digits per byte, high half first: 0x3f becomes "3f". Hashes are compared as
  // text with the manifest, so the case must not change.
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

// What the last run left on disk for one path; for a hand-edited file the hash is that of the
// edited bytes.
struct ManifestEntry {
  std::string hash;
  bool handEdited = false;
};
using Manifest = std::map<std::string, ManifestEntry>;

constexpr const char* kManifestHeader =
    "# What velmora-assetgen wrote below assets/: path, SHA-256, and \"generated\" or\n"
    "# \"hand-edited\" (an artist's edit: `make assets` keeps it, `make assets FORCE=1` regenerates\n"
    "# it). Written by `make assets`; the reproduction test reads it.\n";

// A missing manifest gives an empty map, and writeAll then treats each existing file that differs
// as hand-edited.
Manifest readManifest(const std::string& root) {
  Manifest manifest;
  std::ifstream in(fs::path(root) / kManifestFile);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string path, hash, state;
    // Fields are split at whitespace, so a path must not contain any. Lines with fewer than three
    // fields are ignored.
    if (fields >> path >> hash >> state) manifest[path] = {hash, state == "hand-edited"};
  }
  return manifest;
}

void writeManifest(const std::string& root, const Manifest& manifest) {
  std::ofstream out(fs::path(root) / kManifestFile, std::ios::trunc);
  out << kManifestHeader;
  for (const auto& [path, entry] : manifest)
    out << path << " " << entry.hash << " " << (entry.handEdited ? "hand-edited" : "generated") << "\n";
  if (!out) throw std::runtime_error("cannot write " + (fs::path(root) / kManifestFile).string());
}

}  // namespace

int writeAll(const Output& out, const std::string& root, std::ostream& log, bool force) {
  const Manifest before = readManifest(root);
  Manifest after;
  int changed = 0;
  for (const auto& [path, bytes] : out.files()) {
    const fs::path target = fs::path(root) / path;
    Bytes old;
    const bool exists = readFile(target, old);
    // Matching bytes clear an earlier hand-edited mark and leave the file unwritten.
    if (exists && old == bytes) {
      after[path] = {sha256(bytes), false};
      continue;
    }
    if (exists && !force) {
      // Bytes the generator did not write last time are an artist's: keep them.
      auto entry = before.find(path);
      const std::string hash = sha256(old);
      // Say the manifest has hash A and the disk has B: the file is kept and recorded as B,
      // hand-edited. The next run keeps it because of the flag, even if it was edited again.
      if (entry == before.end() || entry->second.handEdited || entry->second.hash != hash) {
        after[path] = {hash, true};
        log << "hand-edited, kept: " << path << "\n";
        continue;
      }
    }
    fs::create_directories(target.parent_path());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + target.string());
    after[path] = {sha256(bytes), false};
    log << "wrote " << path << "\n";
    ++changed;
  }
  // The set is complete before the first removal, so deleting files can't disturb the directory
  // walk.
  for (const std::string& path : existingGenerated(root)) {
    if (out.files().count(path)) continue;
    Bytes old;
    readFile(fs::path(root) / path, old);
    auto entry = before.find(path);
    const bool untouched =
        entry != before.end() && !entry->second.handEdited && entry->second.hash == sha256(old);
    if (!force && !untouched) {
      log << "not generated, kept: " << path << "\n";
      continue;
    }
    fs::remove(fs::path(root) / path);
    log << "removed stale " << path << "\n";
    ++changed;
  }
  // Holds only paths from out, so a stale file that was kept drops out of the manifest and counts
  // as unknown from then on.
  writeManifest(root, after);
  return changed;
}

int checkAll(const Output& out, const std::string& root, std::ostream& log) {
  const Manifest manifest = readManifest(root);
  int differences = 0;
  for (const auto& [path, bytes] : out.files()) {
    Bytes old;
    auto entry = manifest.find(path);
    if (!readFile(fs::path(root) / path, old)) {
      log << "missing: " << path << "\n";
      ++differences;
    } else if (old != bytes) {
      // The recorded hash must match too: an edit made since the last writeAll counts as a
      // difference.
      if (entry != manifest.end() && entry->second.handEdited && entry->second.hash == sha256(old)) {
        log << "hand-edited: " << path << "\n";
        continue;
      }
      log << "differs: " << path << " (committed " << old.size() << " bytes, generated "
          << bytes.size() << ")\n";
      ++differences;
    } else if (entry == manifest.end() || entry->second.hash != sha256(bytes)) {
      log << "not in " << kManifestFile << " as generated (run make assets): " << path << "\n";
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
