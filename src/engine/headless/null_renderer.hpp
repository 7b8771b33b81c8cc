#pragma once
// A renderer that draws nothing: it counts frames and refuses screenshots.

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Draws nothing; counts the frames it was asked to draw.
class NullRenderer : public RenderBackend {
 public:
  void render(const Scene& scene, AssetLibrary& assets) override;
  bool writeScreenshot(const std::string& path) override;
  int drawCallsLastFrame() const override { return 0; }
  // Frames it was asked to draw.
  int framesRendered() const { return frames_; }

 private:
  int frames_ = 0;
};

}  // namespace velmora::engine
