#pragma once

// The pending-record journal as the operator sees it. An entry outlives its pass when the PC
// died between the device write and the record, or the write's answer was lost; a later pass
// over the device settles it, but a device boxed and shipped never comes back. Every command
// that touches the records lists such entries (and the unreadable ones, moved aside) with the
// device MAC and their age, and the operator settles one by hand: its record appended, or the
// entry dropped, the reason kept in the settlement log.

#include "oemid/FactoryRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillon::oemid {

struct PendingEntry
{
    QString name; // the file name, in the journal or in its unreadable folder
    QString path;
    bool unreadable = false;
    const char *fault = nullptr;         // why it could not be read, untranslated ("FactoryRecords")
    std::optional<FactoryRecord> record; // readable entries
    QString devMac;                      // as far as it could be read; empty when not at all
    QDateTime written;                   // the entry file's time
};

// Every entry of the journal and every unreadable one. An unreadable entry still in the
// journal is moved aside first (moveAsideUnreadable).
QList<PendingEntry> reviewPendingRecords(const QString &programDir);

// An entry older than a day: the upload fails while one is there.
bool isOverdue(const PendingEntry &entry, const QDateTime &now);

// "3 d 4 h", "5 h 12 min", "7 min", "40 s" (translated).
QString ageText(qint64 seconds);

// One translated line per entry, naming its MAC, its age and what to do.
QStringList pendingReport(const QList<PendingEntry> &entries, const QDateTime &now);

// "<root>/settlements.log": what operators settled or dropped by hand, why, who and when.
QString settlementLogPath(const QString &programDir);

enum class Settlement {
    Settle, // the device holds the OEMID: the entry's record is appended
    Drop    // it does not: the entry goes, its content kept in the log
};

// Settles the entry named by the device MAC (colons and case do not matter) or by its file
// name. The log line is written before the entry goes. False with a translated message when
// no entry or several match, an unreadable entry is to be settled, or a file cannot be written.
bool settlePendingEntry(const QString &programDir, const QString &which, Settlement settlement, const QString &reason,
                        const QString &who, const QDateTime &now, QString *message);

// The operator as the log names them: user name and host.
QString operatorName();

} // namespace quillon::oemid
