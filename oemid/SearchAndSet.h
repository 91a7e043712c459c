#pragma once

// The OEMID tab's "SearchAndSet" pass over one row, GUI-free so that the tab and quillonctl
// run the same steps: optional IP change, login and OEMID read, write or "OEMID Repeat", the
// H.265X switch, "dev login failed". Runs on the calling thread.

#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "oemid/OemidWriter.h"

namespace quillon::oemid {

struct SearchAndSetOptions
{
    bool setOemid = false;    // "SetOEMID"
    bool allowRepeat = false; // "allowrepeat"
    bool setConfig = false;   // "265X->264"
    bool modifyIp = false;    // Config.ini UpgradeInfo/ModifyIP
    int ipStartIndex = 20;    // Config.ini UpgradeInfo/StartIndex
    QString currentOemid = QStringLiteral("000");
    QString programDir;
    std::function<void(const QString &title, const QString &text)> inform;
    std::function<QDateTime()> now;
};

// Works on one row; its texts end in the row (the describe and status columns) and its result
// is the returned outcome: Success when everything asked for was done, OemidStepFailed for a
// read error, a refused or unverified write or an OEMID already present, ConfigImportFailed
// when the H.264 switch was refused, Skipped for a row without a record.
device::DeviceOutcome searchAndSetRow(device::RowAccess &rows, int row, const SearchAndSetOptions &options);
// Ends a row the pass was stopped before: nothing is done on the device; the row says
// "Cancelled" and the outcome is Cancelled.
device::DeviceOutcome cancelSearchAndSetRow(device::RowAccess &rows, int row);

} // namespace quillon::oemid
