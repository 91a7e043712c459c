#pragma once

// The row texts of an upgrade run and the upgrade error-code table, translated in the
// context of the tab the run belongs to ("UpgradeWidget" or "UpgradeLogoWidget").

#include <QString>

namespace quillon::upgrade {

struct UpgradePolicy;

enum class RowText {
    LoginSuccess,    // "Login Success"
    InvalidHardware, // "Invalid hardware"
    UpgradeFailed,   // "Upgrade Failed" (the transfer did not start; shown with ",<code>")
    StartUpgrade,    // "Start Upgrade"
    UpgradeSuccess,  // "Upgrade Success"
    UpgradeFail,     // "Upgrade Fail"
    UpgradeProgress, // "Upgrade Progress:"
    SendProgress,    // "Send Progress:"
    OtherDevice,     // another device answered the login at the row's address
    Cancelled,       // "Cancelled": the run was stopped before the device flashed
    AlreadyCurrent,  // "Already on %1; skipped" (the device runs the program's version)
    RetryWait,       // "%1 (try %2 of %3 in %4 s)": a recoverable failure, tried again
    FlashingOnStop,  // "%1 (stopping: waiting for the flashing to end)": a stopped run never cuts a device off
    NoProgram        // "No program for hardware %1": a run of a program per hardware has none for the device's
};

// The translated row text in the policy's context.
QString rowText(const UpgradePolicy &policy, RowText text);

// The translated text of an upgrade end code below -2; codes outside the table give
// "Unknow error".
QString upgradeErrorText(const UpgradePolicy &policy, int code);

} // namespace quillon::upgrade
