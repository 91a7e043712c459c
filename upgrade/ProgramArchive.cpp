/*
 * Unpacks a zip program archive into a folder through zziplib, in two passes over its directory.
 * The first pass adds up entry sizes and counts and lets sizesVerdict refuse the whole archive.
 * The second rewinds and copies each entry that isSafeEntryName accepts, creating its folders
 * relative to the target handle. readInstallDesc parses the InstallDesc JSON text for its hardware
 * and version strings.
 */
#include "upgrade/ProgramArchive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "platform/JsonRead.h"
#include "platform/WorkFolder.h"

#include <zzip/zzip.h>

#include <fcntl.h>

#include <memory>
#include <sstream>

namespace quillon::upgrade {
namespace {

// Bytes read from an entry per zzip_read call, and written per QFile::write.
constexpr int kCopyChunk = 40960;
constexpr int kMaxHardwareLength = 63;
// Folder levels an entry name may have; the archives hold one.
constexpr int kMaxEntryLevels = 16;

// Deleters for unique_ptr, so the archive and each entry are closed on every return path,
// including the early ExtractTooLarge.
struct DirCloser
{
    void operator()(ZZIP_DIR *dir) const { zzip_closedir(dir); }
};
struct FileCloser
{
    void operator()(ZZIP_FILE *file) const { zzip_file_close(file); }
};

// The entry's file, created in its folder below target (made as needed); false when it cannot be.
bool createEntryFile(QFile &out, const platform::FolderHandle &target, const QString &name)
{
    // Both separators count: "bin/./lib.so" gives [bin, ., lib.so], which makes bin below target,
    // skips the dot and creates lib.so in bin; "bin/" ends in an empty part and is refused.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.size() > kMaxEntryLevels || parts.last().isEmpty())
        return false; // a folder entry, or deeper than any program
    platform::FolderHandle folder;
    const platform::FolderHandle *at = &target;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts.at(i).isEmpty() || parts.at(i) == QLatin1String("."))
            continue;
        // Each level is opened or created from the previous handle rather than from a path string,
        // and at then points at the new level.
        folder = at->subfolder(QFile::encodeName(parts.at(i)), true);
        if (!folder.isOpen())
            return false;
        at = &folder;
    }
    return at->createFile(out, QFile::encodeName(parts.last()));
}

} // namespace

bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // "C:foo" names a drive on Windows and is absolute there.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // Only a whole ".." part climbs out: "a/../b" is refused, while "a..b" passes.
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

int sizesVerdict(const ExtractSizes &sizes, qint64 maxUnpacked)
{
    // Size bounds are checked before free space: 600 MiB against the 512 MiB default is
    // ExtractTooLarge whatever the disk holds.
    if (sizes.unpacked > maxUnpacked || sizes.entries > kMaxEntries)
        return ExtractTooLarge;
    if (sizes.available >= 0 && sizes.unpacked > sizes.available)
        return ExtractNoSpace;
    return ExtractOk;
}

int extractArchive(const QString &archivePath, const QString &targetDir, ExtractSizes *sizes, qint64 maxUnpacked)
{
    platform::FolderHandle target;
    if (!target.open(targetDir)) {
        if (sizes)
            *sizes = ExtractSizes();
        // When the target cannot be opened, a missing archive still reports ExtractNoArchive, so
        // the archive is reported on first.
        return QFileInfo(archivePath).isFile() ? ExtractTargetNotFolder : ExtractNoArchive;
    }
    return extractArchive(archivePath, target, sizes, maxUnpacked);
}

int extractArchive(const QString &archivePath, const platform::FolderHandle &target, ExtractSizes *sizes,
                   qint64 maxUnpacked)
{
    ExtractSizes local;
    // The caller's sizes, or a local when none is given, reset here so every return leaves them
    // defined.
    ExtractSizes &found = sizes ? *sizes : local;
    found = ExtractSizes();
    // zzip_opendir also opens plain folders and waits on FIFOs; only an archive file is a program.
    const QFileInfo archiveInfo(archivePath);
    if (!archiveInfo.isFile())
        return ExtractNoArchive;
    if (!target.isOpen())
        return ExtractTargetNotFolder;
    std::unique_ptr<ZZIP_DIR, DirCloser> dir(zzip_opendir(QFile::encodeName(archivePath).constData()));
    if (!dir)
        return ExtractNoArchive;

    // The directory's sizes first: nothing is written for an archive that would not fit.
    // zziplib reads an entry no further than its recorded size, so the sum bounds the output.
    while (ZZIP_DIRENT *entry = zzip_readdir(dir.get())) {
        ++found.entries;
        // An entry whose size is negative counts as maxUnpacked + 1, which alone pushes the sum
        // past the bound and refuses the archive.
        found.unpacked += entry->st_size < 0 ? maxUnpacked + 1 : qint64(entry->st_size);
    }
    found.available = QStorageInfo(target.path()).bytesAvailable();
    if (const int verdict = sizesVerdict(found, maxUnpacked); verdict != ExtractOk)
        return verdict;
    // The size pass read the directory to its end; the copy pass starts again from the first
    // entry.
    zzip_rewinddir(dir.get());

    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    qint64 written = 0;
    while (ZZIP_DIRENT *entry = zzip_readdir(dir.get())) {
        const QByteArray rawName(entry->d_name);
        const QString name = QFile::decodeName(rawName);
        qDebug().noquote() << QStringLiteral("extract:%1").arg(name);
        if (!isSafeEntryName(name)) {
            qDebug().noquote() << QStringLiteral("extract: skipped unsafe entry %1").arg(name);
            continue;
        }
        // The entry is opened by its raw name bytes, not by the decoded name, so a name that does
        // not decode back to the same bytes still opens.
        std::unique_ptr<ZZIP_FILE, FileCloser> in(zzip_file_open(dir.get(), rawName.constData(), O_RDONLY));
        if (!in)
            continue;
        QFile out;
        if (!createEntryFile(out, target, name))
            continue;
        for (;;) {
            const zzip_ssize_t n = zzip_read(in.get(), buffer.data(), static_cast<zzip_size_t>(buffer.size()));
            if (n <= 0)
                break;
            // Should an entry ever yield more than the directory said, the bound still holds.
            written += n;
            // written sums over all entries, so the check bounds the whole output and not just one
            // entry.
            if (written > found.unpacked)
                return ExtractTooLarge;
            // A short write abandons this entry and goes on with the next; the result stays
            // ExtractOk.
            if (out.write(buffer.constData(), static_cast<qint64>(n)) != n)
                break;
        }
    }
    return ExtractOk;
}

QString installHardwareFromText(const QByteArray &installDesc)
{
    return readInstallDesc(installDesc).hardware;
}

InstallDescRead readInstallDesc(const QByteArray &installDesc)
{
    InstallDescRead read;
    Json::Value root;
    std::string error;
    if (!json::parse(installDesc.constData(), installDesc.constData() + installDesc.size(), root, &error)) {
        read.error = QString::fromStdString(error);
        return read;
    }
    if (!root.isObject()) {
        read.error = QStringLiteral("the description is no JSON object");
        return read;
    }
    read.readable = true;
    // A member counts only when it is a string; it is cut to 63 bytes before decoding with the
    // local 8-bit codec, and anything else gives an empty string.
    const auto text = [&root](const char *member) {
        return root.isMember(member) && root[member].isString()
                   ? QString::fromLocal8Bit(QByteArray::fromStdString(root[member].asString()).left(kMaxHardwareLength))
                   : QString();
    };
    read.hardware = text("Hardware");
    read.version = text("SoftwareVersion");
    return read;
}

} // namespace quillon::upgrade
