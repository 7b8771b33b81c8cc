#include "engine/physics/physics_world.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "engine/scene/scene.hpp"

namespace velmora::engine {

using platform::Quat;
using platform::Vec3;

namespace {

// Friction and restitution are Bullet's defaults for every collider: friction 0.5,
// restitution 0 (no bounce). The game's jumps and landings are tuned against these.
constexpr btScalar kFriction = 0.5f;
constexpr btScalar kRestitution = 0.0f;
// A pair begins when its closest manifold point is at most this far apart (touching or
// penetrating); it stays in contact while Bullet keeps any manifold point for it.
constexpr btScalar kTouchDistance = 0.001f;
// Boxes never get thinner than this along an axis (a flat scale would make Bullet misbehave).
constexpr float kMinHalfExtent = 0.001f;

btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 absVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

// Bit for bit (a zero's sign included), so a velocity written back as +0 where it was -0 counts
// as changed.
bool sameBits(const btVector3& a, const btVector3& b) {
  return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0;
}

bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

bool isAncestor(const Scene& scene, std::uint32_t ancestor, std::uint32_t object) {
  for (const ObjectData* d = scene.get(object); d; d = scene.get(d->parent))
    if (d->parent == ancestor) return true;
  return false;
}

}  // namespace

struct PhysicsWorld::Impl {
  enum class Kind { Static, Kinematic, Dynamic };

  // One Bullet collision object standing behind one scene object.
  struct alignas(64) Entry {
    std::uint32_t object = 0;
    Kind kind = Kind::Static;
    bool trigger = false;
    bool collides = true;  // false: a body whose collider was removed
    bool inWorld = false;
    // What a sync reads of every moved box each frame, together at the front.
    bool changed = false;  // among this sync's changes
    bool pending = false;  // in the list of moved boxes not yet pushed to Bullet
    std::uint64_t version = 0;  // transform version last pushed or written back
    // The world scale the box was last sized for, and how far the box reaches from the object's
    // position at that scale (see clearlyFar).
    Vec3 scaleSeen{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    float reach = 0;
    Vec3 pushedAt;  // the object's world position when its pose was last pushed to Bullet
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btCollisionObject> co;  // a btRigidBody for kinematic and dynamic
    Vec3 halfExtents;                       // of the current shape
    Vec3 center;                            // box centre in local units (unscaled)
    Vec3 size{1, 1, 1};                     // box size in local units (unscaled)
    bool fitted = false;                    // centre and size fitted to meshes (body only)
    Quat rotation;                          // world rotation last pushed or written back
    float mass = 1;
    Vec3 preVelocity;          // linear velocity just before the step (dynamic bodies only)
    std::uint64_t preRound = 0;  // step that preVelocity belongs to
    // What the step last computed for a kinematic body (see World); -1: due at the next step.
    int kinematicRevision = -1;                   // Bullet update revision of the velocities
    btVector3 kinematicLinear, kinematicAngular;  // those velocities
    btRigidBody* body() const { return btRigidBody::upcast(co.get()); }
  };

  // Bullet's world, minus the per-step work for objects that did not move. Bullet refreshes the
  // bounds of every awake object and the velocities of every kinematic body each step; for an
  // object whose pose is where the last step left it, both come out as they already are. Every
  // change of pose (ours or the solver's) bumps the object's update revision, so only objects
  // whose revision moved on are computed again. The others get exactly what Bullet's own call
  // would leave behind (the broadphase only moves them to its current stage list), so the
  // broadphase tree, the pair order and every result stay as with the full work.
  struct World : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    btDbvtBroadphase* tree = nullptr;
    btScalar lastSaveStep = 0;

    // The update revision an object's bounds were last computed at is kept in its second user
    // index (on the object itself, so the check reads no other memory); -1: due at the next step.
    static void boundsDue(btCollisionObject& co) { co.setUserIndex2(-1); }

    // An object still in the broadphase's moving set whose bounds are those of its pose. (Its
    // leaf then still holds those bounds: only a bounds update of its own changes a leaf.)
    static bool boundsCurrent(const btCollisionObject& co) {
      if (co.getUserIndex2() != co.getUpdateRevisionInternal() || !co.isStaticOrKinematicObject())
        return false;
      const auto* proxy = static_cast<const btDbvtProxy*>(co.getBroadphaseHandle());
      if (!proxy || proxy->stage == btDbvtBroadphase::STAGECOUNT) return false;
      assert(proxy->leaf->volume.Contain(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax)));
      return true;
    }

    // What btDbvtBroadphase::setAabb does with the bounds a proxy already has inside its leaf.
    void restage(btDbvtProxy& proxy) const {
      ++tree->m_updates_call;
      btDbvtProxy*& from = tree->m_stageRoots[proxy.stage];
      if (proxy.links[0])
        proxy.links[0]->links[1] = proxy.links[1];
      else
        from = proxy.links[1];
      if (proxy.links[1]) proxy.links[1]->links[0] = proxy.links[0];
      btDbvtProxy*& to = tree->m_stageRoots[tree->m_stageCurrent];
      proxy.stage = tree->m_stageCurrent;
      proxy.links[0] = nullptr;
      proxy.links[1] = to;
      if (to) to->links[0] = &proxy;
      to = &proxy;
    }

    void updateAabbs() override {
      for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* co = m_collisionObjects[i];
        if (!m_forceUpdateAllAabbs && !co->isActive()) continue;
        if (boundsCurrent(*co)) {
          restage(*static_cast<btDbvtProxy*>(co->getBroadphaseHandle()));
          continue;
        }
        updateSingleAabb(co);
        co->setUserIndex2(co->getUpdateRevisionInternal());
      }
    }

    // Bodies join and change kind only outside the world, so the kinematic ones are all among
    // the non-static bodies.
    void saveKinematicState(btScalar timeStep) override {
      const bool all = timeStep != lastSaveStep;
      lastSaveStep = timeStep;
      for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
        auto* e = static_cast<Entry*>(body->getUserPointer());
        if (!all && e && e->kinematicRevision == body->getUpdateRevisionInternal() &&
            sameBits(e->kinematicLinear, body->getLinearVelocity()) &&
            sameBits(e->kinematicAngular, body->getAngularVelocity()))
          continue;
        body->saveKinematicState(timeStep);
        if (!e) continue;
        e->kinematicRevision = body->getUpdateRevisionInternal();
        e->kinematicLinear = body->getLinearVelocity();
        e->kinematicAngular = body->getAngularVelocity();
      }
    }
  };

  // Keeps an object from colliding with its own ancestors and descendants (the parts of one
  // character are not thrown apart by the box that encloses them all).
  struct Filter : btOverlapFilterCallback {
    const Scene* scene = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
          !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
      if (!scene) return true;
      auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
      auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
      auto* ea = static_cast<const Entry*>(a->getUserPointer());
      auto* eb = static_cast<const Entry*>(b->getUserPointer());
      if (!ea || !eb) return true;
      return !isAncestor(*scene, ea->object, eb->object) &&
             !isAncestor(*scene, eb->object, ea->object);
    }
  };

  // Bullet's default pools hold 4096 contact manifolds and 4096 collision algorithms (4.4 MB,
  // resident all session); a run has a few dozen overlapping pairs at a time. A full pool falls
  // back to the heap, so smaller pools change no result, only where the memory comes from.
  static btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
  }

  btDefaultCollisionConfiguration configuration{poolSizes()};
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world{&dispatcher, &broadphase, &solver, &configuration};
  Filter filter;
  std::unordered_map<std::uint32_t, std::unique_ptr<Entry>> entries;
  std::vector<Entry*> bySlot;  // the same entries by the slot of their object's id (fast lookup)

  static std::size_t slotOf(std::uint32_t id) { return (id & kSlotMask) - 1; }
  Entry* lookup(std::uint32_t id) const {
    std::size_t slot = slotOf(id);
    Entry* e = slot < bySlot.size() ? bySlot[slot] : nullptr;
    return e && e->object == id ? e : nullptr;
  }
  void forget(std::uint32_t id) {
    std::size_t slot = slotOf(id);
    if (slot < bySlot.size() && bySlot[slot] && bySlot[slot]->object == id) bySlot[slot] = nullptr;
  }
  // Pairs that have begun and not yet ended, sorted; and the pairs the last step found touching
  // (vectors that keep their room: a step makes no allocation once they have grown).
  std::vector<std::uint64_t> touching;
  std::vector<std::uint64_t> stillTouching;
  bool wasTouching(std::uint64_t key) const {
    return std::binary_search(touching.begin(), touching.end(), key);
  }
  std::vector<Entry*> dynamics;  // dynamic bodies in the world, from the last sync
  std::vector<btVector3> regionLo, regionHi;  // reach of the dynamic bodies in the next step
  std::vector<std::uint32_t> changes, moved;  // taken from the scene each sync
  std::vector<std::uint32_t> pending;         // moved boxes whose Bullet pose is behind
  std::vector<std::uint32_t> gone, lazyWork, dynamicWork;  // this sync's work lists
  std::vector<std::uint64_t> lazyKeys;                     // (physics slot, id) of lazyWork
  std::uint64_t stepRound = 0;

  Impl() {
    world.tree = &broadphase;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Only moved objects get their bounds refreshed (see syncOne and World::updateAabbs).
    world.setForceUpdateAllAabbs(false);
    // Bounds in the broadphase tree are padded, so a block that slides a little every frame is
    // looked up in the tree again only every few frames.
    gDbvtMargin = 0.05f;
  }

  ~Impl() {
    for (auto& [id, entry] : entries) removeFromWorld(*entry);
  }

  void removeFromWorld(Entry& e) {
    if (!e.inWorld) return;
    if (btRigidBody* body = e.body())
      world.removeRigidBody(body);
    else
      world.removeCollisionObject(e.co.get());
    e.inWorld = false;
  }

  void addToWorld(Entry& e) {
    if (e.inWorld) return;
    World::boundsDue(*e.co);
    e.kinematicRevision = -1;
    int group, mask;
    if (!e.collides) {
      group = btBroadphaseProxy::DefaultFilter;
      mask = 0;
    } else if (e.kind == Kind::Dynamic) {
      group = btBroadphaseProxy::DefaultFilter;
      mask = btBroadphaseProxy::AllFilter;
    } else {
      group = btBroadphaseProxy::StaticFilter;
      mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    }
    if (btRigidBody* body = e.body())
      world.addRigidBody(body, group, mask);
    else
      world.addCollisionObject(e.co.get(), group, mask);
    e.inWorld = true;
  }

  // The Bullet pose of the box for an object's world transform.
  btTransform boxPose(const Entry& e, const WorldTransform& w) const {
    Vec3 offset = w.rotation.rotate(mul(e.center, w.scale));
    return btTransform(toBt(w.rotation), toBt(w.position + offset));
  }

  void applyFlags(Entry& e) {
    World::boundsDue(*e.co);
    e.kinematicRevision = -1;
    int flags = e.co->getCollisionFlags();
    flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
               btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (e.kind == Kind::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (e.kind == Kind::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (e.trigger || !e.collides) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    e.co->setCollisionFlags(flags);
    if (btRigidBody* body = e.body()) {
      if (e.kind == Kind::Dynamic) {
        btVector3 inertia(0, 0, 0);
        e.shape->calculateLocalInertia(e.mass, inertia);
        body->setMassProps(e.mass, inertia);
      } else {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
      }
      body->updateInertiaTensor();
    }
    // Bodies never sleep: blocks moved by code slide under them and must be noticed.
    e.co->setActivationState(DISABLE_DEACTIVATION);
  }

  Entry& create(const Scene& scene, const ObjectData& d, Kind kind) {
    auto entry = std::make_unique<Entry>();
    Entry& e = *entry;
    e.object = d.id;
    e.kind = kind;
    e.shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    e.halfExtents = {0.5f, 0.5f, 0.5f};
    if (d.body) {
      e.mass = d.body->mass > 0 ? d.body->mass : 1.0f;
      btRigidBody::btRigidBodyConstructionInfo info(kind == Kind::Dynamic ? e.mass : 0, nullptr,
                                                    e.shape.get());
      e.co = std::make_unique<btRigidBody>(info);
    } else {
      e.co = std::make_unique<btCollisionObject>();
      e.co->setCollisionShape(e.shape.get());
    }
    e.co->setFriction(kFriction);
    e.co->setRestitution(kRestitution);
    e.co->setUserPointer(&e);
    (void)scene;
    std::size_t slot = slotOf(d.id);
    if (slot >= bySlot.size()) bySlot.resize(slot + 1, nullptr);
    bySlot[slot] = entry.get();
    auto [it, inserted] = entries.insert_or_assign(d.id, std::move(entry));
    return *it->second;
  }

  // Whether a box may touch a dynamic body in the coming step.
  bool nearDynamic(const btVector3& lo, const btVector3& hi) const {
    for (std::size_t i = 0; i < regionLo.size(); ++i)
      if (lo.x() <= regionHi[i].x() && hi.x() >= regionLo[i].x() && lo.y() <= regionHi[i].y() &&
          hi.y() >= regionLo[i].y() && lo.z() <= regionHi[i].z() && hi.z() >= regionLo[i].z())
        return true;
    return false;
  }

  // Whether a box, both at its new pose and in Bullet's old one, is so far from every dynamic body
  // that the exact test below would say so too. Its bounds at a pose lie within a cube around the
  // object's position there, as wide as the box centre's offset plus the box's half diagonal
  // (turning keeps lengths) with room for rounding; the broadphase's copy of the old bounds is
  // larger by Bullet's contact threshold. (The box's size is the one it had when last pushed: a
  // change of size pushes it at once.)
  bool clearlyFar(const Entry& e, const WorldTransform& w) const {
    const btVector3 p = toBt(w.position), r(e.reach, e.reach, e.reach);
    const btScalar old = e.reach + gContactBreakingThreshold * 1.001f;
    const btVector3 q = toBt(e.pushedAt), s(old, old, old);
#ifndef NDEBUG
    if (const btBroadphaseProxy* proxy = e.co->getBroadphaseHandle()) {
      const btVector3 lo = q - s, hi = q + s;
      assert(lo.x() <= proxy->m_aabbMin.x() && lo.y() <= proxy->m_aabbMin.y() &&
             lo.z() <= proxy->m_aabbMin.z() && hi.x() >= proxy->m_aabbMax.x() &&
             hi.y() >= proxy->m_aabbMax.y() && hi.z() >= proxy->m_aabbMax.z());
    }
#endif
    return !nearDynamic(p - r, p + r) && !nearDynamic(q - s, q + s);
  }

  // Brings one object's Bullet side in line with the scene. With lazy set, a static or kinematic
  // box moved by code far from every dynamic body keeps its old Bullet pose until one comes near:
  // only dynamic bodies meet static and kinematic ones, so nothing can tell, and the track's
  // blocks then cost nothing in the broadphase while they slide along.
  Entry* syncOne(Scene& scene, ObjectData& d, bool lazy) {
    Entry* e = lookup(d.id);
    if (!d.collider && !d.body) {
      if (e) {
        removeFromWorld(*e);
        forget(d.id);
        entries.erase(d.id);
      }
      return nullptr;
    }
    Kind kind = !d.body ? Kind::Static : (d.body->kinematic ? Kind::Kinematic : Kind::Dynamic);
    bool wantsBody = d.body.has_value();
    bool wasPending = false;
    if (e && (e->body() != nullptr) != wantsBody) {
      wasPending = e->pending;
      removeFromWorld(*e);
      forget(d.id);
      entries.erase(d.id);
      e = nullptr;
    }
    bool fresh = e == nullptr;
    if (fresh) {
      e = &create(scene, d, kind);
      e->pending = wasPending;
    }

    if (!scene.isActiveInScene(d.id)) {
      removeFromWorld(*e);
      return e;
    }

    // The box: the collider's, else (a body alone) one fitting the meshes, fitted once.
    bool collides = d.collider.has_value() || !d.colliderRemoved;
    Vec3 center, size;
    if (d.collider) {
      center = d.collider->center;
      size = d.collider->size;
      e->fitted = false;
    } else if (collides) {
      if (!e->fitted) {
        scene.fitMeshes(d, e->center, e->size);
        e->fitted = true;
      }
      center = e->center;
      size = e->size;
    } else {
      center = {};
      size = {0.1f, 0.1f, 0.1f};
    }
    bool trigger = d.collider && d.collider->trigger;
    const WorldTransform& w = scene.world(d);
    Vec3 half = absVec(mul(size, w.scale)) * 0.5f;
    half = {std::max(half.x, kMinHalfExtent), std::max(half.y, kMinHalfExtent),
            std::max(half.z, kMinHalfExtent)};

    bool shapeChanged = std::fabs(half.x - e->halfExtents.x) > 1e-6f ||
                        std::fabs(half.y - e->halfExtents.y) > 1e-6f ||
                        std::fabs(half.z - e->halfExtents.z) > 1e-6f;
    bool flagsChanged =
        fresh || kind != e->kind || trigger != e->trigger || collides != e->collides;
    float mass = d.body && d.body->mass > 0 ? d.body->mass : 1.0f;
    if (d.body && mass != e->mass) flagsChanged = true;

    if (shapeChanged || flagsChanged) {
      removeFromWorld(*e);
      if (shapeChanged) {
        e->shape = std::make_unique<btBoxShape>(toBt(half));
        e->co->setCollisionShape(e->shape.get());
        e->halfExtents = half;
      }
      e->kind = kind;
      e->trigger = trigger;
      e->collides = collides;
      e->mass = mass;
      applyFlags(*e);
      e->center = center;
      e->size = size;
      e->version = 0;  // push the transform below
    }
    e->center = center;
    e->scaleSeen = w.scale;
    e->reach = platform::length(mul(center, w.scale)) + platform::length(half) * 1.001f + 0.01f;

    if (e->version != d.transformVersion) {
      if (lazy && e->inWorld && e->kind != Kind::Dynamic && clearlyFar(*e, w)) return e;
      btTransform pose = boxPose(*e, w);
      if (lazy && e->inWorld && e->kind != Kind::Dynamic) {
        btVector3 lo, hi;
        e->shape->getAabb(pose, lo, hi);
        const btBroadphaseProxy* proxy = e->co->getBroadphaseHandle();
        if (!nearDynamic(lo, hi) && !(proxy && nearDynamic(proxy->m_aabbMin, proxy->m_aabbMax))) {
          addToWorld(*e);
          return e;
        }
      }
      // A rotation set by code replaces the body's spin: the spin belonged to the old pose, and a
      // body turned by code every frame (a run animation) would otherwise never tip over and
      // roll along on it like a wheel. A move alone keeps both velocities.
      if (btRigidBody* body = e->body();
          body && e->kind == Kind::Dynamic && !(w.rotation == e->rotation))
        body->setAngularVelocity(btVector3(0, 0, 0));
      e->rotation = w.rotation;
      e->co->setWorldTransform(pose);
      e->pushedAt = w.position;
      // Moved by code: a teleport, not a motion (no velocity is made up from it).
      e->co->setInterpolationWorldTransform(pose);
      if (btRigidBody* body = e->body(); body && e->kind == Kind::Dynamic) {
        body->setInterpolationLinearVelocity(body->getLinearVelocity());
        body->setInterpolationAngularVelocity(body->getAngularVelocity());
      }
      e->version = d.transformVersion;
      if (e->inWorld) world.updateSingleAabb(e->co.get());
    }
    addToWorld(*e);
    return e;
  }

  // Whether syncOne would leave this moved box behind, far from every dynamic body, without any
  // other change: nothing about it changed but its pose, its size did not change with its scale,
  // and a cheap bound shows it far. Such boxes stay pending without syncOne's work or the sort.
  bool staysBehind(Scene& scene, ObjectData& d) {
    Entry* e = lookup(d.id);
    if (!e || e->changed || !e->inWorld || e->kind == Kind::Dynamic ||
        e->version == d.transformVersion)
      return false;
    const WorldTransform& w = scene.world(d);
    return sameBits(w.scale, e->scaleSeen) && clearlyFar(*e, w);
  }

  void erase(std::uint32_t id) {
    std::erase(pending, id);
    auto it = entries.find(id);
    if (it == entries.end()) return;
    removeFromWorld(*it->second);
    forget(id);
    entries.erase(it);
  }

  static bool isDynamic(const ObjectData& d) { return d.body && !d.body->kinematic; }

  void markChanged(bool changed) {
    for (std::uint32_t id : changes)
      if (Entry* e = lookup(id)) e->changed = changed;
  }

  // Only what changed or moved since the last sync is visited, and the dynamic bodies: inactive
  // objects cost nothing however many the scene holds. Within each group objects are synced in
  // the order of the scene's physics list, since Bullet's results depend a little on the order
  // in which objects join, leave and move in its world.
  void sync(Scene& scene) {
    filter.scene = &scene;
    auto bySlot = [&scene](std::uint32_t a, std::uint32_t b) {
      return scene.get(a)->physicsSlot < scene.get(b)->physicsSlot;
    };
    scene.takePhysicsChanges(changes);
    gone.clear();
    lazyWork.clear();
    dynamicWork.clear();
    for (std::uint32_t id : changes) {
      ObjectData* d = scene.get(id);
      if (!d || d->physicsSlot < 0)
        gone.push_back(id);
      else if (!isDynamic(*d))
        lazyWork.push_back(id);
    }
    // Dynamic bodies first: where they are decides which moved boxes must follow now.
    for (std::uint32_t id : scene.activePhysicsObjects())
      if (isDynamic(*scene.get(id))) dynamicWork.push_back(id);
    for (std::uint32_t id : changes)
      if (ObjectData* d = scene.get(id); d && d->physicsSlot >= 0 && isDynamic(*d) &&
                                         d->activePhysicsSlot < 0)
        dynamicWork.push_back(id);  // just left the scene: taken out of Bullet below
    std::sort(dynamicWork.begin(), dynamicWork.end(), bySlot);
    dynamics.clear();
    regionLo.clear();
    regionHi.clear();
    for (std::uint32_t id : dynamicWork) {
      Entry* e = syncOne(scene, *scene.get(id), false);
      if (!e || !e->inWorld || e->kind != Kind::Dynamic) continue;
      dynamics.push_back(e);
      if (!e->collides) continue;
      btVector3 lo, hi;
      e->shape->getAabb(e->co->getWorldTransform(), lo, hi);
      // What it can reach in one step, with room to spare.
      btScalar reach = 1.0f + e->body()->getLinearVelocity().length() * kFixedStep * 2;
      regionLo.push_back(lo - btVector3(reach, reach, reach));
      regionHi.push_back(hi + btVector3(reach, reach, reach));
    }
    // Static and kinematic boxes that changed or moved; a moved one far from every dynamic body
    // keeps its old Bullet pose and stays pending until one comes near.
    scene.takeMovedPhysics(moved);
    for (std::uint32_t id : moved) {
      Entry* e = lookup(id);
      if (!e || e->pending) continue;
      e->pending = true;
      pending.push_back(id);
    }
    markChanged(true);
    for (std::uint32_t id : pending) {
      ObjectData* d = scene.get(id);
      if (d && d->activePhysicsSlot >= 0 && !isDynamic(*d) && !staysBehind(scene, *d))
        lazyWork.push_back(id);
    }
    markChanged(false);
    // Sorted by slot on plain keys (an id both changed and pending is listed twice and its two
    // keys sort next to each other).
    lazyKeys.clear();
    for (std::uint32_t id : lazyWork)
      lazyKeys.push_back((static_cast<std::uint64_t>(scene.get(id)->physicsSlot) << 32) | id);
    std::sort(lazyKeys.begin(), lazyKeys.end());
    lazyKeys.erase(std::unique(lazyKeys.begin(), lazyKeys.end()), lazyKeys.end());
    for (std::uint64_t key : lazyKeys) {
      const auto id = static_cast<std::uint32_t>(key);
      ObjectData& d = *scene.get(id);
      Entry* e = syncOne(scene, d, true);
      if (!e) continue;
      bool behind = scene.isActiveInScene(id) && e->version != d.transformVersion;
      if (behind && !e->pending) pending.push_back(id);
      e->pending = behind;
    }
    std::erase_if(pending, [this](std::uint32_t id) {
      Entry* e = lookup(id);
      return !e || !e->pending;
    });
    // Entries whose objects are gone or lost both parts, taken out in the order of their ids (a
    // walk over every entry would cost a frame that destroys anything as much as the whole
    // scene's bodies).
    if (!gone.empty()) {
      std::sort(gone.begin(), gone.end());
      gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
      bool anyPending = false;
      for (std::uint32_t id : gone) {
        auto it = entries.find(id);
        if (it == entries.end()) continue;
        anyPending = anyPending || it->second->pending;
        removeFromWorld(*it->second);
        forget(id);
        entries.erase(it);
      }
      if (anyPending) std::erase_if(pending, [this](std::uint32_t id) { return !lookup(id); });
    }
  }

  Entry* entryFor(Scene& scene, std::uint32_t object) {
    ObjectData* d = scene.get(object);
    if (!d) return nullptr;
    filter.scene = &scene;
    return syncOne(scene, *d, false);
  }

  void step(Scene& scene, std::vector<ContactEvent>& events) {
    filter.scene = &scene;
    ++stepRound;
    for (Entry* e : dynamics) {
      e->preVelocity = fromBt(e->body()->getLinearVelocity());
      e->preRound = stepRound;
    }
    world.stepSimulation(kFixedStep, 0, kFixedStep);

    // Write back dynamic bodies, parents before children, so a child body's own pose wins.
    std::sort(dynamics.begin(), dynamics.end(), [&scene](const Entry* a, const Entry* b) {
      return scene.precedes(a->object, b->object);
    });
    for (Entry* e : dynamics) {
      ObjectData* d = scene.get(e->object);
      const btTransform& t = e->co->getWorldTransform();
      Quat rotation = fromBt(t.getRotation());
      Vec3 scale = scene.world(*d).scale;
      Vec3 position = fromBt(t.getOrigin()) - rotation.rotate(mul(e->center, scale));
      scene.setWorldPose(*d, position, rotation);
      e->version = d->transformVersion;
      e->rotation = scene.world(*d).rotation;
    }

    collectContacts(events);
  }

  Vec3 preVelocityOf(const Entry& e) const { return e.preRound == stepRound ? e.preVelocity : Vec3{}; }

  void collectContacts(std::vector<ContactEvent>& events) {
    stillTouching.clear();
    std::size_t first = events.size();
    int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      int points = m->getNumContacts();
      if (points == 0) continue;
      auto* ea = static_cast<Entry*>(m->getBody0()->getUserPointer());
      auto* eb = static_cast<Entry*>(m->getBody1()->getUserPointer());
      if (!ea || !eb || !ea->inWorld || !eb->inWorld) continue;
      std::uint64_t key = pairKey(ea->object, eb->object);
      if (wasTouching(key)) {
        stillTouching.push_back(key);
        continue;
      }
      btScalar closest = m->getContactPoint(0).getDistance();
      for (int p = 1; p < points; ++p)
        closest = std::min(closest, m->getContactPoint(p).getDistance());
      if (closest > kTouchDistance) continue;
      // Two manifolds for one pair (a step has a few dozen pairs at most: a look along the list).
      if (std::find(stillTouching.begin(), stillTouching.end(), key) != stillTouching.end())
        continue;
      stillTouching.push_back(key);
      Entry* a = ea->object < eb->object ? ea : eb;
      Entry* b = a == ea ? eb : ea;
      events.push_back({a->object, b->object, a->trigger || b->trigger, preVelocityOf(*a),
                        preVelocityOf(*b)});
    }
    std::sort(stillTouching.begin(), stillTouching.end());
    stillTouching.erase(std::unique(stillTouching.begin(), stillTouching.end()), stillTouching.end());
    touching.swap(stillTouching);
    std::sort(events.begin() + static_cast<long>(first), events.end(),
              [](const ContactEvent& x, const ContactEvent& y) {
                return x.a != y.a ? x.a < y.a : x.b < y.b;
              });
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { setGravity(gravity_); }

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(Vec3 gravity) {
  gravity_ = gravity;
  impl_->world.setGravity(toBt(gravity));
}

void PhysicsWorld::sync(Scene& scene) { impl_->sync(scene); }

void PhysicsWorld::step(Scene& scene, std::vector<ContactEvent>& events) {
  impl_->step(scene, events);
}

void PhysicsWorld::applyImpulse(Scene& scene, std::uint32_t object, Vec3 impulse) {
  Impl::Entry* e = impl_->entryFor(scene, object);
  if (!e || !e->inWorld || e->kind != Impl::Kind::Dynamic) return;
  btRigidBody* body = e->body();
  body->activate(true);
  body->applyCentralImpulse(toBt(impulse));
}

Vec3 PhysicsWorld::velocity(const Scene&, std::uint32_t object) const {
  auto it = impl_->entries.find(object);
  if (it == impl_->entries.end() || it->second->kind != Impl::Kind::Dynamic) return {};
  return fromBt(it->second->body()->getLinearVelocity());
}

void PhysicsWorld::setVelocity(Scene& scene, std::uint32_t object, Vec3 velocity) {
  Impl::Entry* e = impl_->entryFor(scene, object);
  if (!e || e->kind != Impl::Kind::Dynamic) return;
  e->body()->activate(true);
  e->body()->setLinearVelocity(toBt(velocity));
}

void PhysicsWorld::setKinematic(Scene& scene, std::uint32_t object, bool kinematic) {
  ObjectData* d = scene.get(object);
  if (!d || !d->body) return;
  d->body->kinematic = kinematic;
  // The sync applies the new kind now; a kinematic kind clears both velocities (applyFlags).
  impl_->entryFor(scene, object);
}

int PhysicsWorld::collisionObjectCount() const { return impl_->world.getNumCollisionObjects(); }

}  // namespace velmora::engine
