#include "oemid/OemidSource.h"

#include "oemid/OemidPolicy.h"
#include "platform/FileChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <limits>

namespace quillon::oemid {
namespace {

constexpr char kKey[] = "rdx-vlt";
constexpr int kKeyLength = 7; // the key's bytes, without a terminator
constexpr int kColumns = 2;
constexpr int kMaxErrorLength = 255;

QString cut(const QString &text)
{
    return text.left(kMaxErrorLength);
}

// SQLite's own sentence ("file is not a database") means little on a production line: the
// message names the file first and keeps SQLite's text after it.
QString unreadable(const QString &path, const QString &sqliteText)
{
    return QCoreApplication::translate("OemidSource", "The OEMID database %1 cannot be read: %2")
        .arg(QDir::toNativeSeparators(path), cut(sqliteText));
}

} // namespace

OemidSource::~OemidSource()
{
    close();
}

void OemidSource::close()
{
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool OemidSource::findlicense(const QString &programDir)
{
    return QFileInfo::exists(programDir + QStringLiteral("/license.db"));
}

void OemidSource::read(const QString &programDir, TabKind tab)
{
    readFile(programDir + QStringLiteral("/license.db"), tab);
}

void OemidSource::readFile(const QString &path, TabKind tab)
{
    if (!QFileInfo::exists(path)) {
        m_status = QStringLiteral("nofile");
        if (tab != TabKind::Oemid)
            m_currentOemid = QStringLiteral("000");
        return;
    }

    close();
    // SQLite opens the file blocking: a FIFO in its place would hold the tab, and the window's
    // start, for ever. Only a regular file goes to it.
    QFile probe;
    QString notRegular;
    if (!platform::openRegularFile(probe, path, std::numeric_limits<qint64>::max(), &notRegular)) {
        m_error = unreadable(path, notRegular);
        m_status = QStringLiteral("others");
        return;
    }
    probe.close();
    const QByteArray nativePath = path.toUtf8();
    if (sqlite3_open_v2(nativePath.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        m_error = unreadable(path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        close();
        m_status = QStringLiteral("others");
        return;
    }
    const bool keyFailed = sqlite3_key(m_db, kKey, kKeyLength) != SQLITE_OK;
    if (keyFailed) {
        // A wrong key normally shows only at the select, whose message then replaces this one.
        m_error = QStringLiteral("Key is error!");
        m_status = QStringLiteral("others");
    }

    char **table = nullptr;
    int rowCount = 0;
    int columnCount = 0;
    char *message = nullptr;
    if (sqlite3_get_table(m_db, "select * from productinfo", &table, &rowCount, &columnCount, &message) != SQLITE_OK) {
        m_error = unreadable(path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        m_status = QStringLiteral("others");
        sqlite3_free(message);
        return;
    }
    sqlite3_free(message);
    if (rowCount == 0) {
        sqlite3_free_table(table);
        m_error = QStringLiteral("No Data");
        m_status = QStringLiteral("nodata");
        return;
    }
    // The rows are read by position two cells at a time; any other shape would be misread.
    if (columnCount != kColumns) {
        sqlite3_free_table(table);
        m_error = cut(QCoreApplication::translate("OemidSource", "Table productinfo has %1 columns, 2 expected")
                          .arg(columnCount));
        m_status = QStringLiteral("others");
        return;
    }

    QList<ProductInfoRow> rows;
    for (int r = 1; r <= rowCount; ++r) {
        const char *id = table[r * kColumns];
        const char *oemid = table[r * kColumns + 1];
        ProductInfoRow row;
        row.id = id ? static_cast<int>(std::strtol(id, nullptr, 10)) : 0;
        const QByteArray bytes = oemid ? QByteArray(oemid) : QByteArray();
        if (bytes.size() > kMaxOemidBytes) {
            sqlite3_free_table(table);
            m_error = cut(QCoreApplication::translate("OemidSource", "OEMID in row %1 is longer than %2 bytes")
                              .arg(r)
                              .arg(kMaxOemidBytes));
            m_status = QStringLiteral("others");
            return;
        }
        // Bytes that are no UTF-8 would reach the device as U+FFFD: refused, not guessed at.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        row.oemid = utf8.decode(bytes);
        if (utf8.hasError()) {
            sqlite3_free_table(table);
            m_error = cut(QCoreApplication::translate("OemidSource", "OEMID in row %1 is not valid UTF-8 text").arg(r));
            m_status = QStringLiteral("others");
            return;
        }
        rows.append(row);
    }
    sqlite3_free_table(table);
    m_rows = rows;

    // The first OEMID that is not blank; a blank row must not hide a real value after it.
    QString found;
    for (const ProductInfoRow &row : std::as_const(m_rows)) {
        if (!row.oemid.trimmed().isEmpty()) {
            found = row.oemid.trimmed();
            break;
        }
    }
    if (found.isEmpty()) {
        m_currentOemid = QStringLiteral("000");
        m_status = QStringLiteral("novalue");
        return;
    }
    m_currentOemid = found;
    m_status = keyFailed ? QStringLiteral("others") : QStringLiteral("ok");
}

QString OemidSource::labelText(TabKind tab) const
{
    return tab == TabKind::Oemid ? m_currentOemid : QStringLiteral("OEMID:") + m_currentOemid;
}

OemidSource::Refusal OemidSource::refusal(TabKind tab) const
{
    return refusalFor(m_status, m_error, tab);
}

OemidSource::Refusal OemidSource::refusalFor(const QString &status, const QString &error, TabKind tab)
{
    Refusal refusal;
    const bool oemidTab = tab == TabKind::Oemid;
    if (status == QLatin1String("nofile")) {
        refusal.refused = true;
        refusal.title = oemidTab ? QStringLiteral("warning") : tabText(tab, "Tips");
        refusal.text = tabText(tab, "No liscen file");
    } else if (status == QLatin1String("novalue") || status == QLatin1String("nodata")) {
        refusal.refused = true;
        refusal.text = tabText(tab, "OEMID no value");
    } else if (status == QLatin1String("others")) {
        refusal.refused = true;
        refusal.text = error;
    }
    if (refusal.refused && refusal.title.isEmpty()) {
        refusal.title = oemidTab ? QStringLiteral("error") : tabText(tab, "Tips");
        refusal.warningIcon = oemidTab;
    }
    return refusal;
}

} // namespace quillon::oemid
