#pragma once

// The daily line log of line mode: every device outcome, one JSON object per line, appended
// and synced as it happens, in <program dir>/reports/line-YYYY-MM-DD.jsonl. A shift's work
// survives a crash, and a restart of line mode does not redo the devices done that day.
//
// One line-mode process per program directory: the log holds reports/line.lock while open.

#include "platform/FileLock.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillon::run {

struct LineEntry
{
    QDateTime time;
    QString job; // "upgrade", "provision", "logo-upgrade"
    QString mac; // lower case
    QString ip;
    QString result; // the outcome kind's name ("success", "login-failed", "not-back", ...)
    int sdkCode = 0;
    int attempt = 1;
    bool done = false; // the device is finished for the day (verified, or its job's success)
    QString status;    // the row's last text
    QString versionBefore;
    QString versionAfter;
};

QByteArray lineEntryJson(const LineEntry &entry); // one line, with its line feed

// Reads a line log's bytes: every whole line that holds an entry. A last line without its
// line feed (the write a crash cut) and lines that are no entry are left out, each with a
// note naming the line.
QList<LineEntry> parseLineLog(const QByteArray &data, QStringList *notes);

// The largest line log read back; a shift writes far less.
inline constexpr qint64 kMaxLineLogBytes = 256ll << 20;

class LineLog
{
public:
    // folder: the reports folder; today: the local date (tests give their own).
    explicit LineLog(QString folder, std::function<QDate()> today = {});
    ~LineLog();

    // Takes the folder's lock and reads today's file. False with a message when another
    // line mode holds the lock or the file cannot be read; notes tell of lines left out.
    bool open(QString *error, QStringList *notes);
    bool isOpen() const { return m_lock != nullptr; }

    // MACs (lower case) done on the log's current day by this job (a device upgraded today still
    // wants its logos); an empty job: by any job.
    QSet<QString> doneToday(const QString &job = {});
    // Entries of the current day read at open or appended since.
    const QList<LineEntry> &entries() const { return m_entries; }

    // Appends the entry to the file of today and waits for the disk. False with a message
    // when it cannot be written (a full disk): the file is left as it was before the call.
    bool append(const LineEntry &entry, QString *error);

    QString path() const; // today's file

private:
    bool switchDay(QString *error, QStringList *notes);

    QString m_folder;
    std::function<QDate()> m_today;
    std::unique_ptr<platform::FileLock> m_lock;
    platform::DurableAppendFile m_file;
    QDate m_day;
    QList<LineEntry> m_entries;
};

} // namespace quillon::run
