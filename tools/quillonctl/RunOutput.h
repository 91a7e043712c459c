#pragma once

// What every run command of quillonctl shows and leaves behind, written once: the device
// lines while the run goes (plain lines, a live view redrawn in place on a terminal, or JSON
// lines with --json), the final line per device and the summary, the run report (--report
// FILE), and the devices a retry takes (--retry-failed REPORT).

#include "tools/quillonctl/CommandLine.h"

#include "device/SdkSession.h"
#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "device/RowStore.h"
#include "device/RunReport.h"

#include "Vantry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace quillon::ctl {

struct RunOutputOptions
{
    QString reportPath;  // --report FILE: CSV, or JSON for a ".json" name
    QString retryReport; // --retry-failed REPORT: only the devices that failed there
    bool json = false;   // --json: progress as JSON lines
    bool live = false;   // standard output is a terminal (and no --json): a view redrawn in place
};

// The hardware name a device reports at login (a search does not carry it), or why there is
// none, in brackets: the login's error, or another device answering at a shared address.
QString hardwareOf(const SDK_CONFIG_NET_COMMON_V2 &found, const QString &password);
// True when hardwareOf named the hardware.
inline bool isHardwareName(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('('));
}

// One JSON object on one line of standard output (--json).
void printJsonLine(const QJsonObject &object);

// The options a run command adds to its own.
QStringList runValueOptions();
QStringList runFlagOptions();
RunOutputOptions runOutputOptions(const Arguments &arguments);

// With --retry-failed, keeps only the rows whose device (by MAC) failed in the report. False
// with a message when the report cannot be read.
bool keepRetried(const RunOutputOptions &options, QList<int> *rows, const std::function<QString(int row)> &macOf,
                 QString *error);

// Listens to a headless run's rows and observes its outcomes: shows the run as the options
// say and knows when every device has ended.
class RunView : public device::CellTextListener, public device::OutcomeObserver
{
public:
    // `labels`: how each row taken is named (its address, with the MAC when shared). Listens
    // to the store until destroyed.
    RunView(device::RowStore &store, int ipColumn, int statusColumn, const RunOutputOptions &options,
            const QMap<int, QString> &labels);
    ~RunView() override;

    // This view as the run's observer (RunSettings::outcomes); the view must outlive the run.
    std::shared_ptr<device::OutcomeObserver> observer()
    {
        return std::shared_ptr<device::OutcomeObserver>(this, [](device::OutcomeObserver *) {});
    }

    // Rows queued or running and how many of them work, for the summary (the runner's counts).
    void setCounts(std::function<std::pair<int, int>()> counts) { m_counts = std::move(counts); }
    // Runs the event loop until every row taken has its outcome.
    void wait();
    // The final lines (or the JSON summary), the report; returns how many devices failed, or
    // -1 when the report could not be written.
    int finish(const QString &doneWord);

    // CellTextListener
    void cellTextWritten(int row, int column, const QString &text) override;
    // OutcomeObserver
    void deviceEnded(const device::DeviceOutcome &outcome) override;

private:
    device::RunTally tallyLocked() const;
    void redraw();
    QString lineFor(int row) const;

    device::RowStore &m_store;
    const int m_ipColumn;
    const int m_statusColumn;
    const RunOutputOptions m_options;
    QEventLoop m_loop;
    QElapsedTimer m_clock;
    std::function<std::pair<int, int>()> m_counts;
    mutable std::mutex m_mutex;
    QMap<int, QString> m_labels;
    QMap<int, QString> m_status;
    QMap<int, device::DeviceOutcome> m_outcomes;
    int m_drawnLines = 0;
};

} // namespace quillon::ctl
