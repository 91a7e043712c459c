#pragma once

// The upgrade program file: a zip archive with "InstallDesc" at its root. The program is
// unpacked into a scratch folder only to read the hardware name it is built for; the
// upgrade itself always sends the archive file as chosen.

#include <QString>

namespace quillon::platform {
class FolderHandle;
}

namespace quillon::upgrade {

// A program is unpacked only to read its InstallDesc: far below this, and below the free
// space of the target, or it is a zip bomb.
inline constexpr qint64 kMaxUnpackedSize = qint64(512) << 20;
inline constexpr int kMaxEntries = 10000;

enum ExtractResult : int {
    ExtractOk = 0,
    ExtractNoArchive = -1,      // not a zip archive, or it cannot be opened
    ExtractTooLarge = -2,       // more than kMaxUnpackedSize bytes or kMaxEntries entries
    ExtractNoSpace = -3,        // more than the target's free space
    ExtractTargetNotFolder = -4 // the target is a symbolic link or no folder
};

// What extractArchive found out about the archive before writing anything.
struct ExtractSizes
{
    qint64 unpacked = 0; // sum of the entries' sizes
    int entries = 0;
    qint64 available = -1; // free space where the target lies; negative: it cannot be read
};

// The verdict on the sizes alone: ExtractTooLarge, ExtractNoSpace or ExtractOk. Free space
// that cannot be read (a container, a chroot whose root is no mount point) refuses nothing:
// the bounds above still hold, and a write that does not fit fails as it would anyway.
int sizesVerdict(const ExtractSizes &sizes, qint64 maxUnpacked = kMaxUnpackedSize);

// Unpacks every entry of the zip archive into the folder target, in directory order, through
// zziplib. Every file and subfolder is made relative to the open folder and never through a
// link, so the folder's path swapped for a link meanwhile cannot redirect a write. Entries
// whose name is absolute or climbs out with ".." are skipped, as are entries that cannot be
// read or written. Before anything is written the entries' sizes are added up: an archive
// past the bounds above is refused whole. Returns an ExtractResult; sizes (when given) says
// how large the archive would unpack.
int extractArchive(const QString &archivePath, const platform::FolderHandle &target, ExtractSizes *sizes = nullptr,
                   qint64 maxUnpacked = kMaxUnpackedSize);
// The same into the folder at targetDir, opened first (a link there: ExtractTargetNotFolder).
int extractArchive(const QString &archivePath, const QString &targetDir, ExtractSizes *sizes = nullptr,
                   qint64 maxUnpacked = kMaxUnpackedSize);

// The "Hardware" string of an InstallDesc text (JSON, comments allowed), at most 63
// characters; empty when the text does not parse or has no such string member.
QString installHardwareFromText(const QByteArray &installDesc);

// An InstallDesc read for its "Hardware": readable when it is one JSON object (nested at most
// json::kMaxDepth levels), else error holds the reader's message. A readable description
// without a "Hardware" string gives an empty hardware name.
struct InstallDescRead
{
    bool readable = false;
    QString hardware;
    QString version; // "SoftwareVersion": what a device runs after the program; empty when absent
    QString error;
};
InstallDescRead readInstallDesc(const QByteArray &installDesc);

// True when an archive entry name stays below the folder it is unpacked into.
bool isSafeEntryName(const QString &name);

} // namespace quillon::upgrade
