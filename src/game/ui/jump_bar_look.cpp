#include "game/ui/jump_bar_look.hpp"

#include <algorithm>

#include "game/state/helper.hpp"
#include "platform/math.hpp"

namespace velmora::game {

namespace {

// Colours of the fill from no charge to the cap.
constexpr platform::Color32 kCalm{70, 200, 255, 255};
constexpr platform::Color32 kWarm{255, 214, 64, 255};
constexpr platform::Color32 kHot{255, 72, 48, 255};
// Width of the light outline, in pixels.
constexpr float kOutline = 6;
// The charge that fills the bar.
constexpr float kFullCharge = 20;

}  // namespace

void JumpBarLook::afterUpdate() {
  platform::Object bar = object();
  const platform::Vec2 size = bar.ui().size();
  const bool shown = size.x > 0 && size.y > 0;
  // Children: outline body, left and right ends, fill body, left and right ends, shine.
  if (bar.childCount() < 7) return;
  for (int i = 0; i < 7; ++i) {
    platform::Object part = bar.child(i);
    if (part.isActive() != shown) part.setActive(shown);
  }
  if (!shown) return;
  const float h = size.y;
  const float body = std::max(0.0f, size.x - h);
  const float end = 0.5f * body;
  const float inner = h - 2 * kOutline;
  const float charge = std::clamp(Helper::getJumpPower() / kFullCharge, 0.0f, 1.0f);
  const platform::Color32 fill = charge < 0.5f ? platform::lerp(kCalm, kWarm, charge * 2)
                                               : platform::lerp(kWarm, kHot, charge * 2 - 1);
  auto place = [&](int i, float x, float y, platform::Vec2 s) {
    platform::Object part = bar.child(i);
    part.setLocalPosition({x, y, 0});
    part.ui().setSize(s);
  };
  place(0, 0, 0, {body, h});
  place(1, -end, 0, {h, h});
  place(2, end, 0, {h, h});
  place(3, 0, 0, {body, inner});
  place(4, -end, 0, {inner, inner});
  place(5, end, 0, {inner, inner});
  place(6, 0, 0.22f * h, {body, 0.2f * h});
  for (int i = 3; i < 6; ++i) bar.child(i).ui().setColor(fill);
}

}  // namespace velmora::game
