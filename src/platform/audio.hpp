#pragma once
// Audio sources on scene objects: clip, volume, pitch, loop, play, stop and one-shots.

#include <cstdint>

#include "platform/assets.hpp"

namespace velmora::platform {

// An audio source handle (added with Object::addAudioSource).
struct AudioSource {
  std::uint32_t id = 0;
  // True when the handle names a source.
  explicit operator bool() const { return id != 0; }
  // The clip played by play().
  AudioClip clip() const;
  // Sets the clip (does not start or stop playing).
  void setClip(AudioClip clip);
  // Volume, 0 to 1.
  float volume() const;
  // Sets the volume (takes effect at once, also while playing).
  void setVolume(float volume);
  // Whether the source is muted: it plays on silently, its volume stays as set.
  bool muted() const;
  // Mutes or unmutes the source (takes effect at once, also for what is playing).
  void setMuted(bool muted);
  // Pitch (1 is the clip's own).
  float pitch() const;
  // Sets the pitch.
  void setPitch(float pitch);
  // Whether play() loops the clip.
  bool loop() const;
  // Sets looping.
  void setLoop(bool loop);
  // Plays the clip from its start (restarts it when it is playing).
  void play();
  // Stops the clip.
  void stop();
  // Whether the clip is playing.
  bool isPlaying() const;
  // Plays a clip once on this source without interrupting what it is playing.
  void playOneShot(AudioClip clip);
  friend bool operator==(AudioSource, AudioSource) = default;
};

}  // namespace velmora::platform
