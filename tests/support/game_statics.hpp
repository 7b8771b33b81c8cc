#pragma once
// The game's process-wide holders back at their process-start values, for tests that run more
// than one game in one process.

namespace velmora::tests {

// Resets GameState, PlayState, Helper and the other class-wide fields of the game.
void resetGameStatics();

}  // namespace velmora::tests
