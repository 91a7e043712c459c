/*
 * Checks that devices come back on the expected program after an upgrade. Each VerifyTracker is a
 * per-device state machine. see() feeds it a LAN search, tick() checks its deadline and loggedIn()
 * takes a login read-back, and each answers Wait, Login or Done. Verifier owns a worker thread
 * that takes newly added trackers and gives each the latest search or a tick. The thread performs
 * the logins trackers ask for and runs each finished tracker's callback outside the lock. Searches
 * arrive through the watcher subscription, which wakes the thread.
 */
#include "run/Verification.h"

#include "device/DeviceSession.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"

#include <QCoreApplication>

#include <cstring>

namespace quillon::run {

const char *verifyVerdictName(VerifyVerdict verdict)
{
    switch (verdict) {
    case VerifyVerdict::Verified:
        return "verified";
    case VerifyVerdict::OldVersion:
        return "old-version";
    case VerifyVerdict::NotBack:
        return "not-back";
    case VerifyVerdict::Cancelled:
        break;
    }
    // Cancelled, and any value outside the enum, map to "unverified".
    return "unverified";
}

QString verifyVerdictText(VerifyVerdict verdict)
{
    switch (verdict) {
    case VerifyVerdict::OldVersion:
        return QCoreApplication::translate("Verification", "came back with the old version");
    case VerifyVerdict::NotBack:
        return QCoreApplication::translate("Verification", "did not come back after the upgrade");
    case VerifyVerdict::Verified:
        // %1 is filled with the version read back.
        return QCoreApplication::translate("Verification", "Verified: %1");
    case VerifyVerdict::Cancelled:
        break;
    }
    // %1 takes the device's earlier status text.
    return QCoreApplication::translate("Verification", "%1 (not verified: the run was stopped)");
}

ReadBack readBackDevice(const DEV_INFO &record)
{
    DEV_INFO copy = record;
    // The login is cleared on a copy, so the caller's record is untouched and the session starts
    // without a login.
    copy.lLoginID = 0;
    device::SessionRule rule;
    rule.keptLogin = device::SessionRule::KeptLogin::Fresh;
    rule.identityRequired = true;
    const device::DeviceSession session(nullptr, copy, rule);
    ReadBack result;
    if (session.state() == device::DeviceSession::State::NoLogin) {
        result.sdkCode = session.loginError();
        return result;
    }
    if (!session.ok()) {
        result.sdkCode = SDK_ERR_DEVICE_NOT_FOUND; // another device answered at its address
        return result;
    }
    result.ok = true;
    // The version and build date come from the copy after the session, not from the caller's
    // record.
    result.version = device::readText(copy.deviceInfo, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION);
    result.buildDate = device::loginBuildDate(copy);
    return result;
}

VerifyTracker::VerifyTracker(VerifyTarget target, std::chrono::milliseconds timeout, SteadyTime startedAt,
                             std::chrono::milliseconds settle)
    : m_target(std::move(target)), m_deadline(startedAt + timeout),
      m_settled(settle >= timeout ? startedAt + timeout : startedAt + settle)
{
    m_result.versionBefore = m_target.versionBefore;
    // Until the device is seen again, its address is the one it was upgraded at.
    m_result.ipAfter = QString::fromLatin1(m_target.record.szIpaddress);
}

VerifyTracker::Step VerifyTracker::finish(VerifyVerdict verdict)
{
    m_result.verdict = verdict;
    // The verified time is wall-clock UTC, unlike the steady deadlines.
    m_result.verifiedAt = QDateTime::currentDateTimeUtc();
    return Step::Done;
}

VerifyTracker::Step VerifyTracker::tick(SteadyTime now)
{
    if (now < m_deadline)
        return Step::Wait;
    // An old version read back while the device never went away: the new program did not
    // take (or the device never rebooted into it).
    if (!m_result.versionAfter.isEmpty())
        return finish(VerifyVerdict::OldVersion);
    // A device still present at the deadline gets one last login, and loggedIn then ends it either
    // way.
    if (m_present && !m_lastChance) {
        m_lastChance = true;
        return Step::Login;
    }
    return finish(VerifyVerdict::NotBack);
}

VerifyTracker::Step VerifyTracker::see(const LanSnapshot &snapshot, SteadyTime now)
{
    if (snapshot.ok) {
        const SDK_CONFIG_NET_COMMON_V2 *record = snapshot.find(m_target.mac);
        // A failed search changes nothing; only a successful one marks the device gone or present.
        m_present = record != nullptr;
        if (!record) {
            m_seenGone = true;
        } else {
            // It may be back at another address: the login follows it.
            const QByteArray ip = device::searchIp(*record).toLatin1();
            // The field is zeroed and at most its size less one byte is copied, so the address
            // stays terminated.
            std::memset(m_target.record.szIpaddress, 0, sizeof m_target.record.szIpaddress);
            std::memcpy(
                m_target.record.szIpaddress, ip.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(ip.size()), sizeof m_target.record.szIpaddress - 1));
            m_target.record.nPort = device::searchPort(*record);
            m_result.ipAfter = QString::fromLatin1(ip);
            const bool onNewVersion =
                !m_target.expectedVersion.isEmpty() && device::searchVersion(*record) == m_target.expectedVersion;
            // A login is tried once the device has been gone, already reports the expected
            // version, or the settle time has passed.
            if (m_seenGone || onNewVersion || now >= m_settled)
                return Step::Login;
        }
    }
    return tick(now);
}

VerifyTracker::Step VerifyTracker::loggedIn(const ReadBack &readBack, SteadyTime now)
{
    if (!readBack.ok) {
        m_result.sdkCode = readBack.sdkCode;
        // A failed login on the last chance is NotBack; otherwise the tracker waits for its
        // deadline.
        return m_lastChance ? finish(VerifyVerdict::NotBack) : tick(now);
    }
    m_result.sdkCode = 0;
    m_result.versionAfter = readBack.version;
    m_result.buildDateAfter = readBack.buildDate;
    // With no expected version, any successful read-back counts as verified.
    if (m_target.expectedVersion.isEmpty() || readBack.version == m_target.expectedVersion)
        return finish(VerifyVerdict::Verified);
    if (m_seenGone || m_lastChance || now >= m_settled)
        return finish(VerifyVerdict::OldVersion);
    return tick(now); // not rebooted yet
}

Verifier::Verifier(std::shared_ptr<MacWatcher> watcher, std::chrono::milliseconds interval,
                   std::shared_ptr<RunClock> clock, ReadBackFunction readBack)
    : m_watcher(std::move(watcher)), m_settle(3 * interval), m_clock(std::move(clock)), m_readBack(std::move(readBack))
{
    m_thread = std::thread([this] { loop(); });
    m_subscription = m_watcher->subscribe(interval, [this](const LanSnapshot &snapshot) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the newest search is kept; one not yet handled is replaced.
            m_snapshot = std::make_shared<LanSnapshot>(snapshot);
        }
        m_wake.notify_all();
    });
}

Verifier::~Verifier()
{
    m_watcher->unsubscribe(m_subscription);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stopping also cancels, so every waiting tracker ends Cancelled and its callback runs
        // before the thread exits.
        m_stopping = true;
        m_cancel = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Verifier::add(VerifyTarget target, std::chrono::milliseconds timeout, Done done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Item item;
        item.tracker = std::make_unique<VerifyTracker>(std::move(target), timeout, m_clock->now(), m_settle);
        item.done = std::move(done);
        m_added.push_back(std::move(item));
        // m_pending counts trackers whose callbacks have not yet been released; it drops just
        // before they run.
        ++m_pending;
    }
    m_wake.notify_all();
}

void Verifier::cancelAll()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The next loop pass takes this flag and cancels the trackers added by then.
        m_cancel = true;
    }
    m_wake.notify_all();
}

int Verifier::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

void Verifier::loop()
{
    // How often the deadlines are looked at when no search arrives.
    constexpr auto kTick = std::chrono::milliseconds(200);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Wakes on a stop, a cancel, a search or new trackers, and otherwise every 200 ms for the
        // deadlines.
        m_wake.wait_for(lock, kTick, [this] { return m_stopping || m_cancel || m_snapshot || !m_added.empty(); });
        m_items.splice(m_items.end(), m_added);
        const bool cancel = m_cancel;
        m_cancel = false;
        const std::shared_ptr<LanSnapshot> snapshot = std::move(m_snapshot);
        m_snapshot.reset();
        const bool stopping = m_stopping;
        // Trackers are worked on without the lock, so add, cancelAll and arriving searches never
        // wait on logins.
        lock.unlock();

        std::list<Item> finished;
        for (auto it = m_items.begin(); it != m_items.end();) {
            VerifyTracker &tracker = *it->tracker;
            VerifyTracker::Step step = VerifyTracker::Step::Wait;
            if (cancel) {
                step = tracker.cancel();
            } else {
                step = snapshot ? tracker.see(*snapshot, m_clock->now()) : tracker.tick(m_clock->now());
                // One tracker may ask for several logins in a row, and each read-back blocks this
                // thread.
                while (step == VerifyTracker::Step::Login)
                    step = tracker.loggedIn(m_readBack(tracker.loginRecord()), m_clock->now());
            }
            if (step == VerifyTracker::Step::Done) {
                auto next = std::next(it);
                finished.splice(finished.end(), m_items, it);
                it = next;
            } else {
                ++it;
            }
        }
        lock.lock();
        m_pending -= static_cast<int>(finished.size());
        lock.unlock();
        for (Item &item : finished)
            item.done(item.tracker->result());
        lock.lock();
        // The thread exits only when nothing is left. Otherwise the cancel flag is set again, so
        // trackers added meanwhile are cancelled on the next pass.
        if (stopping && m_items.empty() && m_added.empty())
            return;
        if (stopping)
            m_cancel = true;
    }
}

} // namespace quillon::run
