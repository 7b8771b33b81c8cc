#pragma once
// Filled by the player work.

#include "platform/behaviour.hpp"

namespace velmora::game {

// The behaviour of the running character.
class PlayerController : public platform::BehaviourOf<PlayerController> {};

}  // namespace velmora::game
