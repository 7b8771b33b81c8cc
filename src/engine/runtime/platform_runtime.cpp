// The platform functions that the runtime answers: clock, input, world physics settings, sky,
// audio sources and the run report.

#include <algorithm>

#include "engine/runtime/runtime.hpp"
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/report.hpp"
#include "platform/sky.hpp"

namespace velmora::platform {
namespace {

using engine::Runtime;

}  // namespace

// ---- clock ----

float gameTime() {
  // Without a live runtime the getters here return a neutral value and the setters do nothing.
  Runtime* rt = Runtime::current();
  return rt ? rt->gameTime() : 0.0f;
}
float frameTime() {
  Runtime* rt = Runtime::current();
  return rt ? rt->frameTime() : 0.0f;
}
float timeScale() {
  Runtime* rt = Runtime::current();
  return rt ? rt->timeScale() : 1.0f;
}
// The runtime turns a negative scale into 0. The current frame's time is already computed when
// behaviours run, so a change made there shows from the next frame.
void setTimeScale(float scale) {
  if (Runtime* rt = Runtime::current()) rt->setTimeScale(scale);
}
// Counting starts before game code runs, so the first frame is 1 and 0 means that none has run.
std::uint64_t frameNumber() {
  Runtime* rt = Runtime::current();
  return rt ? rt->frameNumber() : 0;
}

// ---- input ----

namespace input {
int touchCount() {
  Runtime* rt = Runtime::current();
  return rt ? static_cast<int>(rt->input().touches.size()) : 0;
}
// An index out of range gives a default Touch. Positions are in interface pixels, the unit of
// screenWidth() and screenHeight().
Touch touch(int i) {
  Runtime* rt = Runtime::current();
  if (!rt || i < 0 || i >= static_cast<int>(rt->input().touches.size())) return Touch{};
  return rt->input().touches[static_cast<std::size_t>(i)];
}
// Keys typed into a focused text field are its text, not commands to the game. Keys that type
// nothing still reach it: Return submits the field, Escape and Back close its panel. Releases
// pass: the game only ends what it began.
static bool typedIntoField(Runtime& rt, Key key) {
  const bool typesNothing = key == Key::Return || key == Key::Escape || key == Key::Back;
  return !typesNothing && rt.interfaceEvents().focusedField() != 0;
}

bool keyPressed(Key key) {
  Runtime* rt = Runtime::current();
  return rt && !typedIntoField(*rt, key) && rt->input().pressed.test(static_cast<std::size_t>(key));
}
bool keyReleased(Key key) {
  Runtime* rt = Runtime::current();
  return rt && rt->input().released.test(static_cast<std::size_t>(key));
}
// The focus hides a held key without clearing its state, so a key that is still down reads as held
// again once the field loses the focus.
bool keyHeld(Key key) {
  Runtime* rt = Runtime::current();
  return rt && !typedIntoField(*rt, key) && rt->input().held.test(static_cast<std::size_t>(key));
}
// In interface pixels: 2560 device pixels at a display scale of 2 give 1280.
int screenWidth() {
  Runtime* rt = Runtime::current();
  return rt ? rt->screenWidth() : 0;
}
int screenHeight() {
  Runtime* rt = Runtime::current();
  return rt ? rt->screenHeight() : 0;
}
float displayScale() {
  Runtime* rt = Runtime::current();
  return rt ? rt->displayScale() : 1.0f;
}
// Holds for one frame, in which frameTime() is 0, so the game can pause before anything moves.
bool focusRegained() {
  Runtime* rt = Runtime::current();
  return rt && rt->focusRegained();
}
// Joins the next frame's input before the division by the display scale, so positions count as
// device pixels: x = 200 at scale 2 is read back as 100.
void injectTouch(Touch touch) {
  if (Runtime* rt = Runtime::current()) rt->injectTouch(touch);
}
// A down marks the key as pressed and held; it takes an up to mark it released and end the hold.
void injectKey(Key key, bool down) {
  if (Runtime* rt = Runtime::current()) rt->injectKey(key, down);
}
}  // namespace input

// ---- physics ----

void setGravity(Vec3 gravity) {
  // Physics steps run before updates, so a change made in an update first acts on the next frame's
  // steps.
  if (Runtime* rt = Runtime::current()) rt->physics().setGravity(gravity);
}
Vec3 gravity() {
  Runtime* rt = Runtime::current();
  return rt ? rt->physics().gravity() : Vec3{0, -9.81f, 0};
}

// ---- sky ----

void setSkyTexture(Texture texture) {
  // Leaves the ambient version alone; refreshAmbientLight() has to follow if the ambient colour
  // should match the new texture.
  if (Runtime* rt = Runtime::current()) rt->scene().sky().texture = texture;
}
Texture skyTexture() {
  Runtime* rt = Runtime::current();
  return rt ? rt->scene().sky().texture : Texture{};
}
void refreshAmbientLight() {
  // The renderer derives the ambient colour from the sky texture when this version changes.
  if (Runtime* rt = Runtime::current()) ++rt->scene().sky().ambientVersion;
}

// ---- audio sources ----

namespace {
// The source is looked up anew on each call, so a handle carries just an id; callers take null to
// mean that there is no such source.
engine::AudioSourceData* sourceData(std::uint32_t id) {
  Runtime* rt = Runtime::current();
  return rt ? rt->scene().audioSource(id) : nullptr;
}
engine::AudioBackend* audioBackend() {
  Runtime* rt = Runtime::current();
  return rt ? rt->backends().audio.get() : nullptr;
}
// What the backend plays: the source as set, silent while it is muted.
engine::AudioSourceState heard(const engine::AudioSourceData& data) {
  // Changes a copy, so the stored volume survives muting: a source at 0.7 is sent as 0 while muted
  // and as 0.7 again afterwards.
  engine::AudioSourceState state = data.state;
  if (data.muted) state.volume = 0;
  return state;
}
void pushUpdate(std::uint32_t id, const engine::AudioSourceData& data) {
  if (engine::AudioBackend* audio = audioBackend()) audio->update(id, heard(data));
}
}  // namespace

AudioClip AudioSource::clip() const {
  engine::AudioSourceData* d = sourceData(id);
  return d ? d->state.clip : AudioClip{};
}
void AudioSource::setClip(AudioClip clip) {
  // Unlike the other setters this sends nothing to the backend; the new clip goes along with the
  // next play() or pushed change.
  if (engine::AudioSourceData* d = sourceData(id)) d->state.clip = clip;
}
float AudioSource::volume() const {
  engine::AudioSourceData* d = sourceData(id);
  return d ? d->state.volume : 0.0f;
}
void AudioSource::setVolume(float volume) {
  engine::AudioSourceData* d = sourceData(id);
  if (!d) return;
  // Clamped before the comparison, so asking for 1.5 on a source already at 1 ends without a
  // backend call.
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (d->state.volume == volume) return;
  d->state.volume = volume;
  pushUpdate(id, *d);
}
bool AudioSource::muted() const {
  engine::AudioSourceData* d = sourceData(id);
  return d && d->muted;
}
void AudioSource::setMuted(bool muted) {
  engine::AudioSourceData* d = sourceData(id);
  if (!d || d->muted == muted) return;
  d->muted = muted;
  // The stored flag must change first, since heard() reads it to choose the volume that is sent.
  pushUpdate(id, *d);
}
float AudioSource::pitch() const {
  engine::AudioSourceData* d = sourceData(id);
  return d ? d->state.pitch : 1.0f;
}
void AudioSource::setPitch(float pitch) {
  engine::AudioSourceData* d = sourceData(id);
  if (!d || d->state.pitch == pitch) return;
  d->state.pitch = pitch;
  pushUpdate(id, *d);
}
bool AudioSource::loop() const {
  engine::AudioSourceData* d = sourceData(id);
  return d && d->state.loop;
}
void AudioSource::setLoop(bool loop) {
  engine::AudioSourceData* d = sourceData(id);
  if (!d || d->state.loop == loop) return;
  d->state.loop = loop;
  pushUpdate(id, *d);
}
void AudioSource::play() {
  engine::AudioSourceData* d = sourceData(id);
  if (!d) return;
  // Sends the whole current state, including a clip set since the last call. A muted source is
  // still started, with volume 0.
  if (engine::AudioBackend* audio = audioBackend()) audio->play(id, heard(*d));
}
void AudioSource::stop() {
  // The lookup serves as a check that the source exists; its data is not needed to stop it.
  if (!sourceData(id)) return;
  if (engine::AudioBackend* audio = audioBackend()) audio->stop(id);
}
bool AudioSource::isPlaying() const {
  if (!sourceData(id)) return false;
  engine::AudioBackend* audio = audioBackend();
  // The answer comes from the backend, not from stored state, so without an audio backend this is
  // false even right after play().
  return audio && audio->isPlaying(id);
}
void AudioSource::playOneShot(AudioClip clip) {
  engine::AudioSourceData* d = sourceData(id);
  if (!d || !clip) return;
  // The clip travels beside the state, so the source's own clip stays as set while its volume,
  // mute and pitch go along with the one-shot.
  if (engine::AudioBackend* audio = audioBackend()) audio->playOneShot(id, clip, heard(*d));
}

// ---- report ----

void setReportValue(std::string_view key, ReportValue value) {
  // A key used before gets its value replaced. The runtime copies a new key into its own string,
  // so the view need not outlive the call.
  if (Runtime* rt = Runtime::current()) rt->setReportValue(key, std::move(value));
}

}  // namespace velmora::platform
