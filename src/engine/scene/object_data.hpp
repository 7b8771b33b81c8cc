#pragma once
// The engine-side record of one scene object: transform, hierarchy links and its optional parts.
// The scene owns these records; the platform handles (platform::Object and the part classes) look
// them up by id. Renderers, physics and the interface code read them directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/object_desc.hpp"
#include "platform/assets.hpp"
#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"

namespace velmora::engine {

// A voxel model drawn with a material.
struct MeshPart {
  MeshDesc desc;                // model path, shape, voxel size, pivot
  platform::Material material;  // resolved from desc.material (empty: the palette)
  bool castsShadows = true;
};

// A box in the object's local units (fitted when the template left it out); the physics scales
// it by the absolute world scale.
struct ColliderPart : ColliderSettings {
  platform::Vec3 center;
  platform::Vec3 size{1, 1, 1};
};

// A rigid body; the physics world keeps the Bullet body that stands behind it.
using RigidBodyPart = RigidBodyDesc;

// A light, on while its object is active.
using LightPart = LightDesc;

// A perspective camera.
using CameraPart = CameraDesc;

// One live particle, in world space.
struct Particle {
  platform::Vec3 position;
  platform::Vec3 velocity;
  float age = 0;
  float lifetime = 1;
};

// A CPU particle system: settings, emission state and the live particles.
struct ParticlePart {
  ParticlesDesc settings;
  bool playing = false;
  float emitCarry = 0;  // fraction of a particle owed by continuous emission
  std::vector<Particle> particles;
};

// An interface element: what it draws (pictures resolved to handles) and who listens to the
// pointer on it.
struct UiPart : UiLook {
  platform::Sprite sprite;
  platform::Texture texture;
  bool hitTestable = false;
  // Listeners are bound at run time by the game; clones do not copy them.
  std::vector<std::function<void()>> clickListeners;
  std::vector<std::function<void()>> downListeners;
  std::vector<std::function<void()>> upListeners;
};

// A behaviour attached to an object and whether its start has run.
struct BehaviourSlot {
  std::unique_ptr<platform::Behaviour> behaviour;
  bool started = false;
};

// World transform derived from the local values up the hierarchy.
struct WorldTransform {
  platform::Vec3 position;
  platform::Quat rotation;
  platform::Vec3 scale{1, 1, 1};
};

// One scene object. The fields are grouped by cache line (the record is aligned to one): what
// every lookup, move and physics sync reads first, then the transforms, then the rest. A frame
// moves hundreds of track objects, and each line a move touches is one more memory fetch.
struct alignas(64) ObjectData {
  // ---- first line: identity, hierarchy, physics bookkeeping, the flags a move reads ----
  std::uint32_t id = 0;  // 0 while the slot is free
  std::uint32_t parent = 0;
  // Engine bookkeeping, kept by the scene (never set by other code).
  std::int32_t physicsSlot = -1;        // in the scene's list of physics objects
  std::int32_t activePhysicsSlot = -1;  // in the list of physics objects active in the scene
  // Bumped whenever the world transform may have changed (own or an ancestor's move).
  std::uint64_t transformVersion = 1;
  std::vector<std::uint32_t> children;
  // The rigid body, if any (read with the bookkeeping by every physics sync).
  std::optional<RigidBodyPart> body;
  bool active = true;  // own flag; set through Scene::setActive so the lists follow
  bool activeInScene = true;  // own flag and every ancestor's, kept current on every change
  mutable bool worldDirty = true;
  bool movedListed = false;  // waiting in the list of moved physics objects

  // ---- second line: the world transform and the local values a move writes ----
  mutable WorldTransform world;
  platform::Vec3 localPosition;
  platform::Vec3 localScale{1, 1, 1};

  // ---- third line: the rest of the transform, the name the track's searches read ----
  platform::Quat localRotation;
  std::string name;
  int tag = 0;  // index into the scene's tag names
  mutable std::uint32_t orderIndex = 0;  // index in scene order, valid while the order is current
  bool destroyPending = false;
  bool physicsQueued = false;     // waiting in the physics change queue
  bool behavioursListed = false;  // in the list of active objects with behaviours
  bool uiListed = false;          // in the list of interface elements
  bool particlesListed = false;   // in the list of particle systems
  bool colliderRemoved = false;  // removed on purpose: a body without it collides with nothing

  // ---- the parts ----
  std::uint64_t siblingSeq = 0;  // rises with every append to a parent or the roots: sibling order
  std::int32_t depth = 0;        // ancestors above it (0 for a root), kept by every append
  std::uint64_t birth = 0;       // creation count: objects made during a pass wait for the next
  std::optional<MeshPart> mesh;
  std::optional<ColliderPart> collider;
  std::optional<LightPart> light;
  std::optional<CameraPart> camera;
  std::optional<ParticlePart> particles;
  std::optional<UiPart> ui;
  std::vector<std::uint32_t> audioSources;
  std::vector<BehaviourSlot> behaviours;
};

}  // namespace velmora::engine
