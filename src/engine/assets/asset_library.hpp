#pragma once
// The asset library: finds assets by asset path under one root folder, loads each kind with its
// loader, caches them (the same path gives the same handle), and hands the loaded data to the
// scene core, the renderer and the audio backend by handle id or path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/desc_parser.hpp"
#include "engine/assets/image.hpp"
#include "engine/assets/object_desc.hpp"
#include "engine/assets/sound.hpp"
#include "platform/assets.hpp"

namespace velmora::engine {

// A TrueType/OpenType font file's bytes (the renderer rasterises them).
struct FontData {
  std::vector<std::uint8_t> bytes;
};

// What preloadAll found and how long it took.
struct PreloadReport {
  int templates = 0, materials = 0, scenes = 0, images = 0, sounds = 0, fonts = 0, models = 0;
  int skipped = 0;           // files of no asset kind (left alone)
  std::uintmax_t bytes = 0;  // bytes of the asset files read
  double seconds = 0;        // wall time of reading and parsing everything
};

// Clips longer than this many seconds (music) are streamed rather than decoded whole: a minute
// of sound is megabytes of samples but a few hundred kilobytes of Ogg Vorbis.
inline constexpr float kStreamedClipSeconds = 4.0f;

// Loads and caches every kind of asset found under a root folder.
class AssetLibrary {
 public:
  // A library over the asset root folder (usually assets/).
  explicit AssetLibrary(std::filesystem::path root);
  AssetLibrary(const AssetLibrary&) = delete;
  AssetLibrary& operator=(const AssetLibrary&) = delete;
  ~AssetLibrary();

  // The asset root folder.
  const std::filesystem::path& root() const { return root_; }
  // The file a root-relative name refers to (root / name).
  std::filesystem::path fileOf(std::string_view name) const;

  // The template at path; a missing or malformed template raises platform::LoadError.
  platform::Template loadTemplate(std::string_view path);
  // The material at path; empty (no log line) when missing; malformed raises LoadError.
  platform::Material loadMaterial(std::string_view path);
  // The sprite at path; empty with one log line (the first time) when missing.
  platform::Sprite loadSprite(std::string_view path);
  // The texture at path; empty with one log line (the first time) when missing.
  platform::Texture loadTexture(std::string_view path);
  // The textures at paths, as loadTexture would give them one by one (the same log lines, the
  // first malformed one's LoadError), their files decoded side by side on a few threads.
  std::vector<platform::Texture> loadTextures(const std::vector<std::string_view>& paths);
  // The clip at path (.ogg, else .wav); empty with one log line (the first time) when missing.
  platform::AudioClip loadClip(std::string_view path);
  // The .vox file at an asset path with its ending; missing or malformed raises LoadError.
  const VoxelFile& loadModel(std::string_view path);
  // The font at path (.ttf); nullptr with one log line (the first time) when missing.
  const FontData* loadFont(std::string_view path);
  // The scene scenes/<name>.scene.json; missing or malformed raises LoadError. Not cached.
  SceneDesc loadScene(std::string_view name);
  // A scene file anywhere on disk whose references resolve under this root. Not cached.
  SceneDesc loadSceneFile(const std::filesystem::path& file);

  // The root object of a loaded template (nullptr for an empty or unknown handle).
  const ObjectDesc* templateRoot(platform::Template t) const;
  // The asset path a template was loaded from ("" for none).
  const std::string& templatePath(platform::Template t) const;
  // A loaded material (nullptr for an empty or unknown handle).
  const MaterialDesc* material(platform::Material m) const;
  // A material already loaded from path (nullptr when not loaded or missing).
  const MaterialDesc* findMaterial(std::string_view path) const;
  // The picture of a sprite (nullptr for an empty or unknown handle).
  const Image* sprite(platform::Sprite s) const;
  // The picture of a texture (nullptr for an empty or unknown handle).
  const Image* texture(platform::Texture t) const;
  // The asset path a texture was loaded from ("" for none).
  const std::string& texturePath(platform::Texture t) const;
  // A picture already loaded from path, as sprite, texture or material texture (nullptr if not).
  const Image* findImage(std::string_view path) const;
  // Frees a loaded picture's pixels once its reader has what it needs from them (the renderer's
  // copy on the GPU); a reader that comes later decodes them again (withPixels). Pictures of no
  // file, or not of this library, are left alone.
  void releasePixels(const Image* image);
  // The decoded sound of a clip (nullptr for an empty or unknown handle). A streamed clip is
  // decoded whole only when asked for here; players read it with openStream instead.
  const Sound* clip(platform::AudioClip c) const;
  // Whether a clip is long enough to be played as a stream (see kStreamedClipSeconds).
  bool streamed(platform::AudioClip c) const;
  // A fresh stream over a streamed clip; nullptr for any other clip, and with one log line when
  // its file cannot be decoded after all.
  std::unique_ptr<SoundStream> openStream(platform::AudioClip c) const;
  // A clip's length in seconds from its header (0 for an empty or unknown handle); never waits.
  float clipLength(platform::AudioClip c) const;
  // The asset path a clip was loaded from ("" for none).
  const std::string& clipPath(platform::AudioClip c) const;
  // A model already loaded from path (nullptr when not loaded).
  const VoxelFile* findModel(std::string_view path) const;
  // The voxel model a mesh draws (nullptr when its file is not loaded or the index is out of
  // range).
  const VoxelModel* voxelModel(const MeshDesc& mesh) const;
  // A font already loaded from path (nullptr when not loaded or missing).
  const FontData* findFont(std::string_view path) const;

  // Lets behaviour type names in templates and scenes be checked at load time (the scene core
  // passes its registry's lookup); without it every name passes and is checked when the object is cloned.
  void setBehaviourCheck(std::function<bool(std::string_view type)> check);
  // Where "missing asset" lines go (platform::log unless replaced, e.g. by a test).
  void setLogSink(std::function<void(std::string_view line)> sink);

  // Loads every asset file under the root (to fail fast on a broken file and to measure load
  // time); the first malformed file raises its LoadError.
  PreloadReport preloadAll();

 private:
  struct TemplateEntry {
    std::string path;
    ObjectDesc root;
  };
  struct TextureEntry {
    std::string path;
    const Image* image;
  };
  // A clip's header is read at load. A short clip's samples are decoded on a worker thread, so a
  // start-up does not wait for them; the first use waits for the decode if it is still running
  // (without threads, in the WebAssembly build, the first use decodes it). A long clip keeps only
  // its file's bytes and is decoded a piece at a time while it plays.
  struct ClipEntry {
    std::string path;
    std::string file;
    SoundInfo info;
    std::shared_future<Sound> sound;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // a streamed clip's file
    mutable std::shared_ptr<std::string> error;  // a decode that failed, logged once
  };
  template <class T>
  using PathMap = std::map<std::string, T, std::less<>>;

  friend class LibraryResolver;

  // The model at path (cached), nullptr when missing; malformed raises LoadError.
  const VoxelFile* modelOrNull(std::string_view path);
  // The template at path (cached), nullptr when missing; malformed raises LoadError.
  const TemplateEntry* templateOrNull(std::string_view path);
  // The font at path (cached), nullptr when missing; malformed raises LoadError.
  const FontData* fontOrNull(std::string_view path);
  // The picture at path (cached, nullptr when missing); malformed raises LoadError.
  const Image* loadImage(std::string_view path);
  // The picture at path decoded from its file, not cached (nullptr when missing); malformed
  // raises LoadError. Reads nothing of the library but its folder (threads may call it at once).
  std::unique_ptr<Image> decodeImage(std::string_view path) const;
  // Writes a "missing asset" line once per path and kind.
  void logMissing(std::string_view kind, std::string_view path, const std::filesystem::path& file);

  std::filesystem::path root_;
  std::vector<std::unique_ptr<TemplateEntry>> templates_;  // id - 1
  PathMap<std::uint32_t> templateIds_;
  std::vector<std::string> templateStack_;  // templates being loaded, outermost first
  std::vector<std::unique_ptr<MaterialDesc>> materials_;
  PathMap<std::uint32_t> materialIds_;      // 0: known to be missing
  PathMap<std::unique_ptr<Image>> images_;  // nullptr: known to be missing
  std::vector<const Image*> sprites_;
  PathMap<std::uint32_t> spriteIds_;
  std::vector<TextureEntry> textures_;
  PathMap<std::uint32_t> textureIds_;
  std::vector<std::unique_ptr<ClipEntry>> clips_;
  PathMap<std::uint32_t> clipIds_;
  PathMap<std::unique_ptr<VoxelFile>> models_;
  PathMap<std::unique_ptr<FontData>> fonts_;  // nullptr: known to be missing
  std::set<std::string, std::less<>> loggedMissing_;
  std::function<bool(std::string_view)> behaviourCheck_;
  std::function<void(std::string_view)> logSink_;
};

// The library behind the platform asset functions (platform::assets::loadTemplate and the handle
// accessors); nullptr when none is set. The runtime sets it to the library it owns.
AssetLibrary* currentAssetLibrary();
// Sets (or clears, with nullptr) the library behind the platform asset functions.
void setCurrentAssetLibrary(AssetLibrary* library);

}  // namespace velmora::engine
