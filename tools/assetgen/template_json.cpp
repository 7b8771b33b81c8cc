/*
 * Builds template JSON from small functions that each return a fresh value, which callers nest
 * into larger objects. Numbers from vectors and voxel sizes pass through tidy, and partChildren
 * combines the other helpers into one child per grid part.
 */
#include "assetgen/template_json.hpp"

#include <cmath>

namespace velmora::tools {

double tidy(double v) {
  // Hides float noise: 0.1f widened to double is written as 0.1.
  const double r = std::round(v * 1e6) / 1e6;
  return r == 0.0 ? 0.0 : r;  // no "-0"
}

Json vec(V3 v) { return Json::array({tidy(v.x), tidy(v.y), tidy(v.z)}); }

Json object(const std::string& name) {
  Json o;
  o["name"] = name;
  return o;
}

Json mesh(const std::string& model, const std::string& part, float voxelSize,
          const std::string& pivot) {
  Json m;
  m["model"] = model;
  // Without a part name the key is left out altogether.
  if (!part.empty()) m["part"] = part;
  m["voxelSize"] = tidy(voxelSize);
  m["pivot"] = pivot;
  return m;
}

Json collider(V3 centre, V3 size) {
  Json c;
  c["center"] = vec(centre);
  c["size"] = vec(size);
  c["trigger"] = false;
  return c;
}

Json rigidbody(bool kinematic) {
  Json r;
  r["kinematic"] = kinematic;
  r["mass"] = 1;
  return r;
}

Json templateJson(const Json& root) {
  Json p;
  p["root"] = root;
  return p;
}

std::vector<Json> partChildren(const std::vector<GridPart>& parts, const PartLayout& layout) {
  std::vector<Json> children;
  for (const GridPart& p : parts) {
    Json child = object(p.model.name);
    const float v = layout.voxelSize;
    // Dividing by the root's scale cancels it, so no component may be 0. Four voxels of 1/16 under
    // a scale of 2 give 0.125, which the root stretches back to 0.25.
    child["position"] = vec({(p.centreX() - layout.origin.x) * v / layout.rootScale.x,
                             (p.centreY() - layout.origin.y) * v / layout.rootScale.y,
                             (p.centreZ() - layout.origin.z) * v / layout.rootScale.z});
    if (layout.rootScale.x != 1 || layout.rootScale.y != 1 || layout.rootScale.z != 1)
      child["scale"] =
          vec({1 / layout.rootScale.x, 1 / layout.rootScale.y, 1 / layout.rootScale.z});
    child["mesh"] = mesh(layout.model, p.model.name, v);
    children.push_back(std::move(child));
  }
  return children;
}

}  // namespace velmora::tools
