#pragma once

// Reading, writing and verifying a device's OEM identity ("ProducerInfo" through the SDK's
// JSON calls), the provisioning rule, and the H.265X switch. One implementation for the three
// tabs; the tab's OemidPolicy decides cells and texts. Every function may run on any thread
// (the upgrade and logo workers call them); rows are reached only through RowAccess.

#include "device/DevInfo.h"
#include "device/RowAccess.h"
#include "device/TabKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace quillon::oemid {

// The Base64 text of the write document must fit this many characters (a 128-byte buffer on
// the devices' side), which limits the padded plain document to 88 bytes.
inline constexpr int kMaxDataTextLength = 127;

// Everything the OEMID steps of one device need from their tab.
struct ProvisionContext
{
    device::RowAccess *rows = nullptr;
    TabKind tab = TabKind::Oemid;
    QString currentOemid = QStringLiteral("000");
    bool allowRepeat = false; // "allowrepeat" / "can repeat" / "AllowRepeat"
    QString programDir;       // the record files live below it
    // Shows a message box (OEMID tab: "Creat logfile Failed"); called on the calling thread.
    // Unset: no box.
    std::function<void(const QString &title, const QString &text)> inform;
    // The clock of the factory record; unset: the local time.
    std::function<QDateTime()> now;
    // Also receives every result text of the step (the outcome's OEMID text); may be null.
    QString *resultText = nullptr;
    // Receives the SDK's login error when the step logs in itself and fails; may be null.
    int32_t *loginError = nullptr;
    // Set when another device answered the login at the row's address (nothing was read).
    bool *otherDevice = nullptr;
};

// The compact identity document {"MAC":..,"OEMID":..} plus its line feed.
QByteArray identityDocument(const QString &pcMac, const QString &oemid);

struct WriteDocument
{
    bool ok = false;     // false: the Data text would not fit kMaxDataTextLength
    QByteArray plain;    // the identity document
    QByteArray key;      // the 8 key bytes
    QByteArray data;     // the Base64 text of the encrypted, zero-padded document
    QByteArray document; // {"Data":..} plus its line feed, as sent
};
// Builds what is written into a device with the given serial (cloud ID).
WriteDocument buildWriteDocument(const QString &pcMac, const QString &oemid, const QByteArray &serial);

// Reads the device's OEMID: "000" when it has none (Ret 109, or no ProducerInfo), the value
// for Ret 100, otherwise "err" (OEMID tab) or "err 1/2/3 %1" (other tabs); empty when the
// OEMID tab's read call failed. The OEMID tab logs in first (the handle goes to the row and
// to the job; loggedIn tells whether it worked, a failure text goes to column 2); the other
// tabs use the job's handle.
QString readDeviceOemid(const ProvisionContext &ctx, DEV_INFO *job, bool *loggedIn = nullptr);

// Reads the OEMID back after a write: the value, or "0" when the read call failed.
QString verifyDeviceOemid(const ProvisionContext &ctx, const DEV_INFO &job);

// Writes currentOemid, verifies and appends the factory record. Result: the record writer's
// (1 written, -1 record file not writable) on success, -1 when the read-back disagrees or
// fails, 0 when the device refused the write or the document would not fit.
int writeDeviceOemid(const ProvisionContext &ctx, const DEV_INFO &job);

// The provisioning rule: read; a value holding "err" is not written; "000" or allowRepeat
// writes; else "OEMID Repeat(value)". True only when written, verified and recorded.
bool provisionDevice(const ProvisionContext &ctx, DEV_INFO *job);

// Switches the device's display from H.265X to H.264; the status column shows the result.
// True when the SDK reports success (1).
bool switchToH264(device::RowAccess &rows, TabKind tab, const DEV_INFO &job);

} // namespace quillon::oemid
