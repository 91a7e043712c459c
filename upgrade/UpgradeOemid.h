#pragma once

// The OEMID step of a run (upgrade or logo tab, and quillonctl): reads the OEMID source beside
// the program and wraps the OEMID writer's provisioning rule as the run's provision hook, in
// the texts and cells of the run's tab.

#include "upgrade/UpgradeRun.h"

#include <QByteArray>
#include <QString>

namespace quillon::oemid {
class OemidSource;
}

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
    TabKind tab = TabKind::Upgrade; // whose texts, cells and rules the step follows
};

// Reads "<program dir>/license.db" as the tab does.
OemidSource readUpgradeOemidSource(TabKind tab = TabKind::Upgrade);
// What a source read shows: its status, error and OEMID.
OemidSource sourceState(const oemid::OemidSource &source);

// The provision hook: read, write, verify and record, in the step's tab's texts; the upgrade
// tab also keeps each result as the row's note for the final text.
std::function<bool(device::RowAccess &, DEV_INFO &, QString *)> makeOemidProvision(const OemidStep &step);

} // namespace quillon::upgrade
