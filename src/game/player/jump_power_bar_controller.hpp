#pragma once
// The bar near the top of the screen that shows the charge of the jump being held, trembling once
// the charge reaches half of the maximum.

#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"

namespace velmora::game {

// Draws Helper's live jump charge on "Canvas/JumpPowerBar"; lives on an object that lasts the game.
class JumpPowerBarController : public platform::BehaviourOf<JumpPowerBarController> {
 public:
  // Finds the bar, lays out its rest position and hides it (width 0).
  void start() override;
  // Sizes and places the bar from the live charge.
  void update() override;

  // The factor by which an interface laid out for a reference resolution is scaled on a screen of
  // width x height when matching width (0), height (1) or a blend of both.
  static float GetScale(int width, int height, platform::Vec2 scalerReferenceResolution,
                        float scalerMatchWidthOrHeight);

  // The bar element "Canvas/JumpPowerBar".
  platform::Object jumpPowerBar;
  // Its texture image (the same element); nothing else uses it.
  platform::Object jumpPowerBarImage;
  // The rest position: (jumpBarXPosition, jumpBarYPosition, 0).
  platform::Vec3 jumpPowerBarOrgPosition;
  // Height of the bar while a charge is shown.
  float jumpPowerBarHeight = 100;
  // Current width.
  float jumpPowerBarWidth = 0;
  // Charge per second of holding; nothing here reads it.
  float jumpPowerMultiplier = 10;
  // The charge that fills the bar.
  float maxJumpPower = 20;
  // Left end of the bar: a quarter of the screen width.
  float jumpBarXPosition = 0;
  // Height of the bar: a tenth of the screen height below the top.
  float jumpBarYPosition = 0;
};

}  // namespace velmora::game
