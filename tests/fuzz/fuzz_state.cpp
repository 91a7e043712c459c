// libFuzzer target: the simulated devices' state file, and the state applied to a device.

#include "SimState.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json::Value devices;
    std::string error;
    const bool ok = vantry::parseStateText(std::string(reinterpret_cast<const char *>(data), size), devices, error);
    if (!ok && error.empty())
        __builtin_trap();
    if (ok) {
        // Every accepted entry must apply to a device without surprises.
        for (const std::string &mac : devices.getMemberNames()) {
            vantry::Device device;
            device.mac = mac;
            vantry::applyState(devices[mac], device);
        }
    }
    return 0;
}
