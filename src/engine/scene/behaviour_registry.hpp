#pragma once
// Behaviours by registered name, for templates, the scene file and the asset loaders (which check
// names and fields when they load a file).

#include <memory>
#include <string_view>

#include "platform/behaviour.hpp"

namespace velmora::engine {

// Whether a behaviour type is registered under name.
bool behaviourRegistered(std::string_view name);
// A new behaviour of the type registered under name (null when there is none).
std::unique_ptr<platform::Behaviour> makeBehaviour(std::string_view name);

}  // namespace velmora::engine
