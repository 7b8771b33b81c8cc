#pragma once
// The system side of the WebAssembly build: a random device identifier made once and kept in
// the stored data folder (the browser has no machine id), the local time as the browser has it,
// addresses opened with window.open in a new tab, and the (absent) advertisement service.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// The identifier kept in file, made (32 random lowercase hex digits) and written there when the
// file does not hold one.
std::string storedDeviceIdentifier(const std::string& file);

// The system backend of the browser build; the identifier lives in dataDir.
std::unique_ptr<SystemBackend> makeBrowserSystem(std::string dataDir,
                                                 std::function<void(std::string_view)> log);

}  // namespace velmora::engine
