#include "upgrade/ProgramArchive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "platform/JsonRead.h"

#include <zzip/zzip.h>

#include <fcntl.h>

#include <memory>
#include <sstream>

namespace quillon::upgrade {
namespace {

constexpr int kCopyChunk = 40960;
constexpr int kMaxHardwareLength = 63;

struct DirCloser
{
    void operator()(ZZIP_DIR *dir) const { zzip_closedir(dir); }
};
struct FileCloser
{
    void operator()(ZZIP_FILE *file) const { zzip_file_close(file); }
};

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
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

int sizesVerdict(const ExtractSizes &sizes, qint64 maxUnpacked)
{
    if (sizes.unpacked > maxUnpacked || sizes.entries > kMaxEntries)
        return ExtractTooLarge;
    if (sizes.available >= 0 && sizes.unpacked > sizes.available)
        return ExtractNoSpace;
    return ExtractOk;
}

int extractArchive(const QString &archivePath, const QString &targetDir, ExtractSizes *sizes, qint64 maxUnpacked)
{
    ExtractSizes local;
    ExtractSizes &found = sizes ? *sizes : local;
    found = ExtractSizes();
    // zzip_opendir also opens plain folders and waits on FIFOs; only an archive file is a program.
    const QFileInfo archiveInfo(archivePath);
    if (!archiveInfo.isFile())
        return ExtractNoArchive;
    const QFileInfo target(targetDir);
    if (target.isSymLink() || !target.isDir())
        return ExtractTargetNotFolder;
    std::unique_ptr<ZZIP_DIR, DirCloser> dir(zzip_opendir(QFile::encodeName(archivePath).constData()));
    if (!dir)
        return ExtractNoArchive;

    // The directory's sizes first: nothing is written for an archive that would not fit.
    // zziplib reads an entry no further than its recorded size, so the sum bounds the output.
    while (ZZIP_DIRENT *entry = zzip_readdir(dir.get())) {
        ++found.entries;
        found.unpacked += entry->st_size < 0 ? maxUnpacked + 1 : qint64(entry->st_size);
    }
    found.available = QStorageInfo(targetDir).bytesAvailable();
    if (const int verdict = sizesVerdict(found, maxUnpacked); verdict != ExtractOk)
        return verdict;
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
        const QString outPath = targetDir + QLatin1Char('/') + name;
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            QDir().mkdir(targetDir + QLatin1Char('/') + name.left(slash)); // one level, as the archives are laid out

        std::unique_ptr<ZZIP_FILE, FileCloser> in(zzip_file_open(dir.get(), rawName.constData(), O_RDONLY));
        if (!in)
            continue;
        QFile out(outPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        for (;;) {
            const zzip_ssize_t n = zzip_read(in.get(), buffer.data(), static_cast<zzip_size_t>(buffer.size()));
            if (n <= 0)
                break;
            // Should an entry ever yield more than the directory said, the bound still holds.
            written += n;
            if (written > found.unpacked)
                return ExtractTooLarge;
            out.write(buffer.constData(), static_cast<qint64>(n));
        }
    }
    return ExtractOk;
}

bool clearDirectory(const QString &dir)
{
    // Through a link the folder it points to would be emptied.
    if (QFileInfo(dir).isSymLink())
        return false;
    QDir folder(dir);
    if (!folder.exists())
        return false;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            clearDirectory(entry.filePath());
            folder.rmdir(entry.fileName());
        } else {
            folder.remove(entry.fileName());
        }
    }
    return true;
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
