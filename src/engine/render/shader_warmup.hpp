#pragma once
// Mesa's drivers (llvmpipe above all, which spends 30-170 ms of LLVM per shader variant) compile a
// variant of a program for each combination of draw state a draw meets (framebuffer formats,
// depth and blend state, each sampler's state, the bound pictures' formats and power-of-two
// classes), at the draw, on the thread that draws, and keep it with the program object, in the
// context (with the small triangle-setup routines the variants need). Variants are shared between
// contexts only through the driver's disk cache. So while the game loads, a thread of its own
// takes the renderer's context and draws small frames that meet the states a first frame meets
// (and the second frame's kept sky) with the renderer's own programs; the renderer's first draws
// then find every variant made. On a start that had to compile its programs (so the disk cache is
// likely empty too), threads of their own, each with a context of its own on a hidden window,
// first compile those variants side by side into the disk cache, and the renderer's context reads
// each part's from there as soon as it is done.
// Pictures are stood in for by ones of each size class, so the scene's own need not be loaded.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/gl_context.hpp"
#include "engine/render/gl_renderer.hpp"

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

// The warm-up threads; made on the thread that owns the renderer's context.
class ShaderWarmup {
 public:
  // Whether priming the renderer's context pays here: a Mesa driver, not switched off with
  // VELMORA_SHADER_WARMUP=0.
  static bool primingPays();
  // Whether compiling variants on contexts of their own pays too: priming pays and the driver's
  // disk cache is on (not turned off by MESA_SHADER_CACHE_DISABLE).
  static bool worthwhile();
  // Takes mainContext (current on this thread, the one renderer draws with) to a thread that
  // draws every part's frames with renderer's programs; alsoThere runs there first (with the
  // context current). withParts: one thread per part before that, each with a hidden window and
  // context made here (so windows are made on this thread). toWindow: the renderer draws into
  // its window's framebuffer (so do the frames on its context, which are never shown; the parts
  // draw into their hidden windows' ones), else into a framebuffer of its own (so do all).
  // mainContext is not current on this thread until wait(); when no thread can be had, it stays.
  ShaderWarmup(GlContext& mainContext, GlRenderer& renderer, bool toWindow, bool withParts,
               std::function<void()> alsoThere = {});
  // Waits for the threads.
  ~ShaderWarmup();
  ShaderWarmup(const ShaderWarmup&) = delete;
  ShaderWarmup& operator=(const ShaderWarmup&) = delete;

  // Waits until everything is drawn and makes mainContext current on this thread again; call
  // before any GL call of the renderer. Windows and contexts of the parts go here too (this
  // thread made them).
  void wait();
  // Whether wait() has returned.
  bool done() const { return done_; }
  // What each part drew on its own context (none without parts); complete after wait().
  const std::vector<WarmupPartStats>& parts() const { return stats_; }
  // What was drawn on the renderer's context (every part's frames); complete after wait().
  const WarmupPartStats& primed() const { return primed_; }
  // Whether the frames on the renderer's context were drawn with its own programs, with that
  // context current; complete after wait().
  bool primedWithRenderersPrograms() const { return primedShared_; }

 private:
  GlContext& main_;
  std::vector<std::unique_ptr<GlContext>> contexts_;
  std::vector<WarmupPartStats> stats_;
  std::vector<std::thread> threads_;
  std::thread primer_;
  WarmupPartStats primed_;
  bool primedShared_ = false;
  bool mainReleased_ = false;
  bool done_ = false;
};

}  // namespace velmora::engine
