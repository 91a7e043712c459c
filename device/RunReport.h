#pragma once

// What a run came to, for people and for scripts: the summary line of a tab (and of
// quillonctl), and the run report, one row per device read from its outcome, written as CSV
// (UTF-8 with a byte order mark, so spreadsheet programs show Chinese texts) or JSON. A report
// read back gives the devices that failed, by MAC, for a run of those alone.

#include "device/DeviceOutcome.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace quillon::device {

// The counts of a run as it goes: devices waiting for their turn, working, ended.
struct RunTally
{
    int queued = 0;  // taken up by the run, not started yet
    int running = 0; // a worker or a transfer is at work
    int succeeded = 0;
    int failed = 0;    // ended in a failure (skipped devices count nowhere)
    int cancelled = 0; // the run was stopped before the device flashed
    qint64 elapsedMs = 0;
};

// "Queued 2 · Running 3 · Succeeded 10 · Failed 1 · 01:05" (translated, context "RunReport");
// a stopped run's also says "Cancelled 4" before the time.
QString summaryText(const RunTally &tally);

enum class ReportFormat { Csv, Json };
// JSON for a ".json" file name (any letter case), CSV otherwise.
ReportFormat reportFormatFor(const QString &path);

// The report's columns, in order (also the JSON members).
QStringList reportColumns();
QByteArray reportCsv(const QList<DeviceOutcome> &outcomes);
QByteArray reportJson(const QList<DeviceOutcome> &outcomes);
// Writes the whole report or nothing, as an output (platform::writeOutputFile: a regular file
// or a new path, never through a link, a FIFO or a device); false with a message.
bool writeReport(const QString &path, const QList<DeviceOutcome> &outcomes, QString *error);

// The MACs (lower case) of the devices that failed in a report written by writeReport, CSV or
// JSON. False with a message when the file cannot be read (a regular file of at most 16 MiB,
// never waiting on a FIFO) or is no such report: a quoted field never closed or a row of
// another width than the header is refused, not read as fewer failures.
bool failedMacsInReport(const QString &path, QSet<QString> *macs, QString *error);
// The same for the report's bytes; path names it in messages.
bool failedMacsInReportText(QByteArray bytes, const QString &path, QSet<QString> *macs, QString *error);

} // namespace quillon::device
