#pragma once
// The look of the jump bar: rounded ends, a light outline and a colour going from calm to hot as
// the charge grows. The bar's size and place stay the jump bar controller's; this behaviour
// (after every update) lays its drawn parts, the element's children, over that size.

#include "platform/behaviour.hpp"

namespace velmora::game {

// The jump bar look behaviour ("JumpBarLook"), attached to "Canvas/JumpPowerBar".
class JumpBarLook : public platform::BehaviourOf<JumpBarLook> {
 public:
  // Lays the outline, fill and shine over the bar's current size; hides them while it is empty.
  void afterUpdate() override;
};

}  // namespace velmora::game
