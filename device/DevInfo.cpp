#include "device/DevInfo.h"

#include "device/DeviceTypes.h"

namespace quillon::device {

void registerDeviceMetaTypes()
{
    // The search thread hands records to the tab by queued signal under this name.
    qRegisterMetaType<SDK_CONFIG_NET_COMMON_V2>("SDK_CONFIG_NET_COMMON_V2");
}

} // namespace quillon::device
