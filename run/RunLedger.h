#pragma once

// The ledger of a run: the one outcome observer a front end gives its runs. It keeps the last
// outcome of each device taken (a device tried again, or pressed again mid-run, is counted
// once, as it ended last), the tally and live summary read from it, the outcomes the run
// report writes, and the one exit rule of the device commands. Any thread may report; the
// readers lock.

#include "device/DeviceOutcome.h"
#include "device/RunReport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>
#include <utility>

namespace quillon::run {

// The exit codes of the device commands (upgrade, logo-upgrade, provision, demo, line): one
// rule for all of them.
enum ExitCode : int {
    kExitDone = 0,   // no device taken failed: each succeeded or was skipped (nothing to do on it)
    kExitFailed = 1, // a device failed (a device another one shadowed at its address included) or
                     // never ended, or the run report could not be written
    kExitUsage = 2,  // the command line was wrong; nothing was run
};

// A run stopped by a signal exits as a shell reports it: 128 + the signal's number (130 for
// Ctrl-C, SIGINT; 143 for SIGTERM).
int stoppedExitCode(int signalNumber);
// The rule: 1 when the report asked for was not written; else 128 + the signal when one stopped
// the run (0: none); else 0 when no device failed, 1 when one did.
int runExitCode(int failedDevices, bool reportWritten, int stopSignal);

class RunLedger : public device::OutcomeObserver
{
public:
    RunLedger();

    // A new run over these rows, each named by its device's MAC when known: the outcomes of a
    // previous run are forgotten and the clock starts.
    void start(const QMap<int, QString> &macByRow);
    // More rows for the running run (a second press, a device line mode takes): a row taken
    // again is open again until it ends again.
    void take(const QMap<int, QString> &macByRow);
    // The run has ended: its elapsed time stands still from here (a later start runs it anew).
    void stopClock();
    // The engine's rows queued or running and how many of them work (a runner's counts);
    // without it a row counts as queued until it ends.
    void setCounts(std::function<std::pair<int, int>()> counts);

    // OutcomeObserver: the device's latest outcome replaces its earlier one. A device is known
    // by its MAC, else by its row; an outcome of a device not taken is not counted.
    void deviceEnded(const device::DeviceOutcome &outcome) override;

    device::RunTally tally() const;
    QString summary() const { return device::summaryText(tally()); }
    // The last outcome of every device that ended, by the row it was taken in.
    QMap<int, device::DeviceOutcome> outcomes() const;
    bool hasEnded(int row) const;
    // True when every device taken has ended.
    bool complete() const;
    int taken() const;
    // Devices taken that failed or have not ended.
    int failedCount() const;
    // The exit code by the rule above.
    int exitCode(bool reportWritten, int stopSignal = 0) const
    {
        return runExitCode(failedCount(), reportWritten, stopSignal);
    }

private:
    int takenRowLocked(const device::DeviceOutcome &outcome) const;

    mutable std::mutex m_mutex;
    QMap<int, QString> m_macByRow;  // the rows taken
    QHash<QString, int> m_rowByMac; // lower-case MAC -> row taken
    QMap<int, device::DeviceOutcome> m_last;
    QElapsedTimer m_clock;
    qint64 m_stoppedMs = -1; // the elapsed time at stopClock(); -1 while the clock runs
    std::function<std::pair<int, int>()> m_counts;
};

} // namespace quillon::run
