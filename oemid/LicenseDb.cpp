/*
 * Builds a SQLCipher-keyed database beside the target under a .partial name, holding a productinfo
 * table with one row: id 1 and the trimmed UTF-8 OEMID. The target is replaced by a rename only
 * after the insert and a clean close, and every failure removes the temporary file and reports
 * through fail.
 */
#include "oemid/LicenseDb.h"

#include "oemid/OemidSource.h"
#include "platform/FileChecks.h"

#include <QDir>
#include <QFile>

// Defined before the header so that its key functions, sqlite3_key among them, are declared.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace quillon::oemid {
namespace {

constexpr char kKey[] = "rdx-vlt";
// Must equal the byte count of kKey, because sqlite3_key takes the length separately.
constexpr int kKeyLength = 7;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool writeLicenseDb(const QString &path, const QString &oemid, QString *error)
{
    const QByteArray value = oemid.trimmed().toUtf8();
    if (value.isEmpty())
        return fail(error, QStringLiteral("the OEMID is empty"));
    if (value.size() > kMaxOemidBytes)
        return fail(error, QStringLiteral("the OEMID is longer than %1 bytes").arg(kMaxOemidBytes));

    // An output: never over a FIFO, a device node or through a link.
    const QString refusal = platform::outputPathRefusal(path);
    if (!refusal.isEmpty())
        return fail(error, refusal);
    const QString temporary = path + QStringLiteral(".partial");
    // A leftover from an earlier run would be reopened, and its existing table would make the
    // create step fail.
    QFile::remove(temporary);
    sqlite3 *db = nullptr;
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    bool ok =
        sqlite3_open_v2(nativeTemporary.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK &&
        sqlite3_key(db, kKey, kKeyLength) == SQLITE_OK &&
        sqlite3_exec(db, "create table productinfo(id integer, oemid text);", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into productinfo values(1, ?);", -1, &insert, nullptr) == SQLITE_OK &&
         sqlite3_bind_text(insert, 1, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK &&
         sqlite3_step(insert) == SQLITE_DONE;
    // The message is read while the handle is still open, because closing releases it.
    const QString sqliteText = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_finalize(insert);
    // Close runs on every path, and a failed close fails the whole write even when every earlier
    // step succeeded.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (!ok) {
        QFile::remove(temporary);
        return fail(error, QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), sqliteText));
    }
    // The old file goes first because QFile::rename does not replace an existing target.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return fail(error, QStringLiteral("cannot put %1 in place").arg(QDir::toNativeSeparators(path)));
    }
    return true;
}

} // namespace quillon::oemid
