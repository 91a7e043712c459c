#include "upgrade/UpgradeRun.h"

#include "device/ConfigImport.h"
#include "device/DeviceSession.h"
#include "device/IpChange.h"
#include "device/SdkSession.h"
#include "device/StepRows.h"
#include "device/TabPolicy.h"
#include "upgrade/UpgradeTexts.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quillon::upgrade {
namespace {

// Transfers in flight, keyed by the user value handed to SdkUpgrade. Holding the job here
// keeps it valid for the SDK's callbacks whatever happens to the lists and the runner.
struct Transfers
{
    std::mutex mutex;
    QHash<void *, JobPtr> byUser;
};

Transfers &transfers()
{
    static Transfers instance;
    return instance;
}

JobPtr findTransfer(void *user, bool remove)
{
    Transfers &t = transfers();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byUser.find(user);
    if (it == t.byUser.end())
        return {};
    JobPtr job = it.value();
    if (remove)
        t.byUser.erase(it);
    return job;
}

// The transfers in flight of one runner.
std::vector<JobPtr> transfersOf(const RunnerShared *owner)
{
    Transfers &t = transfers();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::vector<JobPtr> jobs;
    for (const JobPtr &job : std::as_const(t.byUser)) {
        if (job->owner.get() == owner)
            jobs.push_back(job);
    }
    return jobs;
}

// Entry to the owner's rows and hooks for code on SDK threads; false once the owner is gone.
class GateUse
{
public:
    explicit GateUse(RunnerShared &shared) : m_shared(shared)
    {
        std::lock_guard<std::mutex> lock(m_shared.gateMutex);
        m_entered = m_shared.open;
        if (m_entered)
            ++m_shared.gateUsers;
    }
    ~GateUse()
    {
        if (!m_entered)
            return;
        std::lock_guard<std::mutex> lock(m_shared.gateMutex);
        if (--m_shared.gateUsers == 0)
            m_shared.gateIdle.notify_all();
    }
    GateUse(const GateUse &) = delete;
    GateUse &operator=(const GateUse &) = delete;

    bool entered() const { return m_entered; }

private:
    RunnerShared &m_shared;
    bool m_entered = false;
};

QString ipText(const DEV_INFO &record)
{
    return device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                            static_cast<int>(sizeof record.szIpaddress));
}

void setStatus(Job &job, const QString &text)
{
    job.outcome.statusText = text;
    job.owner->rows.SetCellText(job.record.nIndex, job.owner->policy.statusColumn, text);
}

// Frees the job's transfer slot, once.
void endSend(Job &job)
{
    if (job.sending.exchange(false))
        job.owner->active.sendEnded();
}

// Stamps the outcome, hands it to the run's observer and gives the row back. Once per job;
// a device cut short by the runner's destruction is not reported. A failure the run's retry
// rule takes is not reported: the device keeps its row and goes back to the queue.
void reportEnd(Job &job)
{
    RunnerShared &shared = *job.owner;
    if (job.ended.exchange(true))
        return;
    device::DeviceOutcome &outcome = job.outcome;
    outcome.ended = QDateTime::currentDateTimeUtc();
    const RunSettings &settings = job.run->settings();
    if (outcome.failed() && settings.retryAfter && shared.requeue && !shared.stopping && !shared.cancelling) {
        const std::chrono::milliseconds wait = settings.retryAfter(outcome);
        if (wait.count() >= 0) {
            const QString text = rowText(shared.policy, RowText::RetryWait)
                                     .arg(outcome.statusText.trimmed())
                                     .arg(outcome.attempts + 1)
                                     .arg(settings.retries + 1)
                                     .arg((wait.count() + 999) / 1000);
            shared.rows.SetCellText(job.record.nIndex, shared.policy.statusColumn, text);
            endSend(job);
            if (job.hasWorker)
                shared.active.workerDone();
            job.hasWorker = false;
            shared.requeue(job.shared_from_this(), wait);
            return;
        }
    }
    const auto &observer = settings.outcomes;
    if (observer && !shared.stopping)
        observer->deviceEnded(outcome);
    endSend(job);
    shared.active.giveBack(job.record.nIndex, job.hasWorker);
}

// Ends the job's own session after a failure (or a stop) past its login: devices cap their
// sessions, and a device retried again and again must not hold one more each time. A row that
// held the same handle (a kept login) is marked logged out too.
void dropSession(Job &job)
{
    const int32_t handle = job.record.lLoginID;
    if (handle <= 0)
        return;
    SdkLogout(handle);
    job.record.lLoginID = 0;
    job.owner->rows.UpdateRowRecord(job.record.nIndex, [handle](DEV_INFO &stored) {
        if (stored.lLoginID == handle)
            stored.lLoginID = 0;
    });
}

// The row's text while the device flashes: a stopped run says that it waits for it.
QString flashingText(const Job &job, int percent)
{
    const UpgradePolicy &policy = job.owner->policy;
    const QString text = QStringLiteral("%1 %2").arg(rowText(policy, RowText::UpgradeProgress)).arg(percent);
    return job.owner->cancelling ? rowText(policy, RowText::FlashingOnStop).arg(text) : text;
}

// Ends a device the operator's stop reached before it flashed.
void endCancelled(Job &job)
{
    job.outcome.kind = device::OutcomeKind::Cancelled;
    job.outcome.sdkCode = 0;
    setStatus(job, rowText(job.owner->policy, RowText::Cancelled));
}

// The outcome of a transfer's end code.
void takeEndCode(Job &job, int32_t code)
{
    device::DeviceOutcome &outcome = job.outcome;
    outcome.sdkCode = code;
    if (code == SDK_UPGRADE_END_SUCCESS) {
        // The program went in; a configuration that did not is still this device's failure.
        outcome.kind = job.importFailed ? device::OutcomeKind::ConfigImportFailed : device::OutcomeKind::Success;
        outcome.stage = device::RunStage::Done;
        outcome.sdkCode = job.importFailed ? job.importCode : 0;
    } else if (code == SDK_UPGRADE_END_FAILURE) {
        outcome.kind = device::OutcomeKind::TransferFailed;
    } else {
        outcome.kind = device::OutcomeKind::TransferError;
    }
}

} // namespace

// ---- Active rows ---------------------------------------------------------------------------

bool ActiveRows::take(int row)
{
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool &active = m_active[static_cast<size_t>(row)];
        if (active)
            return false;
        active = true;
        if (m_count++ == 0)
            handler = m_handler;
    }
    if (handler)
        handler(true);
    return true;
}

void ActiveRows::giveBack(int row, bool hadWorker)
{
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool &active = m_active[static_cast<size_t>(row)];
        if (!active)
            return;
        active = false;
        if (hadWorker)
            --m_working;
        if (--m_count == 0)
            handler = m_handler;
    }
    m_slotFree.notify_all();
    if (handler)
        handler(false);
}

void ActiveRows::workerStarting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_working;
    ++m_sending;
}

void ActiveRows::sendEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_sending;
    }
    m_slotFree.notify_all();
}

void ActiveRows::workerDone()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_working;
    }
    m_slotFree.notify_all();
}

void ActiveRows::waitForSlot(int limit, const std::atomic<bool> &stop, const std::atomic<bool> *cancel)
{
    if (limit <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_slotFree.wait(lock, [&] { return stop.load() || (cancel && cancel->load()) || m_sending < limit; });
}

void ActiveRows::wakeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slotFree.notify_all();
}

int ActiveRows::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

int ActiveRows::working() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_working;
}

void ActiveRows::setActivityHandler(std::function<void(bool)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

// ---- Run -----------------------------------------------------------------------------------

Run::Run(RunSettings settings) : m_settings(std::move(settings)), m_programPath(m_settings.programPath) {}

QString Run::programPath() const
{
    std::lock_guard<std::mutex> lock(m_pathMutex);
    return m_programPath;
}

void Run::setProgramPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_pathMutex);
    m_programPath = path;
}

std::shared_ptr<Run> runPerHardware(std::vector<std::shared_ptr<Run>> runs)
{
    RunSettings settings = runs.empty() ? RunSettings{} : runs.front()->settings();
    // What belongs to one program is the chosen run's.
    settings.programPath.clear();
    settings.installHardware.clear();
    settings.skipVersion.clear();
    settings.runForHardware = [runs = std::move(runs)](const QString &hardware) -> std::shared_ptr<Run> {
        for (const std::shared_ptr<Run> &run : runs) {
            if (run->settings().installHardware == hardware)
                return run;
        }
        return nullptr;
    };
    return std::make_shared<Run>(std::move(settings));
}

int sendPercent(PercentMode mode, int32_t sent, int32_t total)
{
    if (total <= 0)
        return 0;
    // A position past the total (a misreport) must not wrap the figure or overflow the cast.
    constexpr int64_t kLargest = std::numeric_limits<int>::max();
    if (mode == PercentMode::FloatingPoint)
        return static_cast<int>(std::min(sent * 1.0 / total * 100, static_cast<double>(kLargest)));
    return static_cast<int>(std::min(static_cast<int64_t>(sent) * 100 / total, kLargest));
}

void *beginTransfer(const JobPtr &job)
{
    Transfers &t = transfers();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.byUser.insert(job.get(), job);
    return job.get();
}

void abandonTransfer(void *user)
{
    findTransfer(user, true);
}

namespace {
JobPtr newJob(const std::shared_ptr<RunnerShared> &owner, const std::shared_ptr<Run> &run, const DEV_INFO &record)
{
    auto job = std::make_shared<Job>();
    job->record = record;
    job->run = run;
    job->owner = owner;
    job->outcome.tab = owner->policy.tab;
    job->outcome.row = record.nIndex;
    job->outcome.device = device::identityOf(record);
    job->queuedRecord = record;
    job->queuedRun = run;
    return job;
}
} // namespace

JobPtr makeJob(const UpgradeRunner &runner, const std::shared_ptr<Run> &run, const DEV_INFO &record)
{
    return newJob(runner.shared(), run, record);
}

// ---- Transfer callback -------------------------------------------------------------------

void VANTRY_CALL upgradeCallback(int32_t lLoginID, int32_t lUpgradeHandle, int32_t nTotalSize, int32_t nSendSize,
                                 void *pUser)
{
    if (!pUser)
        return;
    const bool endCode = nSendSize <= SDK_UPGRADE_END_SUCCESS;
    // An end code takes the transfer out of the registry, so a late report cannot overwrite
    // the outcome and a second end code finds nothing.
    const JobPtr job = findTransfer(pUser, endCode);
    if (!job)
        return;
    if (endCode)
        job->transferEnded = true;
    // The link is free once the last byte is out: the device flashes on its own.
    if (nTotalSize == SDK_UPGRADE_DEVICE_PROGRESS || (nTotalSize > 0 && nSendSize >= nTotalSize))
        endSend(*job);

    {
        RunnerShared &shared = *job->owner;
        GateUse gate(shared);
        if (gate.entered()) {
            const UpgradePolicy &policy = shared.policy;
            const int row = job->record.nIndex;
            const QString note = policy.notesInFinalText ? job->outcome.oemidText : QString();

            std::lock_guard<std::mutex> textLock(job->textMutex);
            if (!endCode && job->transferEnded)
                return;
            job->transferReported = true;
            job->upgradeHandle = lUpgradeHandle;
            if (nTotalSize == SDK_UPGRADE_DEVICE_PROGRESS && !endCode) {
                job->flashing = true;
                job->flashPercent = nSendSize;
            }
            if (nSendSize == SDK_UPGRADE_END_SUCCESS) {
                job->record.lLoginID = 0;
                QString text = rowText(policy, RowText::UpgradeSuccess);
                if (policy.notesInFinalText)
                    text += QLatin1String("  ") + note;
                setStatus(*job, text);
                shared.rows.ClearRowLogin(row);
            } else if (nSendSize == SDK_UPGRADE_END_FAILURE) {
                QString text = rowText(policy, RowText::UpgradeFail);
                if (policy.notesInFinalText)
                    text += note;
                else
                    qDebug().noquote() << QStringLiteral("%1").arg(text);
                setStatus(*job, text);
                job->record.lLoginID = 0;
                shared.rows.ClearRowLogin(row);
            } else if (nSendSize < SDK_UPGRADE_END_FAILURE) {
                const QString text = upgradeErrorText(policy, nSendSize);
                qDebug().noquote() << QStringLiteral("%1").arg(text);
                setStatus(*job, text);
                job->record.lLoginID = 0;
                shared.rows.ClearRowLogin(row);
            } else if (nTotalSize == SDK_UPGRADE_DEVICE_PROGRESS) {
                setStatus(*job, flashingText(*job, nSendSize));
            } else if (nTotalSize > 0) {
                const int percent = sendPercent(policy.percentMode, nSendSize, nTotalSize);
                if (policy.percentMode == PercentMode::FloatingPoint)
                    qDebug() << "send pos " << percent << "_______nSendSize " << nSendSize << "________nTotalSize "
                             << nTotalSize;
                setStatus(*job, QStringLiteral("%1 %2").arg(rowText(policy, RowText::SendProgress)).arg(percent));
            }
            if (endCode) {
                takeEndCode(*job, nSendSize);
                const RunSettings &settings = job->run->settings();
                if (job->outcome.succeeded() && settings.verify && shared.cancelling && !shared.stopping) {
                    if (settings.unchecked) {
                        job->outcome = settings.unchecked(job->outcome);
                        setStatus(*job, job->outcome.statusText);
                    }
                    reportEnd(*job);
                } else if (job->outcome.succeeded() && settings.verify && !shared.stopping) {
                    // The device reboots into the program; the run ends it once it is found again.
                    job->outcome.stage = device::RunStage::Verify;
                    endSend(*job);
                    if (job->hasWorker)
                        shared.active.workerDone();
                    job->hasWorker = false;
                    settings.verify(job->record, job->outcome, [job](const device::DeviceOutcome &checked) {
                        GateUse later(*job->owner);
                        if (!later.entered())
                            return;
                        job->outcome = checked;
                        job->owner->rows.SetCellText(job->record.nIndex, job->owner->policy.statusColumn,
                                                     checked.statusText);
                        reportEnd(*job);
                    });
                } else {
                    reportEnd(*job);
                }
            }
        }
    }
    // Closed outside every lock of ours, also when the owner has gone meanwhile. A device
    // that refused or failed the program stays up with the run's session: it ends here (a
    // device that took it reboots, which ends its sessions).
    if (endCode) {
        SdkCloseUpgradeHandle(lUpgradeHandle);
        if (nSendSize != SDK_UPGRADE_END_SUCCESS && lLoginID > 0)
            SdkLogout(lLoginID);
    }
}

// ---- Worker --------------------------------------------------------------------------------

bool UpgradeDevice(const JobPtr &jobPtr, const QString &programPath)
{
    Job &job = *jobPtr;
    RunnerShared &shared = *job.owner;
    const UpgradePolicy &policy = shared.policy;
    DEV_INFO &record = job.record;
    const int row = record.nIndex;

    if (shared.cancelling) {
        endCancelled(job);
        return false;
    }
    qDebug() << "UpgradeDevice start index" << row << "  IP" << ipText(record);

    device::DeviceOutcome &outcome = job.outcome;
    {
        device::SessionRule rule;
        rule.password = job.run->settings().defaultPassword.toLocal8Bit();
        rule.passwordAlways = policy.passwordAlwaysFromRun;
        rule.keptLogin =
            policy.freshLogin ? device::SessionRule::KeptLogin::End : device::SessionRule::KeptLogin::Reuse;
        rule.textColumn = policy.statusColumn;
        rule.otherDeviceText = rowText(policy, RowText::OtherDevice);
        // Devices sharing an address all reach the first of them: a session with another
        // device must not flash it in this row's name.
        device::DeviceSession session(&shared.rows, record, rule, &outcome);
        qDebug() << "UpgradeDevice index" << row << "  IP" << ipText(record) << "  loginID" << record.lLoginID;
        if (!session.ok())
            return false;
        if (session.ownLogin())
            setStatus(job, rowText(policy, RowText::LoginSuccess));
        session.release(); // the job holds the login from here (dropSession, the transfer)
    }
    // What the device runs before this run changes it.
    device::takeLoginInfo(&outcome.device, record);
    // The texts the steps write into the row are the outcome's (the transfer's own texts go
    // through setStatus).
    device::StepRows stepRows(shared.rows, outcome, device::resultColumns(policy.tab));
    // From here on every way out without a transfer ends the session first.
    auto giveUp = [&job] {
        dropSession(job);
        return false;
    };
    // A stop by the operator ends the device between its steps, never within one.
    auto stopped = [&job, &shared] {
        if (shared.cancelling && !shared.stopping)
            endCancelled(job);
        return shared.stopping || shared.cancelling;
    };
    if (stopped())
        return giveUp();
    // A run of a program per hardware goes on as the run of this device's hardware: the one
    // login serves the choice and the upgrade.
    QString program = programPath;
    if (const auto &runFor = job.run->settings().runForHardware) {
        const QString hardware = device::readText(record.deviceInfo, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE);
        std::shared_ptr<Run> chosen = runFor(hardware);
        if (!chosen) {
            outcome.stage = device::RunStage::HardwareCheck;
            outcome.kind = device::OutcomeKind::HardwareMismatch;
            setStatus(job, rowText(policy, RowText::NoProgram).arg(hardware));
            return giveUp();
        }
        job.run = std::move(chosen);
        program = job.run->programPath();
    }
    const RunSettings &settings = job.run->settings();
    // A device already on the program's version is left as it is.
    if (!settings.skipVersion.isEmpty() && outcome.device.version == settings.skipVersion) {
        outcome.kind = device::OutcomeKind::Skipped;
        setStatus(job, rowText(policy, RowText::AlreadyCurrent).arg(settings.skipVersion));
        return giveUp();
    }

    if (settings.oemidWriteEnabled && settings.provision) {
        outcome.stage = device::RunStage::Oemid;
        // The note belongs to this run's job: read by its transfer's final texts.
        if (!settings.provision(stepRows, record, &outcome.oemidText)) {
            outcome.kind = device::OutcomeKind::OemidStepFailed;
            return giveUp();
        }
        if (stopped())
            return giveUp();
    }

    if (policy.hardwareCheck) {
        outcome.stage = device::RunStage::HardwareCheck;
        const QString hardware = device::readText(record.deviceInfo, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE);
        if (hardware != settings.installHardware) {
            outcome.kind = device::OutcomeKind::HardwareMismatch;
            setStatus(job, rowText(policy, RowText::InvalidHardware));
            return giveUp();
        }
    }

    if (policy.configImport && !settings.configPath.isEmpty()) {
        outcome.stage = device::RunStage::ConfigImport;
        const int result = device::ImportDevConfig(stepRows, settings.configPath, record.lLoginID, row);
        job.importFailed = !device::importSucceeded(result);
        job.importCode = result;
    }
    if (stopped())
        return giveUp();

    outcome.stage = device::RunStage::Transfer;
    void *user = beginTransfer(jobPtr);
    const int32_t upgradeHandle =
        SdkUpgrade(record.lLoginID, program.toLocal8Bit().constData(), 0, upgradeCallback, user);
    bool started = upgradeHandle >= 1;
    if (!started) {
        abandonTransfer(user);
        const int32_t error = SdkGetLastError();
        outcome.kind = device::OutcomeKind::TransferFailed;
        outcome.sdkCode = error;
        setStatus(job, QStringLiteral("%1,%2").arg(rowText(policy, RowText::UpgradeFailed)).arg(error));
        dropSession(job);
    } else {
        std::lock_guard<std::mutex> textLock(job.textMutex);
        if (!job.transferReported)
            setStatus(job, rowText(policy, RowText::StartUpgrade));
    }
    qDebug() << "UpgradeDevice end index " << row;
    return started;
}

// ---- Runner --------------------------------------------------------------------------------

UpgradeRunner::UpgradeRunner(device::RowAccess &rows, const UpgradePolicy &policy, RunTiming timing)
    : m_shared(std::make_shared<RunnerShared>(rows, policy)), m_timing(timing)
{
    m_shared->requeue = [this](const JobPtr &job, std::chrono::milliseconds wait) { requeue(job, wait); };
}

UpgradeRunner::~UpgradeRunner()
{
    m_shared->stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_jobListLock);
        m_wake.notify_all();
    }
    m_shared->active.wakeAll();
    m_shared->active.setActivityHandler({});
    if (m_dispatcherThread.joinable())
        m_dispatcherThread.join();
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        for (std::thread &worker : m_workerThreads) {
            if (worker.joinable())
                worker.join();
        }
    }
    // Wait for callbacks inside the gate, then close it: later reports touch nothing of ours.
    std::unique_lock<std::mutex> gate(m_shared->gateMutex);
    m_shared->open = false;
    m_shared->gateIdle.wait(gate, [this] { return m_shared->gateUsers == 0; });
}

int UpgradeRunner::queueRun(const std::shared_ptr<Run> &run, const QList<DEV_INFO> &records)
{
    std::lock_guard<std::mutex> lock(m_jobListLock);
    // A stopped run takes nothing new until its last device has ended.
    if (m_shared->cancelling) {
        if (m_shared->active.count() > 0)
            return 0;
        m_shared->cancelling = false;
    }
    // Jobs already handed out stay alive through their workers and transfers.
    m_startedJobs.clear();
    int queued = 0;
    for (const DEV_INFO &record : records) {
        if (record.nIndex < 0 || record.nIndex >= device::kMaxRows || m_shared->stopping)
            continue;
        if (!m_shared->active.take(record.nIndex))
            continue;
        ++queued;
        m_pendingJobs.push_back(newJob(m_shared, run, record));
    }
    if (m_pendingJobs.empty() || m_dispatcherRunning || m_shared->stopping)
        return queued;
    if (m_dispatcherThread.joinable())
        m_dispatcherThread.join(); // the previous dispatcher has already left its loop
    m_dispatcherRunning = true;
    m_dispatcherThread = std::thread([this] { dispatcher(); });
    return queued;
}

void UpgradeRunner::requeue(const JobPtr &old, std::chrono::milliseconds wait)
{
    JobPtr job = newJob(m_shared, old->queuedRun, old->queuedRecord);
    job->outcome.attempts = old->outcome.attempts + 1;
    job->notBefore = std::chrono::steady_clock::now() + wait;
    std::lock_guard<std::mutex> lock(m_jobListLock);
    if (m_shared->stopping)
        return;
    m_waitingJobs.push_back(job);
    m_wake.notify_all();
    if (m_dispatcherRunning)
        return;
    if (m_dispatcherThread.joinable())
        m_dispatcherThread.join(); // the previous dispatcher has already left its loop
    m_dispatcherRunning = true;
    m_dispatcherThread = std::thread([this] { dispatcher(); });
}

QList<int> UpgradeRunner::cancel()
{
    m_shared->cancelling = true;
    {
        std::lock_guard<std::mutex> lock(m_jobListLock);
        m_wake.notify_all();
    }
    m_shared->active.wakeAll();
    QList<int> flashing;
    for (const JobPtr &job : transfersOf(m_shared.get())) {
        {
            std::lock_guard<std::mutex> textLock(job->textMutex);
            if (job->flashing || job->transferEnded) {
                if (job->flashing && !job->transferEnded) {
                    flashing.append(job->record.nIndex);
                    setStatus(*job, flashingText(*job, job->flashPercent));
                }
                continue;
            }
            // Later reports of this transfer change nothing.
            job->transferEnded = true;
        }
        // Whoever takes the transfer out of the registry ends it: here, or its end code.
        if (findTransfer(job.get(), true) != job)
            continue;
        const int32_t handle = job->upgradeHandle;
        const int32_t login = job->record.lLoginID;
        if (handle > 0)
            SdkCloseUpgradeHandle(handle);
        if (login > 0)
            SdkLogout(login);
        job->record.lLoginID = 0;
        m_shared->rows.ClearRowLogin(job->record.nIndex);
        endCancelled(*job);
        reportEnd(*job);
    }
    return flashing;
}

QList<int> UpgradeRunner::flashingRows() const
{
    QList<int> rows;
    for (const JobPtr &job : transfersOf(m_shared.get())) {
        std::lock_guard<std::mutex> textLock(job->textMutex);
        if (job->flashing && !job->transferEnded)
            rows.append(job->record.nIndex);
    }
    return rows;
}

bool UpgradeRunner::dispatcherRunning() const
{
    std::lock_guard<std::mutex> lock(m_jobListLock);
    return m_dispatcherRunning;
}

int UpgradeRunner::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_jobListLock);
    return static_cast<int>(m_pendingJobs.size());
}

int UpgradeRunner::startedCount() const
{
    std::lock_guard<std::mutex> lock(m_jobListLock);
    return static_cast<int>(m_startedJobs.size());
}

bool UpgradeRunner::pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_jobListLock);
    return !m_wake.wait_for(lock, duration,
                            [this] { return m_shared->stopping.load() || m_shared->cancelling.load(); });
}

void UpgradeRunner::dispatcher()
{
    device::RowAccess &rows = m_shared->rows;
    const UpgradePolicy &policy = m_shared->policy;
    for (;;) {
        JobPtr job;
        std::deque<JobPtr> cancelled;
        {
            // Jobs queued by a press during this run are handed out too: the press saw this
            // dispatcher running and started no other.
            std::unique_lock<std::mutex> lock(m_jobListLock);
            if (m_shared->cancelling && !m_shared->stopping) {
                cancelled.swap(m_pendingJobs);
                cancelled.insert(cancelled.end(), m_waitingJobs.begin(), m_waitingJobs.end());
                m_waitingJobs.clear();
            } else {
                // Further attempts whose backoff is over join the queue.
                const auto now = std::chrono::steady_clock::now();
                for (auto it = m_waitingJobs.begin(); it != m_waitingJobs.end();) {
                    if ((*it)->notBefore <= now) {
                        m_pendingJobs.push_back(*it);
                        it = m_waitingJobs.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (cancelled.empty() && m_pendingJobs.empty() && !m_waitingJobs.empty() && !m_shared->stopping) {
                auto next = m_waitingJobs.front()->notBefore;
                for (const JobPtr &waiting : m_waitingJobs)
                    next = std::min(next, waiting->notBefore);
                m_wake.wait_until(lock, next, [this] {
                    return m_shared->stopping || m_shared->cancelling || !m_pendingJobs.empty();
                });
                continue;
            }
            if (cancelled.empty() && (m_pendingJobs.empty() || m_shared->stopping)) {
                m_dispatcherRunning = false;
                m_dispatcherIdle.notify_all();
                return;
            }
            if (cancelled.empty()) {
                job = m_pendingJobs.front();
                m_pendingJobs.pop_front();
                m_startedJobs.push_back(job);
            }
        }
        for (const JobPtr &queued : cancelled) {
            endCancelled(*queued);
            reportEnd(*queued);
        }
        if (!job)
            continue;
        const RunSettings &settings = job->run->settings();
        const int row = job->record.nIndex;
        device::DeviceOutcome &outcome = job->outcome;
        outcome.started = QDateTime::currentDateTimeUtc();

        if (settings.modifyIpEnabled) {
            outcome.stage = device::RunStage::IpChange;
            const QByteArray password = settings.defaultPassword.toLocal8Bit();
            rows.UpdateRowRecord(
                row, [&password](DEV_INFO &record) { device::writeText(record.szPsw, sizeof record.szPsw, password); });
            // The failure text the IP change writes is the device's last text.
            device::StepRows stepRows(rows, outcome, device::resultColumns(policy.tab));
            if (device::ModifyIP(stepRows, policy.tab, row, 1, settings.ipStartIndex, &outcome.sdkCode) <= 0) {
                outcome.kind = device::OutcomeKind::IpChangeFailed;
                reportEnd(*job);
                continue;
            }
            DEV_INFO current;
            if (rows.ReadRowRecord(row, device::kRecordColumn, &current)) {
                std::memcpy(job->record.szIpaddress, current.szIpaddress, sizeof job->record.szIpaddress);
                outcome.device.ip = ipText(job->record);
            }
            if (!pause(m_timing.ipChangeWait)) {
                if (!m_shared->stopping) {
                    endCancelled(*job);
                    reportEnd(*job);
                }
                continue;
            }
        }

        if (settings.beforeWorker) {
            outcome.stage = device::RunStage::Package;
            outcome.kind = device::OutcomeKind::PackageStepFailed;
            // A device the step ends (a failure, or a package only written to disk) has its
            // outcome set by the step.
            if (!settings.beforeWorker(*job->run, job->record, outcome)) {
                reportEnd(*job);
                continue;
            }
            outcome.kind = device::OutcomeKind::Skipped;
        }
        m_shared->active.waitForSlot(settings.maxTransfers, m_shared->stopping, &m_shared->cancelling);
        if (m_shared->stopping)
            continue;
        if (m_shared->cancelling) {
            endCancelled(*job);
            reportEnd(*job);
            continue;
        }

        startWorker(job);
        pause(settings.workerSpacing.value_or(m_timing.workerSpacing));
    }
}

void UpgradeRunner::startWorker(const JobPtr &job)
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    std::thread &slot = m_workerThreads[static_cast<size_t>(job->record.nIndex)];
    // One thread per row at a time: a row queued again waits for its previous worker.
    if (slot.joinable())
        slot.join();
    const QString programPath = job->run->programPath();
    ++m_workersStarted;
    job->hasWorker = true;
    job->sending = true;
    m_shared->active.workerStarting();
    slot = std::thread([job, programPath] {
        // A device that ends without a transfer has ended; one cut short by the owner's
        // destruction is not reported to it any more.
        if (!UpgradeDevice(job, programPath) && !job->owner->stopping)
            reportEnd(*job);
    });
}

void UpgradeRunner::waitForWorkers()
{
    {
        std::unique_lock<std::mutex> lock(m_jobListLock);
        m_dispatcherIdle.wait(lock, [this] { return !m_dispatcherRunning; });
    }
    std::lock_guard<std::mutex> lock(m_workerMutex);
    for (std::thread &worker : m_workerThreads) {
        if (worker.joinable())
            worker.join();
    }
}

} // namespace quillon::upgrade
