#pragma once

// The logo tab's run on the one upgrade runner (UpgradeRun) with the logo tab's policy: the
// per-device package step the dispatcher runs before a worker (login, upgrade information
// record, package) and the OEMID step. GUI-free: the tab and quillonctl logo-upgrade share it.

#include "logo/LogoPackage.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillon::logo {

// Record 61 is given this long to arrive.
inline constexpr int kUpgradeInfoWaitMs = 4000;

// Reads the device's upgrade information record (command 61). Nothing on failure, with the
// SDK's last error code in *error.
std::optional<UpgradeInfo> readUpgradeInfo(int32_t loginId, int32_t *error);

// "Get Upgrade information failed,ErrorCode:<code>" (translated in the logo tab's context).
QString upgradeInfoFailedText(int32_t code);

// What one press of Modify or GetLogoPrograms hands to the run.
struct LogoRunInput
{
    PackageMode mode = PackageMode::Modify;
    QString programDir; // the working folders live below it
    QString password;   // the tab password, written into every record before a login
    bool modifyIpEnabled = false;
    int ipStartIndex = 20;
    upgrade::Pacing pacing;         // Modify: the transfer cap and the spacing of the workers
    bool oemidWriteEnabled = false; // Modify with the OEMID option on and a usable source
    QString currentOemid;
    bool allowRepeat = false;
    // Without a row click to decide it (quillonctl), the app link file follows the record
    // of the device each package is built from: its build date, and its app link record for
    // the iOS link. links holds the texts entered.
    bool appLinkPerDevice = false;
    AppLinkFields links;
    // GetLogoPrograms: each package made, on the dispatcher thread, before the next device
    // (the tab shows it, quillonctl copies it). False: the package did not reach the operator
    // and the device fails. statusText, when set, becomes the device's last text.
    std::function<bool(const QString &package, const DEV_INFO &device, QString *statusText)> packageMade;
    // Receives every device's outcome once, from any thread.
    std::shared_ptr<device::OutcomeObserver> outcomes;
};

// The run's settings for an UpgradeRunner built with upgrade::logoTabPolicy(). The package
// step writes its texts through rows, which must outlive the run.
//
// Per device, on the dispatcher thread, when the run has no package yet or in GetLogoPrograms
// mode: login (unless the record holds one), record 61, the package; a device failing any of
// them ends with its text ("Get Upgrade information failed,ErrorCode:<code>", "Make Program
// Failed") and the next device is tried. Modify builds the package once and pushes it to
// every device through the worker; GetLogoPrograms ends each device with its own package
// (outcome Success once the package is written).
upgrade::RunSettings logoRunSettings(device::RowAccess &rows, const LogoRunInput &input);

} // namespace quillon::logo
