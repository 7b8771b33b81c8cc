#include "game/presentation/audio_script.hpp"

#include "platform/audio.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"

namespace velmora::game {

platform::AudioClip AudioScript::audioJump;

namespace {

// Runs on its own: takes the object by handle, so an object destroyed while the first clip plays
// ends the task instead of leaving it to touch a freed behaviour.
platform::Task playThenFollowUp(platform::Object owner) {
  if (owner.audioSourceCount() == 0) co_return;
  platform::AudioSource source = owner.audioSource(0);
  source.play();
  co_await platform::waitSeconds(source.clip().length());
  if (!owner) co_return;
  source.setClip(AudioScript::audioJump);
  source.play();
}

}  // namespace

void AudioScript::start() { playThenFollowUp(object()); }

}  // namespace velmora::game
