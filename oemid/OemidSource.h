#pragma once

// The OEMID source database: license.db beside the program, SQLCipher-encrypted with the
// 7-byte key "rdx-vlt", table productinfo of two columns (id, OEMID). Each tab owns one
// OemidSource and reads it once; the status word tells the tab whether a run may start.

#include "device/TabKind.h"

#include <QList>
#include <QString>

struct sqlite3;

namespace quillon::oemid {

struct ProductInfoRow
{
    int id = 0;
    QString oemid; // at most kMaxOemidBytes bytes
};

// Longest OEMID the source accepts (a 32-byte field on the devices' side with its terminator).
inline constexpr int kMaxOemidBytes = 31;

class OemidSource
{
public:
    OemidSource() = default;
    ~OemidSource();
    OemidSource(const OemidSource &) = delete;
    OemidSource &operator=(const OemidSource &) = delete;

    // True when <programDir>/license.db exists (not opened).
    static bool findlicense(const QString &programDir);

    // Reads <programDir>/license.db; sets currentOemid, status and error. The upgrade and logo
    // tabs reset the OEMID to "000" when the file is missing; the OEMID tab keeps its value.
    void read(const QString &programDir, TabKind tab);
    // Reads a database file at any path (quillonctl, tests); a missing file gives "nofile".
    void readFile(const QString &path, TabKind tab);

    const QString &currentOemid() const { return m_currentOemid; }
    // "ok", "nofile", "others", "nodata" or "novalue".
    const QString &status() const { return m_status; }
    // For "others": SQLite's message or the reason the file was refused; "No Data" for "nodata".
    const QString &error() const { return m_error; }
    const QList<ProductInfoRow> &rows() const { return m_rows; }

    // The OEMID label text of the tab: the bare value (OEMID tab) or "OEMID:" + value.
    QString labelText(TabKind tab) const;

    // Why a run may not start: empty for "ok"; the message text (translated in the tab's
    // context) otherwise. warningIcon: the OEMID tab shows it with a warning box ("error"),
    // else an information box ("warning").
    struct Refusal
    {
        bool refused = false;
        QString title; // "warning" or "error" (OEMID tab), "Tips" (others, translated)
        QString text;
        bool warningIcon = false;
    };
    Refusal refusal(TabKind tab) const;
    // The same rule for a status word and error text read earlier (a tab's snapshot).
    static Refusal refusalFor(const QString &status, const QString &error, TabKind tab);

private:
    void close();

    sqlite3 *m_db = nullptr;
    QString m_currentOemid = QStringLiteral("000");
    QString m_status = QStringLiteral("ok");
    QString m_error;
    QList<ProductInfoRow> m_rows;
};

} // namespace quillon::oemid
