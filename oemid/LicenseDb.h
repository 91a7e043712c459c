#pragma once

// Writes an OEMID source database as a factory's own tool does: license.db, SQLCipher with
// the program's key, table productinfo(id, oemid) with one row. For trying OEMID work on the
// demo LAN and for tests; the program itself only reads such files (OemidSource).

#include <QString>

namespace quillon::oemid {

// Writes `path` whole or not at all (a temporary file beside it, then a rename). False with a
// message when the OEMID is empty or longer than the devices take, or the file cannot be
// written.
bool writeLicenseDb(const QString &path, const QString &oemid, QString *error);

} // namespace quillon::oemid
