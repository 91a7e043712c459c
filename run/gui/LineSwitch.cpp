/*
 * Runs one tab's line-mode shift on the GUI thread. Switching on asks the tab, through
 * startWanted, to run its checks, and the tab answers with begin or refuse. begin opens the day's
 * log, builds a LineMode fed by the shared MAC watcher, and makes the tab's engine with an
 * observer that hands each device end to line mode first and then to the tab. Found devices, count
 * changes and engine idleness arrive on other threads and are queued back onto this object.
 * Switching off stops line mode and the engine, but the table stays marked active until the engine
 * reports idle.
 */
#include "run/gui/LineSwitch.h"

#include "device/SearchDevices.h"
#include "device/TabPolicy.h"
#include "device/gui/DeviceTable.h"
#include "platform/Platform.h"
#include "run/LineLog.h"
#include "run/LineMode.h"
#include "ui/CMessageBox.h"

#include "Vantry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QSignalBlocker>

namespace quillon::run {

namespace {

// Process-wide values that begin reads once per shift, so a running shift keeps the interval and
// clock it started with; setInterval and setClock only reach later shifts.
std::chrono::milliseconds &lineInterval()
{
    static std::chrono::milliseconds interval = kDefaultLineInterval;
    return interval;
}

std::shared_ptr<RunClock> &lineClock()
{
    static std::shared_ptr<RunClock> clock = systemClock();
    return clock;
}

// A device's state in the live view.
const char *stateText(LineState state)
{
    // Failed, and any value outside the enum, falls through to "failed". These texts are only
    // marked for translation here and are translated in showCounts.
    switch (state) {
    case LineState::Working:
        return QT_TRANSLATE_NOOP("LineSwitch", "working");
    case LineState::Retrying:
        return QT_TRANSLATE_NOOP("LineSwitch", "retrying");
    case LineState::Done:
        return QT_TRANSLATE_NOOP("LineSwitch", "done");
    case LineState::Failed:
        break;
    }
    return QT_TRANSLATE_NOOP("LineSwitch", "failed");
}

} // namespace

// Members are destroyed in reverse order, so line goes before the log it was built with.
struct LineSwitch::Shift
{
    explicit Shift(const QString &reports) : log(reports) {}
    LineLog log;
    std::unique_ptr<LineMode> line;
};

namespace {

// A device's end goes to line mode (its state and the day's log), then to the tab.
class ShiftOutcomes : public device::OutcomeObserver
{
public:
    // Holding the shift by shared pointer lets ends reported after the switch goes off, or after
    // m_shift is replaced, still reach the shift their device belongs to.
    ShiftOutcomes(std::shared_ptr<LineSwitch::Shift> shift, std::shared_ptr<device::OutcomeObserver> next)
        : m_shift(std::move(shift)), m_next(std::move(next))
    {
    }
    void deviceEnded(const device::DeviceOutcome &outcome) override;

private:
    const std::shared_ptr<LineSwitch::Shift> m_shift;
    const std::shared_ptr<device::OutcomeObserver> m_next;
};

} // namespace

void LineSwitch::setInterval(std::chrono::milliseconds interval)
{
    lineInterval() = interval;
}

void LineSwitch::setClock(std::shared_ptr<RunClock> clock)
{
    // A null clock puts the system clock back.
    lineClock() = clock ? std::move(clock) : systemClock();
}

LineSwitch::LineSwitch(TabKind kind, device::DeviceTable *table, QWidget *tab)
    : QObject(tab), m_kind(kind), m_table(table), m_tab(tab)
{
    m_checkBox = new QCheckBox(QCoreApplication::translate("LineSwitch", "Line mode"), tab);
    m_checkBox->setObjectName(QStringLiteral("lineMode"));
    m_checkBox->setToolTip(QCoreApplication::translate("LineSwitch", lineJobPolicy(kind).toolTip));
    m_status = new QLabel(tab);
    m_status->setObjectName(QStringLiteral("lineStatus"));
    m_status->hide();
    connect(m_checkBox, &QCheckBox::toggled, this, &LineSwitch::toggled);
}

LineSwitch::~LineSwitch()
{
    shutdown();
}

LineMode *LineSwitch::lineMode() const
{
    // m_shift stays set after a shift ends because showCounts still reads it, so the on flag
    // decides whether there is a line mode.
    return m_on ? m_shift->line.get() : nullptr;
}

void LineSwitch::toggled(bool on)
{
    if (!on) {
        m_starting = false; // a check still running finds the switch off
        if (m_on)
            stopShift();
        return;
    }
    // Further toggles are ignored while a shift runs or the tab's checks are still pending.
    if (m_on || m_starting)
        return;
    // The last shift's or press's devices report to their own run until they end: a new shift
    // waits for them.
    if (m_table->runActive()) {
        refuse(QCoreApplication::translate("LineSwitch", "Line mode starts once the running job has ended"));
        return;
    }
    m_starting = true;
    emit startWanted();
}

void LineSwitch::refuse(const QString &why)
{
    m_starting = false;
    {
        // The blocker keeps toggled from running for this unchecking, which is not the user's.
        const QSignalBlocker blocker(m_checkBox);
        m_checkBox->setChecked(false);
    }
    if (!why.isEmpty())
        CMessageBox::showCritical(m_tab, QCoreApplication::translate("LineSwitch", "Prompt"), why,
                                  QCoreApplication::translate("LineSwitch", "OK"));
}

bool LineSwitch::begin(const RunFeatures &features, std::shared_ptr<device::OutcomeObserver> next,
                       const EngineMaker &makeEngine)
{
    if (!m_starting)
        return false; // switched off while the tab checked its press
    auto shift = std::make_shared<Shift>(platform::programDir() + QStringLiteral("/reports"));
    QString error;
    QStringList notes;
    // On failure the new shift is dropped and the switch is set back off with the error shown.
    // Notes alone do not stop the start.
    if (!shift->log.open(&error, &notes)) {
        refuse(error);
        return false;
    }
    for (const QString &note : notes)
        qWarning().noquote() << "line log:" << note;

    const LineJobPolicy &policy = lineJobPolicy(m_kind);
    LineSettings settings;
    settings.job = QString::fromLatin1(policy.job);
    settings.interval = lineInterval();
    settings.retries = features.retries;
    settings.backoff = features.backoff;
    settings.takes = policy.takes;
    shift->line = std::make_unique<LineMode>(
        settings, shift->log, sharedMacWatcher(),
        [this](const SDK_CONFIG_NET_COMMON_V2 &found, int) {
            QMetaObject::invokeMethod(
                this, [this, found] { take(found); }, Qt::QueuedConnection);
        },
        lineClock());
    // m_countsPosted merges bursts: changes arriving before showCounts runs post only once, and
    // showCounts clears the flag first so a later change posts again.
    shift->line->changed = [this] {
        if (!m_countsPosted.exchange(true))
            QMetaObject::invokeMethod(this, &LineSwitch::showCounts, Qt::QueuedConnection);
    };
    m_engine.reset(); // the last shift's engine has ended (its devices with it)
    m_engine = makeEngine(std::make_shared<ShiftOutcomes>(shift, std::move(next)));
    // After the switch goes off, the table is freed only when no new shift is on or starting and
    // the engine has nothing active.
    m_engine->idle = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_on && !m_starting && m_engine && !m_engine->active())
                    m_table->setRunActive(false);
            },
            Qt::QueuedConnection);
    };
    // Flags and the table state are set before line mode starts, so devices it reports find the
    // shift on.
    m_shift = shift;
    m_starting = false;
    m_on = true;
    m_table->setRunActive(true);
    m_status->setText(QString());
    m_status->show();
    m_shift->line->start();
    return true;
}

// Called only while on, so m_shift and m_engine are set. The table stays active while the engine
// still has devices, and the idle callback clears it later.
void LineSwitch::stopShift()
{
    m_on = false;
    m_shift->line->stop();
    m_engine->stop();
    m_table->setRunActive(m_engine->active());
    // m_on is already false here, so showCounts refreshes the counts without raising the fault
    // box.
    showCounts();
    emit shiftEnded();
}

// Unlike stopShift, this neither touches the table nor emits shiftEnded.
void LineSwitch::shutdown()
{
    m_starting = false;
    m_on = false;
    if (m_shift)
        m_shift->line->stop();
    if (m_engine)
        m_engine->stop();
    m_engine.reset();
}

void LineSwitch::take(const SDK_CONFIG_NET_COMMON_V2 &found)
{
    if (!m_on)
        return;
    const QString mac = device::searchMac(found);
    device::RowStore &rows = m_table->rows();
    int row = -1;
    // The first row whose record's MAC matches, compared without case, is the device's row.
    for (int r = 0; r < rows.rowCount() && row < 0; ++r) {
        DEV_INFO record;
        if (rows.ReadRowRecord(r, device::kRecordColumn, &record) &&
            device::identityOf(record).mac.compare(mac, Qt::CaseInsensitive) == 0)
            row = r;
    }
    // The device may be back at another address (its reboot, a new lease): the job goes where
    // the search saw it last, not where its row first met it.
    if (row < 0)
        row = m_table->fillDeviceTable(found);
    else
        device::followSearchRecord(rows, m_table->policy(), row, found);
    if (row >= 0)
        m_table->countRun(m_table->selectionOf({row}));
    DEV_INFO record;
    // When there is no row, the record is not read. A refused take is reported to line mode as a
    // busy login failure, so it counts as a failed attempt.
    if (row < 0 || !rows.ReadRowRecord(row, device::kRecordColumn, &record) || !m_engine->take(record)) {
        // No row (a full table) or a row still at work: tried again at a later search.
        device::DeviceOutcome busy;
        busy.device.mac = mac;
        busy.kind = device::OutcomeKind::LoginFailed;
        busy.sdkCode = SDK_ERR_BUSY;
        m_shift->line->deviceEnded(busy);
    }
}

void LineSwitch::showCounts()
{
    // The flag is cleared before reading, so a change made while this runs posts a fresh update.
    m_countsPosted = false;
    if (!m_shift)
        return;
    LineMode &line = *m_shift->line;
    const LineCounts counts = line.counts();
    m_status->setText(
        QCoreApplication::translate("LineSwitch", "Done %1 · Failed %2 · Retrying %3 · Working %4 · On the line %5")
            .arg(counts.done)
            .arg(counts.failed)
            .arg(counts.retrying)
            .arg(counts.working)
            .arg(counts.onLine));
    QStringList latest;
    for (const LineDevice &device : line.latest())
        latest << QStringLiteral("%1 %2 %3")
                      .arg(device.ip, device.mac, QCoreApplication::translate("LineSwitch", stateText(device.state)));
    m_status->setToolTip(latest.join(QLatin1Char('\n')));
    // An outcome that cannot be kept must not be worked for: the shift ends.
    if (m_on && !line.running() && !line.fault().isEmpty()) {
        // Unchecking runs toggled(false) and then stopShift, which calls this method again with
        // m_on false. The box is therefore shown once, after the shift has ended.
        m_checkBox->setChecked(false);
        CMessageBox::showCritical(m_tab, QCoreApplication::translate("LineSwitch", "Prompt"), line.fault(),
                                  QCoreApplication::translate("LineSwitch", "OK"));
    }
}

void ShiftOutcomes::deviceEnded(const device::DeviceOutcome &outcome)
{
    // Line mode hears the end before the tab's observer does.
    m_shift->line->deviceEnded(outcome);
    m_next->deviceEnded(outcome);
}

} // namespace quillon::run
