#pragma once

// What a simulated device checks in an upgrade file it has received: a zip archive with an
// InstallDesc for this hardware; for a logo package also the U-Boot image header and the
// filesystem behind it.

#include "SimFleet.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantry {

struct PackageCheck
{
    int32_t code = 0; // 0: accepted; otherwise the upgrade error code the device reports
    bool logo = false;
    std::string softwareVersion; // named by the program's InstallDesc, else empty
    std::optional<BuildDate> buildDate;
};

// A logo image (header and filesystem) must be smaller than the device's logo area, as the
// program checks before it sends one; a larger one would overwrite what follows the area.
PackageCheck checkPackage(const std::string &path, const std::string &hardware, const LogoArea &logoArea = {});

} // namespace vantry
