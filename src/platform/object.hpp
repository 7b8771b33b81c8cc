#pragma once
// Scene objects as the game sees them: a handle with a transform and optional parts. A handle
// whose object has been destroyed (at the end of the frame in which destroy was asked for) is
// detected: it converts to false and every call on it is a no-op returning defaults.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets.hpp"
#include "platform/math.hpp"

namespace velmora::platform {

class Behaviour;
class Object;
struct AudioSource;

// Which axes a move or turn is taken along.
enum class Space { World, Self };

// The mesh renderer part: a voxel model drawn with a material.
class MeshRenderer {
 public:
  explicit MeshRenderer(std::uint32_t object) : object_(object) {}
  // The material drawn with (empty: the model's palette).
  Material material() const;
  // Sets the material; an empty material means the model's own palette.
  void setMaterial(Material material);
  // Whether the model casts shadows.
  bool castsShadows() const;
  // Switches shadow casting.
  void setCastsShadows(bool on);

 private:
  std::uint32_t object_;
};

// The box collider part, in the object's local units scaled by the absolute world scale.
class BoxCollider {
 public:
  explicit BoxCollider(std::uint32_t object) : object_(object) {}
  // Whether the box is a trigger volume (reports enters, is not solid).
  bool isTrigger() const;
  // Makes the box a trigger volume or solid.
  void setTrigger(bool trigger);
  // Centre in local units.
  Vec3 center() const;
  // Size in local units.
  Vec3 size() const;

 private:
  std::uint32_t object_;
};

// The rigid body part (mass 1 by default).
class RigidBody {
 public:
  explicit RigidBody(std::uint32_t object) : object_(object) {}
  // Whether the body follows its transform instead of physics.
  bool isKinematic() const;
  // Switches between kinematic and dynamic at any time.
  void setKinematic(bool kinematic);
  // Applies an instantaneous change of momentum along world axes.
  void addImpulse(Vec3 impulse);
  // Current velocity in units per second.
  Vec3 velocity() const;
  // Sets the velocity.
  void setVelocity(Vec3 velocity);

 private:
  std::uint32_t object_;
};

// The light part (directional or point); switched on and off with its object's active flag.
class Light {
 public:
  explicit Light(std::uint32_t object) : object_(object) {}
  // Light colour.
  Color32 color() const;
  // Sets the light colour.
  void setColor(Color32 color);

 private:
  std::uint32_t object_;
};

// The particle system part.
class ParticleSystem {
 public:
  explicit ParticleSystem(std::uint32_t object) : object_(object) {}
  // Starts continuous emission.
  void play();
  // Stops continuous emission; live particles fade out.
  void stop();
  // Emits n particles at once.
  void emit(int n);
  // Whether continuous emission is on.
  bool isPlaying() const;
  // Number of live particles.
  int liveCount() const;

 private:
  std::uint32_t object_;
};

// What an interface element draws.
enum class UiKind { Panel, Image, TextureImage, Text };

// The interface element part. The element's position is its object's position in screen pixels
// from the bottom-left corner (its centre); its scale is the object's local scale.
class UiElement {
 public:
  explicit UiElement(std::uint32_t object) : object_(object) {}
  // What it draws.
  UiKind kind() const;
  // Width and height in pixels.
  Vec2 size() const;
  // Sets width and height.
  void setSize(Vec2 size);
  // Tint of an image or texture image.
  Color32 color() const;
  // Sets the tint.
  void setColor(Color32 color);
  // Sprite of an image element.
  Sprite sprite() const;
  // Sets the sprite.
  void setSprite(Sprite sprite);
  // Texture of a texture image element.
  Texture texture() const;
  // Sets the texture.
  void setTexture(Texture texture);
  // Text of a text element.
  const std::string& text() const;
  // Sets the text.
  void setText(std::string text);
  // Font size in pixels.
  int fontSize() const;
  // Sets the font size.
  void setFontSize(int size);
  // Face colour of the text.
  Color32 faceColor() const;
  // Sets the face colour.
  void setFaceColor(Color32 color);
  // Outline colour of the text.
  Color32 outlineColor() const;
  // Sets the outline colour.
  void setOutlineColor(Color32 color);
  // Whether the element catches the pointer.
  void setHitTestable(bool on);
  // Gives the keyboard focus to this text field (an element made for text entry), as a tap would.
  void focusInput();
  // Whether this text field has the keyboard focus.
  bool hasInputFocus() const;
  // Adds a click listener (a press and release on the element); listeners run in order.
  void onClick(std::function<void()> listener);
  // Adds a pointer-pressed listener.
  void onPointerDown(std::function<void()> listener);
  // Adds a pointer-released listener.
  void onPointerUp(std::function<void()> listener);

 private:
  std::uint32_t object_;
};

// A scene object handle.
class Object {
 public:
  Object() = default;
  // Engine use: wraps a raw object id (index and generation).
  explicit Object(std::uint32_t id) : id_(id) {}
  // The raw id (0 for none).
  std::uint32_t id() const { return id_; }
  // True while the object exists (destroy takes effect at the end of the frame).
  explicit operator bool() const;
  friend bool operator==(Object a, Object b) { return a.id_ == b.id_; }

  // Name.
  const std::string& name() const;
  // Renames.
  void setName(std::string name);
  // Tag ("Untagged" by default).
  const std::string& tag() const;
  // Sets the tag.
  void setTag(std::string_view tag);
  // Its own active flag.
  bool isActive() const;
  // Active and every ancestor active: only such objects run behaviours and are found.
  bool isActiveInScene() const;
  // Activates or deactivates.
  void setActive(bool active);

  // Parent (none for a root object).
  Object parent() const;
  // Makes this a child of parent (none: a root object), last in its children; the world
  // transform is kept.
  void setParent(Object parent);
  // Number of direct children (including inactive ones and ones waiting to be destroyed).
  int childCount() const;
  // Direct child i in order.
  Object child(int i) const;
  // The descendant at a path of child names below this object ("InputField/Text"), active or
  // not, the first child of that name at each step; none if a step is missing.
  Object findChild(std::string_view path) const;

  // World position.
  Vec3 position() const;
  // Sets the world position.
  void setPosition(Vec3 position);
  // Position relative to the parent.
  Vec3 localPosition() const;
  // Sets the position relative to the parent.
  void setLocalPosition(Vec3 position);
  // World rotation.
  Quat rotation() const;
  // Sets the world rotation.
  void setRotation(Quat rotation);
  // World rotation as Euler angles in [0, 360).
  Vec3 eulerDegrees() const;
  // Sets the world rotation from Euler angles.
  void setEulerDegrees(Vec3 degrees);
  // Scale relative to the parent (a negative component mirrors).
  Vec3 localScale() const;
  // Sets the local scale.
  void setLocalScale(Vec3 scale);
  // World scale (product of the local scales up the hierarchy).
  Vec3 worldScale() const;
  // Moves by delta along world axes or its own axes.
  void translate(Vec3 delta, Space space = Space::Self);
  // Turns by Euler angles about its own axes (rotation := rotation * euler) or world axes.
  void rotate(Vec3 degrees, Space space = Space::Self);

  // Whether it has a mesh renderer.
  bool hasRenderer() const;
  // Its mesh renderer (calls are no-ops without one).
  MeshRenderer renderer() const { return MeshRenderer(id_); }
  // Whether it has a box collider.
  bool hasCollider() const;
  // Adds a box collider fitting the meshes of the object and its descendants (or returns the one
  // there is).
  BoxCollider addCollider();
  // Its box collider.
  BoxCollider collider() const { return BoxCollider(id_); }
  // Removes its box collider.
  void removeCollider();
  // Whether it has a rigid body.
  bool hasRigidBody() const;
  // Adds a dynamic rigid body of mass 1 (or returns the one there is).
  RigidBody addRigidBody();
  // Its rigid body.
  RigidBody rigidBody() const { return RigidBody(id_); }
  // Removes its rigid body (the object then follows its parent again).
  void removeRigidBody();
  // Whether it has a light.
  bool hasLight() const;
  // Its light.
  Light light() const { return Light(id_); }
  // Whether it has a particle system.
  bool hasParticles() const;
  // Its particle system.
  ParticleSystem particles() const { return ParticleSystem(id_); }
  // Whether it has an interface element.
  bool hasUi() const;
  // Adds an interface element of the given kind (or returns the one there is).
  UiElement addUi(UiKind kind);
  // Its interface element.
  UiElement ui() const { return UiElement(id_); }
  // Adds an audio source with the engine's defaults (volume 1, pitch 1, no loop, no clip).
  AudioSource addAudioSource();
  // Number of audio sources.
  int audioSourceCount() const;
  // Audio source i, in the order they were added.
  AudioSource audioSource(int i) const;

  // Attaches a behaviour; it starts before its first update.
  Behaviour* attach(std::unique_ptr<Behaviour> behaviour);
  // Constructs and attaches a behaviour of type T.
  template <class T, class... Args>
  T* addBehaviour(Args&&... args) {
    return static_cast<T*>(attach(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  // Number of behaviours attached.
  int behaviourCount() const;
  // Behaviour i in the order attached.
  Behaviour* behaviourAt(int i) const;
  // The first behaviour of type T, or null.
  template <class T>
  T* behaviour() const {
    for (int i = 0; i < behaviourCount(); ++i)
      if (auto* b = dynamic_cast<T*>(behaviourAt(i))) return b;
    return nullptr;
  }

 private:
  std::uint32_t id_ = 0;
};

}  // namespace velmora::platform
