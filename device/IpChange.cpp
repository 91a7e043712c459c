#include "device/IpChange.h"

#include "device/SeenDevices.h"

#include "device/TabPolicy.h"
#include "platform/Platform.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QDebug>

#include <array>
#include <cstring>

namespace quillon::device {

namespace {
constexpr int kOverNetWaitMs = 20000;
constexpr int kPcMacRoom = NET_OFF_CHANGE_FLAG - NET_OFF_PC_MAC;

bool hasNetworkData(const DEV_INFO &record)
{
    const unsigned char *block = record.netBlock;
    return readLe32(block, NET_OFF_GATEWAY) != 0 || readLe32(block, NET_OFF_MASK) != 0 ||
           !readText(block, NET_OFF_MAC, NET_LEN_MAC).isEmpty();
}

// The last address parts, in the device's own first three parts, that other devices hold: the
// other rows' (where the search found them, or where this run has moved them already) and
// every other device any search has found since the program started.
std::array<bool, 256> heldLastParts(const RowAccess &rows, int row, const DEV_INFO &own)
{
    const unsigned char *ip = own.netBlock + NET_OFF_IP;
    std::array<bool, 256> held{};
    markSeenAddresses(readText(own.netBlock, NET_OFF_MAC, NET_LEN_MAC), ip, held);
    for (int other = 0; other < kMaxRows; ++other) {
        DEV_INFO record;
        if (other == row || !rows.ReadRowRecord(other, 0, &record))
            continue;
        const unsigned char *otherIp = record.netBlock + NET_OFF_IP;
        if (std::memcmp(otherIp, ip, 3) == 0)
            held[otherIp[3]] = true;
    }
    return held;
}

// Row index + start index, cut to 8 bits, moved on past every part another device holds,
// past the gateway and past 0 and 255 (the subnet's own and its broadcast address).
unsigned char newLastPart(const RowAccess &rows, const DEV_INFO &record, int row, int startIndex)
{
    const unsigned char *ip = record.netBlock + NET_OFF_IP;
    const unsigned char *gateway = record.netBlock + NET_OFF_GATEWAY;
    std::array<bool, 256> taken = heldLastParts(rows, row, record);
    taken[0] = taken[255] = true;
    if (std::memcmp(gateway, ip, 3) == 0)
        taken[gateway[3]] = true;
    const int first = (record.nIndex + startIndex) & 0xFF;
    for (int step = 0; step < 256; ++step) {
        const int candidate = (first + step) & 0xFF;
        if (!taken[static_cast<size_t>(candidate)])
            return static_cast<unsigned char>(candidate);
    }
    return static_cast<unsigned char>(first); // a full subnet: nothing better to give
}

QString dotted(const unsigned char *ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}
} // namespace

int ModifyIP(RowAccess &rows, TabKind tab, int row, int type, int startIndex, int32_t *code)
{
    DEV_INFO record;
    if (!rows.ReadRowRecord(row, 0, &record))
        return 1;
    if (!hasNetworkData(record))
        return 0;
    const TabPolicy &policy = tabPolicy(tab);
    int mode = 0;
    if (type == 1)
        mode = SDK_OVERNET_MODE_SET;
    else if (type == 2 || type == 3)
        mode = policy.overNetRestoreMode;
    else
        return 0;

    unsigned char *ip = record.netBlock + NET_OFF_IP;
    if (type == 3) {
        ip[3] = static_cast<unsigned char>(record.savedLastIpPart);
    } else {
        record.savedLastIpPart = ip[3];
        ip[3] = newLastPart(rows, record, row, startIndex);
        if (ip[3] == record.savedLastIpPart) {
            const int32_t saved = record.savedLastIpPart;
            rows.UpdateRowRecord(row, [saved](DEV_INFO &r) { r.savedLastIpPart = saved; });
            return 1;
        }
    }

    writeLe32(record.netBlock, NET_OFF_CHANGE_FLAG, 1);
    const QByteArray pcMac = platform::pcMacAddress().toLocal8Bit();
    std::memset(record.netBlock + NET_OFF_PC_MAC, 0, kPcMacRoom);
    std::memcpy(record.netBlock + NET_OFF_PC_MAC, pcMac.constData(),
                static_cast<size_t>(std::min<int>(static_cast<int>(pcMac.size()), kPcMacRoom)));

    // The SDK gets its own copy of the block; no lock is held across the call.
    unsigned char block[NET_BLOCK_SIZE];
    std::memcpy(block, record.netBlock, sizeof block);
    const int32_t result =
        SdkSetConfigOverNet(SDK_CMD_NET_COMMON, mode, reinterpret_cast<char *>(block), NET_BLOCK_SIZE, kOverNetWaitMs);
    qDebug() << "ModifyIP nRet=" << result;

    if (result == SDK_ERR_TIMEOUT) {
        qDebug() << "ModifyIP timeout nRet=" << result;
    } else if (result != 0 && result != 1) {
        // The device keeps its address, so the record keeps it too; only the saved part moves.
        const int32_t saved = record.savedLastIpPart;
        rows.UpdateRowRecord(row, [saved](DEV_INFO &r) { r.savedLastIpPart = saved; });
        const QString text = result == SDK_ERR_NEED_REBOOT
                                 ? QCoreApplication::translate("IpChange", "Need Reboot")
                                 : QCoreApplication::translate("IpChange", policy.ipChangeFailureText);
        rows.SetCellText(row, policy.ipChangeFailureColumn, text);
        if (code)
            *code = result;
        return -1;
    }

    const QString address = dotted(ip);
    const QByteArray addressText = address.toLocal8Bit();
    rows.UpdateRowRecord(row, [&record, &addressText](DEV_INFO &r) {
        std::memcpy(r.netBlock, record.netBlock, sizeof r.netBlock);
        r.savedLastIpPart = record.savedLastIpPart;
        writeText(r.szIpaddress, sizeof r.szIpaddress, addressText);
    });
    noteDeviceAddress(readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC), ip);
    rows.SetCellText(row, policy.ipColumn, address);
    return 1;
}

} // namespace quillon::device
