#pragma once
// Building blocks of templates (JSON): objects, parts, and the children that show the voxel
// parts of a model at their places under a scaled root.

#include <string>
#include <vector>

#include "assetgen/output.hpp"
#include "assetgen/voxel_grid.hpp"

namespace velmora::tools {

// Three floats (a position, size or scale).
struct V3 {
  float x = 0, y = 0, z = 0;
};

// A number rounded to a millionth, so that the files read cleanly.
double tidy(double v);
// A JSON array of three tidy numbers.
Json vec(V3 v);
// An object with a name and nothing else.
Json object(const std::string& name);
// A mesh part: a model file (asset path with ".vox"), the shape's name, the voxel size and pivot.
Json mesh(const std::string& model, const std::string& part, float voxelSize,
          const std::string& pivot = "center");
// A solid box collider in the object's local units.
Json collider(V3 centre, V3 size);
// A rigid body.
Json rigidbody(bool kinematic);
// The template file of a root object.
Json templateJson(const Json& root);

// How the parts of one grid are hung under a root object.
struct PartLayout {
  std::string model;  // asset path of the .vox file holding the parts
  float voxelSize = 1.0f / 16;
  V3 origin;              // the root's origin in grid voxel units
  V3 rootScale{1, 1, 1};  // the root's scale, undone on each child so that voxels stay cubes
};

// A child object per part, named after the part, placed at the part's centre, with a centred mesh.
std::vector<Json> partChildren(const std::vector<GridPart>& parts, const PartLayout& layout);

}  // namespace velmora::tools
