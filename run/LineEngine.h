#pragma once

// What line mode hands its devices to, for the tabs and quillonctl line alike: a device's row
// is queued and worked on, its end goes to the observer the engine was made with. Two kinds:
// the upgrade runner with one run of the job's (upgrade and logo), and the OEMID pass, one
// device after another on a thread of its own.

#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "device/TabKind.h"
#include "oemid/SearchAndSet.h"
#include "upgrade/UpgradeRun.h"

#include <QList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillon::run {

class Verifier;

// What differs between the line jobs of the tabs and of quillonctl line.
struct LineJobPolicy
{
    const char *job;     // the line log's job name: "upgrade", "logo-upgrade", "provision"
    const char *toolTip; // the switch's, untranslated; context "LineSwitch"
    // The devices the job is for (the logo job: recorders, which the logo tab lists); empty:
    // every device.
    std::function<bool(const SDK_CONFIG_NET_COMMON_V2 &found)> takes;
};

const LineJobPolicy &lineJobPolicy(TabKind tab);

class LineEngine
{
public:
    virtual ~LineEngine() = default;
    // Queues the device of record.nIndex's row; false when the row is still at work.
    virtual bool take(const DEV_INFO &record) = 0;
    // A device is queued or at work.
    virtual bool active() const = 0;
    // Queued devices end as cancelled; returns the rows at a step never cut off (flashing,
    // an OEMID being written), which go on to their end.
    virtual QList<int> stop() = 0;
    virtual QList<int> busyRows() const = 0;

    // Called, from any thread, when the last device queued or at work has ended (the runner
    // engine leaves it to the runner's owner, whose activity handler knows). Set before the
    // first take.
    std::function<void()> idle;
};

// The upgrade and logo jobs: a device is queued into the run on the runner, which its owner
// keeps (a tab's own runner, or the shift's).
class RunnerEngine : public LineEngine
{
public:
    RunnerEngine(upgrade::UpgradeRunner &runner, std::shared_ptr<upgrade::Run> run, std::shared_ptr<Verifier> verifier);

    bool take(const DEV_INFO &record) override;
    bool active() const override;
    QList<int> stop() override;
    QList<int> busyRows() const override;

private:
    upgrade::UpgradeRunner &m_runner;
    const std::shared_ptr<upgrade::Run> m_run;
    const std::shared_ptr<Verifier> m_verifier;
};

// The OEMID job: the OEMID pass's step for each device taken, in order, on a thread of its own.
// A device being written is never cut off; devices still queued at a stop end cancelled.
class PassEngine : public LineEngine
{
public:
    PassEngine(device::RowAccess &rows, oemid::SearchAndSetOptions options,
               std::shared_ptr<device::OutcomeObserver> ended);
    ~PassEngine() override; // the device being written ends first; the queued ones are dropped

    bool take(const DEV_INFO &record) override;
    bool active() const override;
    QList<int> stop() override;
    QList<int> busyRows() const override;

private:
    void work();

    device::RowAccess &m_rows;
    const oemid::SearchAndSetOptions m_options;
    const std::shared_ptr<device::OutcomeObserver> m_ended;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<int> m_queue;
    int m_writing = -1;
    bool m_quit = false;
    std::thread m_thread; // last: starts once the rest is set
};

} // namespace quillon::run
