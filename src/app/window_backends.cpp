#include "app/window_backends.hpp"

namespace velmora::app {

std::optional<engine::Backends> makeWindowBackends(const engine::RuntimeConfig&,
                                                   std::string& error) {
  error = "window build not available yet; use --headless";
  return std::nullopt;
}

}  // namespace velmora::app
