#pragma once
// Turns whatever a loader raises while reading file content into the one LoadError that names the
// file, so that a library error no check foresaw (a number out of range, an allocation a lying
// header asked for) ends a load in one line rather than the game.

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace velmora::engine {

// Runs load(); a LoadError passes unchanged, any other exception becomes LoadError(file, ...).
template <class F>
auto guardedLoad(const std::string& file, F&& load) {
  try {
    return load();
  } catch (const platform::LoadError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw platform::LoadError(file, "too large to load");
  } catch (const std::exception& e) {
    std::string line;
    for (char c : std::string_view(e.what())) {
      line += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
    throw platform::LoadError(file, "cannot be read: " + line);
  }
}

}  // namespace velmora::engine
