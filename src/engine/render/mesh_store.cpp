#include "engine/render/mesh_store.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "engine/support/side_by_side.hpp"

namespace velmora::engine {

namespace {

// The full model in one colour (for a material that only tints it).
VoxelModel inOneColour(const VoxelModel& model) {
  VoxelModel plain = model;
  for (auto& v : plain.voxels)
    if (v.colorIndex != 0) v.colorIndex = 1;
  return plain;
}

// Counts a mesh's indices per face direction; false when the directions are not in order (then
// the mesh is always drawn whole).
bool countFaces(const VoxelMesh& m, std::array<std::uint32_t, 6>& counts) {
  counts = {};
  int last = 0;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const int face = m.vertices[m.indices[i]].face;
    if (face < last || face > 5) return false;
    last = face;
    counts[static_cast<std::size_t>(face)] += 3;
  }
  return true;
}

// A grouped mesh's indices repeat its face directions in this order (the first six are the whole
// mesh), so that the directions an instance can show are mostly one contiguous window: every
// choice of one side per axis is, and so is both x sides with one side of y and z (a model
// straight ahead); the rest take two windows.
constexpr std::array<int, 13> kFaceOrder = {1, 2, 4, 0, 3, 5, 1, 5, 2, 0, 1, 4, 3};

// A window of kFaceOrder: first position and length.
struct FaceWindow {
  std::uint8_t start = 0, length = 0;
};

// For each set of face directions, the fewest windows of kFaceOrder that draw exactly that set.
struct FacePlan {
  std::array<FaceWindow, 6> windows{};
  int count = 0;
};

const std::array<FacePlan, 64>& facePlans() {
  static const std::array<FacePlan, 64> plans = [] {
    std::vector<std::pair<unsigned, FaceWindow>> windows;
    for (std::size_t i = 0; i < kFaceOrder.size(); ++i) {
      unsigned set = 0;
      for (std::size_t l = 1; l <= 6 && i + l <= kFaceOrder.size(); ++l) {
        const unsigned bit = 1u << kFaceOrder[i + l - 1];
        if (set & bit) break;
        set |= bit;
        windows.push_back({set, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(l)}});
      }
    }
    std::array<FacePlan, 64> result{};
    for (unsigned mask = 1; mask < 64; ++mask) {
      FacePlan& plan = result[mask];
      for (const auto& [set, w] : windows)
        if (set == mask && plan.count == 0) plan.windows[plan.count++] = w;
      for (const auto& [a, wa] : windows) {
        if (plan.count != 0) break;
        if ((a & mask) != a) continue;
        for (const auto& [b, wb] : windows)
          if (b == (mask & ~a)) {
            plan.windows[plan.count++] = wa;
            plan.windows[plan.count++] = wb;
            break;
          }
      }
      if (plan.count == 0) {  // one window per direction
        for (int f = 0; f < 6; ++f)
          if (mask & (1u << f)) {
            const auto at = std::find(kFaceOrder.begin(), kFaceOrder.end(), f);
            plan.windows[plan.count++] = {static_cast<std::uint8_t>(at - kFaceOrder.begin()), 1};
          }
      }
    }
    return result;
  }();
  return plans;
}

// The model with voxels merged two by two along each axis; a merged voxel takes the colour most
// of its voxels have (the first met among equals), so far models keep their look.
VoxelModel coarseModel(const VoxelModel& model) {
  VoxelModel coarse;
  coarse.sizeX = (model.sizeX + 1) / 2;
  coarse.sizeY = (model.sizeY + 1) / 2;
  coarse.sizeZ = (model.sizeZ + 1) / 2;
  const std::size_t cellCount =
      static_cast<std::size_t>(coarse.sizeX) * coarse.sizeY * coarse.sizeZ;
  std::vector<std::array<std::uint8_t, 8>> colors(cellCount);
  std::vector<std::uint8_t> filled(cellCount, 0);
  for (const auto& v : model.voxels) {
    if (v.colorIndex == 0 || v.x >= model.sizeX || v.y >= model.sizeY || v.z >= model.sizeZ)
      continue;
    const std::size_t cell =
        (static_cast<std::size_t>(v.z / 2) * coarse.sizeY + v.y / 2) * coarse.sizeX + v.x / 2;
    std::uint8_t& n = filled[cell];
    if (n < 8) colors[cell][n++] = v.colorIndex;
  }
  for (std::size_t cell = 0; cell < cellCount; ++cell) {
    const int n = filled[cell];
    if (n == 0) continue;
    const auto& c = colors[cell];
    std::uint8_t best = c[0];
    int bestCount = 0;
    for (int i = 0; i < n; ++i) {
      const int count = static_cast<int>(std::count(c.begin(), c.begin() + n, c[i]));
      if (count > bestCount) {
        best = c[static_cast<std::size_t>(i)];
        bestCount = count;
      }
    }
    const std::size_t x = cell % static_cast<std::size_t>(coarse.sizeX);
    const std::size_t y = cell / static_cast<std::size_t>(coarse.sizeX) % coarse.sizeY;
    const std::size_t z = cell / (static_cast<std::size_t>(coarse.sizeX) * coarse.sizeY);
    coarse.voxels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>(z), best});
  }
  return coarse;
}

// The windows of kFaceOrder that draw the directions in mask of a grouped mesh part (directions
// without faces may join any window); appended to out.
void appendWindows(const MeshSpan& part, unsigned mask, FaceRanges& out) {
  for (int f = 0; f < 6; ++f)
    if (part.faceCounts[static_cast<std::size_t>(f)] == 0) mask |= 1u << f;
  std::array<std::uint32_t, kFaceOrder.size() + 1> offsets{};
  for (std::size_t k = 0; k < kFaceOrder.size(); ++k)
    offsets[k + 1] = offsets[k] + part.faceCounts[static_cast<std::size_t>(kFaceOrder[k])];
  const FacePlan& plan = facePlans()[mask & 0x3fu];
  for (int w = 0; w < plan.count; ++w) {
    const FaceWindow& win = plan.windows[static_cast<std::size_t>(w)];
    const std::uint32_t n = offsets[win.start + win.length] - offsets[win.start];
    if (n > 0)
      out.ranges[static_cast<std::size_t>(out.count++)] = {part.firstIndex + offsets[win.start], n};
  }
}

// Where the first copy of direction f's indices starts within a grouped part.
std::uint32_t groupStart(const MeshSpan& part, int f) {
  std::uint32_t at = 0;
  for (int k : kFaceOrder) {
    if (k == f) break;
    at += part.faceCounts[static_cast<std::size_t>(k)];
  }
  return part.firstIndex + at;
}

}  // namespace

FaceRanges faceRanges(const MeshRange& mesh, MeshDetail detail, std::uint8_t faces) {
  FaceRanges out;
  const MeshSpan& part = mesh.part(detail);
  if (part.indexCount == 0 || faces == 0) return out;
  if (!mesh.grouped || (faces & 0x3f) == 0x3f) {
    out.ranges[0] = {part.firstIndex, part.indexCount};
    out.count = 1;
    return out;
  }
  appendWindows(part, faces & 0x3fu, out);
  return out;
}

FaceRanges visibleFaceRanges(const MeshRange& mesh, MeshDetail detail, std::uint8_t& faces,
                             const glm::vec3& eye) {
  const MeshSpan& part = mesh.part(detail);
  if (!mesh.grouped || part.indexCount == 0) return faceRanges(mesh, detail, faces);
  // A little slack for rounding: a face the eye stands almost in the plane of is kept (edge on,
  // it covers no pixel either way).
  constexpr float kSlack = 1e-3f;
  unsigned whole = 0, kept = 0;
  std::array<IndexRange, 6> partial{};  // within the direction's indices
  int partialCount = 0;
  std::array<int, 6> partialFace{};
  for (int f = 0; f < 6; ++f) {
    const unsigned bit = 1u << f;
    const std::uint32_t count = part.faceCounts[static_cast<std::size_t>(f)];
    if (!(faces & bit) || count == 0) continue;
    const auto& starts = part.planeStarts[static_cast<std::size_t>(f)];
    const float e = eye[f / 2];
    if (starts.empty() || !std::isfinite(e)) {
      whole |= bit;
      continue;
    }
    const auto last = static_cast<float>(starts.size() - 1);
    std::uint32_t lo = 0, hi = count;
    if (f % 2 == 0) {  // looks along +axis: seen from above its plane
      hi = starts[static_cast<std::size_t>(std::clamp(std::ceil(e + kSlack), 0.0f, last))];
    } else {  // looks along -axis: seen from below its plane
      lo = starts[static_cast<std::size_t>(std::clamp(std::floor(e - kSlack) + 1.0f, 0.0f, last))];
    }
    if (hi <= lo) continue;
    kept |= bit;
    if (lo == 0 && hi == count) {
      whole |= bit;
    } else {
      partialFace[static_cast<std::size_t>(partialCount)] = f;
      partial[static_cast<std::size_t>(partialCount++)] = {lo, hi - lo};
    }
  }
  faces = static_cast<std::uint8_t>(kept);
  FaceRanges out;
  if (whole != 0) appendWindows(part, whole, out);
  for (int i = 0; i < partialCount; ++i) {
    const IndexRange& r = partial[static_cast<std::size_t>(i)];
    out.ranges[static_cast<std::size_t>(out.count++)] = {
        groupStart(part, partialFace[static_cast<std::size_t>(i)]) + r.first, r.count};
  }
  // Ranges that meet are drawn as one.
  for (int i = 1; i < out.count; ++i)  // at most six: sorted in place
    for (int j = i; j > 0 && out.ranges[static_cast<std::size_t>(j)] <
                                 out.ranges[static_cast<std::size_t>(j - 1)];
         --j)
      std::swap(out.ranges[static_cast<std::size_t>(j)],
                out.ranges[static_cast<std::size_t>(j - 1)]);
  int merged = 0;
  for (int i = 0; i < out.count; ++i) {
    const IndexRange& r = out.ranges[static_cast<std::size_t>(i)];
    if (merged > 0) {
      IndexRange& prev = out.ranges[static_cast<std::size_t>(merged - 1)];
      if (prev.first + prev.count == r.first) {
        prev.count += r.count;
        continue;
      }
    }
    out.ranges[static_cast<std::size_t>(merged++)] = r;
  }
  for (int i = merged; i < out.count; ++i) out.ranges[static_cast<std::size_t>(i)] = {};
  out.count = merged;
  return out;
}

MeshStore::MeshStore() {
  VoxelModel cube;
  cube.sizeX = cube.sizeY = cube.sizeZ = 1;
  cube.voxels.push_back({0, 0, 0, 1});
  cube_ = add(cube);
}

const MeshRange& MeshStore::mesh(const VoxelModel& model) {
  auto it = meshes_.find(&model);
  if (it != meshes_.end()) return it->second;
  return meshes_[&model] = add(model);
}

void MeshStore::markUploaded() {
  firstPendingVertex_ += vertices_.size();
  firstPendingIndex_ += indices_.size();
  std::vector<VoxelVertex>().swap(vertices_);
  std::vector<std::uint32_t>().swap(indices_);
}

const MeshRange& MeshStore::oneColour(const VoxelModel& model) {
  const MeshRange& found = mesh(model);
  if (found.oneColour.indexCount > 0 || found.full.indexCount == 0) return found;
  MeshRange& range = meshes_[&model];
  VoxelMesh plain;
  if (auto it = spareOneColour_.find(&model); it != spareOneColour_.end()) {
    plain = std::move(it->second);
    spareOneColour_.erase(it);
  } else {
    plain = meshVoxelModel(inOneColour(model));
  }
  range.grouped = append(plain, 1.0f, range.oneColour) && range.grouped;
  return range;
}

bool MeshStore::append(const VoxelMesh& vm, float scale, MeshSpan& part) {
  // Indices in kFaceOrder when they are grouped by direction, else as they are.
  const bool grouped = countFaces(vm, part.faceCounts);
  part.firstIndex = static_cast<std::uint32_t>(indexCount());
  part.indexCount = static_cast<std::uint32_t>(vm.indices.size());
  const auto base = static_cast<std::uint32_t>(vertexCount());
  for (VoxelVertex v : vm.vertices) {
    v.x *= scale;
    v.y *= scale;
    v.z *= scale;
    vertices_.push_back(v);
  }
  if (!grouped) {
    for (auto i : vm.indices) indices_.push_back(base + i);
    return false;
  }
  std::array<std::uint32_t, 6> starts{};
  for (int f = 1; f < 6; ++f) starts[f] = starts[f - 1] + part.faceCounts[f - 1];
  // The planes of each direction's faces, counted; the mesher makes them slice by slice, so they
  // ascend (a direction where they do not keeps no counts and is drawn whole).
  const int sizes[3] = {vm.sizeX, vm.sizeY, vm.sizeZ};
  for (int f = 0; f < 6; ++f) {
    auto& planes = part.planeStarts[static_cast<std::size_t>(f)];
    planes.assign(
        static_cast<std::size_t>(std::lround(static_cast<float>(sizes[f / 2]) * scale)) + 2, 0);
    long last = 0;
    bool ascending = true;
    for (std::uint32_t k = 0; k < part.faceCounts[f]; k += 3) {
      const VoxelVertex& v = vm.vertices[vm.indices[starts[f] + k]];
      const float pos[3] = {v.x, v.y, v.z};
      const long plane = std::lround(pos[f / 2] * scale);
      if (plane < last || plane < 0 || plane + 1 >= static_cast<long>(planes.size())) {
        ascending = false;
        break;
      }
      last = plane;
      planes[static_cast<std::size_t>(plane) + 1] += 3;
    }
    if (!ascending) {
      planes.clear();
      continue;
    }
    for (std::size_t k = 1; k < planes.size(); ++k) planes[k] += planes[k - 1];
  }
  for (int f : kFaceOrder)
    for (std::uint32_t k = 0; k < part.faceCounts[f]; ++k)
      indices_.push_back(base + vm.indices[starts[f] + k]);
  return true;
}

MeshStore::Made MeshStore::make(const VoxelModel& model, bool oneColour) {
  Made made;
  made.full = meshVoxelModel(model);
  // At half the resolution a model is at most one voxel larger: the shadow map only needs the
  // caster's far side from the light, and a far model's voxels are smaller than a pixel.
  VoxelModel coarse = coarseModel(model);
  made.coarse = meshVoxelModel(coarse);
  for (auto& v : coarse.voxels) v.colorIndex = 1;
  made.shadow = meshVoxelModel(coarse);
  if (oneColour) made.oneColour = meshVoxelModel(inOneColour(model));
  made.hasOneColour = oneColour;
  return made;
}

void MeshStore::prepare(const std::vector<std::pair<const VoxelModel*, bool>>& wanted) {
  // Whatever an earlier frame prepared and did not ask for is dropped (models are known by
  // address, and a model gone since may share one with a new one).
  if (!prepared_.empty()) prepared_.clear();
  if (!spareOneColour_.empty()) spareOneColour_.clear();
  if (wanted.size() < 2) return;
#if !defined(__EMSCRIPTEN__)
  std::vector<std::pair<const VoxelModel*, bool>> todo;
  for (const auto& [model, oneColour] : wanted)
    if (model && !meshes_.count(model) &&
        std::none_of(todo.begin(), todo.end(), [&](const auto& t) { return t.first == model; }))
      todo.emplace_back(model, oneColour);
  if (todo.size() < 2) return;
  std::vector<Made> made(todo.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < todo.size(); i = next++)
      made[i] = make(*todo[i].first, todo[i].second);
  };
  // A few helpers at most: the raster threads and the game's other threads want cores too.
  const std::size_t helpers = std::min<std::size_t>(3, todo.size() - 1);
  runSideBySide(helpers, work);
  for (std::size_t i = 0; i < todo.size(); ++i) prepared_.emplace(todo[i].first, std::move(made[i]));
#else
  (void)wanted;  // the browser build has no threads: each model is meshed where it is met
#endif
}

MeshRange MeshStore::add(const VoxelModel& model) {
  MeshRange range;
  Made made;
  if (auto it = prepared_.find(&model); it != prepared_.end()) {
    made = std::move(it->second);
    prepared_.erase(it);
  } else {
    made = make(model, false);
  }
  const VoxelMesh& m = made.full;
  range.size = glm::vec3(std::max(m.sizeX, 1), std::max(m.sizeY, 1), std::max(m.sizeZ, 1));
  const bool fullGrouped = append(m, 1.0f, range.full);
  const bool coarseGrouped = append(made.coarse, 2.0f, range.coarse);
  const bool shadowGrouped = append(made.shadow, 2.0f, range.shadow);
  range.grouped = fullGrouped && coarseGrouped && shadowGrouped;
  if (made.hasOneColour) spareOneColour_.emplace(&model, std::move(made.oneColour));
  return range;
}

}  // namespace velmora::engine
