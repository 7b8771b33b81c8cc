#pragma once
// Makes every game behaviour known by name to templates and the scene.

namespace velmora::game {

// Registers every behaviour of the game under its type name ("GameController", ...). Call once
// before the scene or any template is loaded.
void registerBehaviours();

}  // namespace velmora::game
