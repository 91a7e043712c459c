// quillonctl logo-upgrade: the logo tab's run without a window. Checks the pictures as the
// tab's buttons do, searches the LAN (recorders only, as the tab lists them), takes the
// devices named (or all) and runs the same package step and upgrade runner with the logo
// tab's policy: Modify pushes one package to every device, --programs-only writes one
// package per device and copies it to DIR. Every status change is printed, then one final
// line per device; the exit code comes from the devices' outcomes.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/RunOutput.h"

#include "app/Settings.h"
#include "device/SdkSession.h"
#include "device/RowStore.h"
#include "device/SearchDevices.h"
#include "device/TabPolicy.h"
#include "logo/LogoCheck.h"
#include "logo/LogoPackage.h"
#include "logo/LogoRun.h"
#include "oemid/OemidSource.h"
#include "platform/FileChecks.h"
#include "platform/FileCopy.h"
#include "platform/Platform.h"
#include "upgrade/UpgradeRun.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <mutex>
#include <optional>

namespace quillon::ctl {
namespace {

constexpr char kName[] = "logo-upgrade";

} // namespace

int cmdLogoUpgrade(const QStringList &args)
{
    const QString name = QLatin1String(kName);
    const Arguments a(args,
                      QStringList{QStringLiteral("boot"), QStringLiteral("close"), QStringLiteral("loss"),
                                  QStringLiteral("blind"), QStringLiteral("android"), QStringLiteral("ios"),
                                  QStringLiteral("password"), QStringLiteral("out"), QStringLiteral("ip")} +
                          runValueOptions(),
                      QStringList{QStringLiteral("oemid"), QStringLiteral("allow-repeat"),
                                  QStringLiteral("programs-only"), QStringLiteral("all")} +
                          runFlagOptions());
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    const QString missing = a.missing({QStringLiteral("boot"), QStringLiteral("password")});
    if (!missing.isEmpty())
        return usageError(name, missing);
    if (a.has(QStringLiteral("all")) == a.has(QStringLiteral("ip")))
        return usageError(name, QStringLiteral("give either --all or --ip A[,B...]"));
    const bool programsOnly = a.has(QStringLiteral("programs-only"));
    if (programsOnly != a.has(QStringLiteral("out")))
        return usageError(name, QStringLiteral("--programs-only and --out DIR go together"));
    if (programsOnly && a.has(QStringLiteral("oemid")))
        return usageError(name, QStringLiteral("--oemid goes with a Modify run, not with --programs-only"));
    if (a.has(QStringLiteral("allow-repeat")) && !a.has(QStringLiteral("oemid")))
        return usageError(name, QStringLiteral("--allow-repeat needs --oemid"));
    QStringList wanted;
    if (a.has(QStringLiteral("ip"))) {
        wanted = a.value(QStringLiteral("ip")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &ip : wanted)
            ip = ip.trimmed();
        if (wanted.isEmpty())
            return usageError(name, QStringLiteral("--ip needs at least one address"));
    }
    const QString outDir = a.value(QStringLiteral("out"));
    if (programsOnly && !QDir().mkpath(outDir)) {
        err() << "quillonctl logo-upgrade: cannot create " << outDir << Qt::endl;
        return 1;
    }

    // The press's checks in the tab's order: the pictures, then the OEMID source.
    const logo::LogoPictures pictures{a.value(QStringLiteral("boot")), a.value(QStringLiteral("close")),
                                      a.value(QStringLiteral("loss")), a.value(QStringLiteral("blind"))};
    const logo::LogoCheckResult check = logo::checkBootLogo(pictures, 1);
    if (!check.ok) {
        err() << "quillonctl logo-upgrade: " << check.message << Qt::endl;
        return 1;
    }
    const device::SdkSession sdk;
    const app::Settings settings;
    logo::LogoRunInput input;
    input.mode = programsOnly ? logo::PackageMode::General : logo::PackageMode::Modify;
    input.programDir = platform::programDir();
    input.password = a.value(QStringLiteral("password"));
    input.modifyIpEnabled = settings.modifyIp();
    input.ipStartIndex = settings.ipStartIndex();
    input.maxTransfers = std::max(0, settings.maxTransfers());
    if (a.has(QStringLiteral("oemid"))) {
        oemid::OemidSource source;
        source.read(input.programDir, TabKind::Logo);
        const oemid::OemidSource::Refusal refusal = source.refusal(TabKind::Logo);
        if (refusal.refused) {
            err() << "quillonctl logo-upgrade: " << refusal.text << Qt::endl;
            return 1;
        }
        input.oemidWriteEnabled = true;
        input.currentOemid = source.currentOemid();
        input.allowRepeat = a.has(QStringLiteral("allow-repeat"));
    }
    input.appLinkPerDevice = true;
    input.links.android = a.value(QStringLiteral("android"));
    input.links.ios = a.value(QStringLiteral("ios"));

    // The device table as the logo tab fills it: recorders only, in search order.
    device::RowStore rows;
    QMultiHash<QString, int> rowByIp;
    QHash<int, QString> macByRow;
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(device::kSearchWaitMs)) {
        if (device::isIpcSearchType(device::searchDeviceType(found)))
            continue;
        const int row = rows.appendRecord(device::recordFromSearch(found),
                                          device::rowTextsFromSearch(device::tabPolicy(TabKind::Logo),
                                                                     rows.rowCount(), found));
        if (row >= 0) {
            rowByIp.insert(device::searchIp(found), row);
            macByRow.insert(row, device::searchMac(found));
        }
    }
    QList<int> ticked;
    if (wanted.isEmpty()) {
        for (int row = 0; row < rows.rowCount(); ++row)
            ticked.append(row);
    } else {
        for (const QString &ip : wanted) {
            if (!rowByIp.contains(ip)) {
                err() << "quillonctl logo-upgrade: no recorder found at " << ip << Qt::endl;
                return 1;
            }
            QList<int> atIp = rowByIp.values(ip);
            std::sort(atIp.begin(), atIp.end());
            for (int row : atIp) {
                if (!ticked.contains(row))
                    ticked.append(row);
            }
        }
    }
    if (ticked.isEmpty()) {
        err() << "quillonctl logo-upgrade: " << QCoreApplication::translate("UpgradeLogoWidget", "Please Select a Device")
              << Qt::endl;
        return 1;
    }

    const RunOutputOptions output = runOutputOptions(a);
    QString retryError;
    if (!keepRetried(output, &ticked, [&macByRow](int row) { return macByRow.value(row); }, &retryError)) {
        err() << "quillonctl logo-upgrade: " << retryError << Qt::endl;
        return 1;
    }
    if (ticked.isEmpty()) {
        out() << "No device of this LAN failed in " << output.retryReport << Qt::endl;
        return 0;
    }

    const upgrade::UpgradePolicy &policy = upgrade::logoTabPolicy();
    QList<DEV_INFO> records;
    QMap<int, QString> labels;
    for (int row : ticked) {
        DEV_INFO record;
        rows.ReadRowRecord(row, device::kRecordColumn, &record);
        records.append(record);
        const QString ip = device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                                            static_cast<int>(sizeof record.szIpaddress));
        labels.insert(row, rowByIp.count(ip) > 1 ? QStringLiteral("%1 [%2]").arg(ip, macByRow.value(row)) : ip);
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

    const logo::LogoWorkspace workspace(input.programDir);
    QString why;
    // The link file is placed per device by the run; the press prepares everything else.
    if (!logo::dealWithLogo(workspace, pictures, {}, false, &why)) {
        err() << "quillonctl logo-upgrade: " << logo::makeProgramFailedText() << ": " << why << Qt::endl;
        return 1;
    }

    RunView view(rows, device::tabPolicy(TabKind::Logo).ipColumn, policy.statusColumn, output, labels);
    input.outcomes = view.observer();
    {
        upgrade::UpgradeRunner runner(rows, policy);
        view.setCounts([&runner] { return runner.counts(); });
        const auto run = std::make_shared<upgrade::Run>(logo::logoRunSettings(rows, input));
        runner.queueRun(run, records);
        view.wait();
        runner.waitForWorkers();
        view.setCounts({});
    }
    const int failed = view.finish(programsOnly ? QStringLiteral("with a package") : QStringLiteral("given the logo"));
    return failed == 0 ? 0 : 1;
}

} // namespace quillon::ctl
