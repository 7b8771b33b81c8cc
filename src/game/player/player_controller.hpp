#pragma once
// The behaviour that makes the running character controllable: charging and releasing a jump, the
// limits of the field, lane keeping, self-righting, the run animation, the rotate buttons, and the
// contact rules that ground it, bounce it on trampolines or end the run.

#include <memory>
#include <vector>

#include "platform/assets.hpp"
#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"

namespace velmora::game {

// Lives on the character clone tagged "Player"; attached by the run restart.
class PlayerController : public platform::BehaviourOf<PlayerController> {
 public:
  // The physics parts the character gets at start are the engine's defaults, which are Bullet's:
  // mass 1, a box fitted to the character's model, friction 0.5, restitution (bounce) 0, no linear
  // or angular damping. Jump heights follow from them: an impulse of 20 at gravity -9.8 rises
  // 20 * 20 / (2 * 9.8), about 20.4 units.
  static constexpr float kMass = 1.0f;
  // Bullet's default friction of a rigid body.
  static constexpr float kFriction = 0.5f;
  // Bullet's default restitution of a rigid body.
  static constexpr float kRestitution = 0.0f;
  // Above this height the character has left the field and the run ends.
  static constexpr float kFieldTop = 25.0f;
  // How far below the field's top the highest jump peaks (world units).
  static constexpr float kApexMargin = 0.5f;
  // The depth band (z) over the track, one unit deep, in which a broken body is kept.
  static constexpr float kTrackNear = 0.2f;
  static constexpr float kTrackFar = 0.8f;
  // Turning speed of the rotate buttons, degrees per second.
  static constexpr float kTurnRate = 150.0f;
  // Upward speed (units per second) below which a body touching a top face has come to rest on
  // it rather than just left it.
  static constexpr float kRestingSpeed = 0.5f;

  // Finds what it needs, attaches its collider and rigid body, wires the rotate buttons.
  void start() override;
  // Turning, field limits, charge and release, lane keeping, self-righting, run animation.
  void update() override;
  // The contact rules: grounding, trampoline bounce, deadly contacts.
  void onContactBegin(const platform::Contact& contact) override;

  // Ends a press: jumps with the charge when on the ground and not walking in.
  void jumpKeyUp();
  // Starts a press now.
  void jumpKeyDown();
  // One step of the run animation: rocks about x and mirrors the stepping leg.
  void runAnimation(float speed);
  // Finds the two rotate buttons and registers their press and release handlers.
  void initPlayerRotate();
  // What a rotate button does: value 1 turns left, -1 right, 0 stops.
  void setPlayerRotate(float value);
  // The death effect: the dead state, a splash and a blood splatter at the top of the character;
  // once per death of this body.
  void doDeath();
  // Puts a broken character back together for a retry: its body parts in the template's pose,
  // without the rigid bodies the death gave them.
  void reassemble();
  // The largest impulse whose jump from where the character stands peaks below the top of the
  // field under the current gravity (never above maxJumpPower).
  float jumpCap() const;

  // The player object itself.
  platform::Object Player;
  // Declared for the character's list position; nothing uses it.
  int currentPlayer = 0;
  // The most recent blood-splatter clone.
  platform::Object blood;
  // The running-dust particle effect.
  platform::Object dustParticles;
  // The rigid body attached at start.
  platform::RigidBody playerRigidbody{0};
  // Declared; nothing uses it.
  platform::Vec3 playerPrevPosition;
  // Degrees of turn per second while a rotate button is held.
  float playerRotation = 0;
  // The effects source of the game controller (the splash plays on it).
  platform::AudioSource audioSource;
  // "Sounds/jump", played at every jump.
  platform::AudioClip soundJump;
  // "Sounds/splash", played on death.
  platform::AudioClip soundSplash;
  // Game time at which the current press began; 0 when no press is in progress.
  float keyHoldtime = 0;
  // Power of the last jump.
  float jumpPower = 0;
  // Reset by every run-animation step.
  float runInterval = 0;
  // Sign of the last run-animation step (-1, 1; 0 before the first).
  int runStepState = 0;
  // 0.5 divided by the track speed at start.
  float runIntervalStep = 0;
  // Declared; nothing uses it.
  float objectRotation = 0;
  // Charge gained per second of holding.
  float jumpPowerMultiplier = 10;
  // Cap of a jump's power.
  float maxJumpPower = 20;
  // The left rotate button.
  platform::Object btnLeft;
  // The right rotate button.
  platform::Object btnRight;
  // A rotate button is held: touches do not charge or release a jump.
  bool btnTrigger = false;
  // The debug text element; nothing is written to it.
  platform::Object debugText;

 private:
  // True once a fresh character has replaced this one: a run restart makes a new character while
  // this one waits for the end of the frame to be destroyed, and meanwhile its body (fallen below
  // the track, or touching something) must not end the new run.
  bool replaced();
  // Keeps a dynamic body of the broken character within the track's depth.
  void keepOnTrack(platform::Object body);

  // The template's pose of one body part, relative to the character.
  struct PartPose {
    platform::Vec3 position;
    platform::Quat rotation;
    platform::Vec3 scale;
  };
  std::vector<PartPose> partPoses_;
  // This body's death has begun (until a retry puts it back together).
  bool dying_ = false;
  bool sawDeath_ = false;
  bool replaced_ = false;
  // The missing blood splatter has been logged (once per character, not at every death).
  bool toldNoSplatter_ = false;
  std::vector<platform::Object> players_;

  // A token that lives exactly as long as this behaviour (a copy gets its own), so that button
  // handlers of a destroyed character do nothing instead of writing into freed memory.
  struct LifeToken {
    std::shared_ptr<char> alive = std::make_shared<char>();
    LifeToken() = default;
    LifeToken(const LifeToken&) : alive(std::make_shared<char>()) {}
    LifeToken& operator=(const LifeToken&) { return *this; }
  };
  LifeToken life_;
};

}  // namespace velmora::game
