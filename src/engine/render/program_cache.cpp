#include "engine/render/program_cache.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/render/gl_api.hpp"

namespace velmora::engine {

#if defined(__EMSCRIPTEN__)
// WebGL2: GLSL ES 3.00, with the precisions ES leaves undefined set as on the desktop.
const char* const kShaderVersionLine =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp sampler2DShadow;\nprecision highp samplerCube;\n";
#else
const char* const kShaderVersionLine = "#version 330 core\n";
#endif

namespace {

// 64-bit FNV-1a: stable across runs and builds (a key on disk must not depend on the library).
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string glString(GLenum name) {
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s ? s : "";
}

// The driver's first complaint, on one line.
std::string firstLine(const std::string& log) {
  std::string line = log.substr(0, log.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line.empty() ? "no reason given" : line;
}

// Compiles one shader; raises ShaderError naming the shader when it does not compile.
unsigned compileShader(std::string_view name, GLenum type, std::string_view body) {
  const unsigned shader = glCreateShader(type);
  const char* sources[2] = {kShaderVersionLine, body.data()};
  const GLint lengths[2] = {-1, static_cast<GLint>(body.size())};
  glShaderSource(shader, 2, sources, lengths);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[2048] = {};
    glGetShaderInfoLog(shader, sizeof info, nullptr, info);
    glDeleteShader(shader);
    throw ShaderError("shader " + std::string(name) + " (" +
                      (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                      ") does not compile: " + firstLine(info));
  }
  return shader;
}

}  // namespace

ProgramCache::ProgramCache(std::filesystem::path dir) : dir_(std::move(dir)) {
#if defined(__EMSCRIPTEN__)
  const bool api = false;  // WebGL has no program binaries
#else
  const bool api = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary") ||
                   (!epoxy_is_desktop_gl() && epoxy_gl_version() >= 30);
#endif
  GLint formats = 0;
  if (api) glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  supported_ = !dir_.empty() && formats > 0;
  driver_ = glString(GL_VENDOR) + "|" + glString(GL_RENDERER) + "|" + glString(GL_VERSION);
}

std::filesystem::path ProgramCache::defaultDir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "velmora";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / "velmora";
  return {};
}

unsigned ProgramCache::compileAndLink(std::string_view name, std::string_view vertex,
                                      std::string_view fragment) {
  const unsigned v = compileShader(name, GL_VERTEX_SHADER, vertex);
  unsigned f = 0;
  try {
    f = compileShader(name, GL_FRAGMENT_SHADER, fragment);
  } catch (...) {
    glDeleteShader(v);
    throw;
  }
  const unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  if (supported_) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p);
  glDetachShader(p, v);
  glDetachShader(p, f);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[2048] = {};
    glGetProgramInfoLog(p, sizeof info, nullptr, info);
    glDeleteProgram(p);
    throw ShaderError("shader " + std::string(name) + " does not link: " + firstLine(info));
  }
  ++compiled_;
  return p;
}

unsigned ProgramCache::build(std::string_view name, std::string_view vertex,
                             std::string_view fragment) {
  if (!supported_) return compileAndLink(name, vertex, fragment);
  std::uint64_t key = fnv1a(driver_);
  key = fnv1a(kShaderVersionLine, key);
  key = fnv1a(vertex, key);
  key = fnv1a("\x1f", key);
  key = fnv1a(fragment, key);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  const std::filesystem::path file = dir_ / (std::string(name) + "-" + hex + ".bin");

  // A stored binary: a 4-byte format, then the driver's bytes. One the driver refuses (a driver
  // update that kept its version text) is compiled afresh and written over.
  {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 4) {
      GLenum format = 0;
      std::memcpy(&format, bytes.data(), 4);
      const unsigned p = glCreateProgram();
      glProgramBinary(p, format, bytes.data() + 4, static_cast<GLsizei>(bytes.size() - 4));
      GLint ok = 0;
      glGetProgramiv(p, GL_LINK_STATUS, &ok);
      if (ok) {
        ++read_;
        return p;
      }
      glDeleteProgram(p);
    }
  }
  const unsigned p = compileAndLink(name, vertex, fragment);
  GLint length = 0;
  glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return p;
  std::vector<char> bytes(static_cast<std::size_t>(length) + 4);
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(p, length, &written, &format, bytes.data() + 4);
  if (written <= 0) return p;
  std::memcpy(bytes.data(), &format, 4);
  // Written beside and renamed into place, so a reader never sees half a file; a cache that
  // cannot be written only costs the next start its compile.
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  // Named by process and thread: renderers on other threads (the shader warm-up) may write the
  // same program at the same time.
  const std::filesystem::path temp =
      file.string() + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "-" +
      std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(temp, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(written) + 4);
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return p;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return p;
}

}  // namespace velmora::engine
