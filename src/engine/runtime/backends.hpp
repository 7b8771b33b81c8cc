#pragma once
// The contracts behind which the engine's facilities sit. Each has a real backend (SDL, OpenGL,
// OpenAL, libcurl) and a headless double in engine/headless used by tests and CI. The runtime
// owns one of each and calls them at fixed points of the frame.

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets.hpp"
#include "platform/http.hpp"
#include "platform/input.hpp"

namespace velmora::engine {

class Scene;
class AssetLibrary;

inline constexpr int kKeyCount = 15;  // number of platform::Key values

// Everything the input backend reports for one frame.
struct InputFrame {
  std::vector<platform::Touch> touches;  // in finger order, with this frame's phases
  std::bitset<kKeyCount> pressed, released, held;
  std::string typedText;           // UTF-8 typed this frame (for a focused text field)
  int backspaces = 0;              // backspace presses this frame
  bool quit = false;               // the window was closed
  bool focused = true;             // false while minimised or unfocused: the game pauses
  int width = 1280, height = 720;  // screen size in device pixels
  float displayScale = 1;          // device pixels per interface pixel (HiDPI displays: 2)
};

// Touches, keys, text and window events.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  // Fills frame with this frame's input (called once at the start of every frame).
  virtual void poll(InputFrame& frame) = 0;
};

// Everything about an audio source that a backend needs to play it.
struct AudioSourceState {
  platform::AudioClip clip;
  float volume = 1, pitch = 1;
  bool loop = false;
};

// Plays audio sources. Source ids are the platform::AudioSource ids.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Starts the source's clip from its beginning (restarting it if playing).
  virtual void play(std::uint32_t source, const AudioSourceState& state) = 0;
  // Stops the source's clip (one-shots already playing go on).
  virtual void stop(std::uint32_t source) = 0;
  // Plays a clip once on the source, mixed over what it plays, with its volume and pitch.
  virtual void playOneShot(std::uint32_t source, platform::AudioClip clip,
                           const AudioSourceState& state) = 0;
  // Volume, pitch or loop of the source changed (applies to what is playing).
  virtual void update(std::uint32_t source, const AudioSourceState& state) = 0;
  // Whether the source's own clip is playing.
  virtual bool isPlaying(std::uint32_t source) const = 0;
  // Pauses or resumes everything (the window lost or regained focus).
  virtual void setPaused(bool paused) = 0;
  // Called once per frame with the frame's game time step.
  virtual void advance(float dt) = 0;
};

// Draws the scene.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // Draws one frame of the scene (3D world, sky, particles, then the interface). A renderer may
  // release the pixels of pictures it has copied to the GPU (AssetLibrary::releasePixels).
  virtual void render(const Scene& scene, AssetLibrary& assets) = 0;
  // Writes the last frame drawn as a PNG; false (with a log line) when it cannot.
  virtual bool writeScreenshot(const std::string& path) = 0;
  // Draw calls of the last frame (for measurements).
  virtual int drawCallsLastFrame() const = 0;
};

// A request as handed to the HTTP backend.
struct HttpRequest {
  enum class Method { Get, Post } method = Method::Get;
  std::string url;
  platform::HttpForm form;  // POST fields in order
};

// Sends HTTP requests without blocking a frame.
class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  // Starts a request now and returns its id.
  virtual std::uint64_t send(const HttpRequest& request) = 0;
  // Advances requests in flight; called once per frame, never blocks.
  virtual void poll() = 0;
  // The finished reply of a request, once; nothing while it is in flight.
  virtual std::optional<platform::HttpResponse> take(std::uint64_t id) = 0;
  // Whether the request has finished (its reply can be taken).
  virtual bool finished(std::uint64_t id) const = 0;
};

// What the operating system offers: identity, clock text, browser, advertisements.
class SystemBackend {
 public:
  virtual ~SystemBackend() = default;
  // The device's unique identifier.
  virtual std::string deviceUniqueIdentifier() = 0;
  // Local date and time as text.
  virtual std::string localDateTimeText() = 0;
  // Opens an address in the system browser.
  virtual void openUrl(const std::string& url) = 0;
  // Shows an advertisement placement (ours writes a log line: there is no ad service).
  virtual void showAdvertisement(const std::string& placement) = 0;
  // 128 bits from the operating system's random source, as 32 lowercase hex digits.
  virtual std::string randomHex128();
};

// The set of backends a runtime runs with.
struct Backends {
  std::unique_ptr<InputBackend> input;
  std::unique_ptr<AudioBackend> audio;
  std::unique_ptr<RenderBackend> render;
  std::unique_ptr<HttpBackend> http;
  std::unique_ptr<SystemBackend> system;
};

}  // namespace velmora::engine
