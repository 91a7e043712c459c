#pragma once

// What differs between the upgrade tab's run and the logo tab's run of the same dispatcher,
// worker and transfer callback. Everything else is written once in UpgradeRun.

#include "device/TabKind.h"

namespace quillon::upgrade {

enum class PercentMode {
    Integer,      // progress * 100 / total in 64-bit integers (upgrade tab)
    FloatingPoint // progress * 1.0 / total * 100, cut towards zero, traced (logo tab)
};

// The two tabs' values are set field by field in UpgradePolicy.cpp.
struct UpgradePolicy
{
    TabKind tab = TabKind::Upgrade;
    // Translation context of every row text of the run.
    const char *textContext = "UpgradeWidget";
    // The device's status column (the tab's TabPolicy::statusColumn).
    int statusColumn = -1;
    // A worker logs out an existing login and logs in afresh; otherwise it keeps a login
    // handle above 0 and logs in only without one.
    bool freshLogin = true;
    // The run's password overwrites the record's before the login; otherwise it is used only
    // when the record has none.
    bool passwordAlwaysFromRun = false;
    // Compare the device's hardware name with the program's InstallDesc "Hardware".
    bool hardwareCheck = true;
    // Import the run's configuration file before the transfer.
    bool configImport = true;
    // Append the run's OEMID note of the row to the final "Upgrade Success" / "Upgrade Fail" texts.
    bool notesInFinalText = true;
    PercentMode percentMode = PercentMode::Integer;
};

// UpgradeWidget: fresh login, hardware test, configuration import, notes in the final text.
const UpgradePolicy &upgradeTabPolicy();
// UpgradeLogoWidget: keeps logins, always the tab password, no hardware test or import, no
// notes, floating-point send percentage.
const UpgradePolicy &logoTabPolicy();

} // namespace quillon::upgrade
