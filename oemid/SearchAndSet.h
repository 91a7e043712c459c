#pragma once

// The OEMID tab's "SearchAndSet" pass over one row, GUI-free so that the tab and quillonctl
// run the same steps: optional IP change, login and OEMID read, write or "OEMID Repeat", the
// H.265X switch, "dev login failed". Runs on the calling thread.

#include "device/RowAccess.h"
#include "oemid/OemidWriter.h"

namespace quillon::oemid {

struct SearchAndSetOptions
{
    bool setOemid = false;   // "SetOEMID"
    bool allowRepeat = false; // "allowrepeat"
    bool setConfig = false;  // "265X->264"
    bool modifyIp = false;   // Config.ini UpgradeInfo/ModifyIP
    int ipStartIndex = 20;   // Config.ini UpgradeInfo/StartIndex
    QString currentOemid = QStringLiteral("000");
    QString programDir;
    std::function<void(const QString &title, const QString &text)> inform;
    std::function<QDateTime()> now;
};

// Works on one row; every outcome ends in the row's texts (column 2, column 3).
void searchAndSetRow(device::RowAccess &rows, int row, const SearchAndSetOptions &options);

} // namespace quillon::oemid
