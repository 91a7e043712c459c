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
};

// What reading a device's OEMID found. The texts the tabs show for it ("000", "err",
// "err 1/2/3 %1") are made from it by readValueText.
struct OemidRead
{
    enum class Kind {
        Held,          // the device holds `value` (Ret 100)
        None,          // the device holds no OEMID (Ret 109, no ProducerInfo, or "000")
        NoHandle,      // no login to read with; `code`: the handle
        CallFailed,    // the read call failed; `code`: its result
        UnexpectedRet, // the reply's Ret was neither (an unparsable reply has Ret 0); `code`: Ret
        Unconvertible, // a reply member of a type that does not convert
        NoLogin,       // the read's own login failed; `code`: the SDK's login error
        OtherDevice,   // another device answered the read's own login at the row's address
    };
    Kind kind = Kind::NoLogin;
    QString value;
    int32_t code = 0;

    // A login the read could use: the device was reached.
    bool reached() const { return kind != Kind::NoLogin && kind != Kind::OtherDevice; }
};

// The read as the tab shows it: the value, "000" for none, "err 1/2/3 %1" (upgrade and logo
// tabs) or "err" (OEMID tab) for a failed read; empty where the tab's read left it so (the
// OEMID tab's failed call; an unconvertible member outside the logo tab).
QString readValueText(TabKind tab, const OemidRead &read);
// The tab's rule refuses to write after this read: a failed read its value text marks "err".
bool isReadError(TabKind tab, const OemidRead &read);
// "OEMID Repeat(%1)" with the read's value text: the device holds an OEMID, allowRepeat is off.
QString repeatText(TabKind tab, const OemidRead &read);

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

// Reads the device's OEMID; a value read is shown in the row's result cell. The OEMID tab
// logs in first (the handle goes to the row and to the job, a failure text to the result
// cell); the other tabs use the job's handle.
OemidRead readDeviceOemid(const ProvisionContext &ctx, DEV_INFO *job);

// Reads the OEMID back after a write: the value, or "0" when the read call failed.
QString verifyDeviceOemid(const ProvisionContext &ctx, const DEV_INFO &job);

// Writes currentOemid, verifies and appends the factory record. Result: the record writer's
// (1 written, -1 record file not writable) on success, -1 when the read-back disagrees or
// fails, 0 when the device refused the write or the document would not fit.
int writeDeviceOemid(const ProvisionContext &ctx, const DEV_INFO &job);

// The provisioning rule: read; a failed read is not written; none or allowRepeat writes;
// else "OEMID Repeat(value)". True only when written, verified and recorded.
bool provisionDevice(const ProvisionContext &ctx, DEV_INFO *job);

// Switches the device's display from H.265X to H.264; the status column shows the result.
// True when the SDK reports success (1).
bool switchToH264(device::RowAccess &rows, TabKind tab, const DEV_INFO &job);

} // namespace quillon::oemid
