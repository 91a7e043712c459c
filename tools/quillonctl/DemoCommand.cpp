// quillonctl demo: the program's main job on the demo LAN without a display. Searches,
// upgrades every device with the sample program of its hardware, shows the run live, and
// leaves a run report.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/RunOutput.h"

#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "device/TabPolicy.h"
#include "platform/Platform.h"
#include "platform/WorkFolder.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace quillon::ctl {
namespace {

// The sample for a hardware name; for a device whose hardware could not be read (or that has
// no sample), the first sample made for its type ("NVR", "DVR", "IPC" appear in the demo's
// hardware names), else the first sample: the device then shows why it is not upgraded.
QString sampleFor(const QDir &samples, const QString &hardware, const QString &typeName)
{
    // The exact file "<hardware>.bin" wins, but only when the text passes isHardwareName.
    // Otherwise the search falls through to a match on the device type.
    if (isHardwareName(hardware) && samples.exists(hardware + QStringLiteral(".bin")))
        return samples.filePath(hardware + QStringLiteral(".bin"));
    // QDir::Name sorts the files by name, so "first" means alphabetically first. The type name is
    // matched case-insensitively anywhere in the file name, so a type text that occurs in several
    // file names picks the first of them.
    for (const QString &name : samples.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        if (name.contains(typeName, Qt::CaseInsensitive))
            return samples.filePath(name);
    }
    // cmdDemo refuses to start when no .bin file exists. From there, this fallback yields a path
    // unless the folder changes between that check and this call.
    const QStringList any = samples.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    return any.isEmpty() ? QString() : samples.filePath(any.first());
}

} // namespace

// Steps in order: parse the options, insist on samples, fix the report path, search, select
// devices, and group them by sample program. Then one prepared run per program is queued on a
// single runner, and the command waits and finishes the view. It returns a usage error, 1, the
// selection's refusal code, or the view's exit code.
int cmdDemo(const QStringList &args)
{
    const QString name = QStringLiteral("demo");
    // Uses the same value and flag options as the other run commands.
    const Arguments a(args, runValueOptions(), runFlagOptions());
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    RunOutputOptions output = runOutputOptions(a);
    const QDir samples(platform::resourcePath(QStringLiteral("samples")));
    // Checked before the search, so a build without samples fails at once instead of after a whole
    // LAN search.
    if (samples.entryList({QStringLiteral("*.bin")}, QDir::Files).isEmpty()) {
        err() << "quillonctl demo: no sample programs in " << samples.path()
              << " (they are built with the program: cmake --build build)" << Qt::endl;
        return 1;
    }
    // The default report name is stamped to the second, so two demos started in the same second
    // write the same file.
    if (output.reportPath.isEmpty()) {
        const QString reports = platform::programDir() + QStringLiteral("/reports");
        QString refusal;
        // On failure, makeWorkFolder fills refusal with the text that is printed.
        if (!platform::makeWorkFolder(reports, &refusal)) {
            err() << "quillonctl demo: " << refusal << Qt::endl;
            return 1;
        }
        output.reportPath =
            reports + QStringLiteral("/demo-%1.csv")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    }

    // Lives until cmdDemo returns, so the search and every queued upgrade run inside this session.
    const device::SdkSession sdk;
    if (!output.json)
        out() << "Searching the LAN (the simulated demo LAN unless VANTRY_FLEET names another)..." << Qt::endl;
    device::RowStore rows;
    QHash<QString, QList<int>> rowsByProgram;
    // No ok flag is passed here. A failed search therefore looks like an empty list, which the
    // selection below refuses with "no device answered the search".
    const std::vector<SDK_CONFIG_NET_COMMON_V2> found = device::searchDevices(device::kSearchWaitMs);
    QList<run::ListedDevice> listed;
    for (const SDK_CONFIG_NET_COMMON_V2 &record : found) {
        const int row = rows.appendRecord(device::recordFromSearch(record));
        if (row >= 0)
            listed << listedFound(row, record);
    }
    run::Selection selection;
    // A result of 0 or more is the exit code of a refusal. A negative result means go on, with the
    // chosen rows in selection.rows.
    const int refused = selectRunDevices(QStringLiteral("demo"), listed, {}, output, QStringLiteral("device"),
                                         QStringLiteral("no device answered the search"), &selection);
    if (refused >= 0)
        return refused;
    // Groups the selected rows by the sample each should get. The hardware is read with an empty
    // password, and QHash leaves the order of the programs unspecified.
    for (const int row : selection.rows) {
        const SDK_CONFIG_NET_COMMON_V2 &record = found[static_cast<size_t>(row)];
        const QString typeName = QString::fromLatin1(device::searchDeviceTypeName(device::searchDeviceType(record)));
        rowsByProgram[sampleFor(samples, hardwareOf(record, QString()), typeName)].append(row);
    }
    if (!output.json)
        out() << selection.rows.size() << " devices found; upgrading each with its hardware's sample program."
              << Qt::endl;

    const upgrade::UpgradePolicy &policy = upgrade::upgradeTabPolicy();
    // The view reads the IP from the upgrade tab's column and the status from the policy's column,
    // the same column the runner writes.
    RunView view(rows, device::tabPolicy(TabKind::Upgrade).ipColumn, policy.statusColumn, output, selection);
    // This one observer goes into every program's settings, so all outcomes reach the same view.
    const auto observer = view.observer();
    {
        // The runner exists only inside this block and is destroyed, its workers gone, before
        // view.finish reads the results.
        upgrade::UpgradeRunner runner(rows, policy);
        // The view polls the runner's counts through this callback. It is cleared at the block's
        // end, before the runner it captures by reference is destroyed.
        view.setCounts([&runner] { return runner.counts(); });
        // One prepareUpgrade per distinct program. Any setup refusal ends the whole demo with exit
        // code 1.
        for (auto it = rowsByProgram.cbegin(); it != rowsByProgram.cend(); ++it) {
            upgrade::SetupInput input;
            input.programPath = it.key();
            upgrade::SetupResult setup = upgrade::prepareUpgrade(input);
            if (setup.message != upgrade::SetupMessage::None) {
                err() << "quillonctl demo: " << upgrade::setupMessageText(setup.message, setup.refusalText) << Qt::endl;
                return 1;
            }
            setup.settings.outcomes = observer;
            // Each program's rows are queued with their own Run, built from that program's
            // prepared settings.
            upgrade::queueUpgrade(runner, rows, it.value(), std::make_shared<upgrade::Run>(setup.settings));
        }
        // Waits for the view, then joins the runner's workers. Only after that are the counts
        // detached.
        view.wait();
        runner.waitForWorkers();
        view.setCounts({});
    }
    // The demo's exit code is whatever view.finish decides from the outcomes.
    const int exitCode = view.finish(QStringLiteral("upgraded"));
    if (!output.json) {
        out() << "\nThe demo LAN fails some devices on purpose: a wrong password, a locked user, a busy device,"
                 " a device that refuses the upgrade, and seven devices sharing 192.168.1.10 (only the first"
                 " answers there; ModifyIP=1 in the [UpgradeInfo] section of Config.ini gives each its own address)."
              << Qt::endl
              << "Run the failed ones again: quillonctl demo --retry-failed " << output.reportPath << Qt::endl;
        // The window's program sits beside this one, wherever the program directory is.
        const QString window = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillon"));
        // The hint is printed only when an executable of that name really sits beside this
        // program.
        if (QFileInfo(window).isExecutable())
            out() << "The window: run " << window << " where there is a display (X11 or Wayland)." << Qt::endl;
    }
    return exitCode;
}

} // namespace quillon::ctl
