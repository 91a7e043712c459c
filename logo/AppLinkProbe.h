#pragma once

// The logo tab's app-link probe, run when the operator clicks a device row: optional IP change,
// login with the tab password, the build-date decision on the app download link, the app link
// record (command 186) and logout. GUI-free and blocking: the tab runs it off the GUI thread
// and applies the outcome to its controls there.

#include "device/RowAccess.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quillon::logo {

// The app link record is given this long to arrive.
inline constexpr int kAppLinkWaitMs = 2000;
// A device whose address was just changed gets this long before the login.
inline constexpr std::chrono::milliseconds kAppLinkProbeIpWait{1500};

struct AppLinkProbeInput
{
    int row = -1;
    QString password; // the tab password, written into the row's record before a login
    bool modifyIpEnabled = false;
    int ipStartIndex = 20;
    std::chrono::milliseconds ipChangeWait = kAppLinkProbeIpWait;
    // Polled during the waits: true ends the test early without a decision.
    std::function<bool()> stopRequested;
};

struct AppLinkProbeOutcome
{
    enum class Stage {
        NoRecord,       // the row has no device (any more)
        IpChangeFailed, // the IP change did not succeed; the row shows why
        LoginFailed,    // the row shows the login error text (or that another device answered)
        Stopped,        // stopRequested during the wait
        Decided,        // the build date was compared
    };
    Stage stage = Stage::NoRecord;
    // Decided: the device's build date is on or after the first that accepts the link file.
    bool supportsAppLink = false;
    // Decided, supported and record 186 read: whether the device shows an iOS link. Unset
    // when the record could not be read (the row shows "Get applink information failed,...").
    std::optional<bool> showIos;
};

// Runs the test on the row's device. Texts go to the row's status cell through rows; the
// row's record keeps the login handle only while the test needs it.
AppLinkProbeOutcome probeAppLink(device::RowAccess &rows, const AppLinkProbeInput &input);

// Reads the app link record (command 186) of a logged-in device: whether it shows an iOS
// link. Nothing on failure, with the SDK's last error code in *error.
std::optional<bool> readAppLinkIos(int32_t loginId, int32_t *error);

// "Get applink information failed,ErrorCode:<code>" (translated in the logo tab's context).
QString appLinkFailedText(int32_t code);

} // namespace quillon::logo
