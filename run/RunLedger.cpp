#include "run/RunLedger.h"

#include <algorithm>

namespace quillon::run {

int stoppedExitCode(int signalNumber)
{
    return 128 + signalNumber;
}

int runExitCode(int failedDevices, bool reportWritten, int stopSignal)
{
    if (!reportWritten)
        return kExitFailed; // the run's trail is lost, however it went
    if (stopSignal != 0)
        return stoppedExitCode(stopSignal);
    return failedDevices == 0 ? kExitDone : kExitFailed;
}

RunLedger::RunLedger() = default;

void RunLedger::start(const QMap<int, QString> &macByRow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_macByRow = macByRow;
    m_rowByMac.clear();
    for (auto it = macByRow.cbegin(); it != macByRow.cend(); ++it) {
        if (!it.value().isEmpty())
            m_rowByMac.insert(it.value().toLower(), it.key());
    }
    m_last.clear();
    m_clock.start();
    m_stoppedMs = -1;
}

void RunLedger::take(const QMap<int, QString> &macByRow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = macByRow.cbegin(); it != macByRow.cend(); ++it) {
        m_macByRow.insert(it.key(), it.value());
        if (!it.value().isEmpty())
            m_rowByMac.insert(it.value().toLower(), it.key());
        m_last.remove(it.key());
    }
}

void RunLedger::stopClock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stoppedMs < 0)
        m_stoppedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
}

void RunLedger::setCounts(std::function<std::pair<int, int>()> counts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts = std::move(counts);
}

// The row the device was taken in: by its MAC first (a row number is only valid until the
// next search), else by the outcome's row when that row was taken without a MAC or with
// this one. -1 when the device was not taken.
int RunLedger::takenRowLocked(const device::DeviceOutcome &outcome) const
{
    const QString mac = outcome.device.mac.toLower();
    if (!mac.isEmpty()) {
        const auto byMac = m_rowByMac.constFind(mac);
        if (byMac != m_rowByMac.cend())
            return byMac.value();
    }
    const auto taken = m_macByRow.constFind(outcome.row);
    if (taken == m_macByRow.cend() || (!taken->isEmpty() && !mac.isEmpty()))
        return -1; // the row holds another device
    return outcome.row;
}

void RunLedger::deviceEnded(const device::DeviceOutcome &outcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int row = takenRowLocked(outcome);
    if (row >= 0)
        m_last.insert(row, outcome);
}

device::RunTally RunLedger::tally() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    device::RunTally tally;
    for (const device::DeviceOutcome &outcome : m_last) {
        if (outcome.succeeded())
            ++tally.succeeded;
        else if (outcome.failed())
            ++tally.failed;
        else if (outcome.kind == device::OutcomeKind::Cancelled)
            ++tally.cancelled;
    }
    const int open = static_cast<int>(m_macByRow.size() - m_last.size());
    if (m_counts) {
        // A runner gives a row back only after its outcome has arrived: the devices still
        // open bound its counts, so the last summary shows none running.
        const auto [active, working] = m_counts();
        tally.running = std::max(0, std::min(working, open));
        tally.queued = std::max(0, std::min(active - working, open - tally.running));
    } else {
        tally.queued = std::max(0, open);
    }
    tally.elapsedMs = m_stoppedMs >= 0 ? m_stoppedMs : m_clock.isValid() ? m_clock.elapsed() : 0;
    return tally;
}

QMap<int, device::DeviceOutcome> RunLedger::outcomes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

bool RunLedger::hasEnded(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last.contains(row);
}

bool RunLedger::complete() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last.size() >= m_macByRow.size();
}

int RunLedger::taken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_macByRow.size());
}

int RunLedger::failedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int failed = 0;
    for (auto it = m_macByRow.cbegin(); it != m_macByRow.cend(); ++it) {
        const auto outcome = m_last.constFind(it.key());
        if (outcome == m_last.cend() || outcome->failed())
            ++failed;
    }
    return failed;
}

} // namespace quillon::run
