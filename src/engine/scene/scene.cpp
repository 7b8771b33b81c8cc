#include "engine/scene/scene.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/behaviour_registry.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

using platform::Quat;
using platform::Vec3;

namespace {

// Slots are not handed out again until this many are free, so a stale id stays stale for long.
constexpr std::size_t kMinFreeBeforeReuse = 1024;

Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

Quat normalized(Quat q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n <= 0 || !std::isfinite(n)) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Component-wise a / b, leaving a component alone where b is zero (a flat parent).
Vec3 divSafe(Vec3 a, Vec3 b) {
  return {b.x != 0 ? a.x / b.x : a.x, b.y != 0 ? a.y / b.y : a.y, b.z != 0 ? a.z / b.z : a.z};
}

std::uint32_t slotOf(std::uint32_t id) { return (id & kSlotMask) - 1; }

}  // namespace

Scene::Scene() {
  declareTag("Untagged");
  order_.reserve(256);
}

Scene::~Scene() { clear(); }

ObjectData* Scene::get(std::uint32_t id) {
  return const_cast<ObjectData*>(static_cast<const Scene*>(this)->get(id));
}

const ObjectData* Scene::get(std::uint32_t id) const {
  if (id == 0) return nullptr;
  std::uint32_t slot = slotOf(id);
  if (slot >= slots_.size()) return nullptr;
  const ObjectData* data = slots_[slot].get();
  return data->id == id ? data : nullptr;
}

ObjectData* Scene::allocate() {
  std::uint32_t slot;
  if (freeSlots_.size() - freeHead_ >= kMinFreeBeforeReuse) {
    slot = freeSlots_[freeHead_++];
    // Compact the queue now and then so it does not grow without bound.
    if (freeHead_ > 4096 && freeHead_ * 2 > freeSlots_.size()) {
      freeSlots_.erase(freeSlots_.begin(), freeSlots_.begin() + static_cast<long>(freeHead_));
      freeHead_ = 0;
    }
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    if (slot >= kSlotMask) std::abort();  // more than 262143 live objects: a runaway loop
    slots_.push_back(std::make_unique<ObjectData>());
    generations_.push_back(0);
  }
  std::uint16_t& gen = generations_[slot];
  gen = static_cast<std::uint16_t>((gen + 1) & ((1u << (32 - kSlotBits)) - 1));
  if (gen == 0) gen = 1;
  ObjectData* data = slots_[slot].get();
  data->id = (static_cast<std::uint32_t>(gen) << kSlotBits) | (slot + 1);
  data->transformVersion = nextTransformVersion_++;
  ++liveCount_;
  ++structureVersion_;
  return data;
}

std::uint32_t Scene::create(std::string_view name, std::uint32_t parent) {
  ObjectData* data = allocate();
  data->name = std::string(name);
  linkTag(*data, 0);
  ObjectData* p = get(parent);
  if (p) {
    data->parent = p->id;
    p->children.push_back(data->id);
  } else {
    roots_.push_back(data->id);
  }
  return data->id;
}

int Scene::declareTag(std::string_view tag) {
  auto it = tagIndex_.find(tag);
  if (it != tagIndex_.end()) return it->second;
  int index = static_cast<int>(tagNames_.size());
  tagNames_.emplace_back(tag);
  tagIndex_.emplace(std::string(tag), index);
  tagLists_.emplace_back();
  return index;
}

void Scene::linkTag(ObjectData& object, int tag) {
  TagList& list = tagLists_[static_cast<std::size_t>(tag)];
  object.tag = tag;
  object.tagSlot = static_cast<std::uint32_t>(list.members.size());
  list.members.push_back(object.id);
  list.sorted = false;
}

void Scene::unlinkTag(ObjectData& object) {
  TagList& list = tagLists_[static_cast<std::size_t>(object.tag)];
  // Erase in place so that the list stays in scene order (searches need not sort again).
  list.members.erase(list.members.begin() + object.tagSlot);
  for (std::size_t i = object.tagSlot; i < list.members.size(); ++i)
    get(list.members[i])->tagSlot = static_cast<std::uint32_t>(i);
  list.sorted = false;
}

void Scene::setTag(std::uint32_t id, std::string_view tag) {
  ObjectData* data = get(id);
  if (!data) return;
  int index = declareTag(tag);
  if (index == data->tag) return;
  unlinkTag(*data);
  linkTag(*data, index);
}

bool Scene::isActiveInScene(std::uint32_t id) const {
  const ObjectData* data = get(id);
  while (data) {
    if (!data->active) return false;
    data = get(data->parent);
  }
  return id != 0 && get(id) != nullptr;
}

// ---- transforms ----

const WorldTransform& Scene::world(const ObjectData& object) const {
  if (!object.worldDirty) return object.world;
  const ObjectData* parent = get(object.parent);
  if (parent) {
    const WorldTransform& pw = world(*parent);
    object.world.position = pw.position + pw.rotation.rotate(mul(pw.scale, object.localPosition));
    object.world.rotation = pw.rotation * object.localRotation;
    object.world.scale = mul(pw.scale, object.localScale);
  } else {
    object.world.position = object.localPosition;
    object.world.rotation = object.localRotation;
    object.world.scale = object.localScale;
  }
  object.worldDirty = false;
  return object.world;
}

void Scene::markWorldDirty(ObjectData& object) {
  object.worldDirty = true;
  object.transformVersion = nextTransformVersion_++;
  for (std::uint32_t child : object.children) markWorldDirty(*get(child));
}

void Scene::touchTransform(ObjectData& object) { markWorldDirty(object); }

void Scene::setWorldPosition(ObjectData& object, Vec3 position) {
  const ObjectData* parent = get(object.parent);
  if (parent) {
    const WorldTransform& pw = world(*parent);
    object.localPosition = divSafe(conjugate(pw.rotation).rotate(position - pw.position), pw.scale);
  } else {
    object.localPosition = position;
  }
  markWorldDirty(object);
}

void Scene::setWorldRotation(ObjectData& object, Quat rotation) {
  rotation = normalized(rotation);
  const ObjectData* parent = get(object.parent);
  object.localRotation =
      parent ? normalized(conjugate(world(*parent).rotation) * rotation) : rotation;
  markWorldDirty(object);
}

void Scene::setWorldPose(ObjectData& object, Vec3 position, Quat rotation) {
  rotation = normalized(rotation);
  const ObjectData* parent = get(object.parent);
  if (parent) {
    const WorldTransform& pw = world(*parent);
    Quat inv = conjugate(pw.rotation);
    object.localPosition = divSafe(inv.rotate(position - pw.position), pw.scale);
    object.localRotation = normalized(inv * rotation);
  } else {
    object.localPosition = position;
    object.localRotation = rotation;
  }
  markWorldDirty(object);
}

void Scene::setParent(std::uint32_t id, std::uint32_t parentId, bool keepWorld) {
  ObjectData* data = get(id);
  if (!data) return;
  ObjectData* parent = get(parentId);
  if (parentId != 0 && !parent) return;
  for (const ObjectData* p = parent; p; p = get(p->parent))
    if (p == data) return;  // would become its own descendant
  WorldTransform w = world(*data);
  // Unlink.
  if (ObjectData* old = get(data->parent)) {
    auto& siblings = old->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
  } else {
    roots_.erase(std::find(roots_.begin(), roots_.end(), id));
  }
  if (parent) {
    data->parent = parent->id;
    parent->children.push_back(id);
  } else {
    data->parent = 0;
    roots_.push_back(id);
  }
  ++structureVersion_;
  if (keepWorld) {
    if (parent) {
      const WorldTransform& pw = world(*parent);
      data->localScale = divSafe(w.scale, pw.scale);
    } else {
      data->localScale = w.scale;
    }
    setWorldPose(*data, w.position, w.rotation);
  } else {
    markWorldDirty(*data);
  }
}

// ---- order and searches ----

void Scene::rebuildOrder() const {
  order_.clear();
  // Iterative depth-first walk: parents before children, children in order.
  struct Frame {
    const std::vector<std::uint32_t>* list;
    std::size_t next;
  };
  static thread_local std::vector<Frame> stack;
  stack.clear();
  stack.push_back({&roots_, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.list->size()) {
      stack.pop_back();
      continue;
    }
    const ObjectData* data = get((*top.list)[top.next++]);
    data->orderIndex = static_cast<std::uint32_t>(order_.size());
    order_.push_back(data->id);
    if (!data->children.empty()) stack.push_back({&data->children, 0});
  }
  orderVersion_ = structureVersion_;
}

const std::vector<std::uint32_t>& Scene::order() const {
  if (orderVersion_ != structureVersion_) rebuildOrder();
  return order_;
}

void Scene::sortTag(const TagList& list) const {
  order();  // order indices current
  if (list.sorted && list.sortedFor == structureVersion_) return;
  auto& members = const_cast<std::vector<std::uint32_t>&>(list.members);
  auto before = [this](std::uint32_t a, std::uint32_t b) {
    return get(a)->orderIndex < get(b)->orderIndex;
  };
  // Most changes (objects added at the end, others removed) leave the order as it was.
  if (!std::is_sorted(members.begin(), members.end(), before)) {
    std::sort(members.begin(), members.end(), before);
    for (std::uint32_t i = 0; i < members.size(); ++i)
      const_cast<ObjectData*>(get(members[i]))->tagSlot = i;
  }
  list.sorted = true;
  list.sortedFor = structureVersion_;
}

std::uint32_t Scene::find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return 0;
  const std::vector<std::uint32_t>* level = &roots_;
  std::uint32_t found = 0;
  while (true) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    found = 0;
    for (std::uint32_t id : *level) {
      const ObjectData* data = get(id);
      if (data->active && data->name == step) {
        found = id;
        break;
      }
    }
    if (!found) return 0;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    level = &get(found)->children;
  }
  return found;
}

std::uint32_t Scene::findByName(std::string_view name) const {
  for (std::uint32_t id : order())
    if (get(id)->name == name && isActiveInScene(id)) return id;
  return 0;
}

std::uint32_t Scene::findByTag(std::string_view tag) const {
  auto it = tagIndex_.find(tag);
  if (it == tagIndex_.end()) return 0;
  const TagList& list = tagLists_[static_cast<std::size_t>(it->second)];
  sortTag(list);
  for (std::uint32_t id : list.members)
    if (isActiveInScene(id)) return id;
  return 0;
}

void Scene::findAllByTag(std::string_view tag, std::vector<platform::Object>& out) const {
  out.clear();
  auto it = tagIndex_.find(tag);
  if (it == tagIndex_.end()) return;
  const TagList& list = tagLists_[static_cast<std::size_t>(it->second)];
  sortTag(list);
  for (std::uint32_t id : list.members)
    if (isActiveInScene(id)) out.emplace_back(id);
}

void Scene::findAll(std::vector<platform::Object>& out) const {
  out.clear();
  for (std::uint32_t id : order())
    if (isActiveInScene(id)) out.emplace_back(id);
}

// ---- physics membership, meshes ----

void Scene::updatePhysicsMembership(ObjectData& object) {
  bool wants = object.collider.has_value() || object.body.has_value();
  if (wants && object.physicsSlot < 0) {
    object.physicsSlot = static_cast<std::int32_t>(physicsObjects_.size());
    physicsObjects_.push_back(object.id);
  } else if (!wants && object.physicsSlot >= 0) {
    std::uint32_t last = physicsObjects_.back();
    physicsObjects_[static_cast<std::size_t>(object.physicsSlot)] = last;
    get(last)->physicsSlot = object.physicsSlot;
    physicsObjects_.pop_back();
    object.physicsSlot = -1;
  }
}

void Scene::fitInto(const ObjectData& object, const ObjectData& root, bool& any, Vec3& lo,
                    Vec3& hi) const {
  if (object.mesh && assets_) {
    if (const VoxelModel* model = assets_->voxelModel(object.mesh->desc)) {
      float v = object.mesh->desc.voxelSize;
      // MagicaVoxel's z (up) is our y; its y is our z.
      Vec3 size{model->sizeX * v, model->sizeZ * v, model->sizeY * v};
      Vec3 center{0, object.mesh->desc.pivotBottom ? size.y * 0.5f : 0, 0};
      // Corners into the root's local frame: through this object's transform relative to root.
      const WorldTransform& rw = world(root);
      const WorldTransform& ow = world(object);
      Quat invRoot = conjugate(rw.rotation);
      for (int i = 0; i < 8; ++i) {
        Vec3 corner{center.x + ((i & 1) ? 0.5f : -0.5f) * size.x,
                    center.y + ((i & 2) ? 0.5f : -0.5f) * size.y,
                    center.z + ((i & 4) ? 0.5f : -0.5f) * size.z};
        Vec3 wp = ow.position + ow.rotation.rotate(mul(ow.scale, corner));
        Vec3 lp = divSafe(invRoot.rotate(wp - rw.position), rw.scale);
        if (!any) {
          lo = hi = lp;
          any = true;
        } else {
          lo = {std::min(lo.x, lp.x), std::min(lo.y, lp.y), std::min(lo.z, lp.z)};
          hi = {std::max(hi.x, lp.x), std::max(hi.y, lp.y), std::max(hi.z, lp.z)};
        }
      }
    }
  }
  for (std::uint32_t child : object.children) fitInto(*get(child), root, any, lo, hi);
}

void Scene::fitMeshes(const ObjectData& object, Vec3& center, Vec3& size) const {
  bool any = false;
  Vec3 lo, hi;
  fitInto(object, object, any, lo, hi);
  if (!any) {
    center = {};
    size = {1, 1, 1};
    return;
  }
  center = (lo + hi) * 0.5f;
  size = {std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z)};
}

// ---- audio, behaviours ----

std::uint32_t Scene::addAudioSource(ObjectData& object) {
  std::uint32_t id = nextAudioSource_++;
  audioSources_[id] = AudioSourceData{object.id, {}};
  object.audioSources.push_back(id);
  return id;
}

AudioSourceData* Scene::audioSource(std::uint32_t id) {
  auto it = audioSources_.find(id);
  if (it == audioSources_.end() || !get(it->second.object)) return nullptr;
  return &it->second;
}

platform::Behaviour* Scene::attach(ObjectData& object,
                                   std::unique_ptr<platform::Behaviour> behaviour) {
  if (!behaviour) return nullptr;
  platform::BehaviourAccess::setObject(*behaviour, platform::Object(object.id));
  platform::Behaviour* raw = behaviour.get();
  object.behaviours.push_back({std::move(behaviour), false});
  return raw;
}

// ---- building and cloning ----

void Scene::applyDesc(const ObjectDesc& desc, ObjectData& object, std::string_view source) {
  object.active = desc.active;
  setTag(object.id, desc.tag);
  object.localPosition = desc.position;
  object.localRotation = Quat::euler(desc.rotation);
  object.localScale = desc.scale;
  markWorldDirty(object);
  if (desc.mesh) {
    MeshPart mesh;
    mesh.desc = *desc.mesh;
    mesh.castsShadows = desc.mesh->shadows;
    if (assets_ && !desc.mesh->material.empty())
      mesh.material = assets_->material(desc.mesh->material);
    object.mesh = std::move(mesh);
  }
  if (desc.light)
    object.light = LightPart{desc.light->color, desc.light->intensity, desc.light->directional};
  if (desc.camera)
    object.camera = CameraPart{desc.camera->fov, desc.camera->nearPlane, desc.camera->farPlane};
  if (desc.particles) {
    ParticlePart particles;
    particles.settings = *desc.particles;
    particles.playing = desc.particles->rate > 0;
    object.particles = std::move(particles);
  }
  if (desc.ui) {
    const UiDesc& u = *desc.ui;
    UiPart ui;
    ui.kind = u.kind;
    ui.size = u.size;
    ui.stretch = u.stretch;
    ui.color = u.color;
    if (assets_ && !u.sprite.empty()) ui.sprite = assets_->sprite(u.sprite);
    if (assets_ && !u.texture.empty()) ui.texture = assets_->texture(u.texture);
    ui.text = u.text;
    ui.fontSize = u.fontSize;
    ui.font = u.font;
    ui.faceColor = u.faceColor;
    ui.outlineColor = u.outlineColor;
    ui.outlineWidth = u.outlineWidth;
    ui.align = u.align;
    ui.button = u.button;
    ui.hitTestable = u.hitTestable.value_or(u.button || u.kind == platform::UiKind::Image ||
                                    u.kind == platform::UiKind::TextureImage);
    ui.input = u.input;
    object.ui = std::move(ui);
  }
  for (const BehaviourDesc& b : desc.behaviours) {
    std::unique_ptr<platform::Behaviour> behaviour = makeBehaviour(b.type);
    if (!behaviour)
      throw platform::LoadError(std::string(source), "unknown behaviour \"" + b.type + "\"");
    for (const auto& [field, value] : b.fields)
      if (!behaviour->setField(field, value))
        throw platform::LoadError(
            std::string(source),
            "behaviour \"" + b.type + "\" has no field \"" + field + "\" of that type");
    attach(object, std::move(behaviour));
  }
}

std::uint32_t Scene::build(const ObjectDesc& desc, std::uint32_t parent, std::string_view source) {
  std::uint32_t id = create(desc.name, parent);
  try {
    buildInto(desc, id, source);
  } catch (...) {
    // Nobody has seen the half-built hierarchy: take it out now, not at the end of the frame.
    ObjectData* data = get(id);
    if (ObjectData* p = get(data->parent)) {
      p->children.erase(std::find(p->children.begin(), p->children.end(), id));
    } else {
      roots_.erase(std::find(roots_.begin(), roots_.end(), id));
    }
    removeSubtree(id);
    throw;
  }
  return id;
}

void Scene::buildInto(const ObjectDesc& desc, std::uint32_t id, std::string_view source) {
  applyDesc(desc, *get(id), source);
  for (const ObjectDesc& child : desc.children) buildInto(child, create(child.name, id), source);
  // Colliders and bodies after the children exist, so a fitted box sees every mesh.
  ObjectData& object = *get(id);
  if (desc.collider) {
    ColliderPart collider;
    collider.trigger = desc.collider->trigger;
    if (desc.collider->center && desc.collider->size) {
      collider.center = *desc.collider->center;
      collider.size = *desc.collider->size;
    } else {
      fitMeshes(object, collider.center, collider.size);
      if (desc.collider->center) collider.center = *desc.collider->center;
      if (desc.collider->size) collider.size = *desc.collider->size;
    }
    object.collider = collider;
  }
  if (desc.rigidbody) object.body = RigidBodyPart{desc.rigidbody->kinematic, desc.rigidbody->mass};
  updatePhysicsMembership(object);
}

void Scene::copyParts(const ObjectData& from, ObjectData& to) {
  to.active = from.active;
  to.localPosition = from.localPosition;
  to.localRotation = from.localRotation;
  to.localScale = from.localScale;
  to.mesh = from.mesh;
  to.collider = from.collider;
  to.colliderRemoved = from.colliderRemoved;
  to.body = from.body;
  to.light = from.light;
  to.camera = from.camera;
  if (from.particles) {
    ParticlePart particles;
    particles.settings = from.particles->settings;
    particles.playing = from.particles->playing;
    to.particles = std::move(particles);
  }
  if (from.ui) {
    to.ui = *from.ui;
    to.ui->clickListeners.clear();
    to.ui->downListeners.clear();
    to.ui->upListeners.clear();
  }
  for (std::uint32_t source : from.audioSources) {
    auto it = audioSources_.find(source);
    AudioSourceState state = it != audioSources_.end() ? it->second.state : AudioSourceState{};
    std::uint32_t id = addAudioSource(to);
    audioSources_[id].state = state;
  }
  for (const BehaviourSlot& slot : from.behaviours) attach(to, slot.behaviour->copy());
  updatePhysicsMembership(to);
}

std::uint32_t Scene::cloneInto(std::uint32_t source, std::uint32_t parent) {
  const ObjectData* from = get(source);
  std::uint32_t id = create(from->name, parent);
  ObjectData& to = *get(id);
  from = get(source);
  setTag(id, tagNames_[static_cast<std::size_t>(from->tag)]);
  copyParts(*from, to);
  markWorldDirty(to);
  // Index loop: the source's children do not change while copying, the clone is elsewhere.
  for (std::size_t i = 0; i < get(source)->children.size(); ++i)
    cloneInto(get(source)->children[i], id);
  return id;
}

std::uint32_t Scene::clone(std::uint32_t source) {
  if (!get(source)) return 0;
  std::uint32_t id = cloneInto(source, 0);
  ObjectData& root = *get(id);
  // The copy is a root: its local values are the source's world ones.
  const WorldTransform& w = world(*get(source));
  root.localPosition = w.position;
  root.localRotation = w.rotation;
  root.localScale = w.scale;
  markWorldDirty(root);
  return id;
}

// ---- destruction ----

void Scene::destroy(std::uint32_t id) {
  ObjectData* data = get(id);
  if (!data || data->destroyPending) return;
  data->destroyPending = true;
  pendingDestroy_.push_back(id);
}

void Scene::release(ObjectData& object) {
  unlinkTag(object);
  if (object.physicsSlot >= 0) {
    object.collider.reset();
    object.body.reset();
    updatePhysicsMembership(object);
  }
  for (std::uint32_t source : object.audioSources) {
    if (audioSourceRemoved_) audioSourceRemoved_(source);
    audioSources_.erase(source);
  }
  std::uint32_t slot = slotOf(object.id);
  // Behaviours go first: their destructors may still look at the object.
  std::vector<BehaviourSlot> behaviours = std::move(object.behaviours);
  behaviours.clear();
  *slots_[slot] = ObjectData{};
  freeSlots_.push_back(slot);
  --liveCount_;
  ++structureVersion_;
}

void Scene::removeSubtree(std::uint32_t id) {
  ObjectData* data = get(id);
  if (!data) return;
  // Children first (copy: release clears the record).
  std::vector<std::uint32_t> children = data->children;
  for (std::uint32_t child : children) removeSubtree(child);
  data = get(id);
  release(*data);
}

void Scene::flushDestroyed() {
  // Destroys asked for by destructors run in this flush are taken in the same flush.
  for (std::size_t i = 0; i < pendingDestroy_.size(); ++i) {
    std::uint32_t id = pendingDestroy_[i];
    ObjectData* data = get(id);
    if (!data) continue;  // already gone with an ancestor
    if (ObjectData* parent = get(data->parent)) {
      auto& siblings = parent->children;
      siblings.erase(std::find(siblings.begin(), siblings.end(), id));
    } else {
      roots_.erase(std::find(roots_.begin(), roots_.end(), id));
    }
    data->parent = 0;
    removeSubtree(id);
  }
  pendingDestroy_.clear();
}

void Scene::clear() {
  for (std::uint32_t id : std::vector<std::uint32_t>(roots_)) destroy(id);
  flushDestroyed();
}

}  // namespace velmora::engine
