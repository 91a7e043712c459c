/*
 * Turns line-mode outcomes into one compact JSON line each, and reads such lines back. LineLog
 * owns the lock on the reports folder, the open file of the current day and the entries already in
 * it. open takes the lock, then switchDay loads and opens the day's file. doneToday and append
 * each call switchDay first, so after midnight they move to the new day's file and its entries.
 * Every append is synced before the entry joins the in-memory list, so that list matches what is
 * on disk.
 */
#include "run/LineLog.h"

#include "platform/FileChecks.h"
#include "platform/JsonRead.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace quillon::run {

namespace {

QString text(const Json::Value &object, const char *member)
{
    // A member that is missing or not a string reads as an empty string.
    const Json::Value &v = object[member];
    return v.isString() ? QString::fromStdString(v.asString()) : QString();
}

// An entry needs its MAC and its result; everything else may be missing in an older line.
bool entryFrom(const Json::Value &object, LineEntry *entry)
{
    if (!object.isObject() || !object["mac"].isString() || !object["result"].isString())
        return false;
    entry->time = QDateTime::fromString(text(object, "time"), Qt::ISODate);
    entry->job = text(object, "job");
    entry->mac = text(object, "mac").toLower();
    entry->ip = text(object, "ip");
    entry->result = text(object, "result");
    // Missing numbers fall back to the struct's defaults: code 0, first attempt, not done. A
    // missing or unparseable time leaves an invalid QDateTime.
    entry->sdkCode = object["sdkCode"].isInt() ? object["sdkCode"].asInt() : 0;
    entry->attempt = object["attempt"].isInt() ? object["attempt"].asInt() : 1;
    entry->done = object["done"].isBool() && object["done"].asBool();
    entry->status = text(object, "status");
    entry->versionBefore = text(object, "versionBefore");
    entry->versionAfter = text(object, "versionAfter");
    // A MAC that is present but empty still rejects the line; the caller then drops the partly
    // filled entry.
    return !entry->mac.isEmpty();
}

} // namespace

QByteArray lineEntryJson(const LineEntry &entry)
{
    const QJsonObject object{
        {QStringLiteral("time"), platform::isoLocalTime(entry.time)},
        {QStringLiteral("job"), entry.job},
        {QStringLiteral("mac"), entry.mac.toLower()},
        {QStringLiteral("ip"), entry.ip},
        {QStringLiteral("result"), entry.result},
        {QStringLiteral("sdkCode"), entry.sdkCode},
        {QStringLiteral("attempt"), entry.attempt},
        {QStringLiteral("done"), entry.done},
        {QStringLiteral("status"), entry.status},
        {QStringLiteral("versionBefore"), entry.versionBefore},
        {QStringLiteral("versionAfter"), entry.versionAfter},
    };
    // The compact form keeps the whole entry on one line, which parseLineLog relies on.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QList<LineEntry> parseLineLog(const QByteArray &data, QStringList *notes)
{
    QList<LineEntry> entries;
    qsizetype start = 0;
    // Line numbers in notes count from 1 and include blank lines, so they match the file as an
    // editor shows it.
    int number = 0;
    while (start < data.size()) {
        ++number;
        const qsizetype end = data.indexOf('\n', start);
        if (end < 0) {
            if (notes)
                notes->append(
                    QCoreApplication::translate(
                        "LineLog", "line %1 is cut short (the last write did not end); read up to the line before it")
                        .arg(number));
            break;
        }
        const char *begin = data.constData() + start;
        const char *stop = data.constData() + end;
        start = end + 1;
        if (begin == stop)
            continue;
        Json::Value object;
        LineEntry entry;
        if (!json::parse(begin, stop, object, nullptr, json::Dialect::Strict) || !entryFrom(object, &entry)) {
            if (notes)
                notes->append(QCoreApplication::translate("LineLog", "line %1 is not an entry; left out").arg(number));
            continue;
        }
        entries.append(entry);
    }
    return entries;
}

LineLog::LineLog(QString folder, std::function<QDate()> today) : m_folder(std::move(folder)), m_today(std::move(today))
{
    if (!m_today)
        m_today = [] { return QDate::currentDate(); };
}

LineLog::~LineLog() = default;

QString LineLog::path() const
{
    return m_folder + QStringLiteral("/line-%1.jsonl").arg(m_day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool LineLog::open(QString *error, QStringList *notes)
{
    if (!QDir().mkpath(m_folder)) {
        *error = QCoreApplication::translate("LineLog", "The folder %1 cannot be made.")
                     .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    // Try rather than wait: a second line mode fails at once instead of blocking.
    auto lock =
        std::make_unique<platform::FileLock>(m_folder + QStringLiteral("/line.lock"), platform::FileLock::Wait::Try);
    if (!lock->held()) {
        *error = QCoreApplication::translate("LineLog",
                                             "Line mode is already running on this program folder (%1 is locked).")
                     .arg(QDir::toNativeSeparators(m_folder + QStringLiteral("/line.lock")));
        return false;
    }
    m_lock = std::move(lock);
    // An invalid day forces switchDay to reload, even when the date has not changed since an
    // earlier open.
    m_day = QDate();
    if (!switchDay(error, notes)) {
        // Releasing the lock on failure keeps isOpen false.
        m_lock.reset();
        return false;
    }
    return true;
}

bool LineLog::switchDay(QString *error, QStringList *notes)
{
    const QDate today = m_today();
    // The file reopens only on a new date or after an earlier failure left it closed. m_day is set
    // below before anything can fail, so a failed switch is tried again on the next call.
    if (today == m_day && m_file.isOpen())
        return true;
    m_file.close();
    m_entries.clear();
    m_day = today;
    const QString file = path();
    QByteArray data;
    // A link counts here even when its target is missing. It goes to readRegularFile, and that
    // function's failure is reported instead of the link being taken for no file.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        QString why;
        const std::optional<QByteArray> read = platform::readRegularFile(file, kMaxLineLogBytes, &why);
        if (!read) {
            *error = QCoreApplication::translate("LineLog", "The line log %1 cannot be read: %2")
                         .arg(QDir::toNativeSeparators(file), why);
            return false;
        }
        data = *read;
    }
    QStringList found;
    m_entries = parseLineLog(data, &found);
    if (notes) {
        for (const QString &note : found)
            notes->append(
                QCoreApplication::translate("LineLog", "Line log %1: %2").arg(QDir::toNativeSeparators(file), note));
    }
    if (!m_file.open(file)) {
        *error = QCoreApplication::translate("LineLog", "The line log %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(m_file.error())));
        return false;
    }
    // A line cut by a crash stays as it is; the next entry starts on a line of its own.
    if (!data.isEmpty() && !data.endsWith('\n') && !m_file.appendWhole("\n")) {
        *error = QCoreApplication::translate("LineLog", "The line log %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(m_file.error())));
        m_file.close();
        return false;
    }
    return true;
}

QSet<QString> LineLog::doneToday(const QString &job)
{
    // Errors are ignored: the set comes from whatever entries the switch left, which is none when
    // the file could not be read.
    QString ignored;
    switchDay(&ignored, nullptr);
    QSet<QString> done;
    for (const LineEntry &entry : m_entries) {
        if (entry.done && (job.isEmpty() || entry.job == job))
            done.insert(entry.mac);
    }
    return done;
}

bool LineLog::append(const LineEntry &entry, QString *error)
{
    if (!m_lock) {
        *error = QCoreApplication::translate("LineLog", "The line log is not open.");
        return false;
    }
    // Switching first sends an entry made after midnight to the new day's file.
    if (!switchDay(error, nullptr))
        return false;
    if (!m_file.appendWhole(lineEntryJson(entry)) || !m_file.sync()) {
        *error = QCoreApplication::translate("LineLog", "The line log %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(path()), QString::fromLocal8Bit(std::strerror(m_file.error())));
        return false;
    }
    // The MAC is lowered and the entry kept only after the write and the sync have succeeded.
    LineEntry kept = entry;
    kept.mac = kept.mac.toLower();
    m_entries.append(kept);
    return true;
}

} // namespace quillon::run
