/*
 * Runs the logo tab's app-link probe on one device row and reports the stage it reached.
 * probeAppLink reads the row's record, optionally changes the IP and waits, logs in through
 * DeviceSession when the record holds no login, compares the build date, reads the iOS flag when
 * supported, then logs out. The updates around the login compare MAC bytes first, so they leave
 * alone a row that a new search has refilled.
 */
#include "logo/AppLinkProbe.h"

#include "device/DeviceSession.h"
#include "device/IpChange.h"
#include "device/SdkSession.h"
#include "device/TabPolicy.h"
#include "logo/AppLinkFile.h"
#include "upgrade/UpgradePolicy.h"
#include "upgrade/UpgradeTexts.h"

#include "Vantry.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <thread>

namespace quillon::logo {

namespace {

// Sleeps in short slices so a closing tab does not wait out the whole pause.
bool waitUnlessStopped(std::chrono::milliseconds duration, const std::function<bool()> &stopRequested)
{
    // Sleeps at most 20 ms at a time and checks stop before the deadline, so a stop wins even for
    // a zero wait; 1500 ms takes about 75 slices.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (stopRequested && stopRequested())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
}

// The row still holds the device the test started on.
bool sameDevice(const DEV_INFO &a, const DEV_INFO &b)
{
    // Only the MAC bytes are compared.
    return std::equal(a.netBlock + NET_OFF_MAC, a.netBlock + NET_OFF_MAC + NET_LEN_MAC, b.netBlock + NET_OFF_MAC);
}

} // namespace

QString appLinkFailedText(int32_t code)
{
    return QStringLiteral("%1,ErrorCode:%2")
        .arg(QCoreApplication::translate("UpgradeLogoWidget", "Get applink information failed"))
        .arg(code);
}

std::optional<bool> readAppLinkIos(int32_t loginId, int32_t *error)
{
    std::array<char, APP_LINK_INFO_SIZE> appLink{};
    uint32_t returned = 0;
    if (SdkGetDevConfig(loginId, SDK_CMD_APP_LINK, -1, appLink.data(), APP_LINK_INFO_SIZE, &returned, kAppLinkWaitMs) <
        1) {
        // The SDK's last error is read right after the failed call.
        if (error)
            *error = SdkGetLastError();
        return std::nullopt;
    }
    // Any nonzero byte at the iOS offset means the iOS link is shown.
    return appLink[APPLINK_OFF_IOS] != 0;
}

AppLinkProbeOutcome probeAppLink(device::RowAccess &rows, const AppLinkProbeInput &input)
{
    using Stage = AppLinkProbeOutcome::Stage;
    AppLinkProbeOutcome outcome;
    const int row = input.row;
    const int status = device::tabPolicy(TabKind::Logo).statusColumn;
    const QByteArray password = input.password.toLocal8Bit();
    auto writePassword = [&password](DEV_INFO &record) {
        device::writeText(record.szPsw, sizeof record.szPsw, password);
    };

    DEV_INFO record;
    // Without a record the outcome stays NoRecord.
    if (!rows.ReadRowRecord(row, device::kRecordColumn, &record))
        return outcome;

    if (input.modifyIpEnabled) {
        // The tab password is stored in the row before ModifyIP is called for this one row.
        rows.UpdateRowRecord(row, writePassword);
        if (device::ModifyIP(rows, TabKind::Logo, row, 1, input.ipStartIndex) < 1) {
            outcome.stage = Stage::IpChangeFailed;
            return outcome;
        }
        if (!waitUnlessStopped(input.ipChangeWait, input.stopRequested)) {
            outcome.stage = Stage::Stopped;
            return outcome;
        }
        // Re-read after the wait, so the login uses the record as the IP change left it.
        if (!rows.ReadRowRecord(row, device::kRecordColumn, &record))
            return outcome;
    }

    // A record that already holds a login (1 or more) is used as it is, and is logged out at the
    // end like a new one.
    if (record.lLoginID < 1) {
        device::SessionRule rule;
        rule.password = password;
        rule.passwordAlways = true;
        rule.textColumn = status;
        // Another device answering at the row's address would decide the link controls.
        rule.otherDeviceText = upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::OtherDevice);
        device::DeviceSession session(&rows, record, rule);
        if (!session.ok()) {
            outcome.stage = Stage::LoginFailed;
            return outcome;
        }
        session.release(); // the row holds the login until the test ends it below
        // The row keeps the login and what it reported while the test holds it (unless a
        // new search has put another device in the row meanwhile).
        rows.UpdateRowRecord(row, [&record, &writePassword](DEV_INFO &rowRecord) {
            if (!sameDevice(rowRecord, record))
                return;
            writePassword(rowRecord);
            rowRecord.lLoginID = record.lLoginID;
            std::copy(std::begin(record.deviceInfo), std::end(record.deviceInfo), std::begin(rowRecord.deviceInfo));
        });
        rows.SetCellText(row, status, upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::LoginSuccess));
    }

    outcome.stage = Stage::Decided;
    // Year, month and day are little-endian 32-bit fields of the device info; 2020, 1 and 13 pass
    // the test.
    outcome.supportsAppLink = buildDateSupportsAppLink(device::readLe32(record.deviceInfo, DEVINFO_OFF_BUILD_YEAR),
                                                       device::readLe32(record.deviceInfo, DEVINFO_OFF_BUILD_MONTH),
                                                       device::readLe32(record.deviceInfo, DEVINFO_OFF_BUILD_DAY));
    if (outcome.supportsAppLink) {
        int32_t error = 0;
        outcome.showIos = readAppLinkIos(record.lLoginID, &error);
        if (!outcome.showIos) {
            // The login stays open, as the device's own failure path leaves it.
            rows.SetCellText(row, status, appLinkFailedText(error));
            return outcome;
        }
    }

    // Reached when unsupported or when the iOS flag was read; either way the handle is closed.
    SdkLogout(record.lLoginID);
    rows.UpdateRowRecord(row, [&record](DEV_INFO &rowRecord) {
        // The handle is cleared only while the row still holds the tested device.
        if (sameDevice(rowRecord, record))
            rowRecord.lLoginID = 0;
    });
    return outcome;
}

} // namespace quillon::logo
