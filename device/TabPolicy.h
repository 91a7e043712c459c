#pragma once

// What differs between the three tabs' device tables and per-device steps. The table, the
// search, the login and the IP change are written once and read these values.

#include "device/TabKind.h"

#include <array>

namespace quillon::device {

inline constexpr int kColumnCount = 8;
// The column whose item names the row's record (the column argument of ReadRowRecord).
inline constexpr int kRecordColumn = 0;
// The "NO." column: the row's number, and its check box where the tab's rows are checkable.
inline constexpr int kNumberColumn = 0;

struct ColumnSpec
{
    const char *title; // untranslated; context "DeviceTable"
    int width;         // initial width in pixels; 0 keeps the view's default
};

// Each tab's values are set field by field, by name, in TabPolicy.cpp; a column the tab lacks
// is -1.
struct TabPolicy
{
    TabKind kind = TabKind::Upgrade;
    std::array<ColumnSpec, kColumnCount> columns{};
    // Cells filled from a search record or a login.
    int ipColumn = -1;
    int portColumn = -1;
    int devTypeColumn = -1;
    int macColumn = -1;
    int gatewayColumn = -1;
    int cloudIdColumn = -1;
    int versionColumn = -1;
    int buildDateColumn = -1;
    int statusColumn = -1;             // per-device outcome texts of the jobs
    int describeColumn = -1;           // the OEMID steps' read value and results ("Destribe")
    bool checkableRows = false;        // column 0 carries the job selection
    bool manualAdd = false;            // the add button and LoginDlg add mode
    bool credentialChange = false;     // double-click edits the row's user and password
    bool hideIpcTypes = false;         // search records of IPC types get no row
    const char *ipChangeFailureText{}; // untranslated; context "IpChange"
    int ipChangeFailureColumn = -1;
    int overNetRestoreMode = 0; // over-net mode for IP change types 2 and 3
};

const TabPolicy &tabPolicy(TabKind kind);

// The device type name of a search record's type (0..5; other values count as 1).
const char *searchDeviceTypeName(int type); // untranslated; context "DeviceTable"
// The device type name of a login's device information block (0..5; other values count as 0).
const char *loginDeviceTypeName(int type); // untranslated; context "DeviceTable"
// True for the search types the logo tab never lists (IPC: 0, 3, 5).
bool isIpcSearchType(int type);

} // namespace quillon::device
