// The floor of a 1280 x 720 frame on this machine's GL: a clear and one full-screen textured quad
// into an offscreen framebuffer, finished with glFinish, on the same driver and thread count as
// the game's render bench (LP_NUM_THREADS=2 unless set). The window variant draws the same into
// a window's back buffer and swaps, so the game's window figures have a floor that pays for the
// window too. Dividing the game's draw time by this
// floor gives a figure that holds on a busy machine, where absolute times wander: run both in one
// command (bench_render_frame and bench_render_floor, or `scripts/bench.sh`).
// Reported: median and 90th percentile of the frame, the processor time of a frame (all threads),
// and the resident memory of the process after
// the measured frames (the driver's own share of the game's memory).

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl_context.hpp"
#include "support/bench_window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Processor time used by every thread of the process so far (see bench/render_frame.cpp).
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Resident set size of this process in megabytes (0 when /proc is not there).
double residentMegabytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

unsigned compile(GLenum type, const char* source) {
  const unsigned s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

constexpr int kWidth = 1280, kHeight = 720;

// A GL context on a 1280 x 720 window (see bench_window.hpp); null with the reason.
std::unique_ptr<velmora::engine::GlContext> windowContext(std::string& error) {
  SDL_Window* window = velmora::bench::openBenchWindow("velmora floor", error);
  if (!window) return nullptr;
  return velmora::engine::GlContext::createForWindow(window, error);
}

// Draws and measures the floor frame; toWindow: into a window's back buffer, then swapped.
void floorFrames(benchmark::State& state, bool toWindow) {
  setenv("LP_NUM_THREADS", "2", 0);
  std::string error;
  auto context = toWindow ? windowContext(error) : velmora::engine::GlContext::createOffscreen(error);
  if (!context) {
    state.SkipWithError(("no OpenGL 3.3 context: " + error).c_str());
    return;
  }
  unsigned fbo = 0, color = 0, depth = 0;
  if (!toWindow) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }

  // A picture the size of the screen, sampled bilinear (as the game's textured ground is).
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  unsigned texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  const unsigned program = glCreateProgram();
  const unsigned vs = compile(GL_VERTEX_SHADER, R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})");
  const unsigned fs = compile(GL_FRAGMENT_SHADER, R"(#version 330 core
in vec2 vUv;
uniform sampler2D uImage;
out vec4 fragColor;
void main() { fragColor = texture(uImage, vUv * 0.999); })");
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    state.SkipWithError("the floor program does not link");
    return;
  }
  unsigned vao = 0;
  glGenVertexArrays(1, &vao);

  auto frame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (toWindow) context->swap();
    glFinish();
  };
  for (int i = 0; i < 30; ++i) frame();  // warm-up: the driver compiles its state on first use
  const char* n = std::getenv("VELMORA_BENCH_FRAMES");
  const int frameCount = n ? std::max(1, std::atoi(n)) : 600;
  std::vector<double> frames, cpu;
  for (auto _ : state) {
    frames.clear();
    cpu.clear();
    for (int i = 0; i < frameCount; ++i) {
      const auto start = Clock::now();
      const double cpuStart = processCpuMs();
      frame();
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      cpu.push_back(processCpuMs() - cpuStart);
    }
  }
  state.counters["frame_median_ms"] = percentile(frames, 0.5);
  state.counters["frame_p90_ms"] = percentile(frames, 0.9);
  state.counters["frame_cpu_median_ms"] = percentile(cpu, 0.5);
  state.counters["rss_mb"] = residentMegabytes();
}

void BM_FloorFrame1280x720(benchmark::State& state) { floorFrames(state, false); }
BENCHMARK(BM_FloorFrame1280x720)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FloorFrameWindow1280x720(benchmark::State& state) { floorFrames(state, true); }
BENCHMARK(BM_FloorFrameWindow1280x720)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
