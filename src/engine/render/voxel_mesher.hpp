#pragma once
// Turns a voxel model into triangles once, at load time: only the faces between a filled and an
// empty voxel, coplanar neighbouring faces of one palette entry and one shading merged into
// larger rectangles (greedy meshing), and an ambient-occlusion value at every corner for the soft
// voxel look. A pure function of the model: no GL, no assets.

#include <cstdint>
#include <vector>

#include "engine/assets/object_desc.hpp"

namespace velmora::engine {

// The six face directions, in our axes (x right, y up, z away from the camera).
enum class FaceDir : std::uint8_t { PosX, NegX, PosY, NegY, PosZ, NegZ };

// One corner of a meshed face.
struct VoxelVertex {
  // Position in voxel units in our axes; the model's box spans [0, size] on each axis.
  float x, y, z;
  // Which way the face looks (a FaceDir value).
  std::uint8_t face;
  // Ambient occlusion at this corner: 0 (a fully enclosed corner) to 3 (nothing around it).
  std::uint8_t ao;
  // Palette entry of the face (1..255); materials recolour by entry, so faces merge by entry.
  std::uint8_t colorIndex;
  std::uint8_t unused = 0;
};

// The triangles of one model.
struct VoxelMesh {
  // Four vertices per face rectangle.
  std::vector<VoxelVertex> vertices;
  // Two triangles per rectangle, indices into vertices, each triangle wound so that
  // cross(b - a, c - a) points out of the model along its face direction.
  std::vector<std::uint32_t> indices;
  // Size of the model's box in voxels in our axes (MagicaVoxel's z becomes our y).
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  // Number of face rectangles.
  std::size_t quadCount() const { return vertices.size() / 4; }
};

// Meshes a model. MagicaVoxel's axes (z up) are mapped to ours: its x stays x, its z becomes y,
// its y becomes z. Voxels with colour index 0 or outside the model's size are ignored.
VoxelMesh meshVoxelModel(const VoxelModel& model);

}  // namespace velmora::engine
