/*
 * Slides an interface element between its designed place and a spot below the screen as the shared
 * grounded flag in Helper changes. A flag change sets the object's tag, the tag picks the end
 * points when a move begins, and later frames interpolate until the end is reached. Arrival sets
 * the tag to Untagged, which idles update until the flag changes again.
 */
#include "game/player/button_controller.hpp"

#include <string>

#include "game/state/helper.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"

namespace velmora::game {

using platform::Vec3;

namespace {

std::string vecText(Vec3 v) {
  using platform::text::formatFloat;
  return "(" + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + ")";
}

}  // namespace

void ButtonController::start() {
  originalPosition = object().position();
  // Integer division: a screen 1080 high gives -540.
  hiddenPositionY = static_cast<float>(platform::input::screenHeight() / -2);
  object().setTag("ButtonDown");
}

void ButtonController::update() {
  platform::Object self = object();
  if (Helper::isGrounded != isGrounded) {
    stateChange = true;
    isGrounded = Helper::isGrounded;
    self.setTag(isGrounded ? "ButtonDown" : "ButtonUp");
  }
  if (self.tag() == "Untagged") return;

  if (!actionStart) {
    platform::log(" Alkaa " + platform::text::formatFloat(platform::gameTime()));
    t = 0;
    const Vec3 current = self.position();
    if (self.tag() == "ButtonDown") {
      positionA = originalPosition;
      positionB = {current.x, hiddenPositionY, current.z};
    } else if (self.tag() == "ButtonUp") {
      positionA = current;
      positionB = {originalPosition.x, originalPosition.y + upGap, originalPosition.z};
    }
    platform::log(vecText(positionA) + " " + vecText(positionB));
    actionStart = true;
  }

  // t is still 0 in a move's first frame, so that frame puts the element at positionA.
  self.setPosition(platform::lerp(positionA, positionB, t));
  // Every move takes the same time, whenever it starts and at any frame rate.
  t += platform::frameTime() / kMoveSeconds;
  if (platform::nearlyEqual(self.position(), positionB)) {
    if (self.tag() == "ButtonUp") isGrounded = false;
    if (self.tag() == "ButtonDown") isGrounded = true;
    self.setTag("Untagged");
    actionStart = false;
    upGapReach = false;
  }
}

}  // namespace velmora::game
