// quillonctl upgrade: the upgrade tab's run without a window. Searches the LAN, takes the
// devices named (or all), runs the same checks as the "Upgrade" button and the same
// dispatcher, workers and transfer callback, and prints every status change and one final
// line per device.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/RunOutput.h"
#include "tools/quillonctl/UpgradeCommand.h"

#include "config/Settings.h"
#include "device/SdkSession.h"
#include "device/TabPolicy.h"
#include "platform/Platform.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"
#include "upgrade/UpgradeTexts.h"

#include "Vantry.h"

#include <QDir>
#include <QObject>

#include <optional>

namespace quillon::ctl {
namespace {

// The command's name, passed to every usageError call and as the first field of the takeRunDevices
// request.
constexpr char kName[] = "upgrade";
} // namespace

QStringList pacingValueOptions()
{
    return QStringList{QStringLiteral("max-transfers"), QStringLiteral("spacing-ms")};
}

// Returns -1 when the pacing is accepted, otherwise the exit code usageError gives. The cap is
// settled first because both the configured and the given spacing are checked against that final
// cap. For example, --max-transfers 0 (no limit) with --spacing-ms 0 is refused, while
// --max-transfers 4 with --spacing-ms 0 passes spacingAllowed.
int pacingFrom(const Arguments &a, const QString &name, upgrade::Pacing *pacing)
{
    // A negative MaxTransfers in Config.ini counts as 0, the "no limit" value. For example, -3
    // becomes 0.
    int maxTransfers = std::max(0, config::Settings().maxTransfers());
    if (a.has(QStringLiteral("max-transfers"))) {
        bool ok = false;
        maxTransfers = a.value(QStringLiteral("max-transfers")).toInt(&ok);
        // A non-numeric value such as "four" makes toInt report failure. Negative values are
        // refused because 0 already means no limit.
        if (!ok || maxTransfers < 0)
            return usageError(name, QStringLiteral("--max-transfers wants a number, 0 for no limit"));
    }
    // The cap is stored before the spacing branch, so both the configured and the command-line
    // spacing are judged against the same value.
    pacing->maxTransfers = maxTransfers;
    if (!a.has(QStringLiteral("spacing-ms"))) {
        // Config.ini's spacing is checked against the run's final cap.
        pacing->workerSpacing = upgrade::configuredSpacing(maxTransfers);
        return -1;
    }
    bool ok = false;
    const int ms = a.value(QStringLiteral("spacing-ms")).toInt(&ok);
    // The given spacing must lie in 0..kMaxWorkerSpacing milliseconds. For example, "-5" or any
    // value above the maximum is a usage error.
    if (!ok || ms < 0 || ms > upgrade::kMaxWorkerSpacing.count())
        return usageError(name, QStringLiteral("--spacing-ms wants a number of milliseconds from 0 to %1")
                                    .arg(upgrade::kMaxWorkerSpacing.count()));
    // The range check alone is not enough: a spacing of 0 is accepted only together with a
    // non-zero cap.
    if (!upgrade::spacingAllowed(std::chrono::milliseconds(ms), maxTransfers))
        return usageError(name,
                          QStringLiteral("--spacing-ms 0 needs a transfer cap (--max-transfers N, or MaxTransfers "
                                         "in [UpgradeInfo]): without one every device would send at once"));
    pacing->workerSpacing = std::chrono::milliseconds(ms);
    return -1;
}

// These lists tell the Arguments parser which options take a value. The command's own options are
// joined with the pacing, run-output and run-feature options.
QStringList upgradeValueOptions()
{
    return QStringList{QStringLiteral("program"), QStringLiteral("programs"), QStringLiteral("password"),
                       QStringLiteral("config"), QStringLiteral("ip")} +
           pacingValueOptions() + runValueOptions() + runFeatureValueOptions();
}

QStringList upgradeFlagOptions()
{
    return QStringList{QStringLiteral("oemid"), QStringLiteral("allow-repeat"), QStringLiteral("all")} +
           runFlagOptions() + runFeatureFlagOptions();
}

// The steps run in this order: gather program paths, check the required options, read the pacing,
// check --allow-repeat, build the SetupInput, call prepareUpgrades, then turn each SetupResult
// into a ProgramRun appended to programs. Returns -1 only after every program was appended.
int prepareUpgradePrograms(const Arguments &a, const QString &name, std::vector<run::ProgramRun> *programs)
{
    QStringList paths = a.values(QStringLiteral("program"));
    if (a.has(QStringLiteral("programs"))) {
        const QDir folder(a.value(QStringLiteral("programs")));
        // Only regular files matching *.bin are taken, sorted by name and added after any
        // --program paths. For example, --program x.bin with b.bin and a.bin in the folder gives
        // x.bin, a.bin, b.bin.
        const QStringList names = folder.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            return usageError(name, QStringLiteral("--programs %1 holds no .bin program").arg(folder.path()));
        for (const QString &file : names)
            paths << folder.filePath(file);
    }
    // With no program gathered, both --program and --password are reported missing; otherwise only
    // --password can be.
    const QString missing = paths.isEmpty() ? a.missing({QStringLiteral("program"), QStringLiteral("password")})
                                            : a.missing({QStringLiteral("password")});
    if (!missing.isEmpty())
        return usageError(name, missing);
    upgrade::Pacing pacing;
    const int refused = pacingFrom(a, name, &pacing);
    if (refused >= 0)
        return refused;
    // This is checked before the setup is built, so a wrong flag pair fails without reading the
    // OEMID source.
    if (a.has(QStringLiteral("allow-repeat")) && !a.has(QStringLiteral("oemid")))
        return usageError(name, QStringLiteral("--allow-repeat needs --oemid"));
    upgrade::SetupInput input;
    input.configPath = a.value(QStringLiteral("config"));
    input.password = a.value(QStringLiteral("password"));
    input.ipStartIndex = config::Settings().ipStartIndex();
    if (a.has(QStringLiteral("oemid"))) {
        input.setOemid = true;
        // The OEMID source is read only when --oemid is given; otherwise the setup input keeps its
        // defaults.
        input.oemidSource = upgrade::readUpgradeOemidSource();
        input.allowRepeat = a.has(QStringLiteral("allow-repeat"));
    }

    const upgrade::ProgramsSetup setup = upgrade::prepareUpgrades(input, paths);
    // The two set-level refusals are command-line errors and take usageError's exit code. Every
    // other refusal is printed with its text and gives exit code 1.
    switch (setup.message) {
    case upgrade::SetupMessage::None:
        break;
    case upgrade::SetupMessage::ProgramNamesNoHardware:
    case upgrade::SetupMessage::ProgramsShareHardware:
        // The set of programs given is wrong, not one program.
        return usageError(name, upgrade::setupMessageText(setup.message, setup.refusalText));
    default:
        err() << "quillonctl " << name << ": " << upgrade::setupMessageText(setup.message, setup.refusalText)
              << Qt::endl;
        return 1;
    }
    for (const upgrade::SetupResult &program : setup.programs) {
        run::ProgramRun prepared;
        prepared.settings = program.settings;
        // The command's pacing replaces each program's own cap and spacing, so all programs share
        // one pacing.
        prepared.settings.maxTransfers = pacing.maxTransfers;
        prepared.settings.workerSpacing = pacing.workerSpacing;
        QString featureError;
        // Features are parsed once per program because they depend on that program's version. The
        // first refusal ends the whole preparation.
        if (!runFeaturesFrom(a, program.programVersion, &prepared.features, &featureError))
            return usageError(name, featureError);
        programs->push_back(prepared);
    }
    return -1;
}

// The steps are: parse the options, reject positional arguments, check the required options,
// gather the wanted addresses, open the SDK session, prepare the programs, build the verifier,
// take the devices, queue the run and wait for it to finish. The exit code comes from the first
// step that refuses, or else from view.finish.
int cmdUpgrade(const QStringList &args)
{
    const Arguments a(args, upgradeValueOptions(), upgradeFlagOptions());
    if (!a.ok())
        return usageError(QLatin1String(kName), a.error());
    if (!a.positional().isEmpty())
        return usageError(QLatin1String(kName), QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    // This check also runs before the SDK session is opened, so a missing option fails without
    // starting it.
    const QString missing = a.missing(a.has(QStringLiteral("programs"))
                                          ? QStringList{QStringLiteral("password")}
                                          : QStringList{QStringLiteral("program"), QStringLiteral("password")});
    if (!missing.isEmpty())
        return usageError(QLatin1String(kName), missing);
    QStringList wanted;
    QString wantedError;
    if (!wantedAddresses(a, &wanted, &wantedError))
        return usageError(QLatin1String(kName), wantedError);

    // The SDK session lives for the whole command; prepareUpgradePrograms and the run both happen
    // while it exists.
    const device::SdkSession sdk;
    std::vector<run::ProgramRun> programs;
    const int refused = prepareUpgradePrograms(a, QLatin1String(kName), &programs);
    if (refused >= 0)
        return refused;
    // The check's options are the command's, the same for every program.
    const std::shared_ptr<run::Verifier> verifier = run::makeVerifier(programs.front().features);

    // The device table: one row per device found, in the tabs' order.
    const RunOutputOptions output = runOutputOptions(a);
    RunDevices devices;
    // A non-negative result ends the command with that exit code, for example when no device is
    // found.
    const int exitCode = takeRunDevices({QLatin1String(kName),
                                         TabKind::Upgrade,
                                         QStringLiteral("device"),
                                         upgrade::setupMessageText(upgrade::SetupMessage::NoDevice),
                                         {}},
                                        wanted, output, &devices);
    if (exitCode >= 0)
        return exitCode;

    const upgrade::UpgradePolicy &policy = upgrade::upgradeTabPolicy();
    RunView view(devices.rows, device::tabPolicy(TabKind::Upgrade).ipColumn, policy.statusColumn, output,
                 devices.selection);
    // The callback builds one run from the prepared programs, giving each program's settings the
    // view's observer and its features with the shared verifier. queued is true only when
    // queueUpgrade answers None.
    const bool queued = runOnRunner(
        view, devices.rows, policy,
        [&](upgrade::UpgradeRunner &runner) {
            const auto run =
                run::programsRun(programs, [&](upgrade::RunSettings &settings, const run::RunFeatures &features) {
                    settings.outcomes = view.observer();
                    run::applyRunFeatures(settings, features, verifier);
                });
            return upgrade::queueUpgrade(runner, devices.rows, devices.selection.rows, run) ==
                   upgrade::SetupMessage::None;
        },
        verifier);
    if (!queued) {
        err() << "quillonctl upgrade: " << upgrade::setupMessageText(upgrade::SetupMessage::NoDevice) << Qt::endl;
        return 1;
    }
    // The result of finish is the command's exit code once every device has ended.
    return view.finish(QStringLiteral("upgraded"));
}

} // namespace quillon::ctl
