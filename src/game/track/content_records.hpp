#pragma once
// The records of the content catalogue: characters, obstacles and worlds. Built once at start-up
// and never changed afterwards.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/assets.hpp"

namespace velmora::game {

// A selectable character (or, at index 54, the coin gift) of the character menu.
class Characters {
 public:
  // Identifier in stored keys: 54 for the coin gift, 100 or more for real characters.
  std::int32_t index = 0;
  // The character's template.
  platform::Template gameObject;
  // Display name.
  std::string name;
  // Track speed while on the ground.
  float scrollSpeed = 0;
  // Track speed while in the air.
  float jumpSpeed = 0;
  // Price in coins; 0 is free.
  std::int32_t price = 0;

  // Stores the arguments into the fields.
  Characters(std::int32_t newIndex, platform::Template newObject, std::string newName,
             float newScrollSpeed, float newJumpSpeed, std::int32_t newPrice)
      : index(newIndex),
        gameObject(newObject),
        name(std::move(newName)),
        scrollSpeed(newScrollSpeed),
        jumpSpeed(newJumpSpeed),
        price(newPrice) {}
  // Comparison kept for completeness; no list is sorted by it.
  int CompareTo(const Characters&) const { return 1; }
};

// An obstacle template with its catalogue flag.
class Obstacles {
 public:
  // The obstacle template.
  platform::Template gameObject;
  // Catalogue flag; nothing reads it.
  bool kinematic = false;

  // Stores the arguments into the fields.
  Obstacles(platform::Template newObject, bool newKinematic)
      : gameObject(newObject), kinematic(newKinematic) {}
  // Comparison kept for completeness; no list is sorted by it.
  int CompareTo(const Obstacles&) const { return 1; }
};

// A world of the world menu.
class Worlds {
 public:
  // World identifier, stored as "World.index".
  std::int32_t index = 0;
  // Display name, stored as "World.name".
  std::string name;
  // Short name, stored as "World.nickname".
  std::string nickname;
  // Vertical gravity, stored as "World.gravity".
  float gravity = 0;
  // Picture for the world menu (empty when the asset is missing).
  platform::Texture texture;

  // Stores the arguments into the fields.
  Worlds(std::int32_t newIndex, std::string newName, std::string newNickname, float newGravity,
         platform::Texture newTexture)
      : index(newIndex),
        name(std::move(newName)),
        nickname(std::move(newNickname)),
        gravity(newGravity),
        texture(newTexture) {}
  // Comparison kept for completeness; no list is sorted by it.
  int CompareTo(const Worlds&) const { return 1; }
};

}  // namespace velmora::game
