// quillonctl logo-upgrade: the logo tab's run without a window. Checks the pictures as the
// tab's buttons do, searches the LAN (recorders only, as the tab lists them), takes the
// devices named (or all) and runs the same package step and upgrade runner with the logo
// tab's policy: Modify pushes one package to every device, --programs-only writes one
// package per device and copies it to DIR. Every status change is printed, then one final
// line per device; the exit code comes from the devices' outcomes.

#include "tools/quillonctl/LogoUpgradeCommand.h"
#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/RunOutput.h"
#include "tools/quillonctl/UpgradeCommand.h"

#include "config/Settings.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "device/TabPolicy.h"
#include "logo/LogoCheck.h"
#include "logo/LogoPackage.h"
#include "logo/LogoRun.h"
#include "platform/FileChecks.h"
#include "platform/FileCopy.h"
#include "platform/Platform.h"
#include "run/Prepare.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeRun.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillon::ctl {
namespace {

constexpr char kName[] = "logo-upgrade";

} // namespace

QStringList logoValueOptions()
{
    return QStringList{QStringLiteral("boot"),     QStringLiteral("close"),   QStringLiteral("loss"),
                       QStringLiteral("blind"),    QStringLiteral("android"), QStringLiteral("ios"),
                       QStringLiteral("password"), QStringLiteral("out"),     QStringLiteral("ip")} +
           pacingValueOptions() + runValueOptions() + runFeatureValueOptions();
}

QStringList logoFlagOptions()
{
    return QStringList{QStringLiteral("oemid"), QStringLiteral("allow-repeat"), QStringLiteral("programs-only"),
                       QStringLiteral("all")} +
           runFlagOptions() + runFeatureFlagOptions();
}

int prepareLogoCommand(const Arguments &a, const QString &name, LogoCommandSetup *prepared)
{
    const QString missing = a.missing({QStringLiteral("boot"), QStringLiteral("password")});
    if (!missing.isEmpty())
        return usageError(name, missing);
    if (a.has(QStringLiteral("allow-repeat")) && !a.has(QStringLiteral("oemid")))
        return usageError(name, QStringLiteral("--allow-repeat needs --oemid"));
    QString featureError;
    if (!runFeaturesFrom(a, QString(), &prepared->features, &featureError))
        return usageError(name, featureError);
    run::LogoPressInput press;
    const int refused = pacingFrom(a, name, &press.pacing);
    if (refused >= 0)
        return refused;

    // The press's checks in the tab's order: the pictures, then the OEMID source.
    press.modify = true;
    press.pictures = {a.value(QStringLiteral("boot")), a.value(QStringLiteral("close")),
                      a.value(QStringLiteral("loss")), a.value(QStringLiteral("blind"))};
    press.password = a.value(QStringLiteral("password"));
    press.setOemid = a.has(QStringLiteral("oemid"));
    press.allowRepeat = a.has(QStringLiteral("allow-repeat"));
    press.programDir = platform::programDir();
    if (press.setOemid)
        press.source = upgrade::readUpgradeOemidSource(TabKind::Logo);
    press.links.android = a.value(QStringLiteral("android"));
    press.links.ios = a.value(QStringLiteral("ios"));
    const config::Settings settings;
    press.modifyIp = settings.modifyIp();
    press.ipStartIndex = settings.ipStartIndex();
    const run::LogoPlan plan = run::prepareLogoRun(press);
    if (plan.refusal.refused()) {
        err() << "quillonctl " << name << ": " << run::refusalText(TabKind::Logo, plan.refusal) << Qt::endl;
        return 1;
    }
    prepared->pictures = press.pictures;
    prepared->input = plan.input;
    prepared->input.appLinkPerDevice = true;
    return -1;
}

bool prepareLogoWorkspace(const QString &name, const LogoCommandSetup &prepared)
{
    const logo::LogoWorkspace workspace(prepared.input.programDir);
    QString why;
    if (!logo::dealWithLogo(workspace, prepared.pictures, {}, false, &why)) {
        err() << "quillonctl " << name << ": " << logo::makeProgramFailedText() << ": " << why << Qt::endl;
        return false;
    }
    return true;
}

int cmdLogoUpgrade(const QStringList &args)
{
    const QString name = QLatin1String(kName);
    const Arguments a(args, logoValueOptions(), logoFlagOptions());
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    QStringList wanted;
    QString wantedError;
    if (!wantedAddresses(a, &wanted, &wantedError))
        return usageError(name, wantedError);
    const bool programsOnly = a.has(QStringLiteral("programs-only"));
    if (programsOnly != a.has(QStringLiteral("out")))
        return usageError(name, QStringLiteral("--programs-only and --out DIR go together"));
    if (programsOnly && a.has(QStringLiteral("oemid")))
        return usageError(name, QStringLiteral("--oemid goes with a Modify run, not with --programs-only"));
    const device::SdkSession sdk;
    LogoCommandSetup prepared;
    const int refused = prepareLogoCommand(a, name, &prepared);
    if (refused >= 0)
        return refused;
    const QString outDir = a.value(QStringLiteral("out"));
    if (programsOnly && !QDir().mkpath(outDir)) {
        err() << "quillonctl logo-upgrade: cannot create " << outDir << Qt::endl;
        return 1;
    }
    logo::LogoRunInput &input = prepared.input;
    input.mode = programsOnly ? logo::PackageMode::General : logo::PackageMode::Modify;

    // The device table as the logo tab fills it: recorders only, in search order.
    const RunOutputOptions output = runOutputOptions(a);
    RunDevices devices;
    const int exitCode = takeRunDevices({name, TabKind::Logo, QStringLiteral("recorder"),
                                         QCoreApplication::translate("UpgradeLogoWidget", "Please Select a Device"),
                                         [](const SDK_CONFIG_NET_COMMON_V2 &found) {
                                             return !device::isIpcSearchType(device::searchDeviceType(found));
                                         }},
                                        wanted, output, &devices);
    if (exitCode >= 0)
        return exitCode;
    QList<DEV_INFO> records;
    for (int row : devices.selection.rows) {
        DEV_INFO record;
        devices.rows.ReadRowRecord(row, device::kRecordColumn, &record);
        records.append(record);
    }

    // --programs-only: each package goes to DIR as soon as it is made, and its path becomes
    // the device's last text (devices with equal names share one file, as in LogoBin).
    if (programsOnly) {
        input.packageMade = [&outDir](const QString &package, const DEV_INFO &, QString *statusText) {
            const QString target = QDir(outDir).absoluteFilePath(QFileInfo(package).fileName());
            QString why = platform::outputPathRefusal(target);
            if (why.isEmpty() && platform::copyFile(package, target, &why)) {
                *statusText = target;
                return true;
            }
            *statusText = QStringLiteral("cannot copy %1 to %2: %3").arg(package, outDir, why);
            return false;
        };
    }

    if (!prepareLogoWorkspace(name, prepared))
        return 1;

    const upgrade::UpgradePolicy &policy = upgrade::logoTabPolicy();
    RunView view(devices.rows, device::tabPolicy(TabKind::Logo).ipColumn, policy.statusColumn, output,
                 devices.selection);
    input.outcomes = view.observer();
    // A logo package names no software version: the check finds the device back, and
    // --skip-current has nothing to compare.
    upgrade::RunSettings runSettings = logo::logoRunSettings(devices.rows, input);
    const std::shared_ptr<run::Verifier> verifier = programsOnly ? nullptr : run::makeVerifier(prepared.features);
    run::applyRunFeatures(runSettings, prepared.features, verifier);
    runOnRunner(
        view, devices.rows, policy,
        [&](upgrade::UpgradeRunner &runner) {
            runner.queueRun(std::make_shared<upgrade::Run>(runSettings), records);
            return true;
        },
        verifier);
    return view.finish(programsOnly ? QStringLiteral("with a package") : QStringLiteral("given the logo"));
}

} // namespace quillon::ctl
