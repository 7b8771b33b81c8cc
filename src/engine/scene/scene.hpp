#pragma once
// The scene: owner of every object record. Objects are referred to by ids (slot index and
// generation) so a destroyed object's id is detected. Scene order is parents before children,
// children in order, roots in creation order; behaviours run and searches answer in that order.

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/object_desc.hpp"
#include "engine/runtime/backends.hpp"
#include "engine/scene/object_data.hpp"
#include "engine/scene/scene_assets.hpp"
#include "platform/assets.hpp"
#include "platform/math.hpp"

namespace velmora::engine {

// State of one audio source (the backend plays it; the scene keeps what the game set).
struct AudioSourceData {
  std::uint32_t object = 0;
  AudioSourceState state;
};

// Sky texture and ambient colour; the renderer reads them.
struct SkyState {
  platform::Texture texture;
  platform::Color32 ambient{110, 120, 140, 255};
  std::uint64_t ambientVersion = 0;  // bumped by refreshAmbientLight
};

// Id layout: low bits slot index + 1, high bits generation.
inline constexpr std::uint32_t kSlotBits = 18;
inline constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
// Generations a slot goes through before it is retired (never handed out again), so an id
// never comes back to name another object.
inline constexpr std::uint32_t kMaxGeneration = (1u << (32 - kSlotBits)) - 1;
// Freed slots are handed out again only once this many are free, oldest first, so a stale id
// stays stale for long and a slot wears out its generations slowly.
inline constexpr std::size_t kMinFreeBeforeReuse = 1024;

// The object records and everything that indexes them. Besides scene order the scene keeps lists
// of what a frame has to visit (active objects with behaviours, interface elements, particle
// systems, active physics objects, moved physics objects), maintained when an object's active
// flag, parts, place in the hierarchy or transform change, so a frame's work follows what is
// active rather than everything the scene holds.
class Scene {
 public:
  // maxGeneration: generations a slot goes through before it is retired (tests lower it).
  explicit Scene(std::uint32_t maxGeneration = kMaxGeneration);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Asset lookups used when building objects from descriptions (may be null).
  void setAssets(SceneAssets* assets) { assets_ = assets; }
  // The asset lookups in use (may be null).
  SceneAssets* assets() const { return assets_; }
  // Called with an audio source id when its object is removed (the runtime stops it).
  void setAudioSourceRemoved(std::function<void(std::uint32_t)> callback) {
    audioSourceRemoved_ = std::move(callback);
  }

  // The record behind an id; null for 0, a stale id or a removed object. (Inline: every part
  // access goes through it.)
  ObjectData* get(std::uint32_t id) {
    return const_cast<ObjectData*>(static_cast<const Scene*>(this)->get(id));
  }
  const ObjectData* get(std::uint32_t id) const {
    if (id == 0) return nullptr;
    const std::uint32_t slot = (id & kSlotMask) - 1;
    if (slot >= slots_.size()) return nullptr;
    const ObjectData* data = slots_[slot].get();
    // Ids are only made by allocate: one from a generation this slot has not reached yet was
    // never handed out (a corrupted or made-up id), a fault of the caller, not a stale handle.
    assert((id >> kSlotBits) <= generations_[slot] && "object id from a generation never issued");
    return data->id == id ? data : nullptr;
  }

  // A new empty object, last child of parent (0: a new root).
  std::uint32_t create(std::string_view name, std::uint32_t parent = 0);
  // Builds a hierarchy from a description under parent (0: a root). Behaviours are made through
  // the registry; an unknown behaviour or field raises LoadError naming source (and nothing of
  // the hierarchy stays behind).
  std::uint32_t build(const ObjectDesc& desc, std::uint32_t parent, std::string_view source);
  // A copy of an object's whole hierarchy as a new root (parts, behaviours, active flags).
  std::uint32_t clone(std::uint32_t source);
  // Asks for removal of the object and its descendants at the end of the frame.
  void destroy(std::uint32_t id);
  // Removes every object whose destroy was asked for (end of frame).
  void flushDestroyed();
  // Removes every object at once.
  void clear();

  // Reparents (0: root), last among the new parent's children; keepWorld keeps the world
  // transform. Refuses to make an object its own descendant.
  void setParent(std::uint32_t id, std::uint32_t parent, bool keepWorld);
  // Own flag and every ancestor's.
  bool isActiveInScene(std::uint32_t id) const;
  // Sets the object's own active flag (the lists follow it and its descendants).
  void setActive(ObjectData& object, bool active);
  // Whether a comes before b in scene order (both live).
  bool precedes(std::uint32_t a, std::uint32_t b) const;
  // Sets the tag by name.
  void setTag(std::uint32_t id, std::string_view tag);
  // The tag's name.
  const std::string& tagName(const ObjectData& object) const { return tagNames_[object.tag]; }
  // Declares a tag (the scene file lists them); setTag also declares unknown ones.
  int declareTag(std::string_view tag);

  // World transform (cached; recomputed after moves).
  const WorldTransform& world(const ObjectData& object) const;
  // Marks the object and its descendants moved.
  void touchTransform(ObjectData& object);
  // Sets the world position, rotation or scale-free parts through the local values.
  void setWorldPosition(ObjectData& object, platform::Vec3 position);
  void setWorldRotation(ObjectData& object, platform::Quat rotation);
  // Sets position and rotation in one go (used by physics write-back).
  void setWorldPose(ObjectData& object, platform::Vec3 position, platform::Quat rotation);

  // Every object in scene order, inactive ones included (ids).
  const std::vector<std::uint32_t>& order() const;
  // Bumped whenever objects are created, removed or reparented.
  std::uint64_t structureVersion() const { return structureVersion_; }

  // The active object at a path of names; 0 when a step is missing or inactive.
  std::uint32_t find(std::string_view path) const;
  // The first active object with that name in scene order.
  std::uint32_t findByName(std::string_view name) const;
  // The first active object with that tag in scene order.
  std::uint32_t findByTag(std::string_view tag) const;
  // Active objects with that tag in scene order, into out (cleared first; no allocation once
  // out has grown).
  void findAllByTag(std::string_view tag, std::vector<platform::Object>& out) const;
  // Every active object in scene order.
  void findAll(std::vector<platform::Object>& out) const;

  // Objects that have a collider or rigid body, in no particular order.
  const std::vector<std::uint32_t>& physicsObjects() const { return physicsObjects_; }
  // Those of them active in the scene, in no particular order.
  const std::vector<std::uint32_t>& activePhysicsObjects() const { return activePhysics_; }
  // Adds or removes the object from the physics lists after its parts changed.
  void updatePhysicsMembership(ObjectData& object);
  // Tells the physics that a collider or body setting changed (trigger, kinematic).
  void physicsPartsChanged(ObjectData& object);
  // Moves out the ids whose physics side must be brought in line: parts or activity changed, or
  // the object is gone (its id then resolves to nothing).
  void takePhysicsChanges(std::vector<std::uint32_t>& out);
  // Moves out the ids of active physics objects whose transform changed since the last take.
  void takeMovedPhysics(std::vector<std::uint32_t>& out);

  // Active objects that have behaviours, in scene order.
  const std::vector<std::uint32_t>& behaviourObjects() const { return behaviourObjects_; }
  // Starts a walk over behaviourObjects() that survives changes made while it runs: objects
  // activated behind the walk's position are met, objects made after the start are not.
  void beginBehaviourWalk();
  // The next object of the walk; 0 at its end.
  std::uint32_t nextBehaviourObject();
  // Objects with an interface element, active or not, in scene order.
  const std::vector<std::uint32_t>& uiObjects() const { return uiObjects_; }
  // Objects with a particle system, active or not, in scene order.
  const std::vector<std::uint32_t>& particleObjects() const { return particleObjects_; }
  // Brings the behaviour, interface and particle lists in line after parts were added.
  void refreshLists(ObjectData& object);

  // Box fitting the meshes of the object and its descendants, in its local units; (0, 1) with
  // no meshes.
  void fitMeshes(const ObjectData& object, platform::Vec3& center, platform::Vec3& size) const;

  // Audio sources by id.
  std::uint32_t addAudioSource(ObjectData& object);
  AudioSourceData* audioSource(std::uint32_t id);
  const std::unordered_map<std::uint32_t, AudioSourceData>& audioSources() const {
    return audioSources_;
  }

  // Attaches a behaviour (it starts before its first update).
  platform::Behaviour* attach(ObjectData& object, std::unique_ptr<platform::Behaviour> behaviour);

  // Sky state the renderer reads.
  SkyState& sky() { return sky_; }
  const SkyState& sky() const { return sky_; }

  // Number of live objects.
  std::size_t objectCount() const { return liveCount_; }

 private:
  struct TagList {
    std::vector<std::uint32_t> members;  // ids in scene order
  };
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  ObjectData* allocate();
  void release(ObjectData& object);
  void removeSubtree(std::uint32_t id);
  void detachRemoved(std::uint32_t id, std::uint32_t parentId);
  void markWorldDirty(ObjectData& object);
  void rebuildOrder() const;
  void linkTag(ObjectData& object, int tag);
  void unlinkTag(ObjectData& object);
  std::size_t insertOrdered(std::vector<std::uint32_t>& list, std::uint32_t id);
  std::size_t eraseOrdered(std::vector<std::uint32_t>& list, std::uint32_t id);
  void listOrdered(ObjectData& object);
  void unlistOrdered(ObjectData& object);
  void unlistSubtree(ObjectData& object);
  void listSubtree(ObjectData& object);
  void setBehaviourListed(ObjectData& object, bool listed);
  void setListed(bool& listed, std::vector<std::uint32_t>& list, std::uint32_t id, bool wanted);
  void setActivePhysics(ObjectData& object, bool listed);
  void queuePhysics(ObjectData& object);
  void refreshActive(ObjectData& object, bool inScene);
  void appendTo(ObjectData& object, std::uint32_t parent);
  int depth(const ObjectData& object) const;
  void copyParts(const ObjectData& from, ObjectData& to);
  std::uint32_t cloneInto(std::uint32_t source, std::uint32_t parent);
  void applyDesc(const ObjectDesc& desc, ObjectData& object, std::string_view source);
  void buildInto(const ObjectDesc& desc, std::uint32_t id, std::string_view source);
  void fitInto(const ObjectData& object, const ObjectData& root, bool& any, platform::Vec3& lo,
               platform::Vec3& hi) const;

  SceneAssets* assets_ = nullptr;
  std::function<void(std::uint32_t)> audioSourceRemoved_;
  std::vector<std::unique_ptr<ObjectData>> slots_;
  std::vector<std::uint16_t> generations_;
  std::uint32_t maxGeneration_;
  std::vector<std::uint32_t> freeSlots_;  // used first in, first out
  std::size_t freeHead_ = 0;
  std::size_t liveCount_ = 0;
  std::vector<std::uint32_t> roots_;
  std::vector<std::uint32_t> pendingDestroy_;
  std::vector<std::string> tagNames_;
  std::unordered_map<std::string, int, StringHash, std::equal_to<>> tagIndex_;
  std::vector<TagList> tagLists_;
  std::vector<std::uint32_t> physicsObjects_;
  std::vector<std::uint32_t> activePhysics_;
  std::vector<std::uint32_t> physicsChanges_;
  std::vector<std::uint32_t> movedPhysics_;
  std::vector<std::uint32_t> behaviourObjects_;
  std::vector<std::uint32_t> uiObjects_;
  std::vector<std::uint32_t> particleObjects_;
  bool walking_ = false;
  std::ptrdiff_t walkCursor_ = -1;
  std::uint64_t walkBirthLimit_ = 0;
  std::uint64_t nextBirth_ = 1;
  std::uint64_t nextSiblingSeq_ = 1;
  std::unordered_map<std::uint32_t, AudioSourceData> audioSources_;
  std::uint32_t nextAudioSource_ = 1;
  std::uint64_t nextTransformVersion_ = 2;
  std::uint64_t structureVersion_ = 1;
  mutable std::vector<std::uint32_t> order_;
  mutable std::uint64_t orderVersion_ = 0;
  SkyState sky_;
};

}  // namespace velmora::engine

namespace velmora::platform {
// Engine access to a behaviour's object link.
struct BehaviourAccess {
  // Links a behaviour to its object.
  static void setObject(Behaviour& behaviour, Object object) { behaviour.object_ = object; }
};
}  // namespace velmora::platform
