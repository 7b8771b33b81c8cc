#pragma once
// Lasting storage for the stored-data folder of the WebAssembly build: the folder lives in
// memory, mounted over IndexedDB; it is read from IndexedDB once before the game starts and
// written back after every commit of the settings store and when the page is hidden or left
// (pagehide). IndexedDB is asynchronous: a commit becomes lasting some milliseconds after it
// returns; the page keeps figures of how long (window.velmoraStore).

#include <string>

namespace velmora::engine {

// Mounts the folder over IndexedDB and reads what is kept there; then calls the exported C
// function named ready (the game's start, kept alive for the page) from the browser's event loop.
void loadStoredFiles(const std::string& folder, const std::string& ready);
// Writes the folder back to IndexedDB now, or as soon as the write in progress is done.
void persistStoredFiles();

}  // namespace velmora::engine
