/*
 * Builds the run report from device outcomes as CSV or JSON, reads a saved report back to collect
 * the MACs of failed devices, and formats the running summary line. rowValues produces every row's
 * cells in reportColumns order, and both writers index into that list, so the two lists must stay
 * aligned. Reading strips the byte order mark and chooses JSON when the trimmed text starts with
 * '{'. Otherwise parseCsv splits the text, columns are found by header name, and cellValue removes
 * the formula guard csvField added.
 */
#include "device/RunReport.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/FileChecks.h"

#include <optional>

namespace quillon::device {
namespace {

// Prepended by reportCsv and removed, all three bytes, by failedMacsInReportText before parsing.
const char kBom[] = "\xEF\xBB\xBF";
// A report of 256 devices is some 100 KB.
constexpr qint64 kMaxReportSize = qint64(16) << 20;

// A spreadsheet takes a cell starting with one of these as a formula (or a formula's start).
bool startsLikeFormula(const QString &value)
{
    // Tab and carriage return are included along with the sign characters.
    static const QString prefixes = QStringLiteral("=+-@\t\r");
    // An empty value never counts as a formula.
    return !value.isEmpty() && prefixes.contains(value.front());
}

// An invalid time gives an empty cell. A valid one is shown in local time to the second with no
// zone, which suits a spreadsheet. JSON uses platform::isoLocalTime instead.
QString tableTime(const QDateTime &time)
{
    return time.isValid() ? platform::localTime(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QStringList rowValues(const DeviceOutcome &o, bool csv)
{
    // Both candidates decay to one function-pointer type, so changing either signature breaks this
    // choice.
    auto time = csv ? tableTime : platform::isoLocalTime;
    // Must follow reportColumns exactly. reportCsv treats indexes 9 and 15 as the numeric sdkCode
    // and attempts, and reportJson pairs values with column names by index.
    return {o.device.mac,
            o.device.ip,
            o.device.cloudId,
            o.device.deviceType,
            o.device.hardware,
            o.device.version,
            o.device.buildDate,
            QString::fromLatin1(outcomeKindName(o.kind)),
            QString::fromLatin1(runStageName(o.stage)),
            QString::number(o.sdkCode),
            o.statusText.trimmed(),
            o.oemidText,
            time(o.started),
            time(o.ended),
            o.detail,
            QString::number(o.attempts),
            o.versionAfter,
            time(o.verified)};
}

// Device texts are data: a cell that would start like a formula gets a quote mark first.
QString csvField(const QString &value, bool text)
{
    // text is false only for the numeric columns, so an sdkCode of -5 is written as -5, not '-5.
    QString v = value;
    if (text && startsLikeFormula(v))
        v.prepend(QLatin1Char('\''));
    // Quoting also covers leading or trailing spaces, so a spreadsheet keeps them. For example,
    // say "hi" becomes "say ""hi""" with inner quotes doubled.
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n')) ||
        v.contains(QLatin1Char('\r')) || v != v.trimmed()) {
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v;
}

// One CSV record per line, quoted fields may hold line breaks. Nothing when a quoted field
// is never closed: the rest of the file would be read as one field.
std::optional<QList<QStringList>> parseCsv(const QString &text)
{
    // Empty text gives an empty list.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote stands for one literal quote, and a single quote
                // ends quoting.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CRLF counts as one break, and a lone CR or LF also ends a record.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // A blank line becomes a record of one empty field, which failedMacsInReportText
            // skips.
            record << field;
            field.clear();
            records << record;
            record.clear();
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    // A last record without a trailing break is still kept. Text ending in a break adds no extra
    // record.
    if (!field.isEmpty() || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

// A cell as the report's writer had it before the quote mark that kept it from being a formula.
QString cellValue(const QString &cell)
{
    // The apostrophe is dropped only when the rest looks like a formula. '=SUM gives =SUM, while
    // 'abc stays as it is.
    return cell.startsWith(QLatin1Char('\'')) && startsLikeFormula(cell.mid(1)) ? cell.mid(1) : cell;
}

bool isFailure(const QString &kind)
{
    // Compared against the names rowValues writes, so an empty or unknown outcome counts as a
    // failure.
    return kind != QLatin1String(outcomeKindName(OutcomeKind::Success)) &&
           kind != QLatin1String(outcomeKindName(OutcomeKind::Skipped));
}

} // namespace

QString summaryText(const RunTally &tally)
{
    // Truncated to whole seconds. For example, 65,400 ms gives 65 s, shown as 01:05.
    const qint64 seconds = tally.elapsedMs / 1000;
    // From one hour on, the hours are unpadded: 3,725 s gives 1:02:05.
    const QString elapsed = seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                                                  .arg(seconds / 3600)
                                                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                            : QStringLiteral("%1:%2")
                                                  .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                                  .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // The Cancelled part appears only when something was cancelled. Both source strings are
    // translation keys under "RunReport", so editing their text loses existing translations.
    if (tally.cancelled > 0)
        return QCoreApplication::translate("RunReport",
                                           "Queued %1 · Running %2 · Succeeded %3 · Failed %4 · Cancelled %5 · %6")
            .arg(tally.queued)
            .arg(tally.running)
            .arg(tally.succeeded)
            .arg(tally.failed)
            .arg(tally.cancelled)
            .arg(elapsed);
    return QCoreApplication::translate("RunReport", "Queued %1 · Running %2 · Succeeded %3 · Failed %4 · %5")
        .arg(tally.queued)
        .arg(tally.running)
        .arg(tally.succeeded)
        .arg(tally.failed)
        .arg(elapsed);
}

ReportFormat reportFormatFor(const QString &path)
{
    return path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? ReportFormat::Json : ReportFormat::Csv;
}

QStringList reportColumns()
{
    // failedMacsInReportText finds the "mac" and "outcome" header names by exact text, and JSON
    // members use these names too.
    return {QStringLiteral("mac"),       QStringLiteral("ip"),           QStringLiteral("cloudId"),
            QStringLiteral("devType"),   QStringLiteral("hardware"),     QStringLiteral("version"),
            QStringLiteral("buildDate"), QStringLiteral("outcome"),      QStringLiteral("stage"),
            QStringLiteral("sdkCode"),   QStringLiteral("statusText"),   QStringLiteral("oemidText"),
            QStringLiteral("started"),   QStringLiteral("ended"),        QStringLiteral("detail"),
            QStringLiteral("attempts"),  QStringLiteral("versionAfter"), QStringLiteral("verified")};
}

QByteArray reportCsv(const QList<DeviceOutcome> &outcomes)
{
    // The header row is written unquoted, and every record ends in CRLF.
    QString text = reportColumns().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const DeviceOutcome &outcome : outcomes) {
        const QStringList values = rowValues(outcome, true);
        QStringList fields;
        for (int i = 0; i < values.size(); ++i)
            fields << csvField(values.at(i), i != 9 && i != 15); // the SDK code and the attempts are numbers
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray(kBom) + text.toUtf8();
}

QByteArray reportJson(const QList<DeviceOutcome> &outcomes)
{
    const QStringList columns = reportColumns();
    QJsonArray devices;
    for (const DeviceOutcome &outcome : outcomes) {
        const QStringList values = rowValues(outcome, false);
        QJsonObject device;
        // Values are looked up by column name so that sdkCode and attempts stay JSON numbers.
        // Every other member is text.
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i) == QLatin1String("sdkCode"))
                device.insert(columns.at(i), outcome.sdkCode);
            else if (columns.at(i) == QLatin1String("attempts"))
                device.insert(columns.at(i), outcome.attempts);
            else
                device.insert(columns.at(i), values.at(i));
        }
        devices.append(device);
    }
    // The reader requires this top-level object with a "devices" array.
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson(QJsonDocument::Indented);
}

bool writeReport(const QString &path, const QList<DeviceOutcome> &outcomes, QString *error)
{
    // The format is chosen from the file name alone, never from the content.
    const QByteArray bytes = reportFormatFor(path) == ReportFormat::Json ? reportJson(outcomes) : reportCsv(outcomes);
    return platform::writeOutputFile(path, bytes, error, true);
}

bool failedMacsInReport(const QString &path, QSet<QString> *macs, QString *error)
{
    // On a failed read, the error from readRegularFile is passed through.
    const std::optional<QByteArray> read = platform::readRegularFile(path, kMaxReportSize, error);
    if (!read)
        return false;
    return failedMacsInReportText(*read, path, macs, error);
}

bool failedMacsInReportText(QByteArray bytes, const QString &path, QSet<QString> *macs, QString *error)
{
    // bytes is taken by value, so removing the mark does not touch the caller's data.
    if (bytes.startsWith(kBom))
        bytes.remove(0, 3);
    // Every false return below leaves macs empty. The only one reached after inserts clears the
    // set again.
    macs->clear();
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.startsWith('{')) {
        // Invalid JSON yields an empty object, so it fails here as having no "devices" list.
        const QJsonValue devices = QJsonDocument::fromJson(trimmed).object().value(QStringLiteral("devices"));
        if (!devices.isArray()) {
            if (error)
                *error = QStringLiteral("%1 is no run report (no \"devices\" list)").arg(path);
            return false;
        }
        for (const QJsonValue &device : devices.toArray()) {
            const QJsonObject o = device.toObject();
            if (isFailure(o.value(QStringLiteral("outcome")).toString()))
                macs->insert(o.value(QStringLiteral("mac")).toString().toLower());
        }
        return true;
    }
    const std::optional<QList<QStringList>> parsed = parseCsv(QString::fromUtf8(bytes));
    if (!parsed) {
        if (error)
            *error = QStringLiteral("%1 is no run report (a quoted field is never closed)").arg(path);
        return false;
    }
    const QList<QStringList> &records = *parsed;
    // The first record is the header, and the -1 from a failed lookup is refused just below.
    const int macColumn = records.isEmpty() ? -1 : static_cast<int>(records.first().indexOf(QStringLiteral("mac")));
    const int outcomeColumn =
        records.isEmpty() ? -1 : static_cast<int>(records.first().indexOf(QStringLiteral("outcome")));
    if (macColumn < 0 || outcomeColumn < 0) {
        if (error)
            *error = QStringLiteral("%1 is no run report (no mac and outcome columns)").arg(path);
        return false;
    }
    // A row of another width was cut or joined: its device cannot be told, so neither can the rest.
    for (int i = 1; i < records.size(); ++i) {
        const QStringList &record = records.at(i);
        if (record.size() == 1 && record.first().isEmpty())
            continue; // a blank line
        if (record.size() != records.first().size()) {
            macs->clear();
            if (error)
                *error = QStringLiteral("%1 is no run report (record %2 has %3 fields, the header %4)")
                             .arg(path)
                             .arg(i + 1)
                             .arg(record.size())
                             .arg(records.first().size());
            return false;
        }
        // The formula guard is removed from both cells before comparing and storing.
        if (isFailure(cellValue(record.at(outcomeColumn))))
            macs->insert(cellValue(record.at(macColumn)).toLower());
    }
    return true;
}

} // namespace quillon::device
