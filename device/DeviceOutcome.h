#pragma once

// A device's result of a run, as a value. Every device that ends in a run (the upgrade and logo
// runs, the OEMID pass, quillonctl) produces exactly one DeviceOutcome, handed to one
// OutcomeObserver. Counters, exit codes, run reports and "retry the failed" read outcomes;
// the status texts are for people and never decide anything.
//
// An outcome names its device twice: by row (valid while the table is not searched again)
// and by identity (MAC first: it survives a new search and an IP change).

#include "device/DevInfo.h"
#include "device/TabKind.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace quillon::device {

// What the device's run came to. Everything but Success is a failure, except Skipped and
// Cancelled.
enum class OutcomeKind {
    Success,            // the run's work was done (upgraded, or provisioned in the OEMID pass)
    LoginFailed,        // sdkCode: the login error
    IpChangeFailed,     // the new address was refused
    HardwareMismatch,   // the device's hardware name differs from the program's
    ConfigImportFailed, // the transfer succeeded but the configuration file did not go in (sdkCode)
    OemidStepFailed,    // read, write, verify or record of the OEMID failed, or it was present
    PackageStepFailed,  // the per-device logo package could not be built
    TransferError,      // the device ended the transfer with an error code (sdkCode)
    TransferFailed,     // the transfer did not start (sdkCode: the SDK's last error) or ended in failure
    Skipped,            // nothing was attempted on the device (no record, or already on the version)
    OldVersion,         // after "Upgrade Success" the device came back with another version
    NotBack,            // after "Upgrade Success" the device was not found again in time
    Cancelled           // the run was stopped before the device's turn, or before it flashed
};

// How far the device got: the last step started.
enum class RunStage { Queued, IpChange, Package, Login, Oemid, HardwareCheck, ConfigImport, Transfer, Verify, Done };

// Who the device is, before the run changed anything. Type, version and build date are what
// its table row shows: the search's (type names of the search), or for a row added through a
// login the login's; the hardware is the login's. Empty when unknown.
struct DeviceIdentity
{
    QString mac;
    QString ip;
    QString cloudId;
    QString deviceType; // untranslated type name ("DVR", "NVR", "IPC")
    QString hardware;
    QString version;
    QString buildDate;
};

struct DeviceOutcome
{
    TabKind tab = TabKind::Upgrade;
    int row = -1;
    DeviceIdentity device;
    RunStage stage = RunStage::Queued;
    OutcomeKind kind = OutcomeKind::Skipped;
    int sdkCode = 0;    // the SDK's code behind the kind; 0 when none
    QString statusText; // the status cell's last text of the run (translated, for people)
    QString oemidText;  // the OEMID step's result text; empty when the run had no OEMID step
    // What the status text leaves out, for people: why the step failed, or where its output
    // went (a package's path). The status cell's tool tip and the report's detail.
    QString detail;
    // In UTC: workers take them without the C library's time-zone code; the report shows
    // local times.
    QDateTime started; // when the run took the device up
    QDateTime ended;
    int attempts = 1;     // attempts the run made on the device (retries included)
    QString versionAfter; // read back after the upgrade; empty when not checked
    QString buildDateAfter;
    QDateTime verified; // when the check after the upgrade found the device on its version

    bool succeeded() const { return kind == OutcomeKind::Success; }
    bool failed() const
    {
        return kind != OutcomeKind::Success && kind != OutcomeKind::Skipped && kind != OutcomeKind::Cancelled;
    }
};

// Receives each device's outcome once, on whatever thread the device ended (a worker, the
// dispatcher, an SDK callback thread or the GUI thread). Implementations lock what they keep.
class OutcomeObserver
{
public:
    virtual ~OutcomeObserver() = default;
    virtual void deviceEnded(const DeviceOutcome &outcome) = 0;
};

// Stable untranslated names (reports, logs, quillonctl): "success", "login-failed", ...
const char *outcomeKindName(OutcomeKind kind);
const char *runStageName(RunStage stage);

// The identity a record carries: MAC (network block), IP, cloud ID, and what a login filled in.
DeviceIdentity identityOf(const DEV_INFO &record);
// Fills in type, hardware, version and build date from a login's device information block.
void takeLoginInfo(DeviceIdentity *identity, const DEV_INFO &record);

} // namespace quillon::device

Q_DECLARE_METATYPE(quillon::device::DeviceOutcome)
Q_DECLARE_METATYPE(quillon::device::OutcomeKind)
