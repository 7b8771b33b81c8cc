#pragma once
// Mesa's drivers (llvmpipe above all, which spends 30-170 ms of LLVM per shader variant) compile a
// variant of a program for each combination of draw state a draw meets (framebuffer formats,
// depth and blend state, each sampler's state, the bound pictures' formats and power-of-two
// classes), at the draw, on the thread that draws, and keep it per context. Variants are shared
// between contexts only through the driver's disk cache. So while the game loads, threads of
// their own, each with a context of its own on a hidden window, draw small frames that meet the
// states a first frame meets (and the second frame's kept sky); their variants land in the disk
// cache, and the renderer's first draws read them instead of compiling one after another.
// Pictures are stood in for by ones of each size class, so the scene's own need not be loaded.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/gl_context.hpp"

namespace velmora::engine {

// What one warm-up thread drew (for tests).
struct WarmupPartStats {
  std::string name;
  int frames = 0;
  int drawCalls = 0;
  int shadowTriangles = 0;
  int plainWorldDraws = 0;
  std::string error;  // why nothing was drawn ("" when it drew)
};

// The warm-up threads; made on the thread that owns the renderer's context, which stays current.
class ShaderWarmup {
 public:
  // Whether warming pays here: a Mesa driver with its disk cache on (not turned off by
  // MESA_SHADER_CACHE_DISABLE), not switched off with VELMORA_SHADER_WARMUP=0.
  static bool worthwhile();
  // Starts one thread per part; each gets a hidden window and context made here (so windows are
  // made on this thread), then mainContext is made current again. toWindow: the renderer draws
  // into its window's framebuffer (the parts draw into their hidden windows' ones), else into a
  // framebuffer of its own (so do the parts).
  ShaderWarmup(GlContext& mainContext, bool toWindow);
  // Waits for the threads.
  ~ShaderWarmup();
  ShaderWarmup(const ShaderWarmup&) = delete;
  ShaderWarmup& operator=(const ShaderWarmup&) = delete;

  // Waits until every part has drawn; call before the renderer's first draw, so no variant is
  // compiled twice. Windows and contexts of the parts go here too (this thread made them).
  void wait();
  // Whether wait() has returned.
  bool done() const { return done_; }
  // What each part drew; complete after wait().
  const std::vector<WarmupPartStats>& parts() const { return stats_; }

 private:
  GlContext& main_;
  std::vector<std::unique_ptr<GlContext>> contexts_;
  std::vector<WarmupPartStats> stats_;
  std::vector<std::thread> threads_;
  bool done_ = false;
};

}  // namespace velmora::engine
