/*
 * Merges two input sources into one frame, device first, skipping whichever is absent.
 */
#include "engine/replay/injected_input.hpp"

#include "engine/runtime/runtime.hpp"

namespace velmora::engine {

void InjectedInput::poll(InputFrame& frame) {
  if (inner_) inner_->poll(frame);
  if (Runtime* runtime = Runtime::current()) runtime->takeInjectedInput(frame);
}

}  // namespace velmora::engine
