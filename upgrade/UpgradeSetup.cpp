/*
 * Prepares an "Upgrade" press without widgets. prepareUpgrade runs its checks in a fixed order and
 * returns at the first refusal as a SetupMessage, with refusalText where one is needed. It checks
 * the OEMID source, reads the pacing and ModifyIP settings, checks the program and configuration
 * files, unpacks the archive into the scratch folder through one open handle, reads the hardware
 * and version from InstallDesc, and then removes the folder. prepareUpgrades runs one preparation
 * per path, programsRun turns the prepared settings into a Run, and queueUpgrade queues the ticked
 * rows on the runner.
 */
#include "upgrade/UpgradeSetup.h"

#include "config/Settings.h"
#include "device/TabPolicy.h"
#include "oemid/OemidSource.h"
#include "platform/Platform.h"
#include "platform/WorkFolder.h"
#include "upgrade/ProgramArchive.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quillon::upgrade {

namespace {
// A description of a few hundred bytes; anything this large is no InstallDesc.
constexpr qint64 kMaxInstallDescSize = 1 << 20;

// Rounds up to whole megabytes by adding 2^20-1 before the shift. For example, 1 byte gives "1",
// 1048576 gives "1", 1048577 gives "2" and 0 gives "0".
QString megabytes(qint64 bytes)
{
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

// Only the codes that need a reason get text. ExtractOk, ExtractNoArchive and any other code give
// an empty string, and UnzipFailed's message does not read refusalText.
QString archiveRefusalText(int extracted, const ExtractSizes &sizes, const QString &scratch)
{
    switch (extracted) {
    case ExtractTooLarge:
        return QCoreApplication::translate("UpgradeWidget",
                                           "The program would unpack to %1 MB in %2 files, more than an upgrade "
                                           "program holds (%3 MB, %4 files): it was not unpacked.")
            .arg(megabytes(sizes.unpacked))
            .arg(sizes.entries)
            .arg(megabytes(kMaxUnpackedSize))
            .arg(kMaxEntries);
    case ExtractNoSpace:
        return QCoreApplication::translate("UpgradeWidget",
                                           "The program would unpack to %1 MB, but only %2 MB are free: it was "
                                           "not unpacked.")
            .arg(megabytes(sizes.unpacked), megabytes(sizes.available));
    case ExtractTargetNotFolder:
        return QCoreApplication::translate("UpgradeWidget",
                                           "%1 is a symbolic link or no folder: the program was not unpacked and "
                                           "nothing there was deleted. Remove it and press Upgrade again.")
            .arg(QDir::toNativeSeparators(scratch));
    default:
        return {};
    }
}
} // namespace

// Returns unset without a warning when the setting is absent. With a value, a cap of 0 and
// StartSpacingMs=0 are refused with a warning, and so is 70000 (above 60000). StartSpacingMs=0
// with MaxTransfers=4 gives 0 ms.
std::optional<std::chrono::milliseconds> configuredSpacing(int maxTransfers)
{
    const std::optional<int> ms = config::Settings().startSpacingMs();
    if (!ms)
        return std::nullopt;
    const std::chrono::milliseconds spacing(*ms);
    if (spacing > kMaxWorkerSpacing || !spacingAllowed(spacing, maxTransfers)) {
        qWarning().noquote() << QStringLiteral("Config.ini [UpgradeInfo] StartSpacingMs=%1 is not used: it must be "
                                               "at most %2, and 0 needs MaxTransfers above 0; workers start %3 ms "
                                               "apart")
                                    .arg(*ms)
                                    .arg(kMaxWorkerSpacing.count())
                                    .arg(kWorkerSpacing.count());
        return std::nullopt;
    }
    return spacing;
}

Pacing configuredPacing()
{
    Pacing pacing;
    // A negative MaxTransfers becomes 0, meaning no limit. The clamped value is the one checked,
    // so StartSpacingMs=0 with MaxTransfers=-3 is refused.
    pacing.maxTransfers = std::max(0, config::Settings().maxTransfers());
    pacing.workerSpacing = configuredSpacing(pacing.maxTransfers);
    return pacing;
}

QString scratchFolder()
{
    return platform::programDir() + QStringLiteral("/Temp");
}

// On a refusal, settings may be partly filled. The caller should use them only when message is
// None.
SetupResult prepareUpgrade(const SetupInput &input)
{
    SetupResult result;
    RunSettings &settings = result.settings;

    // The OEMID source is checked first, so its refusal is shown even when no program is chosen.
    if (input.setOemid) {
        const oemid::OemidSource::Refusal refusal = oemid::OemidSource::refusalFor(
            input.oemidSource.status, QString::fromLocal8Bit(input.oemidSource.error), TabKind::Upgrade);
        if (refusal.refused) {
            result.message = SetupMessage::OemidRefused;
            result.refusalText = refusal.text;
            return result;
        }
        settings.oemidWriteEnabled = true;
        settings.provision = makeOemidProvision({input.oemidSource.oemid, input.allowRepeat});
    }

    // Settings are read from the configuration on each press, so an edited Config.ini takes effect
    // at the next press.
    settings.modifyIpEnabled = config::Settings().modifyIp();
    settings.ipStartIndex = input.ipStartIndex;
    const Pacing pacing = configuredPacing();
    settings.maxTransfers = pacing.maxTransfers;
    settings.workerSpacing = pacing.workerSpacing;

    settings.programPath = input.programPath;
    // An empty path is caught before the file check, so it shows "Please Select a Program" and not
    // "does not exist".
    if (settings.programPath.isEmpty()) {
        result.message = SetupMessage::NoProgram;
        return result;
    }
    settings.configPath = input.configPath;
    // A path that names no file would otherwise show as "UnZip Program Fail", which sends the
    // operator looking for a broken archive.
    if (!QFileInfo(settings.programPath).isFile()) {
        result.message = SetupMessage::ProgramMissing;
        result.refusalText = settings.programPath;
        return result;
    }

    // A configuration named but absent would fail every device's import after its upgrade.
    if (!settings.configPath.isEmpty() && !QFileInfo(settings.configPath).isFile()) {
        result.message = SetupMessage::ConfigMissing;
        result.refusalText = settings.configPath;
        return result;
    }

    // The folder is opened once, without following a link; everything after is done through
    // that handle, so Temp swapped for a link meanwhile redirects nothing.
    const QString scratch = scratchFolder();
    platform::FolderHandle folder;
    // A folder that cannot be made or opened is reported as "symbolic link or no folder", with
    // empty sizes, since that text uses only the path.
    if (!platform::makeWorkFolder(scratch) || !folder.open(scratch)) {
        result.message = SetupMessage::ArchiveRefused;
        result.refusalText = archiveRefusalText(ExtractTargetNotFolder, {}, scratch);
        return result;
    }
    // A folder left over by an interrupted press must not lend its InstallDesc to this program.
    folder.empty();
    // rmdir is asked only after the handle has emptied the folder. It removes nothing that is
    // still in it.
    auto removeScratch = [&folder, &scratch] {
        if (folder.empty())
            QDir().rmdir(scratch);
    };

    ExtractSizes sizes;
    // sizes is filled for the refusal text. Only ExtractNoArchive becomes UnzipFailed; every other
    // failure becomes ArchiveRefused with its reason.
    const int extracted = extractArchive(settings.programPath, folder, &sizes);
    if (extracted != ExtractOk) {
        removeScratch();
        result.message = extracted == ExtractNoArchive ? SetupMessage::UnzipFailed : SetupMessage::ArchiveRefused;
        result.refusalText = archiveRefusalText(extracted, sizes, scratch);
        return result;
    }
    // The read is capped at kMaxInstallDescSize. An absent or oversized file gives no value and
    // ends the press as OpenInstallDescFailed.
    const std::optional<QByteArray> installDesc = folder.readFile("InstallDesc", kMaxInstallDescSize);
    if (!installDesc) {
        removeScratch();
        result.message = SetupMessage::OpenInstallDescFailed;
        return result;
    }
    // A description that does not parse would end every device with "Invalid hardware", which
    // blames the devices for the program's fault.
    const InstallDescRead desc = readInstallDesc(*installDesc);
    if (!desc.readable) {
        removeScratch();
        result.message = SetupMessage::InstallDescUnreadable;
        result.refusalText = desc.error;
        return result;
    }
    // The hardware may be empty here. Only prepareUpgrades refuses that, and only when there is
    // more than one program.
    settings.installHardware = desc.hardware;
    result.programVersion = desc.version;

    settings.defaultPassword = input.password;
    // The scratch folder is removed on success too. Only the hardware, the version and the
    // settings outlive the press; the run sends the archive at programPath, not the unpacked
    // files.
    removeScratch();
    return result;
}

QStringList programPaths(const QString &field)
{
    QStringList paths;
    // Only "; " separates: a name may hold a semicolon of its own.
    for (const QString &path : field.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            paths << trimmed;
    }
    return paths;
}

QString programField(const QStringList &paths)
{
    // The join is the reverse of programPaths for names that neither contain "; " nor start or end
    // with spaces.
    return paths.join(QStringLiteral("; "));
}

ProgramsSetup prepareUpgrades(const SetupInput &input, const QStringList &paths, const ProgramPreparation &prepare)
{
    ProgramsSetup result;
    // Clears the programs prepared so far, so a refused result never carries a partial list.
    auto refuse = [&result](SetupMessage message, const QString &text) {
        result.message = message;
        result.refusalText = text;
        result.programs.clear();
        return result;
    };
    // No path at all is prepared too, for its "Please Select a Program".
    const QStringList programs = paths.isEmpty() ? QStringList{QString()} : paths;
    // Each program gets the same input, with only its path replaced.
    SetupInput one = input;
    for (const QString &path : programs) {
        one.programPath = path;
        SetupResult setup = prepare(one);
        if (setup.message != SetupMessage::None)
            return refuse(setup.message, setup.refusalText);
        const QString &hardware = setup.settings.installHardware;
        // A single program may name no hardware: its run then serves every device.
        if (programs.size() > 1 && hardware.isEmpty())
            return refuse(SetupMessage::ProgramNamesNoHardware,
                          QCoreApplication::translate("UpgradeWidget",
                                                      "%1 names no Hardware in its InstallDesc: with more than one "
                                                      "program each must name its own")
                              .arg(QDir::toNativeSeparators(path)));
        // The comparison is exact QString equality against every program accepted so far. Empty
        // hardware cannot reach it with several programs, because the check above refuses that
        // first.
        for (const SetupResult &earlier : result.programs) {
            if (earlier.settings.installHardware == hardware)
                return refuse(SetupMessage::ProgramsShareHardware,
                              QCoreApplication::translate("UpgradeWidget",
                                                          "%1 and %2 are both for hardware %3: give one program per "
                                                          "hardware")
                                  .arg(QDir::toNativeSeparators(earlier.settings.programPath),
                                       QDir::toNativeSeparators(path), hardware));
        }
        result.programs.push_back(std::move(setup));
    }
    return result;
}

std::shared_ptr<Run> programsRun(const std::vector<RunSettings> &settings)
{
    std::vector<std::shared_ptr<Run>> runs;
    runs.reserve(settings.size());
    for (const RunSettings &one : settings)
        runs.push_back(std::make_shared<Run>(one));
    // A single program's Run is used as it is, with no per-hardware wrapping. Otherwise the runs
    // go to runPerHardware in the order given.
    return runs.size() == 1 ? runs.front() : runPerHardware(std::move(runs));
}

SetupMessage queueUpgrade(UpgradeRunner &runner, device::RowAccess &rows, const QList<int> &tickedRows,
                          const std::shared_ptr<Run> &run)
{
    QList<DEV_INFO> records;
    records.reserve(tickedRows.size());
    for (int row : tickedRows) {
        DEV_INFO record;
        // A row whose record cannot be read is skipped without a message. NoDevice is returned
        // only when no ticked row yields a record.
        if (rows.ReadRowRecord(row, device::kRecordColumn, &record))
            records.append(record);
    }
    if (records.isEmpty())
        return SetupMessage::NoDevice;
    // Ticked rows that are queued or running already are left to their run.
    runner.queueRun(run, records);
    return SetupMessage::None;
}

QString setupMessageText(SetupMessage message, const QString &refusalText)
{
    // The four refusals kept as finished text return refusalText unchanged. The others build a
    // fixed, translated text, and two of them insert refusalText as a native path.
    switch (message) {
    case SetupMessage::None:
        return {};
    case SetupMessage::OemidRefused:
    case SetupMessage::ArchiveRefused:
    case SetupMessage::ProgramNamesNoHardware:
    case SetupMessage::ProgramsShareHardware:
        return refusalText;
    case SetupMessage::NoProgram:
        return QCoreApplication::translate("UpgradeWidget", "Please Select a Program");
    case SetupMessage::ProgramMissing:
        return QCoreApplication::translate("UpgradeWidget", "The program file %1 does not exist")
            .arg(QDir::toNativeSeparators(refusalText));
    case SetupMessage::ConfigMissing:
        return QCoreApplication::translate("UpgradeWidget", "The configuration file %1 does not exist")
            .arg(QDir::toNativeSeparators(refusalText));
    case SetupMessage::UnzipFailed:
        return QCoreApplication::translate("UpgradeWidget", "UnZip Program Fail");
    case SetupMessage::OpenInstallDescFailed:
        return QCoreApplication::translate("UpgradeWidget", "Open InstallDesc Fail");
    case SetupMessage::InstallDescUnreadable:
        return QCoreApplication::translate("UpgradeWidget",
                                           "The program's description (InstallDesc) could not be read: %1")
            .arg(refusalText);
    case SetupMessage::NoDevice:
        return QCoreApplication::translate("UpgradeWidget", "Please Select a Device");
    }
    // Reached only by a value outside the enum's listed cases.
    return {};
}

bool setupMessageIsError(SetupMessage message)
{
    // Only OemidRefused gets the information icon and the title "Tips". Every other message, None
    // included, counts as an error and gets "Prompt".
    return message != SetupMessage::OemidRefused;
}

QString setupMessageTitle(SetupMessage message)
{
    return setupMessageIsError(message) ? QCoreApplication::translate("UpgradeWidget", "Prompt")
                                        : QCoreApplication::translate("UpgradeWidget", "Tips");
}

} // namespace quillon::upgrade
