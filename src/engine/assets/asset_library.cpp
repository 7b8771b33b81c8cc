// The asset library: asset paths to files, one loader per kind, caches keyed by asset path.

#include "engine/assets/asset_library.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>

#include "engine/assets/file_bytes.hpp"
#include "engine/assets/vox.hpp"
#include "engine/support/side_by_side.hpp"
#include "platform/errors.hpp"
#include "platform/log.hpp"

namespace velmora::engine {

namespace {
// Sounds decode on a worker thread where there are threads; the WebAssembly build has none and
// decodes a clip on the main thread when it is first played.
#if defined(__EMSCRIPTEN__)
constexpr std::launch kSoundDecodeLaunch = std::launch::deferred;
#else
constexpr std::launch kSoundDecodeLaunch = std::launch::async;
#endif
}  // namespace

namespace fs = std::filesystem;
using platform::LoadError;

namespace {

// preloadAll cuts these endings off a file's relative path to get the asset path back, and the
// loaders append them again, so both directions must use the same constants.
constexpr std::string_view kTemplateEnding = ".template.json";
constexpr std::string_view kMaterialEnding = ".material.json";
constexpr std::string_view kSceneEnding = ".scene.json";

// Gives a view into bytes, not a copy: the vector has to stay alive and unchanged until the parser
// is done with the text.
std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void checkFont(const std::vector<std::uint8_t>& bytes, const std::string& file) {
  // The first signature contains zero bytes, so the comparison below uses memcmp with a fixed
  // length; a string comparison would stop at the first zero.
  static constexpr const char* kMagics[] = {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"};
  bool ok = false;
  // A file shorter than 12 bytes fails whatever it begins with, which also keeps memcmp from
  // reading past the end of an empty or tiny file.
  for (const char* m : kMagics)
    ok = ok || (bytes.size() >= 12 && std::memcmp(bytes.data(), m, 4) == 0);
  if (!ok) throw LoadError(file, "not a TrueType or OpenType font");
}

// Pops the template being loaded off the stack whichever way its loading ends.
struct StackGuard {
  std::vector<std::string>& stack;
  ~StackGuard() { stack.pop_back(); }
};

// Turns a handle id into its vector entry. Ids count from 1, so id 1 is v[0] and id v.size() is
// the last entry; 0 (the empty handle) and larger ids give nullptr. The pointer leads into the
// vector itself, so don't hold it across a load that may append.
template <class Vector>
auto* entryOf(const Vector& v, std::uint32_t id) {
  return id >= 1 && id <= v.size() ? &v[id - 1] : nullptr;
}

// The path accessors return references, so "no path" needs a string that outlives the call.
const std::string kNoPath;

}  // namespace

// What the parsers see of the library.
class LibraryResolver final : public DescResolver {
 public:
  explicit LibraryResolver(AssetLibrary& library) : lib_(library) {}
  const VoxelFile* model(std::string_view path) override { return lib_.modelOrNull(path); }
  bool material(std::string_view path) override { return bool(lib_.loadMaterial(path)); }
  // A template that isn't loaded yet is parsed right here, in the middle of parsing the one that
  // refers to it, so templateStack_ grows by one name per nested reference. The returned pointer
  // stays good when templates_ grows, because the entries are held by unique_ptr.
  const ObjectDesc* templateDesc(std::string_view path) override {
    const auto* entry = lib_.templateOrNull(path);
    return entry ? &entry->root : nullptr;
  }
  bool templateInProgress(std::string_view path) const override {
    return std::find(lib_.templateStack_.begin(), lib_.templateStack_.end(), path) !=
           lib_.templateStack_.end();
  }
  // Goes through loadImage, which logs nothing when the file is missing: the parser raises an
  // error that names the key instead.
  bool image(std::string_view path) override { return lib_.loadImage(path) != nullptr; }
  bool font(std::string_view path) override { return lib_.fontOrNull(path) != nullptr; }
  bool behaviourType(std::string_view type) const override {
    return !lib_.behaviourCheck_ || lib_.behaviourCheck_(type);
  }
  void note(std::string_view line) override {
    if (lib_.logSink_) lib_.logSink_(line);
  }

 private:
  AssetLibrary& lib_;
};

AssetLibrary::AssetLibrary(fs::path root)
    : root_(std::move(root)), logSink_([](std::string_view line) { platform::log(line); }) {}

AssetLibrary::~AssetLibrary() {
  // Another library may be the current one by now, so the global pointer is cleared only if it
  // still points here; otherwise it would be left dangling or a live library would be unset.
  if (currentAssetLibrary() == this) setCurrentAssetLibrary(nullptr);
}

fs::path AssetLibrary::fileOf(std::string_view name) const { return root_ / fs::path(name); }

void AssetLibrary::setBehaviourCheck(std::function<bool(std::string_view)> check) {
  behaviourCheck_ = std::move(check);
}

void AssetLibrary::setLogSink(std::function<void(std::string_view)> sink) {
  logSink_ = std::move(sink);
}

void AssetLibrary::logMissing(std::string_view kind, std::string_view path, const fs::path& file) {
  // The kind is part of the key, so one path missing both as a sprite and as a texture gives two
  // lines.
  std::string key = std::string(kind) + ":" + std::string(path);
  // The key is recorded before the sink is looked at: a path first missed while no sink is set
  // stays unlogged after one is installed.
  if (!loggedMissing_.insert(key).second) return;
  if (logSink_) {
    logSink_("missing " + std::string(kind) + " \"" + std::string(path) + "\" (no file " +
             file.string() + ")");
  }
}

// Doesn't check the form of path itself: loadTemplate and the parser's assetPath do so before
// calling. A missing template is not remembered, so the next request looks on disk again.
const AssetLibrary::TemplateEntry* AssetLibrary::templateOrNull(std::string_view path) {
  if (auto it = templateIds_.find(path); it != templateIds_.end()) {
    return templates_[it->second - 1].get();
  }
  fs::path file = fileOf(std::string(path) + std::string(kTemplateEnding));
  auto bytes = readFileBytes(file);
  if (!bytes) return nullptr;
  // The name goes on the stack before parsing starts, so that a reference back to this template,
  // direct or through others, is seen by templateInProgress while the cache still has no entry for
  // it.
  templateStack_.emplace_back(path);
  // If parseTemplate throws, the guard still takes the name off; otherwise a later attempt to load
  // the template would be reported as a cycle.
  StackGuard guard{templateStack_};
  LibraryResolver resolver(*this);
  auto entry = std::make_unique<TemplateEntry>();
  entry->path = std::string(path);
  entry->root = parseTemplate(asText(*bytes), file.string(), resolver);
  templates_.push_back(std::move(entry));
  // The id is the size after the append. Nested templates finish first: if A refers to B and
  // neither is loaded, B gets id 1 and A gets id 2.
  templateIds_.emplace(std::string(path), static_cast<std::uint32_t>(templates_.size()));
  return templates_.back().get();
}

platform::Template AssetLibrary::loadTemplate(std::string_view path) {
  if (!isAssetPath(path)) throw LoadError(std::string(path), "not an asset path");
  if (!templateOrNull(path)) {
    throw LoadError(fileOf(std::string(path) + std::string(kTemplateEnding)).string(),
                    "no such template");
  }
  // templateOrNull has just found or added the path, so this lookup can't miss.
  return {templateIds_.find(path)->second};
}

platform::Material AssetLibrary::loadMaterial(std::string_view path) {
  if (auto it = materialIds_.find(path); it != materialIds_.end()) return {it->second};
  if (!isAssetPath(path)) return {};
  fs::path file = fileOf(std::string(path) + std::string(kMaterialEnding));
  auto bytes = readFileBytes(file);
  if (!bytes) {
    // Id 0 remembers that the file is missing, so later requests get the empty handle without
    // touching the disk. A file added afterwards isn't noticed by this library.
    materialIds_.emplace(std::string(path), 0);
    return {};
  }
  LibraryResolver resolver(*this);
  // A malformed material throws here, before anything is stored, so asking for it again parses it
  // again and raises again.
  auto desc = std::make_unique<MaterialDesc>(
      parseMaterial(asText(*bytes), file.string(), std::string(path), resolver));
  materials_.push_back(std::move(desc));
  auto id = static_cast<std::uint32_t>(materials_.size());
  materialIds_.emplace(std::string(path), id);
  return {id};
}

std::unique_ptr<Image> AssetLibrary::decodeImage(std::string_view path) const {
  const fs::path file = fileOf(std::string(path) + ".png");
  auto bytes = readFileBytes(file);
  if (!bytes) return nullptr;
  auto image = std::make_unique<Image>(decodePng(*bytes, file.string()));
  // The file name marks a picture that can be decoded again; releasePixels leaves a picture
  // without one alone.
  image->file = file.string();
  return image;
}

const Image* AssetLibrary::loadImage(std::string_view path) {
  if (auto it = images_.find(path); it != images_.end()) return it->second.get();
  if (!isAssetPath(path)) return nullptr;
  std::unique_ptr<Image> image = decodeImage(path);
  const Image* result = image.get();
  // Stores nullptr as well when the file is missing, so the disk is asked once. The raw pointer
  // was taken above because the move empties image.
  images_.emplace(std::string(path), std::move(image));
  return result;
}

void AssetLibrary::releasePixels(const Image* image) {
  if (!image || image->file.empty()) return;
  // The search by address proves that the picture belongs to this library and reaches it through a
  // non-const pointer.
  for (auto& [path, owned] : images_)
    if (owned.get() == image) {
      // Swapping with an empty temporary hands the memory back, whereas clear() would keep the
      // capacity. The Image object itself stays, so sprites and textures that point to it remain
      // valid.
      std::vector<std::uint8_t>().swap(owned->pixels);
      return;
    }
}

// Sprites and textures have separate id sequences but share the Image that loadImage caches, so a
// path used as both is decoded once. A missing sprite gets no id; a repeated request ends quietly
// through the cached nullptr and logMissing.
platform::Sprite AssetLibrary::loadSprite(std::string_view path) {
  if (auto it = spriteIds_.find(path); it != spriteIds_.end()) return {it->second};
  const Image* image = loadImage(path);
  if (!image) {
    logMissing("sprite", path, fileOf(std::string(path) + ".png"));
    return {};
  }
  sprites_.push_back(image);
  auto id = static_cast<std::uint32_t>(sprites_.size());
  spriteIds_.emplace(std::string(path), id);
  return {id};
}

platform::Texture AssetLibrary::loadTexture(std::string_view path) {
  if (auto it = textureIds_.find(path); it != textureIds_.end()) return {it->second};
  const Image* image = loadImage(path);
  if (!image) {
    logMissing("texture", path, fileOf(std::string(path) + ".png"));
    return {};
  }
  textures_.push_back({std::string(path), image});
  auto id = static_cast<std::uint32_t>(textures_.size());
  textureIds_.emplace(std::string(path), id);
  return {id};
}

std::vector<platform::Texture> AssetLibrary::loadTextures(
    const std::vector<std::string_view>& paths) {
  // The pictures not loaded yet are decoded first, side by side (as loadImage would: missing or
  // malformed ones are left to it, so it logs or raises in the same order).
  std::vector<std::string_view> todo;
  // Picks paths that are well formed, not cached and not already picked, so a path listed twice is
  // decoded once.
  for (std::string_view path : paths)
    if (isAssetPath(path) && !images_.count(path) &&
        std::find(todo.begin(), todo.end(), path) == todo.end())
      todo.push_back(path);
  // One slot per path, sized before the work starts: each index is written by the thread that drew
  // it, so the slots need no lock.
  std::vector<std::unique_ptr<Image>> decoded(todo.size());
#if !defined(__EMSCRIPTEN__)
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic increment hands out each index once; a thread stops when it draws one at or past
    // the end.
    for (std::size_t i = next++; i < todo.size(); i = next++) {
      try {
        decoded[i] = decodeImage(todo[i]);
      } catch (const std::exception&) {
        decoded[i].reset();  // loadImage meets it again below and raises there
      }
    }
  };
  // Passes 3 for ten pictures (min(10, 4) - 1) and 0 for a single one. The emptiness test matters
  // because 0 - 1 would wrap to a huge unsigned count.
  if (!todo.empty()) runSideBySide(std::min<std::size_t>(todo.size(), 4) - 1, work);
#endif
  // The map is filled here rather than in work, since std::map can't be changed by several threads
  // at once. Slots left empty are skipped, and loadTexture below then loads those paths itself; in
  // the WebAssembly build that is all of them.
  for (std::size_t i = 0; i < todo.size(); ++i)
    if (decoded[i]) images_.emplace(std::string(todo[i]), std::move(decoded[i]));
  std::vector<platform::Texture> textures;
  textures.reserve(paths.size());
  for (std::string_view path : paths) textures.push_back(loadTexture(path));
  return textures;
}

// Finds the file, reads its header and prepares the decode, but leaves the samples to the future
// in the entry. Nothing is stored until all of that has succeeded, and a missing clip isn't
// cached.
platform::AudioClip AssetLibrary::loadClip(std::string_view path) {
  if (auto it = clipIds_.find(path); it != clipIds_.end()) return {it->second};
  fs::path ogg = fileOf(std::string(path) + ".ogg");
  if (!isAssetPath(path)) {
    logMissing("sound", path, ogg);
    return {};
  }
  fs::path file = ogg;
  auto bytes = readFileBytes(file);
  if (!bytes) {
    file = fileOf(std::string(path) + ".wav");
    bytes = readFileBytes(file);
  }
  if (!bytes) {
    logMissing("sound", path, ogg);
    return {};
  }
  auto entry = std::make_unique<ClipEntry>();
  entry->path = std::string(path);
  entry->file = file.string();
  // Called outside the future, so an error thrown here reaches the caller, while a failure in the
  // later decode is kept as text for clip() to log.
  entry->info = probeSound(*bytes, file.string());
  // Shared between the entry and the decode task: the task writes the message, and clip() reads it
  // after get(), which guarantees that the write is finished.
  entry->error = std::make_shared<std::string>();
  auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  // The comparison is strict: a clip of exactly 4 seconds is still decoded whole.
  const bool streamed = entry->info.length() > kStreamedClipSeconds;
  // Must come before data is moved into the lambda below. A set bytes pointer is what streamed()
  // and openStream() test for.
  if (streamed) entry->bytes = data;
  // For a streamed clip the task is deferred, so it runs only if clip() asks for the samples. The
  // future is shared because clip() calls get() on every use, which a plain future allows once.
  entry->sound = std::async(streamed ? std::launch::deferred : kSoundDecodeLaunch,
                            [data = std::move(data), name = file.string(), error = entry->error] {
                              try {
                                return decodeSound(*data, name);
                              } catch (const platform::LoadError& e) {
                                *error = e.what();  // logged by the main thread at first use
                                // An empty sound takes the place of the failed one, so get()
                                // returns normally.
                                return Sound{};
                              }
                            }).share();
  clips_.push_back(std::move(entry));
  auto id = static_cast<std::uint32_t>(clips_.size());
  clipIds_.emplace(std::string(path), id);
  return {id};
}

// Unlike the other kinds, the path carries its file ending, so it is used as the file name
// unchanged. A missing model isn't cached.
const VoxelFile* AssetLibrary::modelOrNull(std::string_view path) {
  if (auto it = models_.find(path); it != models_.end()) return it->second.get();
  if (!isAssetPath(path)) return nullptr;
  fs::path file = fileOf(path);
  auto bytes = readFileBytes(file);
  if (!bytes) return nullptr;
  auto model = std::make_unique<VoxelFile>(readVox(*bytes, file.string()));
  const VoxelFile* result = model.get();
  models_.emplace(std::string(path), std::move(model));
  return result;
}

const VoxelFile& AssetLibrary::loadModel(std::string_view path) {
  if (!isAssetPath(path)) throw LoadError(std::string(path), "not an asset path");
  const VoxelFile* model = modelOrNull(path);
  if (!model) throw LoadError(fileOf(path).string(), "no such model");
  return *model;
}

const FontData* AssetLibrary::fontOrNull(std::string_view path) {
  if (auto it = fonts_.find(path); it != fonts_.end()) return it->second.get();
  if (!isAssetPath(path)) return nullptr;
  fs::path file = fileOf(std::string(path) + ".ttf");
  auto bytes = readFileBytes(file);
  std::unique_ptr<FontData> font;
  if (bytes) {
    // Throws before the map is touched, so a file that is no font raises on every request, while a
    // missing one is cached as nullptr below.
    checkFont(*bytes, file.string());
    font = std::make_unique<FontData>(FontData{std::move(*bytes)});
  }
  const FontData* result = font.get();
  fonts_.emplace(std::string(path), std::move(font));
  return result;
}

const FontData* AssetLibrary::loadFont(std::string_view path) {
  const FontData* font = fontOrNull(path);
  if (!font) logMissing("font", path, fileOf(std::string(path) + ".ttf"));
  return font;
}

SceneDesc AssetLibrary::loadScene(std::string_view name) {
  return loadSceneFile(fileOf("scenes/" + std::string(name) + std::string(kSceneEnding)));
}

// The scene is read and parsed anew on every call, but the templates, materials, pictures, fonts
// and models it names come from the caches after the first time.
SceneDesc AssetLibrary::loadSceneFile(const fs::path& file) {
  auto bytes = readFileBytes(file);
  if (!bytes) throw LoadError(file.string(), "no such scene file");
  LibraryResolver resolver(*this);
  return parseScene(asText(*bytes), file.string(), resolver);
}

const ObjectDesc* AssetLibrary::templateRoot(platform::Template t) const {
  auto* entry = entryOf(templates_, t.id);
  return entry ? &(*entry)->root : nullptr;
}

const std::string& AssetLibrary::templatePath(platform::Template t) const {
  auto* entry = entryOf(templates_, t.id);
  return entry ? (*entry)->path : kNoPath;
}

const MaterialDesc* AssetLibrary::material(platform::Material m) const {
  auto* entry = entryOf(materials_, m.id);
  return entry ? entry->get() : nullptr;
}

const MaterialDesc* AssetLibrary::findMaterial(std::string_view path) const {
  auto it = materialIds_.find(path);
  // A path known to be missing has id 0, which material() turns into nullptr, so it needs no test
  // of its own.
  return it == materialIds_.end() ? nullptr : material({it->second});
}

const Image* AssetLibrary::sprite(platform::Sprite s) const {
  auto* entry = entryOf(sprites_, s.id);
  return entry ? *entry : nullptr;
}

const Image* AssetLibrary::texture(platform::Texture t) const {
  auto* entry = entryOf(textures_, t.id);
  return entry ? entry->image : nullptr;
}

const std::string& AssetLibrary::texturePath(platform::Texture t) const {
  auto* entry = entryOf(textures_, t.id);
  return entry ? entry->path : kNoPath;
}

const Image* AssetLibrary::findImage(std::string_view path) const {
  auto it = images_.find(path);
  return it == images_.end() ? nullptr : it->second.get();
}

const Sound* AssetLibrary::clip(platform::AudioClip c) const {
  auto* entry = entryOf(clips_, c.id);
  if (!entry) return nullptr;
  // Waits for a running decode, or runs a deferred one on the calling thread. It has to come
  // before the error is read, because the task may still be writing it.
  const Sound& sound = (*entry)->sound.get();
  // Emptying the message after logging keeps later calls quiet. The string has no lock of its own,
  // so the clip's error must be handled from one thread.
  if (!(*entry)->error->empty()) {
    if (logSink_) logSink_("sound " + *(*entry)->error + "; the clip stays silent");
    (*entry)->error->clear();
  }
  return &sound;
}

bool AssetLibrary::streamed(platform::AudioClip c) const {
  auto* entry = entryOf(clips_, c.id);
  return entry && (*entry)->bytes;
}

std::unique_ptr<SoundStream> AssetLibrary::openStream(platform::AudioClip c) const {
  auto* entry = entryOf(clips_, c.id);
  if (!entry || !(*entry)->bytes) return nullptr;
  try {
    // Works from the bytes kept at load, so the file isn't read again. Failures aren't remembered
    // here: each failing call logs a line.
    return openSoundStream((*entry)->bytes, (*entry)->file);
  } catch (const platform::LoadError& e) {
    if (logSink_) logSink_(std::string("sound ") + e.what() + "; the clip stays silent");
    return nullptr;
  }
}

float AssetLibrary::clipLength(platform::AudioClip c) const {
  auto* entry = entryOf(clips_, c.id);
  return entry ? (*entry)->info.length() : 0.0f;
}

const std::string& AssetLibrary::clipPath(platform::AudioClip c) const {
  auto* entry = entryOf(clips_, c.id);
  return entry ? (*entry)->path : kNoPath;
}

const VoxelFile* AssetLibrary::findModel(std::string_view path) const {
  auto it = models_.find(path);
  return it == models_.end() ? nullptr : it->second.get();
}

const VoxelModel* AssetLibrary::voxelModel(const MeshDesc& mesh) const {
  // Looks in the cache and doesn't load: the model has to be there already, as it is once a
  // template or scene with this mesh has been parsed.
  const VoxelFile* file = findModel(mesh.model);
  if (!file || mesh.modelIndex < 0 ||
      static_cast<std::size_t>(mesh.modelIndex) >= file->models.size()) {
    return nullptr;
  }
  return &file->models[static_cast<std::size_t>(mesh.modelIndex)];
}

const FontData* AssetLibrary::findFont(std::string_view path) const {
  auto it = fonts_.find(path);
  return it == fonts_.end() ? nullptr : it->second.get();
}

// Lists the files first, then sends each through the loader its ending calls for. Loaded assets
// stay cached, so this also warms the library; a LoadError ends the run with what was loaded so
// far still cached.
PreloadReport AssetLibrary::preloadAll() {
  auto started = std::chrono::steady_clock::now();
  PreloadReport report;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) throw LoadError(root_.string(), "cannot list the asset folder: " + ec.message());
  // Directory order differs between systems; sorting makes the load order, the handle ids and the
  // choice of the first broken file repeatable.
  std::sort(files.begin(), files.end());

  for (const auto& file : files) {
    // generic_string gives forward slashes on every platform, which isAssetPath requires.
    std::string rel = file.lexically_relative(root_).generic_string();
    // Cuts the ending off: "ui/button.png" becomes "ui/button".
    auto stem = [&](std::string_view ending) { return rel.substr(0, rel.size() - ending.size()); };
    bool known = true;
    if (rel.ends_with(kTemplateEnding)) {
      loadTemplate(stem(kTemplateEnding));
      // Counts files rather than fresh loads: a template already pulled in by an earlier one is
      // served from the cache and still counted.
      ++report.templates;
    } else if (rel.ends_with(kMaterialEnding)) {
      loadMaterial(stem(kMaterialEnding));
      ++report.materials;
    } else if (rel.ends_with(kSceneEnding)) {
      loadSceneFile(file);
      ++report.scenes;
    } else if (rel.ends_with(".png")) {
      loadImage(stem(".png"));
      ++report.images;
    } else if (rel.ends_with(".ogg")) {
      loadClip(stem(".ogg"));
      ++report.sounds;
    } else if (rel.ends_with(".wav")) {
      // A .wav beside an .ogg of the same name is never played, but must still be sound.
      if (fs::exists(fileOf(stem(".wav") + ".ogg"))) {
        // The decoded result is dropped; the call is made for the error it raises on a bad file.
        decodeSound(*readFileBytes(file), file.string());
      } else {
        loadClip(stem(".wav"));
      }
      ++report.sounds;
    } else if (rel.ends_with(".ttf")) {
      fontOrNull(stem(".ttf"));
      ++report.fonts;
    } else if (rel.ends_with(".vox")) {
      // The whole relative path is passed, since models keep their ending in the asset path.
      modelOrNull(rel);
      ++report.models;
    } else {
      known = false;
      ++report.skipped;
    }
    if (known) report.bytes += fs::file_size(file, ec);
  }
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

namespace {
// A plain pointer that owns nothing and has no lock; the library's destructor resets it.
AssetLibrary* gCurrentLibrary = nullptr;
}  // namespace

AssetLibrary* currentAssetLibrary() { return gCurrentLibrary; }

void setCurrentAssetLibrary(AssetLibrary* library) { gCurrentLibrary = library; }

}  // namespace velmora::engine
