#include "device/TabPolicy.h"

#include "Vantry.h"

#include <QtGlobal>

namespace quillon::device {

namespace {

const TabPolicy kLogoPolicy{TabKind::Logo,
                            {{{QT_TRANSLATE_NOOP("DeviceTable", "NO."), 50},
                              {QT_TRANSLATE_NOOP("DeviceTable", "IP Address"), 100},
                              {QT_TRANSLATE_NOOP("DeviceTable", "DevType"), 80},
                              {QT_TRANSLATE_NOOP("DeviceTable", "Status"), 140},
                              {QT_TRANSLATE_NOOP("DeviceTable", "Gateway"), 100},
                              {QT_TRANSLATE_NOOP("DeviceTable", "CloudID"), 120},
                              {QT_TRANSLATE_NOOP("DeviceTable", "Version"), 280},
                              {QT_TRANSLATE_NOOP("DeviceTable", "BuildDate"), 0}}},
                            /*ip*/ 1,
                            /*port*/ -1,
                            /*devType*/ 2,
                            /*mac*/ -1,
                            /*gateway*/ 4,
                            /*cloudId*/ 5,
                            /*version*/ 6,
                            /*buildDate*/ 7,
                            /*status*/ 3,
                            /*describe*/ 3,
                            /*checkable*/ true,
                            /*manualAdd*/ true,
                            /*credentialChange*/ false,
                            /*hideIpc*/ true,
                            QT_TRANSLATE_NOOP("IpChange", "Set Ip Fail"),
                            3,
                            SDK_OVERNET_MODE_RESTORE};

const TabPolicy kUpgradePolicy{TabKind::Upgrade,
                               {{{QT_TRANSLATE_NOOP("DeviceTable", "NO."), 50},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "IP Address"), 100},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "Port"), 60},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "Destribe"), 140},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "Mac Address"), 120},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "CloudID"), 120},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "Version"), 280},
                                 {QT_TRANSLATE_NOOP("DeviceTable", "BuildDate"), 120}}},
                               /*ip*/ 1,
                               /*port*/ 2,
                               /*devType*/ -1,
                               /*mac*/ 4,
                               /*gateway*/ -1,
                               /*cloudId*/ 5,
                               /*version*/ 6,
                               /*buildDate*/ 7,
                               /*status*/ 3,
                               /*describe*/ 3,
                               /*checkable*/ true,
                               /*manualAdd*/ true,
                               /*credentialChange*/ true,
                               /*hideIpc*/ false,
                               QT_TRANSLATE_NOOP("IpChange", "Set Ip Fail"),
                               3,
                               SDK_OVERNET_MODE_RESTORE};

const TabPolicy kOemidPolicy{TabKind::Oemid,
                             {{{QT_TRANSLATE_NOOP("DeviceTable", "NO."), 50},
                               {QT_TRANSLATE_NOOP("DeviceTable", "IP Address"), 100},
                               {QT_TRANSLATE_NOOP("DeviceTable", "Destribe"), 150},
                               {QT_TRANSLATE_NOOP("DeviceTable", "Status"), 150},
                               {QT_TRANSLATE_NOOP("DeviceTable", "Mac Address"), 140},
                               {QT_TRANSLATE_NOOP("DeviceTable", "Version"), 280},
                               {QT_TRANSLATE_NOOP("DeviceTable", "BuildDate"), 120},
                               {QT_TRANSLATE_NOOP("DeviceTable", "CloudID"), 120}}},
                             /*ip*/ 1,
                             /*port*/ -1,
                             /*devType*/ -1,
                             /*mac*/ 4,
                             /*gateway*/ -1,
                             /*cloudId*/ 7,
                             /*version*/ 5,
                             /*buildDate*/ 6,
                             /*status*/ 3,
                             /*describe*/ 2,
                             /*checkable*/ false,
                             /*manualAdd*/ false,
                             /*credentialChange*/ false,
                             /*hideIpc*/ false,
                             QT_TRANSLATE_NOOP("IpChange", "change IP failed"),
                             2,
                             SDK_OVERNET_MODE_SET};

// Search record types and login block types use different numberings.
constexpr const char *kSearchTypeNames[] = {
    QT_TRANSLATE_NOOP("DeviceTable", "IPC"), QT_TRANSLATE_NOOP("DeviceTable", "DVR"),
    QT_TRANSLATE_NOOP("DeviceTable", "DVR"), QT_TRANSLATE_NOOP("DeviceTable", "IPC"),
    QT_TRANSLATE_NOOP("DeviceTable", "NVR"), QT_TRANSLATE_NOOP("DeviceTable", "IPC")};
constexpr const char *kLoginTypeNames[] = {
    QT_TRANSLATE_NOOP("DeviceTable", "DVR"), QT_TRANSLATE_NOOP("DeviceTable", "NVR"),
    QT_TRANSLATE_NOOP("DeviceTable", "IPC"), QT_TRANSLATE_NOOP("DeviceTable", "DVR"),
    QT_TRANSLATE_NOOP("DeviceTable", "DVR"), QT_TRANSLATE_NOOP("DeviceTable", "DVR")};

constexpr int kTypeCount = 6;

} // namespace

const TabPolicy &tabPolicy(TabKind kind)
{
    switch (kind) {
    case TabKind::Logo:
        return kLogoPolicy;
    case TabKind::Upgrade:
        return kUpgradePolicy;
    case TabKind::Oemid:
        break;
    }
    return kOemidPolicy;
}

const char *searchDeviceTypeName(int type)
{
    return kSearchTypeNames[type >= 0 && type < kTypeCount ? type : 1];
}

const char *loginDeviceTypeName(int type)
{
    return kLoginTypeNames[type >= 0 && type < kTypeCount ? type : 0];
}

bool isIpcSearchType(int type)
{
    const int t = type >= 0 && type < kTypeCount ? type : 1;
    return t == 0 || t == 3 || t == 5;
}

} // namespace quillon::device
