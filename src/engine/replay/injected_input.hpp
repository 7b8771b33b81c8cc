#pragma once
// Input from a device plus what built-in players (the autoplay) queued through the platform's
// inject calls, merged in the same way the runtime merges it. Placed below a recorder, it makes
// the autoplay's touches and keys part of the recorded input like a person's.

#include <memory>

#include "engine/runtime/backends.hpp"

namespace velmora::engine {

// Polls the inner backend, then takes the current runtime's queued synthetic input.
class InjectedInput : public InputBackend {
 public:
  // inner may be null (no device: only synthetic input).
  explicit InjectedInput(std::unique_ptr<InputBackend> inner) : inner_(std::move(inner)) {}
  void poll(InputFrame& frame) override;

 private:
  std::unique_ptr<InputBackend> inner_;
};

}  // namespace velmora::engine
