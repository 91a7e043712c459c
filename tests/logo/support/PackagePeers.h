#pragma once

// Checks a logo package with the peer tools: unzip takes the archive apart, dumpimage reads
// the U-Boot header, fsck.cramfs or unsquashfs the filesystem behind it. Returns an empty
// text when every tool accepts the package, else what the first refusing tool said. Tools
// that are not installed are left out (the caller may QSKIP on missingPeers()).

#include "ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline QStringList missingPeers()
{
    QStringList missing;
    for (const char *tool : {"unzip", "dumpimage", "fsck.cramfs", "unsquashfs"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            missing << QLatin1String(tool);
    }
    return missing;
}

inline QString peerTool(const char *name)
{
    QString path = QStandardPaths::findExecutable(QLatin1String(name));
    if (path.isEmpty())
        path =
            QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// filesystem receives "cramfs" or "squashfs" when the image was checked.
inline QString checkPackageWithPeers(const QString &package, QString *filesystem = nullptr)
{
    QTemporaryDir dir;
    const QString unzip = peerTool("unzip");
    if (unzip.isEmpty())
        return {};
    const ProcessRun extract = runProgram(
        unzip, {QStringLiteral("-o"), QStringLiteral("-q"), package, QStringLiteral("-d"), dir.path()}, false);
    if (extract.exitCode != 0)
        return QStringLiteral("unzip: ") + QString::fromLocal8Bit(extract.out);
    const QStringList members = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    if (members != QStringList({QStringLiteral("InstallDesc"), QStringLiteral("logo-x.cramfs.img")}))
        return QStringLiteral("members: ") + members.join(QLatin1Char(','));
    const QString image = dir.filePath(QStringLiteral("logo-x.cramfs.img"));
    const QString dumpimage = peerTool("dumpimage");
    if (!dumpimage.isEmpty()) {
        const ProcessRun list = runProgram(dumpimage, {QStringLiteral("-l"), image}, false);
        if (list.exitCode != 0 || !list.out.contains("Linux"))
            return QStringLiteral("dumpimage: ") + QString::fromLocal8Bit(list.out);
    }
    QFile in(image);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the image");
    const QByteArray payload = in.readAll().mid(64);
    const QString fs = dir.filePath(QStringLiteral("payload"));
    QFile out(fs);
    if (!out.open(QIODevice::WriteOnly) || out.write(payload) != payload.size())
        return QStringLiteral("cannot write the payload");
    out.close();
    const bool squashfs = payload.startsWith("hsqs");
    if (filesystem)
        *filesystem = squashfs ? QStringLiteral("squashfs") : QStringLiteral("cramfs");
    if (squashfs) {
        const QString unsquashfs = peerTool("unsquashfs");
        if (unsquashfs.isEmpty())
            return {};
        const ProcessRun list = runProgram(unsquashfs, {QStringLiteral("-l"), fs}, false);
        if (list.exitCode != 0 || !list.out.contains("squashfs-root/h264dvr.jpg"))
            return QStringLiteral("unsquashfs: ") + QString::fromLocal8Bit(list.out);
        return {};
    }
    const QString fsck = peerTool("fsck.cramfs");
    if (fsck.isEmpty())
        return {};
    const ProcessRun check = runProgram(fsck, {QStringLiteral("-v"), fs}, false);
    if (check.exitCode != 0 || !check.out.contains(": OK"))
        return QStringLiteral("fsck.cramfs: ") + QString::fromLocal8Bit(check.out);
    return {};
}

// A file of the package's cramfs image (read back by our reader), or nothing when the package,
// the image or the file is not there.
#include "logo/CramfsWriter.h"

#include <optional>

inline std::optional<QByteArray> cramfsFileInPackage(const QString &package, const QByteArray &path)
{
    const QString unzip = peerTool("unzip");
    if (unzip.isEmpty())
        return std::nullopt;
    const ProcessRun image =
        runProgram(unzip, {QStringLiteral("-p"), package, QStringLiteral("logo-x.cramfs.img")}, false);
    if (image.exitCode != 0 || image.out.size() <= 64)
        return std::nullopt;
    QList<quillon::logo::CramfsEntry> entries;
    QString error;
    if (!quillon::logo::readCramfsImage(image.out.mid(64), &entries, &error))
        return std::nullopt;
    for (const quillon::logo::CramfsEntry &entry : entries) {
        if (entry.path == path)
            return entry.content;
    }
    return std::nullopt;
}
