#pragma once
// The window the drawing benchmarks draw into for their window figures: 1280 x 720 on the X
// display named by DISPLAY (a virtual one under xvfb-run), with the game's GL attributes.

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "engine/render/gl_context.hpp"

namespace velmora::bench {

// Opens the window (SDL video started afresh on X11); null with the reason in error.
inline SDL_Window* openBenchWindow(const char* title, std::string& error) {
  if (!std::getenv("DISPLAY")) {
    error = "no DISPLAY (run under xvfb-run for the window figure)";
    return nullptr;
  }
  // An offscreen benchmark before this one started SDL's offscreen driver: start video afresh.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  engine::setGlWindowAttributes();
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        1280, 720, SDL_WINDOW_OPENGL);
  if (!window) error = std::string("cannot open a window: ") + SDL_GetError();
  return window;
}

}  // namespace velmora::bench
