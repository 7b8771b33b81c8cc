#pragma once
// Start-up repairs of the stored progress that do not belong to the content catalogue.

#include <string>

namespace velmora::game {

// Creates the installation identifier "uniqueid" when it is missing: the MD5 digest, in 32
// lowercase hex digits, of the local date and time, "_", the device identifier, "_" and 128 bits
// of the operating system's randomness. A stored identifier is never replaced.
void createInstallationId();

}  // namespace velmora::game
