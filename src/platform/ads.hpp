#pragma once
// The advertisement service.

#include <string_view>

namespace velmora::platform {

// Asks the service to show a placement; fire and forget.
void showAdvertisement(std::string_view placement);

}  // namespace velmora::platform
