/*
 * Holds the line-job settings for each tab and the two engines that line mode queues rows into.
 * RunnerEngine only forwards to the upgrade runner it is given. PassEngine keeps its own queue of
 * row numbers and a worker thread that runs the OEMID search-and-set step on one row at a time.
 * The queue, the row being written and the quit flag are shared by callers and the worker under
 * one mutex, and each outcome goes to the observer while that mutex is held.
 */
#include "run/LineEngine.h"

#include "run/RunFeatures.h"

#include "device/SearchDevices.h"

#include <QtGlobal>

namespace quillon::run {

const LineJobPolicy &lineJobPolicy(TabKind tab)
{
    static const LineJobPolicy upgrade{
        "upgrade",
        QT_TRANSLATE_NOOP(
            "LineSwitch",
            "Searches every few seconds and upgrades every device that appears and is not yet done today"),
        {}};
    static const LineJobPolicy logo{
        "logo-upgrade",
        QT_TRANSLATE_NOOP(
            "LineSwitch",
            "Searches every few seconds and gives every recorder that appears and is not yet done today the logos"),
        [](const SDK_CONFIG_NET_COMMON_V2 &found) {
            // Only non-IPC search types pass, so the logo job leaves cameras alone.
            return !device::isIpcSearchType(device::searchDeviceType(found));
        }};
    static const LineJobPolicy provision{
        "provision",
        QT_TRANSLATE_NOOP(
            "LineSwitch",
            "Searches every few seconds and provisions every device that appears and is not yet done today"),
        {}};
    switch (tab) {
    case TabKind::Logo:
        return logo;
    case TabKind::Oemid:
        return provision;
    case TabKind::Upgrade:
        // Upgrade, and any value outside the enum, fall through to the upgrade policy.
        break;
    }
    return upgrade;
}

RunnerEngine::RunnerEngine(upgrade::UpgradeRunner &runner, std::shared_ptr<upgrade::Run> run,
                           std::shared_ptr<Verifier> verifier)
    : m_runner(runner), m_run(std::move(run)), m_verifier(std::move(verifier))
{
}

bool RunnerEngine::take(const DEV_INFO &record)
{
    // The row goes in as a one-record list; false when the runner queued none of it.
    return m_runner.queueRun(m_run, {record}) > 0;
}

bool RunnerEngine::active() const
{
    return m_runner.active();
}

QList<int> RunnerEngine::stop()
{
    return stopRun(m_runner, m_verifier.get());
}

QList<int> RunnerEngine::busyRows() const
{
    return m_runner.flashingRows();
}

PassEngine::PassEngine(device::RowAccess &rows, oemid::SearchAndSetOptions options,
                       std::shared_ptr<device::OutcomeObserver> ended)
    : m_rows(rows), m_options(std::move(options)), m_ended(std::move(ended)), m_thread([this] { work(); })
{
}

PassEngine::~PassEngine()
{
    {
        // The queue is cleared before the worker is woken, so it quits at its next wait. join
        // waits for the row being written, and that row's outcome is still reported.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

bool PassEngine::take(const DEV_INFO &record)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A row already queued or being written is refused, so one device is never worked twice at
        // once.
        if (m_writing == record.nIndex || m_queue.contains(record.nIndex))
            return false;
        m_queue.append(record.nIndex);
    }
    m_wake.notify_all();
    return true;
}

bool PassEngine::active() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_queue.isEmpty() || m_writing >= 0;
}

QList<int> PassEngine::stop()
{
    QList<int> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The queue is swapped out under the lock and the cancellations are reported after the
        // lock is released; the row being written is left to finish.
        cancelled.swap(m_queue);
    }
    for (int row : cancelled)
        m_ended->deviceEnded(oemid::cancelSearchAndSetRow(m_rows, row));
    return busyRows();
}

QList<int> PassEngine::busyRows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writing >= 0 ? QList<int>{m_writing} : QList<int>{};
}

void PassEngine::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.isEmpty(); });
        if (m_queue.isEmpty())
            return;
        m_writing = m_queue.takeFirst();
        const int row = m_writing;
        // The lock is released for the slow step, so take, stop and active do not wait on a
        // device.
        lock.unlock();
        const device::DeviceOutcome outcome = oemid::searchAndSetRow(m_rows, row, m_options);
        lock.lock();
        // Told under the lock: whoever finds the engine idle has every outcome.
        m_writing = -1;
        m_ended->deviceEnded(outcome);
        // idle runs on the worker thread with the mutex held.
        if (m_queue.isEmpty() && idle)
            idle();
    }
}

} // namespace quillon::run
