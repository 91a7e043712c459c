/*
 * Checks that a login reached the row's device by reading the network configuration the device
 * reports and comparing its MAC with the MAC kept in the row's record.
 */
#include "device/DeviceIdentity.h"

#include "Vantry.h"

namespace quillon::device {

namespace {
constexpr int kConfigWaitMs = 3000;
} // namespace

QString macOf(const DEV_INFO &record)
{
    return readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC);
}

Identity confirmIdentity(int32_t loginId, const DEV_INFO &record)
{
    const QString expected = macOf(record);
    if (expected.isEmpty())
        return Identity::Unknown;
    unsigned char block[NET_BLOCK_READ_SIZE] = {};
    uint32_t returned = 0;
    if (SdkGetDevConfig(loginId, SDK_CMD_NET_COMMON, -1, reinterpret_cast<char *>(block), sizeof block, &returned,
                        kConfigWaitMs) < 0)
        return Identity::Unknown;
    const QString answered = readText(block, NET_OFF_MAC, NET_LEN_MAC);
    // A device that reports no MAC gives Unknown, not Other, so an empty answer never counts as a
    // different device.
    if (answered.isEmpty())
        return Identity::Unknown;
    return answered.compare(expected, Qt::CaseInsensitive) == 0 ? Identity::Same : Identity::Other;
}

} // namespace quillon::device
