#pragma once

// The "Line mode" switch of every tab: while it is on, every device that appears on the LAN and
// is not yet done today gets its row (found by MAC, or added) and the tab's job, through the
// core's line mode and the day's line log, until the switch goes off. What differs between the
// tabs is a policy value (lineJobPolicy: the job's name, the devices it takes) and the engine the tab makes
// once its press's checks have passed.
//
// Threads: the GUI thread only; devices found by the shared search and the line's faults are
// posted to it.

#include "device/DeviceOutcome.h"
#include "device/TabKind.h"
#include "run/LineEngine.h"
#include "run/RunClock.h"
#include "run/RunFeatures.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QWidget;

namespace quillon::device {
class DeviceTable;
}

namespace quillon::run {

class LineMode;

class LineSwitch : public QObject
{
    Q_OBJECT

public:
    // The switch ("lineMode") and its counts ("lineStatus") belong to `tab`; the tab places them.
    LineSwitch(TabKind kind, device::DeviceTable *table, QWidget *tab);
    ~LineSwitch() override;

    QCheckBox *checkBox() const { return m_checkBox; }
    QLabel *statusLabel() const { return m_status; }
    // The shift runs.
    bool on() const { return m_on; }
    // Switched on; the tab's checks have not ended yet.
    bool starting() const { return m_starting; }
    // The shift's line mode while on; null otherwise.
    LineMode *lineMode() const;

    // The tab's engine for the shift, made with the observer every device end must reach.
    using EngineMaker = std::function<std::unique_ptr<LineEngine>(std::shared_ptr<device::OutcomeObserver> ended)>;
    // The tab's checks passed: the shift starts. Retries and their backoff are the features'
    // (line mode retries on later searches, so the engine's run must not retry); `next` hears
    // every device end after line mode. False (switch off, a box said why) when the day's line
    // log cannot be opened.
    bool begin(const RunFeatures &features, std::shared_ptr<device::OutcomeObserver> next,
               const EngineMaker &makeEngine);
    // The tab's checks refused the shift: the switch goes back off; `why`, if any, is shown.
    void refuse(const QString &why = {});
    // For the tab's destructor, before its runner goes: nothing is taken up any more, the
    // engine stops and is dropped.
    void shutdown();

    // The search interval and the backoff's clock of shifts started from now on (tests).
    static void setInterval(std::chrono::milliseconds interval);
    static void setClock(std::shared_ptr<RunClock> clock);

    // A shift's log and line mode, held also by the observer its devices report to.
    struct Shift;

signals:
    // The switch went on: the tab runs its press's checks, then calls begin() or refuse().
    void startWanted();
    // The shift ended (the switch went off, or the line log could not be written).
    void shiftEnded();

private:
    void toggled(bool on);
    void stopShift();
    void take(const SDK_CONFIG_NET_COMMON_V2 &found);
    void showCounts();

    const TabKind m_kind;
    device::DeviceTable *m_table;
    QWidget *m_tab;
    QCheckBox *m_checkBox = nullptr;
    QLabel *m_status = nullptr;
    bool m_starting = false;
    bool m_on = false;
    std::shared_ptr<Shift> m_shift;
    std::unique_ptr<LineEngine> m_engine;
    std::atomic<bool> m_countsPosted{false};
};

} // namespace quillon::run
