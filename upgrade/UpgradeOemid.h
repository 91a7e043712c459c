#pragma once

// The OEMID step of an upgrade run, for front ends without the tab's OEMID state
// (quillonctl): reads the OEMID source beside the program and wraps the OEMID writer's
// provisioning rule as the run's provision hook.

#include "upgrade/UpgradeRun.h"

#include <QByteArray>
#include <QString>

namespace quillon::upgrade {

struct OemidSource
{
    QString status;   // "nofile", "novalue", "nodata", "others", or the value's word
    QByteArray error; // for "others"
    QString oemid;    // the OEMID to write
};

struct OemidStep
{
    QString currentOemid;
    bool allowRepeat = false;
};

// Reads "<program dir>/license.db" as the tabs do.
OemidSource readUpgradeOemidSource();

// The provision hook: read, write, verify and record, with the upgrade tab's texts and notes.
std::function<bool(device::RowAccess &, DEV_INFO &)> makeOemidProvision(const OemidStep &step);

} // namespace quillon::upgrade
