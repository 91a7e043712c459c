#pragma once

// The check after "Upgrade Success": the device reboots into the new program, and the run
// finds it again by MAC (it may come back at another address), logs in and reads its
// version and build date. Verdicts: verified (version before and after); "came back with the
// old version" when the program names a SoftwareVersion and the device reports another; "did
// not come back after the upgrade" when the time is up.
//
// A device that still answers with its old version right after the success may not have
// rebooted yet, so the old version counts only once the device was seen gone, once a settling
// time has passed (a device that reboots between two searches is never seen gone), or when
// the time is up.

#include "device/DevInfo.h"
#include "run/MacWatcher.h"
#include "run/RunClock.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace quillon::run {

// Config.ini [UpgradeInfo] VerifySeconds: how long a run waits for a device to come back.
inline constexpr int kDefaultVerifySeconds = 300;

enum class VerifyVerdict {
    Verified,   // back, and on the program's version (or the program names none)
    OldVersion, // back with a version other than the program's
    NotBack,    // not found (or no login) before the time was up
    Cancelled   // the run was stopped before a verdict
};

// Stable untranslated names: "verified", "old-version", "not-back", "unverified".
const char *verifyVerdictName(VerifyVerdict verdict);
// "came back with the old version", "did not come back after the upgrade", "Verified: %1"
// (%1 the version read back), "%1 (not verified: the run was stopped)" (%1 the success's own
// text), translated.
QString verifyVerdictText(VerifyVerdict verdict);

struct VerifyTarget
{
    QString mac;
    DEV_INFO record;         // address, port, user and password of the device's login
    QString versionBefore;   // what the device reported before the upgrade
    QString expectedVersion; // InstallDesc "SoftwareVersion"; empty: the program names none
};

struct VerifyResult
{
    VerifyVerdict verdict = VerifyVerdict::NotBack;
    QString versionBefore;
    QString versionAfter; // empty when the device was not read back
    QString buildDateAfter;
    QString ipAfter;
    QDateTime verifiedAt; // when the verdict was reached
    int sdkCode = 0;      // the last login error, when no login succeeded
};

// What a login to the device read: its version and build date, or the error.
struct ReadBack
{
    bool ok = false;
    int sdkCode = 0;
    QString version;
    QString buildDate;
};

// Logs in to the record's device, checks that the device answering is the one with the
// record's MAC, reads version and build date and logs out. Any thread.
using ReadBackFunction = std::function<ReadBack(const DEV_INFO &record)>;
ReadBack readBackDevice(const DEV_INFO &record);

// The decision of one device's check, fed with what the searches saw and the logins read.
// No threads, no SDK: the driver below does those.
class VerifyTracker
{
public:
    // settle: after this long a device found counts as rebooted even if never seen gone.
    VerifyTracker(VerifyTarget target, std::chrono::milliseconds timeout, SteadyTime startedAt,
                  std::chrono::milliseconds settle = std::chrono::milliseconds::max());

    enum class Step { Wait, Login, Done };
    // After a search. Login: call loggedIn with a read-back of loginRecord().
    Step see(const LanSnapshot &snapshot, SteadyTime now);
    Step loggedIn(const ReadBack &readBack, SteadyTime now);
    // Only the clock moved.
    Step tick(SteadyTime now);
    // The run was stopped.
    Step cancel() { return finish(VerifyVerdict::Cancelled); }

    const DEV_INFO &loginRecord() const { return m_target.record; }
    const VerifyResult &result() const { return m_result; }
    const QString &mac() const { return m_target.mac; }
    SteadyTime deadline() const { return m_deadline; }

private:
    Step finish(VerifyVerdict verdict);

    VerifyTarget m_target;
    SteadyTime m_deadline;
    SteadyTime m_settled;
    bool m_seenGone = false;
    bool m_present = false;
    bool m_lastChance = false; // the time is up and the device answers: one more login decides
    VerifyResult m_result;
};

// Checks devices as their runs hand them over, on a thread of its own, with the searches of
// a MacWatcher. The result comes to `done` on that thread, once per device.
class Verifier
{
public:
    using Done = std::function<void(const VerifyResult &)>;

    Verifier(std::shared_ptr<MacWatcher> watcher, std::chrono::milliseconds interval,
             std::shared_ptr<RunClock> clock = systemClock(), ReadBackFunction readBack = readBackDevice);
    // Pending checks end as Cancelled.
    ~Verifier();

    Verifier(const Verifier &) = delete;
    Verifier &operator=(const Verifier &) = delete;

    void add(VerifyTarget target, std::chrono::milliseconds timeout, Done done);
    // Every pending check ends now as Cancelled.
    void cancelAll();
    int pending() const;

private:
    struct Item
    {
        std::unique_ptr<VerifyTracker> tracker;
        Done done;
    };
    void loop();

    std::shared_ptr<MacWatcher> m_watcher;
    std::chrono::milliseconds m_settle;
    std::shared_ptr<RunClock> m_clock;
    ReadBackFunction m_readBack;
    int m_subscription = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::list<Item> m_items;
    std::list<Item> m_added;
    std::shared_ptr<LanSnapshot> m_snapshot; // the newest search not yet looked at
    bool m_stopping = false;
    bool m_cancel = false;
    int m_pending = 0;
    std::thread m_thread;
};

} // namespace quillon::run
