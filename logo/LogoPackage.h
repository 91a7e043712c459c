#pragma once

// The logo upgrade package: the working folders under the program directory, the Logo source
// tree, InstallDesc, the filesystem image (cramfs or squashfs) behind its U-Boot header, and
// the zip archive. Everything runs on one thread, one device after the other.

#include "logo/AppLinkFile.h"
#include "logo/LogoCheck.h"

#include "Vantry.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>

struct DEV_INFO;

namespace quillon::logo {

// The device's upgrade information record (command 61), held by value.
class UpgradeInfo
{
public:
    using Record = std::array<unsigned char, UPGRADE_INFO_SIZE>;

    UpgradeInfo() { m_bytes.fill(0); }
    explicit UpgradeInfo(const Record &bytes) : m_bytes(bytes) {}
    // Copies up to UPGRADE_INFO_SIZE bytes of a record read from the device.
    static UpgradeInfo fromBytes(const unsigned char *record, size_t size);
    static UpgradeInfo make(const QByteArray &hardware, const QByteArray &vendor, uint32_t logoStart, uint32_t logoEnd,
                            const QByteArray &fsType);

    QByteArray hardware() const; // 8-bit text
    QByteArray vendor() const;
    QByteArray fsType() const;
    uint32_t logoStart() const;
    uint32_t logoEnd() const;
    // Only the exact text "squashfs" selects squashfs.
    bool usesSquashfs() const { return fsType() == "squashfs"; }
    const Record &bytes() const { return m_bytes; }

private:
    Record m_bytes;
};

struct LogoArea
{
    uint32_t start = 0;
    uint32_t end = 0;
};

// The record's area when both values are set; otherwise the fallback by hardware name.
LogoArea logoAreaFor(const UpgradeInfo &info);

// The working folders: the program directory followed by fixed suffixes.
class LogoWorkspace
{
public:
    explicit LogoWorkspace(const QString &programDir);
    QString logoDir() const { return m_root + QStringLiteral("/Logo"); }
    QString imageDir() const { return m_root + QStringLiteral("/Image"); }
    QString tmpDir() const { return m_root + QStringLiteral("/LogoTmp"); }
    QString binTmpDir() const { return m_root + QStringLiteral("/LogoBinTmp"); }
    QString binDir() const { return m_root + QStringLiteral("/LogoBin"); }
    QString fsImagePath() const { return tmpDir() + QStringLiteral("/logo-x.cramfs"); }
    QString headerImagePath() const { return imageDir() + QStringLiteral("/logo-x.cramfs.img"); }
    QString installDescPath() const { return imageDir() + QStringLiteral("/InstallDesc"); }
    QString appLinkPath() const { return logoDir() + QLatin1Char('/') + QLatin1String(kAppLinkFileName); }
    const QString &programDir() const { return m_root; }

private:
    QString m_root;
};

enum class PackageMode {
    Modify,  // one package under LogoBinTmp, pushed to every device
    General, // one package per device under LogoBin, named after it
};

// Results of makeUpgradeBin.
enum PackageResult : int {
    PackageOk = 0,
    PackageFsImageFailed = -1, // the filesystem image could not be made
    PackageImageFailed = -2,   // the header image could not be written or does not fit the logo area
    PackageArchiveFailed = -3, // InstallDesc or the archive could not be written
};

// Empties a working folder (platform::emptyWorkFolder): deletes every file and every
// subfolder (symbolic links are removed, never followed); the folder itself stays, and so does
// the file keep when it lies there. False with the reason when it does not exist, is a link,
// or something could not be deleted.
bool emptyFolder(const QString &path, const QString &keep = {}, QString *error = nullptr);

// Prepares the working folders and the Logo tree for a run: creates the folders, empties
// Image, LogoTmp, LogoBin and LogoBinTmp, copies the chosen pictures in (keeping their file
// times) and writes or deletes the app link file. False when a folder or copy failed; a
// working folder that is a symbolic link is refused, naming it, with nothing emptied there.
bool dealWithLogo(const LogoWorkspace &workspace, const LogoPictures &pictures, const AppLinkFields &links,
                  bool deviceSupportsAppLink, QString *error = nullptr);

// Writes the app link file into the Logo tree when the operator asked for a link and the
// device supports it, else deletes it (dealWithLogo's last step; a run that decides per
// device calls it again before each package). False when it could not be written.
bool placeAppLinkFile(const LogoWorkspace &workspace, const AppLinkFields &links, bool deviceSupportsAppLink,
                      QString *error = nullptr);

// The InstallDesc text, byte for byte.
QByteArray installDescText(const QByteArray &hardware, const QByteArray &vendor);
// Writes InstallDesc for the record. 0 written, -1 failed.
int MakeInstallFile(const QString &strFileName, const UpgradeInfo &info);

// Zips the regular files of a folder (deflate, bare names in byte-wise order, all entry
// information zero). 0 written, -1 failed (no archive is left behind).
int zipFolder(const QString &archivePath, const QString &folder, QString *error = nullptr);

// Makes a squashfs image with mksquashfs (beside the program, else on PATH), waiting for it
// up to 60 s; all files owned by root and stamped with time. True when the output starts
// with "hsqs".
bool buildSquashfs(const QString &sourceDir, const QString &outputFile, uint32_t time, QString *error = nullptr);

// The time the package stamps on the filesystem image (and so the header): SOURCE_DATE_EPOCH
// when set, else the newest modification time of the files of the Logo tree.
uint32_t packageSourceTime(const QString &logoDir);

// The package path for the mode; pData (may be null) names a general-mode package.
// A general-mode name already in taken (made earlier in the run for another device of the
// same hardware, version and build date) gets the device's MAC before "_Logo.bin".
QString packageName(const LogoWorkspace &workspace, const UpgradeInfo &info, PackageMode mode, const DEV_INFO *pData,
                    const QSet<QString> &taken = {});

// Builds one package from the Logo tree for the device whose upgrade information record is
// info. strDstName receives the package path. Returns a PackageResult.
int makeUpgradeBin(const LogoWorkspace &workspace, const UpgradeInfo &info, PackageMode mode, const DEV_INFO *pData,
                   QString &strDstName, QString *error = nullptr, const QSet<QString> &taken = {});

// The device status text for a failed package ("Make Program Failed"), translated.
QString makeProgramFailedText();

} // namespace quillon::logo
