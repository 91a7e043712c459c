/*
 * Drives line mode for one job. Each search snapshot from the watcher goes to seen, which starts
 * devices not yet done. Each engine outcome comes back through deviceEnded, which sets the
 * device's state, asks the retry schedule whether to try again and appends the outcome to the line
 * log. Devices are kept by lower-case MAC, each in one state, with a most-recent-first list, all
 * under one mutex. start must come first: it marks the MACs the log already has as done and only
 * then subscribes. The start callback, stop and changed are called with the mutex released.
 */
#include "run/LineMode.h"

#include "device/SearchDevices.h"

#include <vector>

namespace quillon::run {

const char *lineStateName(LineState state)
{
    // Failed, and any value outside the enum, read as "failed".
    switch (state) {
    case LineState::Working:
        return "working";
    case LineState::Retrying:
        return "retrying";
    case LineState::Done:
        return "done";
    case LineState::Failed:
        break;
    }
    return "failed";
}

LineMode::LineMode(LineSettings settings, LineLog &log, std::shared_ptr<MacWatcher> watcher, Start start,
                   std::shared_ptr<RunClock> clock, RandomSource random)
    : m_settings(std::move(settings)), m_log(log), m_watcher(std::move(watcher)), m_start(std::move(start)),
      m_schedule(m_settings.retries, m_settings.backoff, std::move(clock), std::move(random))
{
}

LineMode::~LineMode()
{
    stop();
}

void LineMode::start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            return;
        // m_doneBefore counts only MACs newly marked here, so a restart after stop does not count
        // the same device twice.
        for (const QString &mac : m_log.doneToday(m_settings.job)) {
            LineDevice &device = m_devices[mac];
            if (device.state != LineState::Done) {
                device.mac = mac;
                device.state = LineState::Done;
                ++m_doneBefore;
            }
        }
        m_running = true;
    }
    // The subscription is made outside the lock because the watcher calls seen, which takes the
    // mutex itself.
    m_subscription = m_watcher->subscribe(m_settings.interval, [this](const LanSnapshot &snapshot) { seen(snapshot); });
}

void LineMode::stop()
{
    int subscription = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        subscription = m_subscription;
        m_subscription = 0;
    }
    // Zero means no subscription, so a second stop, or one before start, does nothing.
    if (subscription)
        m_watcher->unsubscribe(subscription);
}

bool LineMode::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void LineMode::touch(const QString &mac)
{
    // Moves the MAC to the front and trims the list to latestKept. With 3 kept, touching d on
    // [a,b,c] gives [d,a,b], and touching b on [a,b,c] gives [b,a,c]. The caller holds the mutex.
    m_latest.removeAll(mac);
    m_latest.prepend(mac);
    while (m_latest.size() > m_settings.latestKept)
        m_latest.removeLast();
}

void LineMode::seen(const LanSnapshot &snapshot)
{
    std::vector<std::pair<SDK_CONFIG_NET_COMMON_V2, int>> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        int onLine = 0;
        for (const auto &[mac, record] : snapshot.byMac) {
            // Devices the job's filter rejects are neither counted as on line nor taken.
            if (m_settings.takes && !m_settings.takes(record))
                continue;
            ++onLine;
            const auto it = m_devices.find(mac);
            // Only unknown MACs and retrying ones go on; the schedule then decides whether a
            // retry's wait is over.
            if (it != m_devices.end() && it->second.state != LineState::Retrying)
                continue; // at work, done, or failed for good
            if (!m_schedule.due(mac))
                continue; // its backoff is not over
            LineDevice &device = m_devices[mac];
            device.mac = mac;
            device.ip = device::searchIp(record);
            device.state = LineState::Working;
            m_schedule.started(mac);
            device.attempts = m_schedule.attempts(mac);
            touch(mac);
            taken.emplace_back(record, device.attempts);
        }
        // A failed search keeps the last count instead of showing zero devices.
        if (snapshot.ok)
            m_onLine = onLine;
    }
    // Started with the mutex released: it is not recursive, so a start that reached deviceEnded on
    // this thread would otherwise deadlock.
    for (const auto &[record, attempt] : taken)
        m_start(record, attempt);
    if (changed)
        changed();
}

void LineMode::deviceEnded(const device::DeviceOutcome &outcome)
{
    const QString mac = outcome.device.mac.toLower();
    bool stopNow = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_devices.find(mac);
        // Only a Working device takes an outcome, so a duplicate or late outcome is ignored.
        if (it == m_devices.end() || it->second.state != LineState::Working)
            return; // not taken up by line mode, or already ended
        LineDevice &device = it->second;
        // A device the operator's stop cut short is neither done nor failed: the next shift
        // takes it up afresh.
        const bool cancelled = outcome.kind == device::OutcomeKind::Cancelled;
        RetrySchedule::Decision decision;
        decision.attempts = device.attempts;
        if (cancelled)
            m_schedule.forget(mac);
        else
            decision = m_schedule.ended(mac, outcome);
        const bool done = !cancelled && classifyOutcome(outcome) == FailureClass::NotAFailure;
        // Success makes the device Done. A cancel, or a failure the schedule will retry, makes it
        // Retrying. A failure with no retries left makes it Failed. A cancel keeps its attempt
        // count and clears its schedule.
        device.state = done ? LineState::Done : decision.retry || cancelled ? LineState::Retrying : LineState::Failed;
        device.last = outcome;
        if (!outcome.device.ip.isEmpty())
            device.ip = outcome.device.ip;
        touch(mac);

        LineEntry entry;
        // An outcome without an end time is stamped now, in UTC.
        entry.time = outcome.ended.isValid() ? outcome.ended : QDateTime::currentDateTimeUtc();
        entry.job = m_settings.job;
        entry.mac = mac;
        entry.ip = device.ip;
        entry.result = QString::fromLatin1(device::outcomeKindName(outcome.kind));
        entry.sdkCode = outcome.sdkCode;
        entry.attempt = decision.attempts;
        entry.done = done;
        entry.status = outcome.statusText;
        entry.versionBefore = outcome.device.version;
        entry.versionAfter = outcome.versionAfter;
        QString error;
        // Only the first log failure is kept as the fault. stop runs after the lock is released
        // because it takes the mutex itself.
        if (!m_log.append(entry, &error) && m_fault.isEmpty()) {
            // Nothing more is taken up: an outcome that cannot be kept must not be worked for.
            m_fault = error;
            stopNow = true;
        }
    }
    if (stopNow)
        stop();
    if (changed)
        changed();
}

LineCounts LineMode::counts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LineCounts counts;
    // onLine comes from the last successful search; done includes the devices marked from the log
    // at start.
    counts.onLine = m_onLine;
    for (const auto &entry : m_devices) {
        switch (entry.second.state) {
        case LineState::Working:
            ++counts.working;
            break;
        case LineState::Retrying:
            ++counts.retrying;
            break;
        case LineState::Done:
            ++counts.done;
            break;
        case LineState::Failed:
            ++counts.failed;
            break;
        }
    }
    return counts;
}

QList<LineDevice> LineMode::latest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<LineDevice> list;
    // at does not throw here: every MAC in m_latest was touched after its entry was made.
    for (const QString &mac : m_latest)
        list.append(m_devices.at(mac));
    return list;
}

QList<LineDevice> LineMode::devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<LineDevice> list;
    for (const auto &entry : m_devices)
        list.append(entry.second);
    return list;
}

QString LineMode::fault() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fault;
}

} // namespace quillon::run
