#pragma once

// The upgrade program file: a zip archive with "InstallDesc" at its root. The program is
// unpacked into a scratch folder only to read the hardware name it is built for; the
// upgrade itself always sends the archive file as chosen.

#include <QString>

namespace quillon::upgrade {

// Unpacks every entry of the zip archive into targetDir, in directory order, through
// zziplib. Entries whose name is absolute or climbs out of targetDir with ".." are skipped,
// as are entries that cannot be read or written. Returns 0, or -1 when the archive cannot be
// opened.
int extractArchive(const QString &archivePath, const QString &targetDir);

// Removes everything inside dir (sub-folders recursively), leaving dir itself. False when
// dir does not exist.
bool clearDirectory(const QString &dir);

// The "Hardware" string of an InstallDesc text (JSON, comments allowed), at most 63
// characters; empty when the text does not parse or has no such string member.
QString installHardwareFromText(const QByteArray &installDesc);

// True when an archive entry name stays below the folder it is unpacked into.
bool isSafeEntryName(const QString &name);

} // namespace quillon::upgrade
