/*
 * Keeps one map from behaviour name to factory, filled by registerBehaviour and read by the
 * lookups, and converts content values into typed fields. Each assignField overload accepts only
 * its own kind of value and leaves the field untouched when it returns false.
 */
#include "engine/scene/behaviour_registry.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace velmora::engine {
namespace {

// Built on first use, so a registration made during static initialisation of another source file
// finds a ready map. std::less<> lets a string_view be looked up without building a string.
std::map<std::string, platform::BehaviourFactory, std::less<>>& registry() {
  static std::map<std::string, platform::BehaviourFactory, std::less<>> factories;
  return factories;
}

}  // namespace

bool behaviourRegistered(std::string_view name) { return registry().contains(name); }

std::unique_ptr<platform::Behaviour> makeBehaviour(std::string_view name) {
  auto it = registry().find(name);
  if (it == registry().end() || !it->second) return nullptr;
  return it->second();
}

}  // namespace velmora::engine

namespace velmora::platform {

// Registering a name again replaces its earlier factory.
void registerBehaviour(std::string name, BehaviourFactory factory) {
  engine::registry()[std::move(name)] = std::move(factory);
}

bool Behaviour::setField(std::string_view, const FieldValue&) { return false; }

bool assignField(const FieldValue& value, float& field) {
  if (const double* d = std::get_if<double>(&value)) {
    field = static_cast<float>(*d);
    return true;
  }
  return false;
}

bool assignField(const FieldValue& value, int& field) {
  const double* d = std::get_if<double>(&value);
  // Only whole numbers in range are integers; 2.5 for an integer field is a content mistake.
  if (!d || !std::isfinite(*d) || std::trunc(*d) != *d) return false;
  // Checked before the cast, because converting an out-of-range double to int is undefined. 3.0
  // passes and stores 3.
  if (*d < static_cast<double>(std::numeric_limits<int>::min()) ||
      *d > static_cast<double>(std::numeric_limits<int>::max()))
    return false;
  field = static_cast<int>(*d);
  return true;
}

bool assignField(const FieldValue& value, bool& field) {
  if (const bool* b = std::get_if<bool>(&value)) {
    field = *b;
    return true;
  }
  return false;
}

bool assignField(const FieldValue& value, std::string& field) {
  if (const std::string* s = std::get_if<std::string>(&value)) {
    field = *s;
    return true;
  }
  return false;
}

}  // namespace velmora::platform
