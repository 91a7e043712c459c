#pragma once

// One upgrade run engine for the upgrade tab and the logo tab: the job lists with their
// lock, the dispatcher thread, one worker thread per device (UpgradeDevice) and the SDK
// transfer callback (upgradeCallback). The differences between the tabs are an
// UpgradePolicy; per-press values and the steps owned by other subsystems (OEMID, logo
// package) are a Run.
//
// Threads: the caller's thread queues runs; one dispatcher hands the jobs out, one worker per
// device runs UpgradeDevice; the SDK calls upgradeCallback on its own threads. Rows are read
// and written only through device::RowAccess. No lock of ours is held across an SDK call.
//
// Lifetime: a job is shared by the job lists, its worker and its transfer, so it stays valid
// until its last worker and last callback have finished, also after a new press empties the
// lists. Destroying the runner stops the dispatcher and joins the workers; transfers still
// running then end without touching the rows or the owner any more.

#include "device/DevInfo.h"
#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "upgrade/UpgradePolicy.h"

#include "Vantry.h"

#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillon::upgrade {

// Workers start this far apart.
inline constexpr std::chrono::milliseconds kWorkerSpacing{1000};
// The longest spacing a run may ask for.
inline constexpr std::chrono::milliseconds kMaxWorkerSpacing{60000};
// A spacing of 0 starts every worker at once: allowed only when a transfer cap (> 0) paces
// the starts instead.
inline bool spacingAllowed(std::chrono::milliseconds spacing, int maxTransfers)
{
    return spacing.count() > 0 || maxTransfers > 0;
}
// A device whose address was just changed gets this long before its worker starts.
inline constexpr std::chrono::milliseconds kIpChangeWait{1500};

struct RunTiming
{
    std::chrono::milliseconds workerSpacing = kWorkerSpacing;
    std::chrono::milliseconds ipChangeWait = kIpChangeWait;
};

class Run;

// The values of one press, taken on the GUI thread before the run starts.
struct RunSettings
{
    QString programPath;     // the archive sent to each device (the logo run sets it later)
    QString defaultPassword; // the password field
    QString installHardware; // InstallDesc "Hardware"; empty when absent
    QString configPath;      // configuration file to import; empty: none
    bool modifyIpEnabled = false;
    int ipStartIndex = 20;
    // At most this many devices between the start of their worker and the end of their send
    // (so at most this many sends share the link; a device's flashing after it needs no
    // link); the dispatcher waits for a slot. 0: no limit.
    int maxTransfers = 0;
    // Workers of this run start this far apart; unset: the runner's spacing (RunTiming). 0
    // is meant for a run with a transfer cap, whose slots pace the starts instead.
    std::optional<std::chrono::milliseconds> workerSpacing;
    bool oemidWriteEnabled = false;
    // The OEMID step after "Login Success", on the worker thread, when oemidWriteEnabled.
    // False ends the device as OemidStepFailed (the step has written its own row text). The
    // step leaves its last result text in note: the device's OEMID note of this run, which
    // the final texts of policies with notesInFinalText carry.
    std::function<bool(device::RowAccess &rows, DEV_INFO &job, QString *note)> provision;
    // Per job on the dispatcher thread after the IP change (the logo package step). False
    // ends the device without a worker: the hook sets the outcome's kind (PackageStepFailed
    // unless it says otherwise, Success for a package only written to disk), stage and
    // sdkCode, and has written its own row text.
    std::function<bool(Run &run, DEV_INFO &job, device::DeviceOutcome &outcome)> beforeWorker;
    // Receives the outcome of every device of the run that ends, once each, from any thread.
    // Devices cut short by the runner's destruction are not reported.
    std::shared_ptr<device::OutcomeObserver> outcomes;
    // A device already on this version is skipped after its login, before anything is
    // changed on it (outcome Skipped). Empty: every device is upgraded.
    QString skipVersion;
    // The check after "Upgrade Success", on the SDK's thread: must return at once and later
    // call `finish` once, from any thread, with the outcome completed (kind, versions and the
    // row's final text in statusText). Meanwhile the device holds its row but no transfer
    // slot. Empty: the device ends at "Upgrade Success".
    using Finish = std::function<void(const device::DeviceOutcome &outcome)>;
    std::function<void(const DEV_INFO &record, const device::DeviceOutcome &outcome, Finish finish)> verify;
    // A device that takes the program after the run was stopped gets no check: the stop ends
    // the run's checks, and an operator who stopped does not wait for reboots. This makes its
    // outcome (the row's final text in statusText) from its success. Empty: it keeps "Upgrade
    // Success".
    std::function<device::DeviceOutcome(const device::DeviceOutcome &success)> unchecked;
    // The retry rule, asked for each failed device: the wait before its next attempt, or a
    // negative wait for none. The outcome carries the attempts made. Empty: no retries.
    std::function<std::chrono::milliseconds(const device::DeviceOutcome &outcome)> retryAfter;
    int retries = 0; // the most further attempts retryAfter allows (for the row's text)
    // A program per hardware: asked by the worker right after the login with the hardware the
    // device reports, returns the run made for that hardware, whose program and settings the
    // device goes on with (its skip version, OEMID step, hardware check, configuration,
    // check after the upgrade, retries); null when no program is for it (the device ends
    // HardwareMismatch). The steps before the login (IP change, pacing, password) are this
    // run's. Empty: every device gets this run's program. See runPerHardware.
    std::function<std::shared_ptr<Run>(const QString &hardware)> runForHardware;
};

// A run: its settings and the program path, which the logo run fills while dispatching.
class Run
{
public:
    explicit Run(RunSettings settings);

    const RunSettings &settings() const { return m_settings; }
    QString programPath() const;
    void setProgramPath(const QString &path);

private:
    const RunSettings m_settings;
    mutable std::mutex m_pathMutex;
    QString m_programPath;
};

// A run that gives each device the run of its hardware's program: `runs`, one per program,
// each naming its InstallDesc "Hardware" (the first naming a hardware is taken). The settings
// used before the login are the first run's: the runs are expected to agree on them.
std::shared_ptr<Run> runPerHardware(std::vector<std::shared_ptr<Run>> runs);

struct RunnerShared;

// A job: a copy of a row's record for one run.
struct Job : std::enable_shared_from_this<Job>
{
    DEV_INFO record;
    std::shared_ptr<Run> run;
    std::shared_ptr<RunnerShared> owner;
    bool hasWorker = false; // counted in ActiveRows::working() until the device ends
    // Holds a transfer slot: from its worker's start until its send ends (the device reports
    // its own progress, the last byte is sent) or the device ends.
    std::atomic<bool> sending{false};
    std::atomic<bool> ended{false};

    // Orders the worker's "Start Upgrade" against the callback's texts: the SDK may report
    // before SdkUpgrade has returned, and the later "Start Upgrade" must not hide them.
    std::mutex textMutex;
    bool transferReported = false;
    // Set by the report that carries the end code before it takes textMutex: a progress
    // report of the same transfer racing on another SDK thread then leaves the outcome alone.
    std::atomic<bool> transferEnded{false};
    // Under textMutex: the device reports its own progress (it flashes and must not be cut
    // off), and the transfer's handle.
    bool flashing = false;
    int flashPercent = 0; // the device's last progress report
    int32_t upgradeHandle = 0;

    DEV_INFO queuedRecord; // the record as queued, for another attempt
    // The run as queued: a run per hardware stays here once its worker chose (`run` is then
    // the chosen one), for another attempt and for the dispatcher, which reads its settings
    // after the worker started.
    std::shared_ptr<Run> queuedRun;
    std::chrono::steady_clock::time_point notBefore{}; // a retry waits for its backoff

    // The device's outcome as the run goes. The dispatcher and then the worker fill it in
    // turn; once the transfer has started, only under textMutex.
    device::DeviceOutcome outcome;
    // A configuration import that failed before the transfer (its SDK code).
    bool importFailed = false;
    int importCode = 0;
};
using JobPtr = std::shared_ptr<Job>;

// The rows a runner has queued or is working on, and how many of them have a worker or a
// transfer. A row is taken when it is queued and given back when its device ends.
class ActiveRows
{
public:
    // False when the row is queued or running already.
    bool take(int row);
    // The device of the row has ended (any path). Calls the activity handler with false when
    // it was the last one.
    void giveBack(int row, bool hadWorker);
    // A worker starts: it works, and holds a transfer slot until sendEnded.
    void workerStarting();
    void sendEnded();
    // The device keeps its row but no longer works (it is being checked, or waits for another
    // attempt).
    void workerDone();
    // Blocks while `limit` (> 0) devices hold a transfer slot, until one frees or `stop` (or
    // `cancel`) is set.
    void waitForSlot(int limit, const std::atomic<bool> &stop, const std::atomic<bool> *cancel = nullptr);
    void wakeAll();
    int count() const;
    int working() const;
    // Called (from any thread, outside the lock) with true when the first row is taken and
    // false when the last one is given back.
    void setActivityHandler(std::function<void(bool active)> handler);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_slotFree;
    std::array<bool, device::kMaxRows> m_active{};
    int m_count = 0;
    int m_working = 0;
    int m_sending = 0;
    std::function<void(bool)> m_handler;
};

// What a runner shares with its jobs' callbacks. Closed when the runner is destroyed.
struct RunnerShared
{
    RunnerShared(device::RowAccess &rows, const UpgradePolicy &policy) : rows(rows), policy(policy) {}

    device::RowAccess &rows;
    const UpgradePolicy policy; // a copy: the caller's value may be a temporary
    std::atomic<bool> stopping{false};
    std::atomic<bool> cancelling{false}; // stopped by the operator: devices end as Cancelled
    // Queues another attempt of a job's device after a wait (the runner's).
    std::function<void(const std::shared_ptr<Job> &job, std::chrono::milliseconds wait)> requeue;
    ActiveRows active;

    // Held shared by callbacks while they touch the rows or the run's hooks; the runner's
    // destructor takes it exclusively to close it.
    std::mutex gateMutex;
    std::condition_variable gateIdle;
    int gateUsers = 0;
    bool open = true;
};

class UpgradeRunner
{
public:
    UpgradeRunner(device::RowAccess &rows, const UpgradePolicy &policy, RunTiming timing = {});
    ~UpgradeRunner();

    UpgradeRunner(const UpgradeRunner &) = delete;
    UpgradeRunner &operator=(const UpgradeRunner &) = delete;

    // Queues a copy of each record for the run and starts the dispatcher unless one is
    // running (which then hands these jobs out too). A row already queued or running is not
    // queued again (a second press on "Upgrade" must not flash a device twice); jobs still
    // pending from an earlier press stay queued. Returns the number of jobs queued; with none,
    // nothing starts.
    int queueRun(const std::shared_ptr<Run> &run, const QList<DEV_INFO> &records);

    // True while a row is queued or running: the rows must keep their places (no search, no
    // add) until the run has ended.
    bool active() const { return m_shared->active.count() > 0; }
    // Rows queued or running, and how many of them have a worker or a transfer.
    std::pair<int, int> counts() const { return {m_shared->active.count(), m_shared->active.working()}; }
    // See ActiveRows::setActivityHandler.
    void setActivityHandler(std::function<void(bool active)> handler)
    {
        m_shared->active.setActivityHandler(std::move(handler));
    }

    // Stops the run: queued devices, devices waiting for another attempt and workers at
    // their next step end as Cancelled, transfers still sending are stopped (their handles
    // closed). A device that flashes is never cut off: it ends on its own. Returns its rows.
    QList<int> cancel();
    bool cancelling() const { return m_shared->cancelling; }
    // Rows whose device is flashing now.
    QList<int> flashingRows() const;

    bool dispatcherRunning() const;
    int pendingCount() const;
    int startedCount() const;
    // Runs the dispatcher's per-job steps started so far (tests, benchmarks).
    int workersStarted() const { return m_workersStarted.load(); }

    // Blocks until the dispatcher has handed out every job and every worker has returned.
    // Transfers started by the workers may still be running.
    void waitForWorkers();

    const UpgradePolicy &policy() const { return m_shared->policy; }
    const std::shared_ptr<RunnerShared> &shared() const { return m_shared; }
    RunTiming timing() const { return m_timing; }

private:
    void dispatcher();
    void requeue(const JobPtr &job, std::chrono::milliseconds wait);
    bool pause(std::chrono::milliseconds duration);
    void startWorker(const JobPtr &job);

    std::shared_ptr<RunnerShared> m_shared;
    const RunTiming m_timing;

    mutable std::mutex m_jobListLock; // jobListLock: both lists and the dispatcher state
    std::deque<JobPtr> m_pendingJobs;
    std::deque<JobPtr> m_startedJobs;
    std::deque<JobPtr> m_waitingJobs; // further attempts, each with its notBefore
    std::thread m_dispatcherThread;
    bool m_dispatcherRunning = false;
    std::condition_variable m_wake;           // interrupts the dispatcher's pauses
    std::condition_variable m_dispatcherIdle; // the dispatcher has left its loop

    std::mutex m_workerMutex;
    std::array<std::thread, device::kMaxRows> m_workerThreads; // per row index
    std::atomic<int> m_workersStarted{0};
};

// The worker's steps for one device: login, the run of its hardware (a run per hardware),
// OEMID, hardware test, configuration import and the start of the transfer, each leaving its
// text in the row. Returns true when a transfer
// was started (it then ends in upgradeCallback).
bool UpgradeDevice(const JobPtr &job, const QString &programPath);

// The SDK's progress callback. The user value is a Job handed to SdkUpgrade through
// beginTransfer; unknown or ended transfers are ignored.
void VANTRY_CALL upgradeCallback(int32_t lLoginID, int32_t lUpgradeHandle, int32_t nTotalSize, int32_t nSendSize,
                                 void *pUser);

// Keeps the job alive until its transfer reports an end code; the result is the user value
// for SdkUpgrade.
void *beginTransfer(const JobPtr &job);
// Forgets a transfer that never started.
void abandonTransfer(void *user);

// A job outside any runner's lists, sharing the runner's rows and policy (tests).
JobPtr makeJob(const UpgradeRunner &runner, const std::shared_ptr<Run> &run, const DEV_INFO &record);

// The send percentage of a transfer, without overflow for any 32-bit total.
int sendPercent(PercentMode mode, int32_t sent, int32_t total);

} // namespace quillon::upgrade
