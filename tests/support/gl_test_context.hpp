#pragma once
// GL contexts for tests, made once and kept to the end of the test program. Mesa's software
// driver (llvmpipe) does not hand back everything when a context goes, and making and dropping
// contexts test after test would show up as leaks in sanitised builds; the game itself makes one
// context and drops it at exit, so this stays here, in the test support.

#include <string>

namespace velmora::engine {
class GlContext;
class SceneRenderer;
}  // namespace velmora::engine

namespace velmora::tests {

// An offscreen GL 3.3 context, current on return; null (with the reason in error) when none can
// be made here.
engine::GlContext* keptOffscreenContext(std::string& error);
// A scene renderer drawing offscreen at 320 x 180, its context current; null as above.
engine::SceneRenderer* keptOffscreenSceneRenderer(std::string& error);

}  // namespace velmora::tests
