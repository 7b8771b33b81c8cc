#pragma once
// Input from SDL2: real finger events and the mouse (as one touch) become touches with phases,
// keys the game reads become pressed/released/held, typed text and backspaces go to the name
// field, and window events become quit and focus (losing focus or being minimised pauses the game).
// Game pads (plugged in at any time) act as keys; F11 and Alt+Enter switch fullscreen, remembered
// in the stored settings.

#include <cstdint>
#include <vector>

#include "engine/runtime/backends.hpp"

struct SDL_Window;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
union SDL_Event;

namespace velmora::engine {

// The input backend of the window build.
class SdlInput : public InputBackend {
 public:
  // Reads the screen size from window (its drawable size); without a window the size is fixed.
  explicit SdlInput(SDL_Window* window, int width = 1280, int height = 720);
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;
  // Drains SDL's event queue and reports this frame's input.
  void poll(InputFrame& frame) override;
  // Takes one event into this frame's input (poll feeds it every pending event).
  void handle(const SDL_Event& event);

 private:
  struct Finger {
    std::int64_t source;  // SDL finger id, or kMouse
    int id;               // the small id the game sees
    platform::Vec2 position;
    bool began = false, moved = false, ended = false, endNextFrame = false;
  };
  static constexpr std::int64_t kMouse = -1;
  Finger* find(std::int64_t source);
  void begin(std::int64_t source, platform::Vec2 position);
  void move(std::int64_t source, platform::Vec2 position);
  void end(std::int64_t source, platform::Vec2 position);
  platform::Vec2 fromWindow(int x, int y) const;
  platform::Vec2 fromNormalised(float x, float y) const;
  void updateSize();
  void loseFocus();
  void press(int key);
  void release(int key);
  bool fullscreen() const;
  void setFullscreen(bool on);
  void toggleFullscreen();

  SDL_Window* window_;
  int width_, height_;
  std::vector<Finger> fingers_;    // oldest first
  std::vector<int> cancelledIds_;  // cancelled this frame (focus lost), reported once
  std::vector<platform::Vec2> cancelledAt_;
  std::bitset<kKeyCount> pressed_, released_, held_;
  std::string typed_;
  int backspaces_ = 0;
  bool quit_ = false, hasFocus_ = true, minimised_ = false;
  bool storedFullscreenApplied_ = false;
  std::vector<SDL_GameController*> pads_;  // open game pads
  std::vector<int> padHeld_;               // keys held through a pad's buttons
};

}  // namespace velmora::engine
