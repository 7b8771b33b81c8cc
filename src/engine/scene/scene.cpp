/*
 * Keeps a hierarchy of objects named by generation-stamped ids, together with side lists that must
 * stay in step with it: tags, UI, particles and behaviours in depth-first scene order, physics in
 * unordered lists. A new object is linked under its parent before it enters an ordered list, and a
 * subtree leaves those lists before its place changes, because their binary searches read depth,
 * parent and siblingSeq. World transforms are computed on demand and cached until markWorldDirty.
 * Destruction is queued by destroy and carried out by flushDestroyed, children before parents.
 * Physics changes gather in queues that a caller takes over.
 */
#include "engine/scene/scene.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/scene/behaviour_registry.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

using platform::Quat;
using platform::Vec3;

namespace {

// Equals the inverse only for a unit quaternion, which is why the rotation setters normalize what
// they store.
Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

Quat normalized(Quat q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero quaternion has no direction to keep, and components around 1e20 overflow the float sum
  // to infinity. Both cases, and NaN, end as the identity instead of spreading through the
  // hierarchy.
  if (n <= 0 || !std::isfinite(n)) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Component-wise a / b, leaving a component alone where b is zero (a flat parent).
Vec3 divSafe(Vec3 a, Vec3 b) {
  // For example (6, 4, 5) / (2, 0, 1) gives (3, 4, 5): the zero divisor leaves the 4 as it was, so
  // no infinity gets into a local position or scale.
  return {b.x != 0 ? a.x / b.x : a.x, b.y != 0 ? a.y / b.y : a.y, b.z != 0 ? a.z / b.z : a.z};
}

// The low bits of an id hold the slot plus one, so that 0 can mean "no object". Passing 0 here
// would wrap round to the largest unsigned value, so callers need a real id.
std::uint32_t slotOf(std::uint32_t id) { return (id & kSlotMask) - 1; }

// A finite value other than -0: turning it by a rotation with a zero axis part (the identity,
// or its conjugate) gives it back bit for bit, since every product with the axis is a zero added
// to it; only a -0 could come back as +0.
[[gnu::always_inline]] inline bool plain(float v) {
  // memcpy rather than std::bit_cast: the browser build's standard library has no bit_cast.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // An exponent of all ones means infinity or NaN, and the lone sign bit is -0.
  return (bits & 0x7f800000u) != 0x7f800000u && bits != 0x80000000u;
}
[[gnu::always_inline]] inline bool plain(Vec3 v) { return plain(v.x) & plain(v.y) & plain(v.z); }
[[gnu::always_inline]] inline bool plain(Quat q) {
  return plain(q.x) & plain(q.y) & plain(q.z) & plain(q.w);
}

// A parent frame that only shifts: no turn, unit scale. Through it the full formulas give
// exactly the shifted values for plain ones (see plain), so they are skipped.
bool onlyShifts(const WorldTransform& w) {
  // The comparison treats -0 as 0, so a conjugated identity, whose axis parts are -0, still counts
  // as no turn.
  return w.rotation.x == 0 && w.rotation.y == 0 && w.rotation.z == 0 && w.rotation.w == 1 &&
         w.scale.x == 1 && w.scale.y == 1 && w.scale.z == 1;
}

}  // namespace

Scene::Scene(std::uint32_t maxGeneration)
    : maxGeneration_(std::clamp<std::uint32_t>(maxGeneration, 1, kMaxGeneration)) {
  // Has to be the first tag declared: create links new objects to tag index 0 without looking the
  // name up.
  declareTag("Untagged");
  order_.reserve(256);
}

Scene::~Scene() { clear(); }

// Hands out a record with a fresh id but no place in the hierarchy; the caller must link it with
// appendTo before any ordered list can take it. Records are held by pointer, so growing slots_
// leaves references to existing objects valid.
ObjectData* Scene::allocate() {
  std::uint32_t slot;
  // Freed slots wait in a first-in, first-out queue and are reused only once enough have gathered.
  // This spreads reuse over many slots, so each one uses up its generations more slowly.
  if (freeSlots_.size() - freeHead_ >= kMinFreeBeforeReuse) {
    slot = freeSlots_[freeHead_++];
    // Compact the queue now and then so it does not grow without bound.
    if (freeHead_ > 4096 && freeHead_ * 2 > freeSlots_.size()) {
      // With freeHead_ at 5000 and 9000 entries, 10000 > 9000 holds, so the 5000 used entries go
      // and 4000 stay. Waiting until over half are used keeps the cost of moving the rest small
      // per allocation.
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
  // Raised before the id is formed, so a slot's first object gets generation 1, and an id kept
  // from an earlier tenant of the slot differs from the new one.
  ++gen;
  ObjectData* data = slots_[slot].get();
  data->id = (static_cast<std::uint32_t>(gen) << kSlotBits) | (slot + 1);
  data->transformVersion = nextTransformVersion_++;
  // Births only grow, which lets a behaviour walk tell objects made after it began from older
  // ones.
  data->birth = nextBirth_++;
  ++liveCount_;
  ++structureVersion_;
  return data;
}

// Links the object as the last child of parent, or as the last root when parent names nothing. It
// does not unlink it from an earlier place; setParent does that first.
void Scene::appendTo(ObjectData& object, std::uint32_t parent) {
  // A new number on every link, larger than any before, so comparing two siblings' numbers gives
  // their order in the children list without searching it.
  object.siblingSeq = nextSiblingSeq_++;
  if (ObjectData* p = get(parent)) {
    object.parent = p->id;
    object.depth = p->depth + 1;
    p->children.push_back(object.id);
  } else {
    object.parent = 0;
    object.depth = 0;
    roots_.push_back(object.id);
  }
}

std::uint32_t Scene::create(std::string_view name, std::uint32_t parent) {
  ObjectData* data = allocate();
  data->name = std::string(name);
  appendTo(*data, parent);
  // Reads the parent that appendTo settled on rather than the argument, so an id that resolved to
  // nothing is treated as "root" here too.
  const ObjectData* p = get(data->parent);
  data->activeInScene = data->active && (!p || p->activeInScene);
  // Comes after appendTo, because the ordered insert compares the object's place with those of
  // other members.
  linkTag(*data, 0);
  return data->id;
}

// Returns the index of a tag, adding it when new. The index is shared by tagNames_ and tagLists_,
// so both must grow together and entries must keep their positions.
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
  object.tag = tag;
  insertOrdered(tagLists_[static_cast<std::size_t>(tag)].members, object.id);
}

void Scene::unlinkTag(ObjectData& object) {
  eraseOrdered(tagLists_[static_cast<std::size_t>(object.tag)].members, object.id);
}

// ---- ordered lists ----

int Scene::depth(const ObjectData& object) const {
  // Kept by appendTo and, for the descendants of a reparented object, by listSubtree: the ordered
  // lists compare places on every insert and erase, and a walk to the root each time made a
  // track's restart and every recycled block cost a walk per comparison.
#ifndef NDEBUG
  int walked = 0;
  // Debug builds check the kept depth against a real walk to the root, so a missed update shows up
  // at the first comparison.
  for (const ObjectData* p = get(object.parent); p; p = get(p->parent)) ++walked;
  assert(walked == object.depth && "kept depth out of step with the hierarchy");
#endif
  return object.depth;
}

// Tells whether a comes before b in a depth-first walk, without building that walk. Both ids must
// be live and linked.
bool Scene::precedes(std::uint32_t a, std::uint32_t b) const {
  const ObjectData* x = get(a);
  const ObjectData* y = get(b);
  if (x == y) return false;
  int dx = depth(*x), dy = depth(*y);
  const bool aDeeper = dx > dy;
  // Lifts the deeper object to the other's level. With a at depth 3 and b at depth 1, a rises two
  // steps; if that lands on b, then b is its ancestor and comes first, so the answer is false.
  while (dx > dy) {
    x = get(x->parent);
    --dx;
  }
  while (dy > dx) {
    y = get(y->parent);
    --dy;
  }
  // One is an ancestor of the other: the ancestor comes first.
  if (x == y) return !aDeeper;
  // Climbs both sides together until they share a parent. Two roots both have parent 0, so the
  // loop ends at the top at the latest.
  while (x->parent != y->parent) {
    x = get(x->parent);
    y = get(y->parent);
  }
  // Siblings (or roots): appended later means later in the list.
  return x->siblingSeq < y->siblingSeq;
}

// Inserts id at its scene-order position and returns the index, which setBehaviourListed needs to
// correct a running walk. The list must already be in order and must not hold the id.
std::size_t Scene::insertOrdered(std::vector<std::uint32_t>& list, std::uint32_t id) {
  // Most insertions are of objects made last, which belong at the end.
  if (list.empty() || precedes(list.back(), id)) {
    list.push_back(id);
    return list.size() - 1;
  }
  auto it = std::lower_bound(list.begin(), list.end(), id,
                             [this](std::uint32_t m, std::uint32_t v) { return precedes(m, v); });
  std::size_t at = static_cast<std::size_t>(it - list.begin());
  list.insert(it, id);
  return at;
}

std::size_t Scene::eraseOrdered(std::vector<std::uint32_t>& list, std::uint32_t id) {
  auto it = !list.empty() && list.back() == id
                ? list.end() - 1
                : std::lower_bound(list.begin(), list.end(), id, [this](std::uint32_t m,
                                                                         std::uint32_t v) {
                    return precedes(m, v);
                  });
  assert(it != list.end() && *it == id && "ordered list out of step with the hierarchy");
  // Should the binary search miss where asserts are compiled out, a linear search still finds the
  // id, so a dead id is not left behind in the list.
  if (it == list.end() || *it != id) it = std::find(list.begin(), list.end(), id);
  std::size_t at = static_cast<std::size_t>(it - list.begin());
  if (it != list.end()) list.erase(it);
  return at;
}

void Scene::setBehaviourListed(ObjectData& object, bool listed) {
  if (object.behavioursListed == listed) return;
  object.behavioursListed = listed;
  if (listed) {
    std::size_t at = insertOrdered(behaviourObjects_, object.id);
    // Keeps the cursor on the object being visited. With the cursor at 2, an insert at index 1
    // moves that object to 3, and the cursor follows; without this the object would be visited
    // twice.
    if (walking_ && static_cast<std::ptrdiff_t>(at) <= walkCursor_) ++walkCursor_;
  } else {
    std::size_t at = eraseOrdered(behaviourObjects_, object.id);
    // The mirror case: if the visited object at index 2 leaves the list, its successor slides into
    // 2. The cursor drops to 1, so the next step reads 2 and skips nobody.
    if (walking_ && static_cast<std::ptrdiff_t>(at) <= walkCursor_) --walkCursor_;
  }
}

void Scene::setListed(bool& listed, std::vector<std::uint32_t>& list, std::uint32_t id,
                      bool wanted) {
  // The flag mirrors membership, so repeated calls neither insert an id twice nor search for one
  // that is not there.
  if (listed == wanted) return;
  listed = wanted;
  if (wanted)
    insertOrdered(list, id);
  else
    eraseOrdered(list, id);
}

// Brings the lists in line with the parts the object has now. Behaviours are listed only while the
// object is active in the scene; UI and particle parts are listed regardless of activity.
void Scene::refreshLists(ObjectData& object) {
  setBehaviourListed(object, object.activeInScene && !object.behaviours.empty());
  setListed(object.uiListed, uiObjects_, object.id, object.ui.has_value());
  setListed(object.particlesListed, particleObjects_, object.id, object.particles.has_value());
}

// Takes the object out of every list kept in scene order (before its place changes).
void Scene::unlistOrdered(ObjectData& object) {
  unlinkTag(object);
  setBehaviourListed(object, false);
  setListed(object.uiListed, uiObjects_, object.id, false);
  setListed(object.particlesListed, particleObjects_, object.id, false);
}

// Puts the object back into the lists kept in scene order (after its place changed).
void Scene::listOrdered(ObjectData& object) {
  insertOrdered(tagLists_[static_cast<std::size_t>(object.tag)].members, object.id);
  refreshLists(object);
}

// Must run while the subtree is still linked at its old place, since each erase searches by that
// place. Tag membership goes too, so listSubtree has to follow unless the objects are being moved
// out for good.
void Scene::unlistSubtree(ObjectData& object) {
  unlistOrdered(object);
  for (std::uint32_t child : object.children)
    if (ObjectData* c = get(child)) unlistSubtree(*c);
}

// Expects the object's own depth to be right already, as appendTo leaves it, and passes it down
// one level at a time.
void Scene::listSubtree(ObjectData& object) {
  listOrdered(object);
  // The children's depths follow the new place before they are compared with anything.
  for (std::uint32_t child : object.children)
    if (ObjectData* c = get(child)) {
      c->depth = object.depth + 1;
      listSubtree(*c);
    }
}

// Starts a walk over the behaviour objects that tolerates objects being listed and unlisted
// between steps. There is one cursor, so walks cannot be nested.
void Scene::beginBehaviourWalk() {
  walking_ = true;
  walkCursor_ = -1;
  walkBirthLimit_ = nextBirth_;
}

std::uint32_t Scene::nextBehaviourObject() {
  while (++walkCursor_ < static_cast<std::ptrdiff_t>(behaviourObjects_.size())) {
    std::uint32_t id = behaviourObjects_[static_cast<std::size_t>(walkCursor_)];
    // Objects born during the walk are passed over and wait for the next one. An older object that
    // is merely switched on ahead of the cursor is still visited.
    if (get(id)->birth < walkBirthLimit_) return id;
  }
  // Once the end is reached, list changes no longer move the cursor. A caller that stops before
  // getting 0 leaves the walk marked as running.
  walking_ = false;
  return 0;
}

// ---- activity ----

void Scene::refreshActive(ObjectData& object, bool inScene) {
  if (object.activeInScene != inScene) {
    object.activeInScene = inScene;
    setBehaviourListed(object, inScene && !object.behaviours.empty());
    if (object.physicsSlot >= 0) {
      setActivePhysics(object, inScene);
      queuePhysics(object);
    }
  }
  for (std::uint32_t child : object.children) {
    ObjectData* c = get(child);
    if (!c) continue;  // released a moment ago, in a removal still running
    // A child switched off by its own flag is already inactive in the scene, so the walk stops
    // there and its subtree is left alone. Its flag also survives the parent being switched off
    // and on again.
    bool childIn = inScene && c->active;
    if (c->activeInScene != childIn) refreshActive(*c, childIn);
  }
}

void Scene::setActive(ObjectData& object, bool active) {
  if (object.active == active) return;
  object.active = active;
  const ObjectData* parent = get(object.parent);
  // Under an inactive parent, switching on changes only the object's own flag; the effective state
  // follows once the parent becomes active.
  refreshActive(object, active && (!parent || parent->activeInScene));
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
  return data && data->activeInScene;
}

// ---- transforms ----

const WorldTransform& Scene::world(const ObjectData& object) const {
  // The cached value is good until markWorldDirty. Otherwise the call climbs through dirty
  // ancestors, so reading one deep object also refreshes the chain above it.
  if (!object.worldDirty) return object.world;
  const ObjectData* parent = get(object.parent);
  if (parent) {
    const WorldTransform& pw = world(*parent);
    // The local scale needs no such test, because multiplying by exactly 1 keeps any value as it
    // is.
    if (onlyShifts(pw) && plain(object.localPosition) && plain(object.localRotation)) {
      object.world.position = pw.position + object.localPosition;
      object.world.rotation = object.localRotation;
      object.world.scale = object.localScale;
    } else {
      object.world.position =
          pw.position + pw.rotation.rotate(mul(pw.scale, object.localPosition));
      object.world.rotation = pw.rotation * object.localRotation;
      object.world.scale = mul(pw.scale, object.localScale);
    }
  } else {
    object.world.position = object.localPosition;
    object.world.rotation = object.localRotation;
    object.world.scale = object.localScale;
  }
  object.worldDirty = false;
  return object.world;
}

// Must follow every change to a local position, rotation or scale, or world keeps returning the
// old cache.
void Scene::markWorldDirty(ObjectData& object) {
  object.worldDirty = true;
  // Descendants that are already dirty are still visited, since each needs a new version number to
  // show that it moved again.
  object.transformVersion = nextTransformVersion_++;
  // Objects in the active physics list are queued once, until takeMovedPhysics clears the flag.
  if (object.activePhysicsSlot >= 0 && !object.movedListed) {
    object.movedListed = true;
    movedPhysics_.push_back(object.id);
  }
  for (std::uint32_t child : object.children) markWorldDirty(*get(child));
}

void Scene::touchTransform(ObjectData& object) { markWorldDirty(object); }

void Scene::setWorldPosition(ObjectData& object, Vec3 position) {
  const ObjectData* parent = get(object.parent);
  if (parent) {
    const WorldTransform& pw = world(*parent);
    const Vec3 offset = position - pw.position;
    // Undoes the parent's frame in reverse order: shift, turn, then scale. With an unturned parent
    // at x = 10 and scale 2, a target of x = 16 gives offset 6 and local x = 3.
    object.localPosition = onlyShifts(pw) && plain(offset)
                               ? offset
                               : divSafe(conjugate(pw.rotation).rotate(offset), pw.scale);
  } else {
    object.localPosition = position;
  }
  markWorldDirty(object);
}

void Scene::setWorldRotation(ObjectData& object, Quat rotation) {
  rotation = normalized(rotation);
  const ObjectData* parent = get(object.parent);
  // World rotation is parent times local, so multiplying by the parent's inverse on the left
  // leaves the local one. Normalizing again stops rounding errors from building up.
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

// Moves an object with its subtree under a new parent, or to the roots for 0. Naming the current
// parent again is not a no-op: it moves the object to the end of its siblings.
void Scene::setParent(std::uint32_t id, std::uint32_t parentId, bool keepWorld) {
  ObjectData* data = get(id);
  if (!data) return;
  ObjectData* parent = get(parentId);
  // A non-zero id that resolves to nothing leaves the object where it is; only 0 asks for a root.
  if (parentId != 0 && !parent) return;
  for (const ObjectData* p = parent; p; p = get(p->parent))
    if (p == data) return;  // would become its own descendant
  // Copied before anything is unlinked, because the world pose can only be worked out under the
  // old parent.
  WorldTransform w = world(*data);
  // The subtree leaves the ordered lists while its old place is still known.
  unlistSubtree(*data);
  if (ObjectData* old = get(data->parent)) {
    auto& siblings = old->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
  } else {
    roots_.erase(std::find(roots_.begin(), roots_.end(), id));
  }
  appendTo(*data, parentId);
  // Lists the subtree by its old activity, as the flags have not been recomputed yet;
  // refreshActive just after corrects the behaviour and physics lists.
  listSubtree(*data);
  refreshActive(*data, data->active && (!parent || parent->activeInScene));
  ++structureVersion_;
  if (keepWorld) {
    if (parent) {
      const WorldTransform& pw = world(*parent);
      // Set before setWorldPose, whose markWorldDirty then covers the scale as well.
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
  // Kept between calls so its storage is reused, and separate for each thread.
  static thread_local std::vector<Frame> stack;
  stack.clear();
  stack.push_back({&roots_, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.list->size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before a child frame is pushed, because the push may move the stack's
    // storage and leave top dangling.
    const ObjectData* data = get((*top.list)[top.next++]);
    data->orderIndex = static_cast<std::uint32_t>(order_.size());
    order_.push_back(data->id);
    if (!data->children.empty()) stack.push_back({&data->children, 0});
  }
  orderVersion_ = structureVersion_;
}

const std::vector<std::uint32_t>& Scene::order() const {
  // The flat order is rebuilt only when creation, removal or reparenting has changed the structure
  // since the last use, so a run of searches pays for one walk.
  if (orderVersion_ != structureVersion_) rebuildOrder();
  return order_;
}

// Follows a path such as "a/b" from the roots, taking the first active match at each level. It
// does not backtrack: if the first "a" has no "b", a second "a" is not tried.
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
      // The object's own flag is enough, since every ancestor on the path passed the same test.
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
  // The members are kept in scene order, so the first active one is the first in the hierarchy,
  // with no need to rebuild the flat order.
  for (std::uint32_t id : list.members)
    if (isActiveInScene(id)) return id;
  return 0;
}

void Scene::findAllByTag(std::string_view tag, std::vector<platform::Object>& out) const {
  out.clear();
  auto it = tagIndex_.find(tag);
  if (it == tagIndex_.end()) return;
  const TagList& list = tagLists_[static_cast<std::size_t>(it->second)];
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
    setActivePhysics(object, object.activeInScene);
  } else if (!wants && object.physicsSlot >= 0) {
    // Removes by moving the last entry into the gap: from [A, B, C], taking out A leaves [C, B]
    // with C's slot now 0.
    std::uint32_t last = physicsObjects_.back();
    physicsObjects_[static_cast<std::size_t>(object.physicsSlot)] = last;
    get(last)->physicsSlot = object.physicsSlot;
    physicsObjects_.pop_back();
    // Cleared last, because when the object is itself the last entry, the lines above write its
    // old slot back into it.
    object.physicsSlot = -1;
    setActivePhysics(object, false);
  }
  queuePhysics(object);
}

void Scene::setActivePhysics(ObjectData& object, bool listed) {
  // A slot of 0 or more means listed, so asking for the present state does nothing.
  if ((object.activePhysicsSlot >= 0) == listed) return;
  if (listed) {
    object.activePhysicsSlot = static_cast<std::int32_t>(activePhysics_.size());
    activePhysics_.push_back(object.id);
  } else {
    std::uint32_t last = activePhysics_.back();
    activePhysics_[static_cast<std::size_t>(object.activePhysicsSlot)] = last;
    get(last)->activePhysicsSlot = object.activePhysicsSlot;
    activePhysics_.pop_back();
    object.activePhysicsSlot = -1;
  }
}

void Scene::queuePhysics(ObjectData& object) {
  if (object.physicsQueued) return;
  object.physicsQueued = true;
  physicsChanges_.push_back(object.id);
}

void Scene::physicsPartsChanged(ObjectData& object) {
  if (object.physicsSlot >= 0) queuePhysics(object);
}

void Scene::takePhysicsChanges(std::vector<std::uint32_t>& out) {
  // Swapping lets the two vectors trade storage instead of copying; whatever out held is thrown
  // away. The ids may belong to objects released since they were queued, so the receiver must
  // expect some to resolve to nothing.
  out.swap(physicsChanges_);
  physicsChanges_.clear();
  for (std::uint32_t id : out)
    if (ObjectData* d = get(id)) d->physicsQueued = false;
}

void Scene::takeMovedPhysics(std::vector<std::uint32_t>& out) {
  out.swap(movedPhysics_);
  movedPhysics_.clear();
  for (std::uint32_t id : out)
    if (ObjectData* d = get(id)) d->movedListed = false;
}

// Widens the box lo..hi, in root's local frame, by the meshes of object and its descendants. While
// any is false, lo and hi hold nothing meaningful.
void Scene::fitInto(const ObjectData& object, const ObjectData& root, bool& any, Vec3& lo,
                    Vec3& hi) const {
  if (object.mesh && assets_) {
    if (const VoxelModel* model = assets_->voxelModel(object.mesh->desc)) {
      float v = object.mesh->desc.voxelSize;
      // MagicaVoxel's z (up) is our y; its y is our z.
      Vec3 size{model->sizeX * v, model->sizeZ * v, model->sizeY * v};
      // With the pivot at the bottom the box spans 0 to size.y; otherwise it is centred on the
      // origin.
      Vec3 center{0, object.mesh->desc.pivotBottom ? size.y * 0.5f : 0, 0};
      // Corners into the root's local frame: through this object's transform relative to root.
      const WorldTransform& rw = world(root);
      const WorldTransform& ow = world(object);
      Quat invRoot = conjugate(rw.rotation);
      // The three low bits of i choose the sides: i = 5 is +x, -y, +z. All eight corners are
      // needed, because after a turn any of them may be the outermost.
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
  // With no mesh to measure, a unit box at the origin stands in, so a collider does not end up
  // with zero size.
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
  // An entry whose owner no longer resolves counts as gone, even if it is still in the map.
  if (it == audioSources_.end() || !get(it->second.object)) return nullptr;
  return &it->second;
}

// Takes ownership and returns a plain pointer that lives as long as the behaviour stays on the
// object. A null behaviour is ignored.
platform::Behaviour* Scene::attach(ObjectData& object,
                                   std::unique_ptr<platform::Behaviour> behaviour) {
  if (!behaviour) return nullptr;
  // The link to the object is set before the behaviour is stored, so it knows its owner by the
  // time a walk can reach it.
  platform::BehaviourAccess::setObject(*behaviour, platform::Object(object.id));
  platform::Behaviour* raw = behaviour.get();
  object.behaviours.push_back({std::move(behaviour), false});
  setBehaviourListed(object, object.activeInScene);
  return raw;
}

// ---- building and cloning ----

void Scene::applyDesc(const ObjectDesc& desc, ObjectData& object, std::string_view source) {
  setActive(object, desc.active);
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
  object.light = desc.light;
  object.camera = desc.camera;
  if (desc.particles) {
    ParticlePart particles;
    particles.settings = *desc.particles;
    particles.playing = desc.particles->rate > 0;
    object.particles = std::move(particles);
  }
  if (desc.ui) {
    const UiDesc& u = *desc.ui;
    UiPart ui;
    static_cast<UiLook&>(ui) = u;
    if (assets_ && !u.sprite.empty()) ui.sprite = assets_->sprite(u.sprite);
    if (assets_ && !u.texture.empty()) ui.texture = assets_->texture(u.texture);
    // An explicit setting wins; without one, buttons and the two image kinds take hits and other
    // kinds do not.
    ui.hitTestable = u.hitTestable.value_or(u.button || u.kind == platform::UiKind::Image ||
                                    u.kind == platform::UiKind::TextureImage);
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
  refreshLists(object);
}

std::uint32_t Scene::build(const ObjectDesc& desc, std::uint32_t parent, std::string_view source) {
  std::uint32_t id = create(desc.name, parent);
  try {
    buildInto(desc, id, source);
  } catch (...) {
    // Nobody has seen the half-built hierarchy: take it out now, not at the end of the frame.
    detachRemoved(id, get(id)->parent);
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
    static_cast<ColliderSettings&>(collider) = *desc.collider;
    if (desc.collider->center && desc.collider->size) {
      collider.center = *desc.collider->center;
      collider.size = *desc.collider->size;
    } else {
      // The fit supplies whichever value the description leaves out: given only a size, the
      // collider keeps the fitted centre.
      fitMeshes(object, collider.center, collider.size);
      if (desc.collider->center) collider.center = *desc.collider->center;
      if (desc.collider->size) collider.size = *desc.collider->size;
    }
    object.collider = collider;
  }
  object.body = desc.rigidbody;
  updatePhysicsMembership(object);
}

// Copies the parts of one object to another, but not its name, tag, children or place, which
// cloneInto handles.
void Scene::copyParts(const ObjectData& from, ObjectData& to) {
  setActive(to, from.active);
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
    // Only settings and the playing flag carry over; the rest of the particle part starts from its
    // defaults.
    particles.settings = from.particles->settings;
    particles.playing = from.particles->playing;
    to.particles = std::move(particles);
  }
  if (from.ui) {
    to.ui = *from.ui;
    // Listeners stay with the original, so a click on the copy does not run callbacks registered
    // for the source.
    to.ui->clickListeners.clear();
    to.ui->downListeners.clear();
    to.ui->upListeners.clear();
  }
  for (std::uint32_t source : from.audioSources) {
    auto it = audioSources_.find(source);
    // Taken by value before addAudioSource inserts into the same map. The copy gets its own source
    // id with the same state.
    AudioSourceState state = it != audioSources_.end() ? it->second.state : AudioSourceState{};
    std::uint32_t id = addAudioSource(to);
    audioSources_[id].state = state;
  }
  for (const BehaviourSlot& slot : from.behaviours) attach(to, slot.behaviour->copy());
  refreshLists(to);
  updatePhysicsMembership(to);
}

std::uint32_t Scene::cloneInto(std::uint32_t source, std::uint32_t parent) {
  const ObjectData* from = get(source);
  std::uint32_t id = create(from->name, parent);
  ObjectData& to = *get(id);
  from = get(source);
  // create put the object under tag 0, so this moves it to the source's tag list.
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
  // Replaces the parent-relative values that copyParts took over. A child at local x = 3 under an
  // unturned, unscaled parent at x = 10 becomes a root at x = 13.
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

// Takes one object out of every list and frees its record. Its children must be gone already, and
// it must still be linked to its ancestors.
void Scene::release(ObjectData& object) {
  // The hierarchy above is still intact here (children go first), so the ordered lists can be
  // searched.
  unlistOrdered(object);
  if (object.physicsSlot >= 0) {
    // Emptying both parts makes updatePhysicsMembership see an object that wants no physics, which
    // takes it off both physics lists.
    object.collider.reset();
    object.body.reset();
    updatePhysicsMembership(object);
  }
  // (updatePhysicsMembership queued the id: the physics hears of the removal through an id that
  // resolves to nothing.)
  for (std::uint32_t source : object.audioSources) {
    if (audioSourceRemoved_) audioSourceRemoved_(source);
    audioSources_.erase(source);
  }
  // Worked out now, because the record's id is lost when the record is reset below.
  std::uint32_t slot = slotOf(object.id);
  // Behaviours go first: their destructors may still look at the object.
  std::vector<BehaviourSlot> behaviours = std::move(object.behaviours);
  // Moved out first, so the destructors run while the id still resolves and the object's own list
  // is already empty.
  behaviours.clear();
  *slots_[slot] = ObjectData{};
  // A slot that has used up its generations is retired: its ids never name anything again.
  if (generations_[slot] < maxGeneration_) freeSlots_.push_back(slot);
  --liveCount_;
  ++structureVersion_;
}

void Scene::removeSubtree(std::uint32_t id) {
  ObjectData* data = get(id);
  if (!data) return;
  // Children first (copy: release clears the record).
  std::vector<std::uint32_t> children = data->children;
  for (std::uint32_t child : children) removeSubtree(child);
  // Looked up again, since behaviour destructors have run while the children were removed.
  data = get(id);
  release(*data);
}

void Scene::detachRemoved(std::uint32_t id, std::uint32_t parentId) {
  // Removed while still linked, so the ordered lists find the subtree where it stands.
  removeSubtree(id);
  // The parent's list still holds the dead id until this point, which is why refreshActive skips
  // children that do not resolve.
  if (ObjectData* parent = get(parentId)) {
    auto& siblings = parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
  } else {
    roots_.erase(std::find(roots_.begin(), roots_.end(), id));
  }
}

void Scene::flushDestroyed() {
  // Destroys asked for by destructors run in this flush are taken in the same flush.
  for (std::size_t i = 0; i < pendingDestroy_.size(); ++i) {
    std::uint32_t id = pendingDestroy_[i];
    ObjectData* data = get(id);
    if (!data) continue;  // already gone with an ancestor
    detachRemoved(id, data->parent);
  }
  pendingDestroy_.clear();
}

void Scene::clear() {
  // Queues the roots and removes everything through the usual flush, so behaviours and audio
  // sources get the same teardown as in a normal destroy.
  for (std::uint32_t id : std::vector<std::uint32_t>(roots_)) destroy(id);
  flushDestroyed();
}

}  // namespace velmora::engine
