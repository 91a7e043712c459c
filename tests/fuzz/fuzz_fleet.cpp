// libFuzzer target: the simulated LAN's fleet file, every member's checks included.

#include "SimFleet.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vantry::Fleet fleet;
    std::string error;
    const bool ok = vantry::parseFleet(std::string(reinterpret_cast<const char *>(data), size), fleet, error);
    // A refused fleet is empty and says why; an accepted one stays within its device limit.
    if (ok ? fleet.devices.size() > 1024 : (!fleet.devices.empty() || error.empty()))
        __builtin_trap();
    return 0;
}
