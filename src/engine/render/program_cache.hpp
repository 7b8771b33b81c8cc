#pragma once
// Builds the renderer's GL programs. When the driver can hand out linked programs as binaries
// (program binaries: GL 4.1, GL_ARB_get_program_binary or GLES 3 with at least one format), each
// linked program is kept in a cache folder, named by a hash of the driver's identity and the
// shader texts, so that later starts read it instead of compiling. Without that support (WebGL,
// some drivers) every start compiles; nothing else changes.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::engine {

// A shader that does not compile or a program that does not link: one line naming the shader and
// the driver's first complaint.
class ShaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes programs with the current context, through the binary cache when there is one.
class ProgramCache {
 public:
  // dir: the cache folder (made when first written); empty: no cache.
  explicit ProgramCache(std::filesystem::path dir);
  // The linked program of the vertex and fragment shader bodies (the version line is added);
  // raises ShaderError naming name when they do not compile or link.
  unsigned build(std::string_view name, std::string_view vertex, std::string_view fragment);
  // Whether the driver offers program binaries (so the cache is used).
  bool binariesSupported() const { return supported_; }
  // Programs read from the cache and programs compiled, since creation.
  int programsRead() const { return read_; }
  int programsCompiled() const { return compiled_; }
  // $XDG_CACHE_HOME/velmora, else ~/.cache/velmora; empty when neither can be told.
  static std::filesystem::path defaultDir();

 private:
  unsigned compileAndLink(std::string_view name, std::string_view vertex,
                          std::string_view fragment);

  std::filesystem::path dir_;
  bool supported_ = false;
  std::string driver_;  // vendor, renderer and version of the driver: part of every key
  int read_ = 0, compiled_ = 0;
};

// The version line every shader starts with: GLSL 3.30 core on the desktop; a GLES 3 build swaps
// it for "#version 300 es" (the bodies use only what both have).
extern const char* const kShaderVersionLine;

}  // namespace velmora::engine
