/*
 * Builds each tab's TabPolicy once and maps device-type numbers from search records and login
 * blocks to type names. Each make*Policy sets the column titles and widths, then names which
 * column holds each value. tabPolicy hands out references to function-local statics, so callers
 * may keep them for the program's life. Titles and type names are marked with QT_TRANSLATE_NOOP,
 * so the translation tools collect them but they are stored untranslated, to be translated where
 * shown.
 */
#include "device/TabPolicy.h"

#include "Vantry.h"

#include <QtGlobal>

namespace quillon::device {

namespace {

// In the logo tab, status and describe share column 3, and the IP-change failure writes there too.
// resultColumns(Logo) therefore yields just {3}. This is the only tab that hides IPC search types.
TabPolicy makeLogoPolicy()
{
    TabPolicy p;
    p.kind = TabKind::Logo;
    p.columns = {{{QT_TRANSLATE_NOOP("DeviceTable", "NO."), 50},
                  {QT_TRANSLATE_NOOP("DeviceTable", "IP Address"), 100},
                  {QT_TRANSLATE_NOOP("DeviceTable", "DevType"), 80},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Status"), 140},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Gateway"), 100},
                  {QT_TRANSLATE_NOOP("DeviceTable", "CloudID"), 120},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Version"), 280},
                  {QT_TRANSLATE_NOOP("DeviceTable", "BuildDate"), 0}}};
    p.ipColumn = 1;
    p.devTypeColumn = 2;
    p.statusColumn = 3;
    p.describeColumn = 3;
    p.gatewayColumn = 4;
    p.cloudIdColumn = 5;
    p.versionColumn = 6;
    p.buildDateColumn = 7;
    p.checkableRows = true;
    p.manualAdd = true;
    p.hideIpcTypes = true;
    p.ipChangeFailureText = QT_TRANSLATE_NOOP("IpChange", "Set Ip Fail");
    p.ipChangeFailureColumn = 3;
    p.overNetRestoreMode = SDK_OVERNET_MODE_RESTORE;
    return p;
}

// In the upgrade tab, column 3 is again both status and describe, with port and MAC in columns of
// their own. It is the only tab whose double-click edits credentials.
TabPolicy makeUpgradePolicy()
{
    TabPolicy p;
    p.kind = TabKind::Upgrade;
    p.columns = {{{QT_TRANSLATE_NOOP("DeviceTable", "NO."), 50},
                  {QT_TRANSLATE_NOOP("DeviceTable", "IP Address"), 100},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Port"), 60},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Destribe"), 140},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Mac Address"), 120},
                  {QT_TRANSLATE_NOOP("DeviceTable", "CloudID"), 120},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Version"), 280},
                  {QT_TRANSLATE_NOOP("DeviceTable", "BuildDate"), 120}}};
    p.ipColumn = 1;
    p.portColumn = 2;
    p.statusColumn = 3;
    p.describeColumn = 3;
    p.macColumn = 4;
    p.cloudIdColumn = 5;
    p.versionColumn = 6;
    p.buildDateColumn = 7;
    p.checkableRows = true;
    p.manualAdd = true;
    p.credentialChange = true;
    p.ipChangeFailureText = QT_TRANSLATE_NOOP("IpChange", "Set Ip Fail");
    p.ipChangeFailureColumn = 3;
    p.overNetRestoreMode = SDK_OVERNET_MODE_RESTORE;
    return p;
}

// In the OEMID tab, describe (2) is separate from status (3), so resultColumns(Oemid) yields {2,
// 3}. A failed IP change writes the describe cell. Rows are not checkable, there is no manual add,
// and IP changes use the SET over-net mode rather than RESTORE.
TabPolicy makeOemidPolicy()
{
    TabPolicy p;
    p.kind = TabKind::Oemid;
    p.columns = {{{QT_TRANSLATE_NOOP("DeviceTable", "NO."), 50},
                  {QT_TRANSLATE_NOOP("DeviceTable", "IP Address"), 100},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Destribe"), 150},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Status"), 150},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Mac Address"), 140},
                  {QT_TRANSLATE_NOOP("DeviceTable", "Version"), 280},
                  {QT_TRANSLATE_NOOP("DeviceTable", "BuildDate"), 120},
                  {QT_TRANSLATE_NOOP("DeviceTable", "CloudID"), 120}}};
    p.ipColumn = 1;
    p.describeColumn = 2;
    p.statusColumn = 3;
    p.macColumn = 4;
    p.versionColumn = 5;
    p.buildDateColumn = 6;
    p.cloudIdColumn = 7;
    p.ipChangeFailureText = QT_TRANSLATE_NOOP("IpChange", "change IP failed");
    p.ipChangeFailureColumn = 2;
    p.overNetRestoreMode = SDK_OVERNET_MODE_SET;
    return p;
}

// Search record types and login block types use different numberings.
constexpr const char *kSearchTypeNames[] = {
    QT_TRANSLATE_NOOP("DeviceTable", "IPC"), QT_TRANSLATE_NOOP("DeviceTable", "DVR"),
    QT_TRANSLATE_NOOP("DeviceTable", "DVR"), QT_TRANSLATE_NOOP("DeviceTable", "IPC"),
    QT_TRANSLATE_NOOP("DeviceTable", "NVR"), QT_TRANSLATE_NOOP("DeviceTable", "IPC")};
// The same index means different types in the two numberings: search type 4 is "NVR", login type 1
// is "NVR", and login type 2 is "IPC".
constexpr const char *kLoginTypeNames[] = {
    QT_TRANSLATE_NOOP("DeviceTable", "DVR"), QT_TRANSLATE_NOOP("DeviceTable", "NVR"),
    QT_TRANSLATE_NOOP("DeviceTable", "IPC"), QT_TRANSLATE_NOOP("DeviceTable", "DVR"),
    QT_TRANSLATE_NOOP("DeviceTable", "DVR"), QT_TRANSLATE_NOOP("DeviceTable", "DVR")};

// Both tables hold six names; this bound keeps every index inside them.
constexpr int kTypeCount = 6;

} // namespace

const TabPolicy &tabPolicy(TabKind kind)
{
    // Made on first use, so a caller's static initialisation never sees them unmade.
    static const TabPolicy logo = makeLogoPolicy();
    static const TabPolicy upgrade = makeUpgradePolicy();
    static const TabPolicy oemid = makeOemidPolicy();
    // Oemid breaks out to the final return, so any value, including one outside the enum, gets a
    // policy.
    switch (kind) {
    case TabKind::Logo:
        return logo;
    case TabKind::Upgrade:
        return upgrade;
    case TabKind::Oemid:
        break;
    }
    return oemid;
}

const char *searchDeviceTypeName(int type)
{
    // An out-of-range type, for example -1 or 9, reads index 1 and names "DVR".
    return kSearchTypeNames[type >= 0 && type < kTypeCount ? type : 1];
}

const char *loginDeviceTypeName(int type)
{
    // An out-of-range login type reads index 0, which also names "DVR".
    return kLoginTypeNames[type >= 0 && type < kTypeCount ? type : 0];
}

bool isIpcSearchType(int type)
{
    // The same clamp as searchDeviceTypeName, so an out-of-range type counts as 1 and is never
    // IPC. Indexes 0, 3 and 5 are exactly the "IPC" entries of kSearchTypeNames.
    const int t = type >= 0 && type < kTypeCount ? type : 1;
    return t == 0 || t == 3 || t == 5;
}

} // namespace quillon::device
