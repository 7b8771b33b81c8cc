#pragma once
// Generated files collected in memory by asset-relative path, then written into an asset folder or
// compared with one byte for byte.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/voxel_grid.hpp"

namespace velmora::tools {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The set of generated files.
class Output {
 public:
  // Adds a file (path relative to the asset root, with its ending); a path added twice is an error.
  void add(const std::string& path, Bytes bytes);
  // Adds a text file.
  void addText(const std::string& path, const std::string& text);
  // Adds a JSON file, indented by two spaces, keys in the order they were set.
  void addJson(const std::string& path, const Json& json);
  // Every file by path.
  const std::map<std::string, Bytes>& files() const { return files_; }
  // Keeps a drawn grid under a group ("Characters", "Obstacles", ...) for preview sheets.
  void sketch(const std::string& group, const std::string& name, const VoxelGrid& grid) {
    sketches_.push_back({group, name, grid});
  }
  // A grid kept for the preview sheets.
  struct Sketch {
    std::string group, name;
    VoxelGrid grid;
  };
  // The kept grids in the order they were drawn.
  const std::vector<Sketch>& sketches() const { return sketches_; }

 private:
  std::map<std::string, Bytes> files_;
  std::vector<Sketch> sketches_;
};

// Top folders of the asset root that belong to the generators; files in them that are not
// generated any more are stale. (scenes/ and Fonts/ are written by hand.)
const std::vector<std::string>& generatedFolders();

// The file below the asset root that lists what the generators wrote: one line per file, its
// path, the SHA-256 of its bytes and whether it is "generated" or "hand-edited" (kept as edited).
inline constexpr const char* kManifestFile = "generated.manifest";

// Writes every file below root and the manifest. A file whose bytes differ from what the manifest
// says was written (or that the manifest does not know) was edited by hand: it is kept, reported
// as "hand-edited, kept: <path>" and recorded as hand-edited, unless force. Stale files of the
// generated folders are removed when the manifest says they were generated and untouched (all of
// them with force); others are kept and reported. Returns the number of files changed.
int writeAll(const Output& out, const std::string& root, std::ostream& log, bool force = false);

// Compares every file with the one below root (a hand-edited file recorded in the manifest with
// its bytes passes), checks the manifest lists what the generators make, and lists stale files;
// reports each difference on log and returns how many there were.
int checkAll(const Output& out, const std::string& root, std::ostream& log);

}  // namespace velmora::tools
