#pragma once

// Line mode: devices are plugged in and done without anyone pressing a button. A periodic
// search (MacWatcher) shows who is on the line; every device not yet done today is given the
// job once; a recoverable failure is tried again on a later search once its backoff is over,
// up to the retry limit; a device back from its own reboot is known by its MAC and not
// redone. Every device outcome goes to the daily line log first, so a crash or a restart
// redoes nothing that was done today.
//
// The job itself is the run's: LineMode hands a device to `start` and hears its end through
// deviceEnded (after the check after the upgrade, where there is one).
//
// Threads: the watcher's thread finds devices and calls `start` (which must only queue the
// device); deviceEnded may come from any thread; changed() is called on either of those.

#include "device/DeviceOutcome.h"
#include "run/LineLog.h"
#include "run/MacWatcher.h"
#include "run/Retry.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quillon::run {

inline constexpr std::chrono::seconds kDefaultLineInterval{5};

struct LineSettings
{
    QString job; // "upgrade", "provision", "logo-upgrade": written into the line log
    std::chrono::milliseconds interval = kDefaultLineInterval;
    int retries = 0;
    BackoffPolicy backoff;
    int latestKept = 10; // devices the live view lists
    // The devices the job is for (the logo job: recorders only); empty: every device. Others
    // are neither taken up nor counted on the line.
    std::function<bool(const SDK_CONFIG_NET_COMMON_V2 &record)> takes;
};

// Where each device of the shift stands.
enum class LineState {
    Working,  // given the job, not ended yet (the check after the upgrade included)
    Retrying, // failed recoverably; taken up again on a later search once its backoff is over
    Done,     // finished for the day
    Failed    // failed finally, or out of retries: not taken up again this shift
};

const char *lineStateName(LineState state);

struct LineCounts
{
    int working = 0;
    int retrying = 0;
    int done = 0; // this shift, and those the line log held at the start
    int failed = 0;
    int onLine = 0; // devices the last search saw
};

struct LineDevice
{
    QString mac;
    QString ip;
    LineState state = LineState::Working;
    int attempts = 0;
    device::DeviceOutcome last; // the last outcome (empty kind Skipped while none)
};

class LineMode
{
public:
    // Called with the device's newest search record and its attempt (1 for the first).
    using Start = std::function<void(const SDK_CONFIG_NET_COMMON_V2 &record, int attempt)>;

    LineMode(LineSettings settings, LineLog &log, std::shared_ptr<MacWatcher> watcher, Start start,
             std::shared_ptr<RunClock> clock = systemClock(), RandomSource random = systemRandom());
    ~LineMode();

    LineMode(const LineMode &) = delete;
    LineMode &operator=(const LineMode &) = delete;

    // Starts watching (the log must be open). The devices the log holds as done today are
    // not taken up.
    void start();
    // No device is taken up any more; devices at work still report their end.
    void stop();
    bool running() const;

    // A device given the job ended (once per attempt).
    void deviceEnded(const device::DeviceOutcome &outcome);

    LineCounts counts() const;
    // The devices most recently taken up or ended, newest first.
    QList<LineDevice> latest() const;
    QList<LineDevice> devices() const;
    // Set when line mode stopped by itself: the line log could not be written (a full disk).
    QString fault() const;

    // Something changed (a device taken up or ended, a search seen). Set before start().
    std::function<void()> changed;

private:
    void seen(const LanSnapshot &snapshot);
    void touch(const QString &mac);

    LineSettings m_settings;
    LineLog &m_log;
    std::shared_ptr<MacWatcher> m_watcher;
    Start m_start;
    mutable std::mutex m_mutex;
    RetrySchedule m_schedule;
    std::map<QString, LineDevice> m_devices;
    QList<QString> m_latest; // MACs, newest first
    int m_doneBefore = 0;    // done today before this shift began
    int m_onLine = 0;
    int m_subscription = 0;
    bool m_running = false;
    QString m_fault;
};

} // namespace quillon::run
