#pragma once

// What differs between the upgrade tab's run and the logo tab's run of the same dispatcher,
// worker and transfer callback. Everything else is written once in UpgradeRun.

#include "device/TabKind.h"

namespace quillon::upgrade {

enum class PercentMode {
    Integer,      // progress * 100 / total in 64-bit integers (upgrade tab)
    FloatingPoint // progress * 1.0 / total * 100, cut towards zero, traced (logo tab)
};

struct UpgradePolicy
{
    TabKind tab;
    // Translation context of every row text of the run.
    const char *textContext;
    // The device's status column.
    int statusColumn;
    // A worker logs out an existing login and logs in afresh; otherwise it keeps a login
    // handle above 0 and logs in only without one.
    bool freshLogin;
    // The run's password overwrites the record's before the login; otherwise it is used only
    // when the record has none.
    bool passwordAlwaysFromRun;
    // Compare the device's hardware name with the program's InstallDesc "Hardware".
    bool hardwareCheck;
    // Import the run's configuration file before the transfer.
    bool configImport;
    // Append the row's oemidNotes entry to the final "Upgrade Success" / "Upgrade Fail" texts.
    bool notesInFinalText;
    PercentMode percentMode;
    // Report every device end (transfer end codes, and workers or dispatcher steps that end a
    // device without a transfer) to the run's deviceEnded hook.
    bool countEnds;
};

// UpgradeWidget: fresh login, hardware test, configuration import, notes in the final text.
const UpgradePolicy &upgradeTabPolicy();
// UpgradeLogoWidget: keeps logins, always the tab password, no hardware test or import, no
// notes, floating-point send percentage, counts finished devices.
const UpgradePolicy &logoTabPolicy();

} // namespace quillon::upgrade
