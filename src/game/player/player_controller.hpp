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
  // The death effect: the dead state, a splash and a blood splatter at the top of the character.
  void doDeath();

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
  // Degrees of turn per frame while a rotate button is held.
  float playerRotation = 0;
  // The effects source of the game controller (the splash plays on it).
  platform::AudioSource audioSource;
  // "Sounds/jump"; nothing plays it.
  platform::AudioClip soundJump;
  // "Sounds/splash", played on death.
  platform::AudioClip soundSplash;
  // Game time at which the current press began; 0 when no press is in progress.
  float keyHoldtime = 0;
  // Power of the last jump.
  float jumpPower = 0;
  // Jumps this character made (published in the run report as "jumps").
  int jumpsMade_ = 0;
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
