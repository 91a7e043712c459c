#pragma once

// What every run command of quillonctl shows and leaves behind, written once: the device
// lines while the run goes (plain lines, a live view redrawn in place on a terminal, or JSON
// lines with --json), the final line per device and the summary, the run report (--report
// FILE), and the devices a retry takes (--retry-failed REPORT); also the devices a run takes
// (--all or --ip) and the one runner it goes on.

#include "tools/quillonctl/CommandLine.h"

#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "device/RowStore.h"
#include "device/RunReport.h"
#include "device/SdkSession.h"
#include "device/TabPolicy.h"
#include "run/RunFeatures.h"
#include "run/RunLedger.h"
#include "run/Selection.h"
#include "upgrade/UpgradeRun.h"

#include "Vantry.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace quillon::ctl {

struct RunOutputOptions
{
    QString reportPath;   // --report FILE: CSV, or JSON for a ".json" name
    QString retryReport;  // --retry-failed REPORT: only the devices that failed there
    bool json = false;    // --json: progress as JSON lines
    bool verbose = false; // --verbose: plain lines show every text, each progress figure too
    bool live = false;    // standard output is a terminal (and no --json): a view redrawn in place
};

// The hardware name a device reports at login (a search does not carry it), or why there is
// none, in brackets: the login's error, or another device answering at a shared address.
QString hardwareOf(const SDK_CONFIG_NET_COMMON_V2 &found, const QString &password);
// True when hardwareOf named the hardware.
inline bool isHardwareName(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('('));
}

// One JSON object on one line of standard output (--json).
void printJsonLine(const QJsonObject &object);

// The options a run command adds to its own.
QStringList runValueOptions();
QStringList runFlagOptions();
RunOutputOptions runOutputOptions(const Arguments &arguments);

// --verify-seconds N and --retries N (Config.ini [UpgradeInfo] VerifySeconds and Retries when
// absent), --skip-current: what a device run does beyond the tab's Part.
QStringList runFeatureValueOptions();
QStringList runFeatureFlagOptions();
// False with a usage message for a value that is no number in range.
bool runFeaturesFrom(const Arguments &arguments, const QString &programVersion, run::RunFeatures *features,
                     QString *error);

// The addresses --ip names (run::requestedAddresses); false with a usage message.
bool wantedAddresses(const Arguments &arguments, QStringList *wanted, QString *error);

// How a command's lines name a found device, and which row it was listed in.
run::ListedDevice listedFound(int row, const SDK_CONFIG_NET_COMMON_V2 &found);

// The devices a run command works on: the LAN's devices as its tab lists them, and the rows
// the run takes with their MACs and labels (run::selectDevices).
struct RunDevices
{
    device::RowStore rows;
    run::Selection selection;
};

// Takes `listed` for the run (the rows at `wanted`, every row when empty, less those
// --retry-failed leaves out). Returns -1 when there are rows to run, otherwise the command's
// exit code, after saying why: `deviceNoun` and `noDeviceText` as for RunDeviceChoice.
int selectRunDevices(const QString &command, const QList<run::ListedDevice> &listed, const QStringList &wanted,
                     const RunOutputOptions &output, const QString &deviceNoun, const QString &noDeviceText,
                     run::Selection *selection);

// How a run command lists and takes its devices.
struct RunDeviceChoice
{
    QString command;                                              // for messages: "upgrade", "logo-upgrade"
    TabKind tab;                                                  // whose row texts the rows get
    QString deviceNoun;                                           // "no <noun> found at <address>"
    QString noDeviceText;                                         // when no device is taken
    std::function<bool(const SDK_CONFIG_NET_COMMON_V2 &)> listed; // which found devices the tab lists
};

// Searches the LAN and fills `devices`: the rows the tab lists in search order, and the
// selection (selectRunDevices).
// Returns -1 when there are rows to run, otherwise the command's exit code, after saying why.
int takeRunDevices(const RunDeviceChoice &choice, const QStringList &wanted, const RunOutputOptions &output,
                   RunDevices *devices);

// Listens to a headless run's rows and observes its outcomes: shows the run as the options
// say and knows when every device has ended. Its ledger keeps each device's last outcome, the
// tally, the report's rows and the exit code.
class RunView : public device::CellTextListener, public device::OutcomeObserver
{
public:
    // `selection`: the rows taken, their devices and how each is named. Listens to the store
    // until destroyed.
    RunView(device::RowStore &store, int ipColumn, int statusColumn, const RunOutputOptions &options,
            const run::Selection &selection);
    ~RunView() override;

    // This view as the run's observer (RunSettings::outcomes); the view must outlive the run.
    std::shared_ptr<device::OutcomeObserver> observer()
    {
        return std::shared_ptr<device::OutcomeObserver>(this, [](device::OutcomeObserver *) {});
    }

    // Rows queued or running and how many of them work, for the summary (the runner's counts).
    void setCounts(std::function<std::pair<int, int>()> counts) { m_ledger.setCounts(std::move(counts)); }
    // Runs the event loop until every row taken has its outcome, or until left (leave()).
    void wait();
    // The operator stopped the run (the first Ctrl-C or SIGTERM): says what happens to the
    // devices still flashing.
    void stopping(int signalNumber, const QList<int> &flashingRows);
    // The second Ctrl-C: the devices still flashing are left to finish alone; says which, and
    // ends the wait. They go into the report as cancelled with their last text.
    void leave(const QList<int> &flashingRows);
    // The signal that stopped the run; 0 when none did.
    int stopSignal() const;
    // The final lines (or the JSON summary), the report; returns the command's exit code by
    // the one rule (run::runExitCode).
    int finish(const QString &doneWord);

    // CellTextListener
    void cellTextWritten(int row, int column, const QString &text) override;
    // OutcomeObserver
    void deviceEnded(const device::DeviceOutcome &outcome) override;

private:
    void redraw();
    QString lineFor(int row, const QMap<int, device::DeviceOutcome> &ended) const;
    bool newStep(int row, const QString &text);

    device::RowStore &m_store;
    const int m_ipColumn;
    const int m_statusColumn;
    const RunOutputOptions m_options;
    QEventLoop m_loop;
    run::RunLedger m_ledger;
    mutable std::mutex m_mutex;
    QMap<int, QString> m_labels;
    QMap<int, QString> m_status;
    int m_drawnLines = 0;
    struct PrintedStep
    {
        QString stage;
        int step = -1; // progress figure / 10; -1 for a text without one
    };
    QHash<int, PrintedStep> m_printed; // per row, the last plain line's stage and step
    int m_stopSignal = 0;
};

// The mark of a device's final line: "OK", "SKIP", "STOP" (cancelled) or "FAIL" (also for a
// device that did not end).
QString outcomeMark(const device::DeviceOutcome *outcome);

// Runs one run on a runner of its own with `policy`, shown by `view`: `queue` queues the run
// (false when it queued nothing). Returns once every row taken has ended and the workers are
// done, or false at once when nothing was queued.
// Ctrl-C or SIGTERM stops the run (see UpgradeRunner::cancel and the verifier's cancelAll);
// a second one leaves the devices still flashing.
bool runOnRunner(RunView &view, device::RowStore &rows, const upgrade::UpgradePolicy &policy,
                 const std::function<bool(upgrade::UpgradeRunner &)> &queue,
                 const std::shared_ptr<run::Verifier> &verifier = {});

} // namespace quillon::ctl
