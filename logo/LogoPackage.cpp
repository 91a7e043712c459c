/*
 * Builds a logo upgrade package from the pictures an operator chose. dealWithLogo makes the
 * working folders, empties the old outputs, copies the pictures into the Logo tree and ends with
 * placeAppLinkFile. makeUpgradeBin then writes InstallDesc into Image, builds a cramfs or squashfs
 * image of the Logo tree in LogoTmp stamped with packageSourceTime, wraps it with writeUImage,
 * checks that it fits the area from logoAreaFor, and zips Image into the package. The copied
 * pictures keep their file times and the image time is taken from them, so dealWithLogo must run
 * before makeUpgradeBin. UpgradeInfo holds the device record as bytes, with text fields padded
 * with zeros and addresses stored as little-endian 32-bit values.
 */
#include "logo/LogoPackage.h"

#include "device/DevInfo.h"
#include "logo/CramfsWriter.h"
#include "logo/UImageHeader.h"
#include "platform/FileChecks.h"
#include "platform/FileCopy.h"
#include "platform/Platform.h"
#include "platform/WorkFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <json/value.h>
#include <json/writer.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillon::logo {

namespace {

// Passed to runProcess as the mksquashfs time limit; the "did not finish within 60 s" message
// states this value in its text, so the two must be changed together.
constexpr auto kSquashfsWait = std::chrono::seconds(60);

// Devices named here have the small logo area of the oldest boards.
const char *const kSmallAreaHardware[] = {"HI3511-BB1.0", "HI3511-AB1.0", "HI3511-IPC"};
// The small area spans 0x10000 bytes (65536) and the default area spans 0x20000 bytes (131072);
// the header image must be strictly smaller than the span that is chosen.
constexpr LogoArea kSmallArea{0x34770000, 0x34780000};
constexpr LogoArea kDefaultArea{0x349E0000, 0x34A00000};

// Written into InstallDesc as SupportFlashType entries in this order; the order and the text are
// part of the byte-exact layout.
const char *const kFlashIds[] = {"0x00EF4017", "0x00EF4018", "0x00C22017", "0x00C22018", "0x00C22019", "0x00C84017",
                                 "0x00C84018", "0x001C7017", "0x001C7018", "0x00207017", "0x00207018", "SkipCheck"};

// Reads a text field of UPINFO_LEN_TEXT bytes. It stops at the first zero byte, or takes the whole
// field when there is none, so a field filled to its end still gives all its bytes. The caller
// must keep offset plus the field length inside the record.
QByteArray fixedText(const UpgradeInfo::Record &bytes, int offset)
{
    const char *start = reinterpret_cast<const char *>(bytes.data() + offset);
    const void *end = std::memchr(start, 0, UPINFO_LEN_TEXT);
    return QByteArray(start, end ? static_cast<const char *>(end) - start : qsizetype(UPINFO_LEN_TEXT));
}

// Clears the whole field first, then copies at most UPINFO_LEN_TEXT - 1 bytes, so at least one
// zero byte always ends the text. A longer name is cut and loses its tail.
void putText(UpgradeInfo::Record &bytes, int offset, const QByteArray &text)
{
    const qsizetype n = std::min<qsizetype>(text.size(), UPINFO_LEN_TEXT - 1);
    std::memset(bytes.data() + offset, 0, UPINFO_LEN_TEXT);
    std::memcpy(bytes.data() + offset, text.constData(), size_t(n));
}

// Always returns false, so callers can fail with one statement; with a null error the text is
// simply dropped.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A device's name parts go into a file name: no folder separators may come with them.
QString fileNamePart(const QString &text)
{
    QString part = text;
    // Both separators are replaced, for example "A/B\C" becomes "A_B_C", so the name parts cannot
    // move the file into another folder.
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return part;
}

// Needs an existing file that can be opened for writing; ReadWrite does not truncate it. The time
// is taken as UTC seconds since the epoch, and the result is false when either the open or the
// stamp fails.
bool setFileTime(const QString &path, uint32_t time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(time, Qt::UTC), QFileDevice::FileModificationTime);
}

// Copies a picture into the Logo tree, keeping its modification time (the package's
// reproducible time comes from it).
bool copyPicture(const QString &from, const QString &to, QString *error)
{
    // A picture chosen from the Logo tree itself is already in place: it is left alone.
    if (platform::isSameFile(from, to))
        return true;
    // A target that outputPathRefusal rejects stops the copy, and that reason becomes the error.
    const QString refusal = platform::outputPathRefusal(to);
    if (!refusal.isEmpty())
        return setError(error, refusal);
    // No disk sync: the Logo tree is rebuilt for every run.
    QString why;
    if (!platform::copyFile(from, to, &why))
        return setError(error, why);
    return true;
}

// Returns the largest modification time, in seconds, among the paths that are regular files. Empty
// or missing paths are skipped, and the result is 0 when none of them qualifies.
qint64 newestTime(const QStringList &paths)
{
    qint64 newest = 0;
    for (const QString &path : paths) {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            newest = std::max(newest, QFileInfo(path).lastModified().toSecsSinceEpoch());
    }
    return newest;
}

// A picture slot of the Logo tree: its folder (empty for the top) and file name.
struct PictureSlot
{
    // Points into the LogoPictures given to dealWithLogo, so a slot is valid only during that
    // call.
    const QString *chosen;
    const char *folder;
    const char *file;
    // When true, the folder is emptied before the copy, keeping only the chosen file; VideoLoss
    // has it false, so other files already there remain.
    bool emptyFirst;
};

} // namespace

// Copies min(size, UPGRADE_INFO_SIZE) bytes. With size 10, every byte from index 10 on stays zero
// from the default constructor; longer input is cut at the record size.
UpgradeInfo UpgradeInfo::fromBytes(const unsigned char *record, size_t size)
{
    UpgradeInfo info;
    std::memcpy(info.m_bytes.data(), record, std::min<size_t>(size, UPGRADE_INFO_SIZE));
    return info;
}

// Builds a record from zeros. Text fields are limited by putText, and the addresses are stored
// through an int32_t cast, which keeps their bit pattern.
UpgradeInfo UpgradeInfo::make(const QByteArray &hardware, const QByteArray &vendor, uint32_t logoStart,
                              uint32_t logoEnd, const QByteArray &fsType)
{
    UpgradeInfo info;
    putText(info.m_bytes, UPINFO_OFF_HARDWARE, hardware);
    putText(info.m_bytes, UPINFO_OFF_VENDOR, vendor);
    device::writeLe32(info.m_bytes.data(), UPINFO_OFF_LOGO_START, int32_t(logoStart));
    device::writeLe32(info.m_bytes.data(), UPINFO_OFF_LOGO_END, int32_t(logoEnd));
    putText(info.m_bytes, UPINFO_OFF_FS_TYPE, fsType);
    return info;
}

QByteArray UpgradeInfo::hardware() const
{
    return fixedText(m_bytes, UPINFO_OFF_HARDWARE);
}

QByteArray UpgradeInfo::vendor() const
{
    return fixedText(m_bytes, UPINFO_OFF_VENDOR);
}

QByteArray UpgradeInfo::fsType() const
{
    return fixedText(m_bytes, UPINFO_OFF_FS_TYPE);
}

uint32_t UpgradeInfo::logoStart() const
{
    // The cast back to uint32_t restores addresses above 0x7FFFFFFF that were stored through
    // int32_t.
    return uint32_t(device::readLe32(m_bytes.data(), UPINFO_OFF_LOGO_START));
}

uint32_t UpgradeInfo::logoEnd() const
{
    return uint32_t(device::readLe32(m_bytes.data(), UPINFO_OFF_LOGO_END));
}

LogoArea logoAreaFor(const UpgradeInfo &info)
{
    // Both addresses must be nonzero; a record with only one of them set falls through to the
    // fallback by name.
    if (info.logoStart() != 0 && info.logoEnd() != 0)
        return {info.logoStart(), info.logoEnd()};
    const QByteArray hardware = info.hardware();
    // An exact byte comparison: a record with start 0 and hardware "HI3511-IPC" gets kSmallArea,
    // and any name not listed gets kDefaultArea.
    for (const char *name : kSmallAreaHardware) {
        if (hardware == name)
            return kSmallArea;
    }
    return kDefaultArea;
}

// cleanPath drops a trailing separator, so the "/Logo"-style suffixes never produce a doubled
// slash.
LogoWorkspace::LogoWorkspace(const QString &programDir) : m_root(QDir::cleanPath(programDir)) {}

bool emptyFolder(const QString &path, const QString &keep, QString *error)
{
    return platform::emptyWorkFolder(path, error, keep);
}

bool dealWithLogo(const LogoWorkspace &workspace, const LogoPictures &pictures, const AppLinkFields &links,
                  bool deviceSupportsAppLink, QString *error)
{
    // A working folder that is a link is refused before anything is written or emptied.
    const QStringList folders = {workspace.logoDir(), workspace.imageDir(), workspace.tmpDir(), workspace.binTmpDir(),
                                 workspace.binDir()};
    // Stops at the first folder that cannot be made; the folders after it are then not created.
    for (const QString &folder : folders) {
        if (!platform::makeWorkFolder(folder, error))
            return false;
    }
    // The image's root keeps the Logo folder's permissions: make them the same everywhere.
    QFile::setPermissions(workspace.logoDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther);
    // Packages of earlier runs go; the Logo folder itself is kept.
    for (const QString &folder :
         {workspace.imageDir(), workspace.tmpDir(), workspace.binDir(), workspace.binTmpDir()}) {
        // Runs only after every folder exists. Logo is not emptied, so pictures from an earlier
        // run stay until they are overwritten or removed below.
        if (!emptyFolder(folder, {}, error))
            return false;
    }

    // Checked after the emptying, so a missing boot logo still leaves the output folders emptied.
    if (pictures.boot.isEmpty())
        return setError(error, QCoreApplication::translate("LogoPackage", "no boot logo chosen"));
    if (!copyPicture(pictures.boot, workspace.logoDir() + QStringLiteral("/h264dvr.jpg"), error))
        return false;

    const PictureSlot pictureSlots[] = {
        {&pictures.loss, "VideoLoss", "videoLoss.gif", false},
        {&pictures.close, "Colse", "close.jpg", true},
        {&pictures.blind, "VideoBlank", "blind.gif", true},
    };
    for (const PictureSlot &slot : pictureSlots) {
        const QString folder = workspace.logoDir() + QLatin1Char('/') + QLatin1String(slot.folder);
        const QString target = folder + QLatin1Char('/') + QLatin1String(slot.file);
        // An unchosen slot removes only its own file, once the folder passes the refusal check;
        // other files in that folder stay, and a file that is already missing is no error.
        if (slot.chosen->isEmpty()) {
            const QString refusal = platform::workFolderRefusal(folder);
            if (!refusal.isEmpty())
                return setError(error, refusal);
            QFile::remove(target);
            continue;
        }
        // Made first, because the folder may not exist yet in a new Logo tree.
        if (!platform::makeWorkFolder(folder, error))
            return false;
        // The chosen picture may itself lie in this folder: it is never deleted.
        if (slot.emptyFirst && !emptyFolder(folder, *slot.chosen, error))
            return false;
        if (!copyPicture(*slot.chosen, target, error))
            return false;
    }

    // Runs last so that the link file's time can follow the pictures that were just copied.
    return placeAppLinkFile(workspace, links, deviceSupportsAppLink, error);
}

bool placeAppLinkFile(const LogoWorkspace &workspace, const AppLinkFields &links, bool deviceSupportsAppLink,
                      QString *error)
{
    const QString linkPath = workspace.appLinkPath();
    const QString refusal = platform::workFolderRefusal(workspace.logoDir());
    if (!refusal.isEmpty())
        return setError(error, refusal);
    // Removed first, so a run without a link leaves no file from an earlier run.
    QFile::remove(linkPath);
    if (!appLinkGoesIn(links, deviceSupportsAppLink))
        return true;
    if (makeAppLinkFile(linkPath, links) < 0)
        return setError(error, QCoreApplication::translate("LogoPackage", "cannot write %1").arg(linkPath));
    // Stamped like the pictures in the tree (their copies keep their times), so the package
    // time depends on the inputs only.
    const QString logo = workspace.logoDir();
    // Missing pictures are skipped. If none exists the result is 0, and the link file is stamped
    // with epoch second 0. The stamp's result is not checked, so a failed stamp leaves the file's
    // write time.
    const qint64 newest =
        newestTime({logo + QStringLiteral("/h264dvr.jpg"), logo + QStringLiteral("/Colse/close.jpg"),
                    logo + QStringLiteral("/VideoLoss/videoLoss.gif"), logo + QStringLiteral("/VideoBlank/blind.gif")});
    setFileTime(linkPath, uint32_t(newest));
    return true;
}

// A name as a JSON string through jsoncpp: a quote, a backslash or a control character in a
// device's name is escaped and cannot end the string early. Other bytes stay as they are
// (the names are 8-bit text in the local code page), so an ordinary name reads as before.
QByteArray jsonString(const QByteArray &text)
{
    // Empty indentation keeps the string on one line, and emitUTF8 writes bytes above 0x7F
    // unescaped. For example, the name AB"C becomes "AB\"C", quotes included.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return QByteArray::fromStdString(
        Json::writeString(builder, Json::Value(text.constData(), text.constData() + text.size())));
}

QByteArray installDescText(const QByteArray &hardware, const QByteArray &vendor)
{
    // The devices expect this layout to the byte; only the two names vary.
    QByteArray text = "{\n\t\"UpgradeCommand\" : [\n\t{\n\t\t\"Command\" : \"Burn\",\n\t\t\"FileName\" : "
                      "\"logo-x.cramfs.img\"\n\t}\n\t],\n\t\"Hardware\" : ";
    text += jsonString(hardware);
    text += ",\n\t\"SupportFlashType\": [";
    bool first = true;
    for (const char *id : kFlashIds) {
        // The first entry gets the short lead-in; each later entry starts with a comma and the
        // longer run of tabs.
        text += first ? "\n\t  {\n\t\t\"FlashID\": \"" : ",\n\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"";
        text += id;
        text += "\"\n\t  }";
        first = false;
    }
    text += "\n\t]";
    text += ",\n\t\"Vendor\" : ";
    text += jsonString(vendor);
    text += ",\n\t\"HardWareVersion\" : -1";
    text += ",\n\t\"CompatibleVersion\" : ";
    // Gives "-1" followed by the closing brace and a final newline.
    text += QByteArray::number(-1) + "\n}\n";
    return text;
}

int MakeInstallFile(const QString &strFileName, const UpgradeInfo &info)
{
    const QByteArray text = installDescText(info.hardware(), info.vendor());
    // Returns 0 or -1 from writeOutputFile only; callers report the error text themselves.
    return platform::writeOutputFile(strFileName, text) ? 0 : -1;
}

int zipFolder(const QString &archivePath, const QString &folder, QString *error)
{
    QStringList members;
    // Links are skipped, while hidden and system files are taken. Names are relative to the folder
    // and use '/' even in subfolders.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        members << QDir(folder).relativeFilePath(it.next());
    // Byte-wise order, so the archive does not depend on the listing order of the file system.
    std::sort(members.begin(), members.end(),
              [](const QString &a, const QString &b) { return QFile::encodeName(a) < QFile::encodeName(b); });

    const QString refusal = platform::outputPathRefusal(archivePath);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return -1;
    }
    // The archive is written under a ".part" name and renamed only after it closes cleanly, so
    // archivePath never holds half an archive.
    const QString partial = archivePath + QStringLiteral(".part");
    QFile::remove(partial);
    zipFile zip = zipOpen(QFile::encodeName(partial).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        setError(error, QCoreApplication::translate("LogoPackage", "cannot create %1").arg(partial));
        return -1;
    }
    bool ok = true;
    for (const QString &member : members) {
        QFile file(folder + QLatin1Char('/') + member);
        if (!file.open(QIODevice::ReadOnly)) {
            // setError returns false, so this records the first failure and clears ok in one step;
            // the loop then stops.
            ok = setError(error, QCoreApplication::translate("LogoPackage", "cannot read %1: %2")
                                     .arg(file.fileName(), file.errorString()));
            break;
        }
        const QByteArray data = file.readAll();
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info); // no date, time or attributes: reproducible entries
        const QByteArray name = QFile::encodeName(member);
        // Each member is read whole into memory and added with three calls; any result other than
        // ZIP_OK ends the loop.
        if (zipOpenNewFileInZip(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK ||
            zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            ok = setError(error,
                          QCoreApplication::translate("LogoPackage", "cannot add %1 to %2").arg(member, archivePath));
            break;
        }
    }
    // zipClose runs even after a failure so the handle is released; its own failure is reported
    // only when nothing failed before, which keeps the first error.
    if (zipClose(zip, nullptr) != ZIP_OK && ok)
        ok = setError(error, QCoreApplication::translate("LogoPackage", "cannot write %1").arg(partial));
    // rename() replaces an earlier archive in one step.
    if (ok)
        ok = std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(archivePath).constData()) == 0 ||
             setError(error, QCoreApplication::translate("LogoPackage", "cannot write %1").arg(archivePath));
    if (!ok) {
        QFile::remove(partial);
        return -1;
    }
    return 0;
}

bool buildSquashfs(const QString &sourceDir, const QString &outputFile, uint32_t time, QString *error)
{
    const QString tool = platform::findTool(QStringLiteral("mksquashfs"));
    if (tool.isEmpty())
        return setError(error, QCoreApplication::translate("LogoPackage", "mksquashfs not found"));
    // Removing the old output and passing -noappend both stop mksquashfs from appending to an
    // earlier image.
    QFile::remove(outputFile);
    const QString stamp = QString::number(time);
    // The same stamp goes to -mkfs-time and -all-time, and -all-root sets every file's owner, so
    // the image depends only on the file contents and the time.
    const QStringList arguments = {sourceDir,
                                   outputFile,
                                   QStringLiteral("-noappend"),
                                   QStringLiteral("-b"),
                                   QStringLiteral("4k"),
                                   QStringLiteral("-all-root"),
                                   QStringLiteral("-no-xattrs"),
                                   QStringLiteral("-no-progress"),
                                   QStringLiteral("-mkfs-time"),
                                   stamp,
                                   QStringLiteral("-all-time"),
                                   stamp};
    // The tool is given time to finish: cutting it off leaves a broken image behind.
    const platform::ProcessResult result = platform::runProcess(tool, arguments, kSquashfsWait);
    // Any standard error output is logged whatever the outcome, and before the checks below.
    if (!result.standardError.isEmpty())
        qDebug().noquote() << "mksquashfs:" << QString::fromLocal8Bit(result.standardError);
    // Checked in this order: start, then finish within the limit, then exit code; the first
    // failing step gives the message.
    if (!result.started)
        return setError(error, QCoreApplication::translate("LogoPackage", "mksquashfs did not start"));
    if (!result.finished)
        return setError(error, QCoreApplication::translate("LogoPackage", "mksquashfs did not finish within 60 s"));
    if (result.exitCode != 0)
        return setError(
            error,
            QCoreApplication::translate("LogoPackage", "mksquashfs failed with exit code %1").arg(result.exitCode));
    QFile image(outputFile);
    // The first four bytes must be the squashfs magic "hsqs"; a short or other file is treated as
    // a failure.
    if (!image.open(QIODevice::ReadOnly) || image.read(4) != "hsqs")
        return setError(error, QCoreApplication::translate("LogoPackage", "mksquashfs wrote no squashfs image"));
    return true;
}

uint32_t packageSourceTime(const QString &logoDir)
{
    bool ok = false;
    // A value that is not a number (for example "abc") or is negative falls back to the tree scan;
    // a larger value is cut by the uint32_t cast.
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok && epoch >= 0)
        return uint32_t(epoch);
    // Only what goes into the image counts: an Explorer "Thumbs.db" must not date it.
    const QStringList skipped = CramfsOptions().skipNames;
    qint64 newest = 0;
    QDirIterator it(logoDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Every path part is tested, so a skipped name used as a folder excludes everything inside
        // it: "VideoLoss/Thumbs.db" splits into "VideoLoss" and "Thumbs.db" and is skipped.
        const QStringList parts = QDir(logoDir).relativeFilePath(it.filePath()).split(QLatin1Char('/'));
        if (std::any_of(parts.begin(), parts.end(), [&](const QString &p) { return skipped.contains(p); }))
            continue;
        newest = std::max(newest, it.fileInfo().lastModified().toSecsSinceEpoch());
    }
    // 0 when the tree has no counted files.
    return uint32_t(newest);
}

QString packageName(const LogoWorkspace &workspace, const UpgradeInfo &info, PackageMode mode, const DEV_INFO *pData,
                    const QSet<QString> &taken)
{
    const QString hardware = fileNamePart(QString::fromLocal8Bit(info.hardware()));
    // Modify ignores pData and taken, so every call returns the same LogoBinTmp path and each
    // package replaces the one before.
    if (mode == PackageMode::Modify)
        return QStringLiteral("%1/LogoBinTmp/%2_Logo.bin").arg(workspace.programDir(), hardware);
    QString version, buildDate;
    // With a null pData, version and buildDate stay empty and the name becomes
    // "<hardware>___Logo.bin".
    if (pData) {
        version = fileNamePart(
            device::readText(pData->deviceInfo, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION));
        // Zero-padded fields: year 7, month 3, day 9 give "0007-03-09".
        buildDate = QString::asprintf("%04d-%02d-%02d", device::readLe32(pData->deviceInfo, DEVINFO_OFF_BUILD_YEAR),
                                      device::readLe32(pData->deviceInfo, DEVINFO_OFF_BUILD_MONTH),
                                      device::readLe32(pData->deviceInfo, DEVINFO_OFF_BUILD_DAY));
    }
    const QString name = QStringLiteral("%1/%2_%3_%4_Logo.bin").arg(workspace.binDir(), hardware, version, buildDate);
    // The collision check applies only when pData is given; without a device the base name is
    // returned even when it is taken.
    if (!pData || !taken.contains(name))
        return name;
    // Devices of one model and firmware can still need different packages (filesystem, logo
    // area, app link): a later one must not replace an earlier one's package.
    const QString mac = device::readText(pData->netBlock, NET_OFF_MAC, NET_LEN_MAC).remove(QLatin1Char(':'));
    return QStringLiteral("%1/%2_%3_%4_%5_Logo.bin").arg(workspace.binDir(), hardware, version, buildDate, mac);
}

int makeUpgradeBin(const LogoWorkspace &workspace, const UpgradeInfo &info, PackageMode mode, const DEV_INFO *pData,
                   QString &strDstName, QString *error, const QSet<QString> &taken)
{
    // The folders are made here as well, so this function does not depend on the folder state a
    // previous call left behind.
    for (const QString &folder :
         {workspace.logoDir(), workspace.imageDir(), workspace.tmpDir(), workspace.binTmpDir(), workspace.binDir()}) {
        if (!platform::makeWorkFolder(folder, error))
            return PackageArchiveFailed;
    }
    QFile::remove(workspace.installDescPath());
    if (MakeInstallFile(workspace.installDescPath(), info) != 0) {
        setError(error, QCoreApplication::translate("LogoPackage", "cannot write %1").arg(workspace.installDescPath()));
        return PackageArchiveFailed;
    }

    const QString fsImage = workspace.fsImagePath();
    // Taken before the image is built. CramfsBuilder is not given this value, so for cramfs only
    // the stamp below carries it.
    const uint32_t time = packageSourceTime(workspace.logoDir());
    if (info.usesSquashfs()) {
        if (!buildSquashfs(workspace.logoDir(), fsImage, time, error))
            return PackageFsImageFailed;
    } else {
        CramfsBuilder builder;
        if (builder.build(workspace.logoDir(), fsImage) != 0) {
            setError(error, builder.errorString());
            return PackageFsImageFailed;
        }
        for (const QString &warning : builder.warnings())
            qDebug().noquote() << "cramfs:" << warning;
    }
    // The header takes its time from the image file.
    if (!setFileTime(fsImage, time)) {
        setError(error, QCoreApplication::translate("LogoPackage", "cannot set the time of %1").arg(fsImage));
        return PackageFsImageFailed;
    }

    const LogoArea area = logoAreaFor(info);
    const QString headerImage = workspace.headerImagePath();
    if (writeUImage(fsImage, headerImage, area.start, area.end, error) != 0)
        return PackageImageFailed;
    const QFileInfo written(headerImage);
    // The image must be strictly smaller than the area; an area that ends before it starts
    // holds nothing.
    if (!written.isFile() || qint64(area.end) - qint64(area.start) <= written.size()) {
        // English grouping keeps the message the same on every system locale, for example 131072
        // shows as "131,072"; hex gives eight uppercase digits, such as "349E0000".
        const QLocale english(QLocale::English);
        auto hex = [](uint32_t address) {
            return QString::number(address, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        };
        setError(error, QCoreApplication::translate("LogoPackage",
                                                    "the image is %1 bytes and the logo area 0x%2..0x%3 holds %4")
                            .arg(english.toString(written.size()), hex(area.start), hex(area.end),
                                 english.toString(std::max<qint64>(0, qint64(area.end) - qint64(area.start)))));
        return PackageImageFailed;
    }

    // zipFolder replaces an earlier package of this name (and nothing that is no file).
    const QString package = packageName(workspace, info, mode, pData, taken);
    if (zipFolder(package, workspace.imageDir(), error) != 0)
        return PackageArchiveFailed;
    // Set only on success; on failure strDstName keeps its earlier value.
    strDstName = package;
    // Image and LogoTmp are emptied without checking the result; the Logo tree is kept for the
    // next device.
    emptyFolder(workspace.imageDir());
    emptyFolder(workspace.tmpDir());
    return PackageOk;
}

QString makeProgramFailedText()
{
    return QCoreApplication::translate("UpgradeLogoWidget", "Make Program Failed");
}

} // namespace quillon::logo
