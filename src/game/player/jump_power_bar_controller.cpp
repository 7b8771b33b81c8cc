/*
 * Draws the charge of a held jump as a bar whose width follows Helper's jump power. start must run
 * first: it finds the element and works out the rest position that update places the bar from.
 * With no charge, or once the game state is dead, update collapses the bar to zero width at rest.
 */
#include "game/player/jump_power_bar_controller.hpp"

#include <cmath>
#include <string>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "game/ui/options.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/scene.hpp"

namespace velmora::game {

using platform::Vec3;

void JumpPowerBarController::start() {
  const int width = platform::input::screenWidth();
  const int height = platform::input::screenHeight();
  jumpBarXPosition = static_cast<float>(width / 4);
  jumpBarYPosition = static_cast<float>(height - height / 10);
  jumpPowerBar = platform::scene::find("Canvas/JumpPowerBar");
  jumpPowerBarImage = jumpPowerBar;
  jumpPowerBarOrgPosition = {jumpBarXPosition, jumpBarYPosition, 0};
  jumpPowerBar.ui().setSize({0, static_cast<float>(height / 10)});
  jumpPowerBar.setPosition(jumpPowerBarOrgPosition);
  platform::log("current reso: " + std::to_string(width) + " " + std::to_string(height));
}

void JumpPowerBarController::update() {
  float power = Helper::getJumpPower();
  if (power > 0 && !GameState::isDead()) {
    const Vec3 current = jumpPowerBar.position();
    // Helper's charge can exceed the maximum; only this local copy is capped.
    if (power > maxJumpPower) power = maxJumpPower;
    const float width = static_cast<float>(platform::input::screenWidth());
    // A full bar leaves jumpBarXPosition free at both ends: 1920 - 2 * 480 = 960 on a screen 1920
    // wide, and a charge of 10 out of 20 gives 480.
    jumpPowerBarWidth = power * (width - 2 * jumpBarXPosition) / maxJumpPower;
    jumpPowerBar.ui().setSize({jumpPowerBarWidth, jumpPowerBarHeight});
    // With reduced motion the bar only grows, it never trembles.
    if (power < 10 || Options::reduceMotion()) {
      jumpPowerBar.setPosition(
          {jumpPowerBarOrgPosition.x + jumpPowerBarWidth * 0.5f, current.y, current.z});
    } else {
      // The tremble: the bar jitters about its rest place (it never wanders off, however long the
      // charge is held and whatever the frame rate).
      const float a = power * 0.25f;
      // At a charge of 10, x shifts by up to 10 and y by up to 2.5; at 20 both double.
      const float rx = platform::randomRange(-4 * a, 4 * a);
      const float ry = platform::randomRange(-a, a);
      const float rz = platform::randomRange(-a, a);
      jumpPowerBar.setPosition({jumpPowerBarOrgPosition.x + jumpPowerBarWidth * 0.5f + rx,
                                jumpPowerBarOrgPosition.y + ry, jumpPowerBarOrgPosition.z + rz});
    }
  } else {
    jumpPowerBarWidth = 0;
    jumpPowerBar.ui().setSize({0, jumpPowerBarHeight});
    jumpPowerBar.setPosition(jumpPowerBarOrgPosition);
  }
}

// Multiplies the two size ratios, each raised to its weight, so ratios of 4 and 1 at a match of
// 0.5 give 2. Both reference sides must be nonzero.
float JumpPowerBarController::GetScale(int width, int height,
                                       platform::Vec2 scalerReferenceResolution,
                                       float scalerMatchWidthOrHeight) {
  return std::pow(static_cast<float>(width) / scalerReferenceResolution.x,
                  1 - scalerMatchWidthOrHeight) *
         std::pow(static_cast<float>(height) / scalerReferenceResolution.y,
                  scalerMatchWidthOrHeight);
}

}  // namespace velmora::game
