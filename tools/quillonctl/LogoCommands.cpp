// Logo package commands: the picture check, the cramfs writer, the image header and whole
// packages, built through the same core steps as the logo tab, without any device.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "device/DevInfo.h"
#include "logo/CramfsWriter.h"
#include "logo/LogoCheck.h"
#include "logo/LogoPackage.h"
#include "logo/UImageHeader.h"
#include "platform/FileChecks.h"
#include "platform/FileCopy.h"
#include "platform/Platform.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillon::ctl {

namespace {

// Fills LogoPictures from the four picture options in the order boot, close, loss, blind, which
// the braces assign member by member. Keep this order in step with kPictureOptions and with the
// LogoPictures member order.
logo::LogoPictures picturesFrom(const Arguments &a)
{
    return {a.value(QStringLiteral("boot")), a.value(QStringLiteral("close")), a.value(QStringLiteral("loss")),
            a.value(QStringLiteral("blind"))};
}

// These are the value options that check-logo accepts. They are also the starting list that
// logo-package extends with its own options.
const QStringList kPictureOptions = {QStringLiteral("boot"), QStringLiteral("close"), QStringLiteral("loss"),
                                     QStringLiteral("blind")};

} // namespace

// Only --boot is required. The other three pictures may be left out. The check's message goes to
// standard output when it passes and to standard error when it fails, and the exit code is 0 or 1
// to match.
int cmdCheckLogo(const QStringList &args)
{
    const QString name = QStringLiteral("check-logo");
    const Arguments a(args, kPictureOptions, {});
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument %1").arg(a.positional().first()));
    if (!a.has(QStringLiteral("boot")))
        return usageError(name, QStringLiteral("--boot FILE is required"));
    const logo::LogoCheckResult result = logo::checkBootLogo(picturesFrom(a), 0);
    (result.ok ? out() : err()) << result.message << Qt::endl;
    return result.ok ? 0 : 1;
}

// Takes exactly two words, SRC_DIR and OUT_FILE, and no options.
int cmdMkcramfs(const QStringList &args)
{
    const QString name = QStringLiteral("mkcramfs");
    const Arguments a(args, {}, {});
    if (!a.ok())
        return usageError(name, a.error());
    if (a.positional().size() != 2)
        return usageError(name, QStringLiteral("expects SRC_DIR OUT_FILE"));
    logo::CramfsBuilder builder;
    const int rc = builder.build(a.positional().at(0), a.positional().at(1));
    // The listing and the warnings are printed before the result is checked, so a failed build
    // still shows whatever the builder listed and warned about before the error line.
    out() << QString::fromLocal8Bit(builder.listing());
    for (const QString &warning : builder.warnings())
        err() << "quillonctl mkcramfs: warning: " << warning << Qt::endl;
    if (rc != 0) {
        err() << "quillonctl mkcramfs: " << builder.errorString() << Qt::endl;
        return 1;
    }
    // The file and block counts are printed only after a successful build.
    out() << "files " << builder.fileCount() << ", blocks " << builder.blockCount() << Qt::endl;
    return 0;
}

int cmdMkimage(const QStringList &args)
{
    const QString name = QStringLiteral("mkimage");
    const Arguments a(args, {QStringLiteral("load"), QStringLiteral("entry")}, {});
    if (!a.ok())
        return usageError(name, a.error());
    if (a.positional().size() != 2)
        return usageError(name, QStringLiteral("expects FS_IMAGE OUT_FILE --load ADDR --entry ADDR"));
    const auto load = parseAddress(a.value(QStringLiteral("load")));
    const auto entry = parseAddress(a.value(QStringLiteral("entry")));
    // Both addresses must parse; if either fails, the command ends with a usage error before any
    // file is opened.
    if (!load || !entry)
        return usageError(name, QStringLiteral("--load and --entry take an address (0x hex or decimal)"));
    QString error;
    // A nonzero result from writeUImage means failure, and error then carries the reason that is
    // printed.
    if (logo::writeUImage(a.positional().at(0), a.positional().at(1), *load, *entry, &error) != 0) {
        err() << "quillonctl mkimage: " << error << Qt::endl;
        return 1;
    }
    return 0;
}

// Checks the options, fills in optional device fields for a general package, checks the pictures,
// prepares the workspace under the program folder, builds the package there, and then copies it
// into --out. Each failing step ends with exit code 1 and a message.
int cmdLogoPackage(const QStringList &args)
{
    const QString name = QStringLiteral("logo-package");
    QStringList valueOptions = kPictureOptions;
    valueOptions << QStringLiteral("android") << QStringLiteral("ios") << QStringLiteral("hardware")
                 << QStringLiteral("vendor") << QStringLiteral("fs") << QStringLiteral("area")
                 << QStringLiteral("version") << QStringLiteral("build-date") << QStringLiteral("out");
    const Arguments a(args, valueOptions, {QStringLiteral("general")});
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument %1").arg(a.positional().first()));
    for (const char *required : {"boot", "hardware", "vendor", "out"}) {
        if (!a.has(QLatin1String(required)))
            return usageError(name, QStringLiteral("--%1 is required").arg(QLatin1String(required)));
    }
    // With no --fs the filesystem is cramfs; any value other than cramfs or squashfs is refused.
    const QString fs = a.value(QStringLiteral("fs"), QStringLiteral("cramfs"));
    if (fs != QLatin1String("cramfs") && fs != QLatin1String("squashfs"))
        return usageError(name, QStringLiteral("--fs is cramfs or squashfs"));
    // Without --area, start and end stay 0. For example, --area 0x100:0x200 gives start 0x100 and
    // end 0x200, while "1:2:3" splits into three parts and is refused.
    quint32 start = 0, end = 0;
    if (a.has(QStringLiteral("area"))) {
        const QStringList parts = a.value(QStringLiteral("area")).split(QLatin1Char(':'));
        const auto s = parts.size() == 2 ? parseAddress(parts.at(0)) : std::nullopt;
        const auto e = parts.size() == 2 ? parseAddress(parts.at(1)) : std::nullopt;
        if (!s || !e)
            return usageError(name, QStringLiteral("--area takes START:END addresses"));
        start = *s;
        end = *e;
    }
    const bool general = a.has(QStringLiteral("general"));
    if (!general && (a.has(QStringLiteral("version")) || a.has(QStringLiteral("build-date"))))
        return usageError(name, QStringLiteral("--version and --build-date go with --general"));
    // A general package is named after the device's version and build date, as login returns them.
    DEV_INFO device;
    bool haveDevice = false;
    // Giving either option enters this branch. An empty or missing --build-date never parses as an
    // ISO date, so --version on its own is refused with the build-date message.
    if (general && (a.has(QStringLiteral("version")) || a.has(QStringLiteral("build-date")))) {
        const QDate date = QDate::fromString(a.value(QStringLiteral("build-date")), Qt::ISODate);
        if (!date.isValid())
            return usageError(name, QStringLiteral("--build-date takes YYYY-MM-DD"));
        const QByteArray version = a.value(QStringLiteral("version")).toLocal8Bit();
        // The version text goes into the software-version field, bounded by
        // DEVINFO_LEN_SOFTWARE_VERSION. The year, month and day are each written with writeLe32 at
        // their own offsets.
        device::writeText(reinterpret_cast<char *>(device.deviceInfo + DEVINFO_OFF_SOFTWARE_VERSION),
                          DEVINFO_LEN_SOFTWARE_VERSION, version);
        device::writeLe32(device.deviceInfo, DEVINFO_OFF_BUILD_YEAR, date.year());
        device::writeLe32(device.deviceInfo, DEVINFO_OFF_BUILD_MONTH, date.month());
        device::writeLe32(device.deviceInfo, DEVINFO_OFF_BUILD_DAY, date.day());
        // Only when this is set does makeUpgradeBin receive the filled DEV_INFO; otherwise it gets
        // nullptr.
        haveDevice = true;
    }

    const logo::LogoPictures pictures = picturesFrom(a);
    // The pictures are checked before anything is written to the workspace, so a bad picture
    // leaves the program folder untouched.
    const logo::LogoCheckResult check = logo::checkBootLogo(pictures, 1);
    if (!check.ok) {
        err() << check.message << Qt::endl;
        return 1;
    }
    logo::AppLinkFields links;
    links.android = a.value(QStringLiteral("android"));
    links.ios = a.value(QStringLiteral("ios"));
    links.iosShown = a.has(QStringLiteral("ios")); // no device to ask: an iOS link given is shown
    const logo::LogoWorkspace workspace(platform::programDir());
    QString error;
    if (!logo::dealWithLogo(workspace, pictures, links, true, &error)) {
        err() << logo::makeProgramFailedText() << ": " << error << Qt::endl;
        return 1;
    }
    const logo::UpgradeInfo info =
        logo::UpgradeInfo::make(a.value(QStringLiteral("hardware")).toLocal8Bit(),
                                a.value(QStringLiteral("vendor")).toLocal8Bit(), start, end, fs.toLatin1());
    QString package;
    // --general selects a General package and its absence a Modify one. On success, package holds
    // the path of the built file.
    const int rc =
        logo::makeUpgradeBin(workspace, info, general ? logo::PackageMode::General : logo::PackageMode::Modify,
                             haveDevice ? &device : nullptr, package, &error);
    if (rc != logo::PackageOk) {
        err() << logo::makeProgramFailedText() << ": " << error << Qt::endl;
        return 1;
    }
    const QString outDir = a.value(QStringLiteral("out"));
    // The target is the --out folder joined with the package's file name. The refusal check comes
    // before mkpath, so a refused target creates no folder.
    const QString target = QDir(outDir).filePath(QFileInfo(package).fileName());
    const QString refusal = platform::outputPathRefusal(target);
    if (!refusal.isEmpty()) {
        err() << "quillonctl logo-package: " << refusal << Qt::endl;
        return 1;
    }
    if (!QDir().mkpath(outDir) || !platform::copyFile(package, target)) {
        err() << "quillonctl logo-package: cannot copy " << package << " to " << outDir << Qt::endl;
        return 1;
    }
    // Prints the absolute path of the copy as the command's only output on success.
    out() << QFileInfo(target).absoluteFilePath() << Qt::endl;
    return 0;
}

} // namespace quillon::ctl
