#pragma once
// Rigid-body physics on Bullet. Every object with a box collider is its own Bullet collision
// object: a rigid body when the object has one, else a static collider that follows the
// transform moved by code. A rigid body without a collider collides through a box fitting its
// meshes, unless its collider was removed on purpose (then it collides with nothing and only
// falls). Kinematic bodies and static colliders follow their transforms; dynamic bodies write
// their pose back to their objects after each step. Contact and trigger begins are
// collected after each step, once per pair until the pair has been apart for a whole step.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.hpp"

namespace velmora::engine {

class Scene;

// A contact or trigger overlap that began in the last step.
struct ContactEvent {
  std::uint32_t a = 0, b = 0;  // object ids
  bool trigger = false;        // one of the two is a trigger volume
  platform::Vec3 velocityA;    // velocities just before the step
  platform::Vec3 velocityB;
};

// The Bullet world behind the scene's colliders and bodies.
class PhysicsWorld {
 public:
  // The fixed step in seconds.
  static constexpr float kFixedStep = 0.02f;

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Sets the world gravity (units per second squared).
  void setGravity(platform::Vec3 gravity);
  // The world gravity.
  platform::Vec3 gravity() const { return gravity_; }

  // Brings Bullet in line with the scene: new and removed parts, inactive objects, kinematic and
  // trigger switches, sizes, and transforms moved by code.
  void sync(Scene& scene);
  // Runs one fixed step (after a sync), writes back dynamic bodies and appends the contacts and
  // trigger overlaps that began to events (sorted by object ids).
  void step(Scene& scene, std::vector<ContactEvent>& events);

  // Applies an instantaneous change of momentum to the object's body and wakes it.
  void applyImpulse(Scene& scene, std::uint32_t object, platform::Vec3 impulse);
  // The body's linear velocity (zero without a dynamic body).
  platform::Vec3 velocity(const Scene& scene, std::uint32_t object) const;
  // Sets the body's linear velocity.
  void setVelocity(Scene& scene, std::uint32_t object, platform::Vec3 velocity);
  // Switches the body between kinematic and dynamic at once (not at the next step): a body made
  // kinematic loses its linear and angular velocity, so switching back lets it start at rest.
  void setKinematic(Scene& scene, std::uint32_t object, bool kinematic);

  // Number of Bullet collision objects in the world (for tests and measurements).
  int collisionObjectCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  platform::Vec3 gravity_{0, -9.81f, 0};
};

}  // namespace velmora::engine
