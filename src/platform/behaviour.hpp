#pragma once
// The base of every game behaviour, and the registry that lets templates and the scene name
// behaviours. The engine runs `start` once before the first update of an active object, `update`
// every frame, `afterUpdate` after every update, and hands out physics events after each step.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/math.hpp"
#include "platform/object.hpp"

namespace velmora::platform {

// A contact that began between this object's collider and another.
struct Contact {
  // The other object.
  Object other;
  // Velocity of the other body relative to this one at the moment of contact.
  Vec3 relativeVelocity;
};

// A field value given by a template or the scene.
using FieldValue = std::variant<double, bool, std::string>;

// Base of all behaviours. Derive through BehaviourOf<T>, which provides the copy used by clone.
class Behaviour {
 public:
  virtual ~Behaviour() = default;
  // Runs once before the first update.
  virtual void start() {}
  // Runs every frame.
  virtual void update() {}
  // Runs every frame after all updates.
  virtual void afterUpdate() {}
  // A solid contact began (once per contact pair, until it really ends).
  virtual void onContactBegin(const Contact&) {}
  // Another collider entered this object's trigger volume.
  virtual void onTriggerBegin(Object) {}
  // Sets a field named by a template or the scene; false when there is no such field or the
  // value has the wrong type.
  virtual bool setField(std::string_view name, const FieldValue& value);
  // A copy of this behaviour with every field, for clones.
  virtual std::unique_ptr<Behaviour> copy() const = 0;

  // The object it is attached to.
  Object object() const { return object_; }

 private:
  friend struct BehaviourAccess;
  Object object_;
};

// Derive behaviours from this: BehaviourOf<MyBehaviour>.
template <class Derived>
class BehaviourOf : public Behaviour {
 public:
  std::unique_ptr<Behaviour> copy() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

// Makes behaviours known by name to templates and the scene.
using BehaviourFactory = std::function<std::unique_ptr<Behaviour>()>;
// Registers a behaviour type under a name (a later registration of the name replaces it).
void registerBehaviour(std::string name, BehaviourFactory factory);
// Registers T under name.
template <class T>
void registerBehaviour(std::string name) {
  registerBehaviour(std::move(name), [] { return std::make_unique<T>(); });
}

// Helpers for setField overrides: assign when the name and type match.
bool assignField(const FieldValue& value, float& field);
bool assignField(const FieldValue& value, int& field);
bool assignField(const FieldValue& value, bool& field);
bool assignField(const FieldValue& value, std::string& field);

}  // namespace velmora::platform
