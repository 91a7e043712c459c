/*
 * Lists the pending-record journal for the operator and lets them settle or drop one entry by
 * hand. reviewPendingRecords reads every "*.pending" file in the journal, parses it with
 * parsePendingEntry, moves unreadable ones into the unreadable folder and then lists that folder
 * too. pendingReport and ageText turn that list into one translated line per entry.
 * settlePendingEntry runs the review again, needs exactly one entry matching the MAC or entry
 * name, and appends and syncs a settlement log line before it commits the record or removes the
 * file. All shared state is on disk: the journal, the unreadable folder and settlements.log under
 * the record root.
 */
#include "oemid/PendingRecords.h"

#include "platform/FileLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace quillon::oemid {
namespace {

constexpr qint64 kDaySeconds = 24 * 60 * 60;
constexpr char kContext[] = "FactoryRecords";

QString translated(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

QString normalMac(QString mac)
{
    // Both separators go and case folds, so "AA:BB:CC" and "aa-bb-cc" both become "aabbcc"; this
    // is how a MAC typed either way matches an entry.
    return mac.remove(QLatin1Char(':')).remove(QLatin1Char('-')).toLower();
}

// An operator's text on one line of the log: line breaks and other control characters escaped.
QString oneLine(const QString &text)
{
    QString line;
    for (const QChar c : text) {
        if (isRecordableText(QString(c)) || c == QLatin1Char(','))
            line += c;
        else
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return line;
}

PendingEntry entryOf(const QString &programDir, const QFileInfo &info, const QByteArray &content, bool unreadable)
{
    PendingEntry entry;
    entry.name = info.fileName();
    entry.path = info.filePath();
    entry.written = info.lastModified();
    // An entry moved aside may carry "~N" after its own name.
    const QString ownName = entry.name.section(QLatin1Char('~'), 0, 0);
    const PendingParse parse = parsePendingEntry(programDir, ownName, content);
    entry.devMac = parse.devMac;
    // An entry from the unreadable folder counts as unreadable even if its bytes now parse, and
    // its record is then left empty; settlePendingEntry relies on this before it dereferences the
    // record.
    entry.unreadable = unreadable || !parse.record;
    entry.fault = parse.fault;
    if (!entry.unreadable)
        entry.record = parse.record;
    return entry;
}

} // namespace

QList<PendingEntry> reviewPendingRecords(const QString &programDir)
{
    QList<PendingEntry> entries;
    // The record folders are not derived from an empty program folder.
    if (programDir.isEmpty())
        return entries; // no record folder (never "/oemidupload")
    // System and hidden files are listed too, so no entry file is skipped for its attributes.
    const QDir::Filters filters = QDir::Files | QDir::System | QDir::Hidden;
    const QString journal = recordDirs(programDir).pending;
    for (const QFileInfo &info : QDir(journal).entryInfoList({QStringLiteral("*.pending")}, filters, QDir::Name)) {
        const std::optional<QByteArray> content = readPendingEntry(info.filePath());
        if (!content)
            continue; // settled meanwhile
        const PendingEntry entry = entryOf(programDir, info, *content, false);
        // Listed from the unreadable folder below once moved; in place when it cannot be.
        if (!entry.unreadable || !moveAsideUnreadable(programDir, info.filePath(), *content))
            entries << entry;
    }
    const QString aside = unreadablePendingDir(programDir);
    for (const QFileInfo &info : QDir(aside).entryInfoList(filters, QDir::Name))
        entries << entryOf(programDir, info, readPendingEntry(info.filePath()).value_or(QByteArray()), true);
    return entries;
}

bool isOverdue(const PendingEntry &entry, const QDateTime &now)
{
    // Strictly more than 86,400 seconds, so an entry exactly one day old is not yet overdue.
    return entry.written.secsTo(now) > kDaySeconds;
}

QString ageText(qint64 seconds)
{
    // A file time ahead of the clock gives a negative age, shown as "0 s".
    seconds = std::max<qint64>(seconds, 0);
    // Examples: 97,200 s gives "1 d 3 h", 3,725 s gives "1 h 2 min", 59 s gives "59 s".
    if (seconds >= kDaySeconds)
        return translated(QT_TRANSLATE_NOOP("FactoryRecords", "%1 d %2 h"))
            .arg(seconds / kDaySeconds)
            .arg(seconds % kDaySeconds / 3600);
    if (seconds >= 3600)
        return translated(QT_TRANSLATE_NOOP("FactoryRecords", "%1 h %2 min"))
            .arg(seconds / 3600)
            .arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return translated(QT_TRANSLATE_NOOP("FactoryRecords", "%1 min")).arg(seconds / 60);
    return translated(QT_TRANSLATE_NOOP("FactoryRecords", "%1 s")).arg(seconds);
}

QStringList pendingReport(const QList<PendingEntry> &entries, const QDateTime &now)
{
    QStringList lines;
    for (const PendingEntry &entry : entries) {
        const QString age = ageText(entry.written.secsTo(now));
        const QString mac =
            entry.devMac.isEmpty() ? translated(QT_TRANSLATE_NOOP("FactoryRecords", "unknown")) : entry.devMac;
        if (entry.unreadable) {
            lines << translated(QT_TRANSLATE_NOOP("FactoryRecords",
                                                  "Unreadable pending record of device %1, %2 old (%3): kept as %4; "
                                                  "drop it with quillonctl records drop %5 --reason TEXT"))
                         .arg(mac, age, translated(entry.fault ? entry.fault : "?"), entry.path, entry.name);
        } else {
            lines << translated(QT_TRANSLATE_NOOP("FactoryRecords",
                                                  "Unsettled pending record of device %1, %2 old: the device was "
                                                  "written and its record waits for it; settle it with quillonctl "
                                                  "records settle|drop %1 --reason TEXT"))
                         .arg(mac, age);
        }
    }
    return lines;
}

QString settlementLogPath(const QString &programDir)
{
    return recordDirs(programDir).root + QStringLiteral("/settlements.log");
}

QString operatorName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QStringLiteral("?");
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

bool settlePendingEntry(const QString &programDir, const QString &which, Settlement settlement, const QString &reason,
                        const QString &who, const QDateTime &now, QString *message)
{
    auto fail = [message](const QString &text) {
        if (message)
            *message = text;
        return false;
    };
    QList<PendingEntry> matches;
    for (const PendingEntry &entry : reviewPendingRecords(programDir)) {
        // An entry without a MAC never matches by MAC, even when which normalises to empty; a
        // match by entry name must be exact.
        const bool byMac = !entry.devMac.isEmpty() && normalMac(entry.devMac) == normalMac(which);
        if (byMac || entry.name == which)
            matches << entry;
    }
    if (matches.isEmpty())
        return fail(translated(QT_TRANSLATE_NOOP("FactoryRecords", "No pending record of %1")).arg(which));
    // For example, the same MAC in a journal entry and in an unreadable one; the operator must
    // then give the entry name.
    if (matches.size() > 1)
        return fail(
            translated(QT_TRANSLATE_NOOP("FactoryRecords", "%1 pending records match %2: name one by its entry name"))
                .arg(matches.size())
                .arg(which));
    const PendingEntry entry = matches.first();
    // An unreadable entry has no record to commit.
    if (settlement == Settlement::Settle && entry.unreadable)
        return fail(
            translated(QT_TRANSLATE_NOOP("FactoryRecords",
                                         "The pending record %1 cannot be read, so it cannot be settled: drop it "
                                         "(its content goes into the settlement log)"))
                .arg(entry.name));

    // The bytes are read again for the log; if the file went meanwhile, the line records empty
    // content.
    const std::optional<QByteArray> content = readPendingEntry(entry.path);
    const QString action = settlement == Settlement::Settle ? QStringLiteral("settle") : QStringLiteral("drop");
    // Example: "2024-05-01T10:00:00 ann@pc drop aa:bb:cc:dd:ee:ff entry=x.pending reason=\"wrong
    // unit\" content=\"...\"".
    const QString logLine = now.toString(Qt::ISODate) + QLatin1Char(' ') + oneLine(who) + QLatin1Char(' ') + action +
                            QLatin1Char(' ') + (entry.devMac.isEmpty() ? QStringLiteral("-") : entry.devMac) +
                            QStringLiteral(" entry=") + entry.name + QStringLiteral(" reason=\"") + oneLine(reason) +
                            QStringLiteral("\" content=\"") + escapedRecordBytes(content.value_or(QByteArray())) +
                            QStringLiteral("\"\n");
    // The log first: an entry never goes without its line there.
    platform::DurableAppendFile log;
    // If the line cannot be appended and synced, nothing else changes and the entry stays pending.
    if (!log.open(settlementLogPath(programDir)) || !log.append(logLine.toUtf8()) || !log.sync())
        return fail(translated(QT_TRANSLATE_NOOP("FactoryRecords", "Cannot write %1: %2"))
                        .arg(settlementLogPath(programDir), QString::fromLocal8Bit(std::strerror(log.error()))));
    if (settlement == Settlement::Settle) {
        const AppendResult appended = commitPendingRecord(programDir, *entry.record, Commit::Recovered);
        if (!appended.written)
            return fail(translated(QT_TRANSLATE_NOOP("FactoryRecords", "Cannot write %1: %2"))
                            .arg(appended.path, QString::fromLocal8Bit(std::strerror(appended.fileError))));
        if (message)
            *message = translated(QT_TRANSLATE_NOOP("FactoryRecords", "Record of %1 appended to %2"))
                           .arg(entry.devMac, appended.path);
        return true;
    }
    if (!QFile::remove(entry.path))
        return fail(translated(QT_TRANSLATE_NOOP("FactoryRecords", "Cannot remove %1")).arg(entry.path));
    // The folder is synced so that the removal itself is on disk.
    platform::syncFolder(QFileInfo(entry.path).absolutePath());
    if (message)
        *message = translated(QT_TRANSLATE_NOOP("FactoryRecords", "Pending record %1 dropped; its content is in %2"))
                       .arg(entry.name, settlementLogPath(programDir));
    return true;
}

} // namespace quillon::oemid
