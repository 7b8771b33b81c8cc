#pragma once
// Every voxel model the renderer has met, meshed once into one shared vertex and index array (the
// back end uploads what was added since it last looked). Each model keeps two meshes: the full one
// and a coarse copy with voxels merged two by two along each axis, used for models so far away that
// a voxel covers less than a pixel and, in one colour, for the shadow map; a full mesh in one
// colour is added when a model is first drawn by a material that only tints it (no palette, no
// picture). Indices are grouped by face direction, and within a direction ordered by the plane the
// faces lie in, so a draw can leave out the faces that cannot turn towards the camera. Pure: no GL.

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/voxel_mesher.hpp"

namespace velmora::engine {

// Which of a model's meshes a draw uses: the full one, the coarse one (far away), the coarse one
// of a single colour (the shadow map, and far models whose material only tints them: colour does
// not matter there, and faces of one colour merge into far fewer rectangles), or the full one of
// a single colour (near models whose material only tints them).
enum class MeshDetail : std::uint8_t { Full, Coarse, Shadow, OneColour };

// A contiguous run of indices in the shared index array.
struct IndexRange {
  std::uint32_t first = 0, count = 0;
  friend bool operator==(const IndexRange&, const IndexRange&) = default;
  friend bool operator<(const IndexRange& a, const IndexRange& b) {
    return a.first != b.first ? a.first < b.first : a.count < b.count;
  }
};

// Where one mesh of a model lies in the shared arrays.
struct MeshSpan {
  std::uint32_t firstIndex = 0, indexCount = 0;
  // Indices per face direction (+x, -x, +y, -y, +z, -z); only meaningful when grouped.
  std::array<std::uint32_t, 6> faceCounts{};
  // Per direction, entry k: how many of its indices belong to faces whose plane (the coordinate
  // along the direction's axis, in the mesh's units) is below k; the faces of a direction are in
  // ascending order of plane. Empty for a direction whose faces are not in that order.
  std::array<std::vector<std::uint32_t>, 6> planeStarts;
};

// One meshed model.
struct MeshRange {
  MeshSpan full, coarse, shadow;
  MeshSpan oneColour;    // empty until MeshStore::oneColour made it
  glm::vec3 size{1.0f};  // voxels
  // Whether every mesh has its indices grouped by direction (so directions can be left out).
  bool grouped = false;
  const MeshSpan& part(MeshDetail d) const {
    switch (d) {
      case MeshDetail::Full:
        return full;
      case MeshDetail::Coarse:
        return coarse;
      case MeshDetail::Shadow:
        return shadow;
      case MeshDetail::OneColour:
        break;
    }
    return oneColour;
  }
};

// The index ranges that draw exactly the face directions in faces (bit f: FaceDir f) of one mesh;
// the whole mesh in one range when it is not grouped or every direction is wanted. At most six.
struct FaceRanges {
  std::array<IndexRange, 6> ranges{};
  int count = 0;
  friend bool operator==(const FaceRanges&, const FaceRanges&) = default;
  // An order of what draws draw (batches sort by it).
  friend bool operator<(const FaceRanges& a, const FaceRanges& b) {
    if (a.count != b.count) return a.count < b.count;
    return std::lexicographical_compare(a.ranges.begin(), a.ranges.begin() + a.count,
                                        b.ranges.begin(), b.ranges.begin() + b.count);
  }
};
FaceRanges faceRanges(const MeshRange& mesh, MeshDetail detail, std::uint8_t faces);
// The index ranges that draw, of the directions in faces, only the faces that turn towards an eye
// at eye (in the mesh's own space): a face whose plane the eye is not in front of is back-facing,
// so leaving it out saves its vertices and changes no pixel. A non-finite eye keeps every face of
// those directions. faces is narrowed to the directions that keep any face.
FaceRanges visibleFaceRanges(const MeshRange& mesh, MeshDetail detail, std::uint8_t& faces,
                             const glm::vec3& eye);

// The meshes of every model met so far.
class MeshStore {
 public:
  MeshStore();
  // The meshes of model, made on first use; cached by the model's address.
  const MeshRange& mesh(const VoxelModel& model);
  // The meshes of model with its full mesh in one colour made (on first call for the model).
  const MeshRange& oneColour(const VoxelModel& model);
  // Whether model has been meshed.
  bool has(const VoxelModel& model) const { return meshes_.count(&model) > 0; }
  // Meshes the models not met yet side by side on a few threads (models: each with whether its
  // one-colour mesh is wanted too); mesh() and oneColour() then add them to the arrays where they
  // would have been meshed, in the order they are asked for (so the arrays are as without this).
  void prepare(const std::vector<std::pair<const VoxelModel*, bool>>& models);
  // A unit cube (particles).
  const MeshRange& cube() const { return cube_; }
  // Vertices and indices of every mesh so far (only ever appended to); index values and spans
  // count from the first vertex and index of all.
  std::size_t vertexCount() const { return firstPendingVertex_ + vertices_.size(); }
  std::size_t indexCount() const { return firstPendingIndex_ + indices_.size(); }
  // The vertices and indices added since the last markUploaded, from vertex firstPendingVertex()
  // and index firstPendingIndex() on. The store keeps no copy of what was uploaded.
  const std::vector<VoxelVertex>& pendingVertices() const { return vertices_; }
  const std::vector<std::uint32_t>& pendingIndices() const { return indices_; }
  std::size_t firstPendingVertex() const { return firstPendingVertex_; }
  std::size_t firstPendingIndex() const { return firstPendingIndex_; }
  // The renderer has copied the pending vertices and indices to the GPU: they are freed.
  void markUploaded();

 private:
  // A model's meshes, made but not yet in the arrays.
  struct Made {
    VoxelMesh full, coarse, shadow, oneColour;
    bool hasOneColour = false;
  };
  static Made make(const VoxelModel& model, bool oneColour);
  MeshRange add(const VoxelModel& model);
  // Appends a mesh (its positions times scale); false when its indices are not grouped by
  // direction.
  bool append(const VoxelMesh& mesh, float scale, MeshSpan& part);

  std::vector<VoxelVertex> vertices_;    // pending
  std::vector<std::uint32_t> indices_;  // pending
  std::size_t firstPendingVertex_ = 0, firstPendingIndex_ = 0;
  std::unordered_map<const VoxelModel*, MeshRange> meshes_;
  std::unordered_map<const VoxelModel*, Made> prepared_;             // by prepare, not yet added
  std::unordered_map<const VoxelModel*, VoxelMesh> spareOneColour_;  // prepared, not yet asked for
  MeshRange cube_;
};

}  // namespace velmora::engine
