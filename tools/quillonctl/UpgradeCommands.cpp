// quillonctl upgrade: the upgrade tab's run without a window. Searches the LAN, takes the
// devices named (or all), runs the same checks as the "Upgrade" button and the same
// dispatcher, workers and transfer callback, and prints every status change and one final
// line per device.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/RunOutput.h"

#include "app/Settings.h"
#include "device/SdkSession.h"
#include "device/RowStore.h"
#include "device/SearchDevices.h"
#include "device/TabPolicy.h"
#include "platform/Platform.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"
#include "upgrade/UpgradeTexts.h"
#include "upgrade/UpgradeOemid.h"

#include "Vantry.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QObject>

#include <algorithm>
#include <optional>
#include <mutex>

namespace quillon::ctl {
namespace {

constexpr char kName[] = "upgrade";
} // namespace

int cmdUpgrade(const QStringList &args)
{
    const Arguments a(args,
                      QStringList{QStringLiteral("program"), QStringLiteral("password"), QStringLiteral("config"),
                                  QStringLiteral("ip"), QStringLiteral("max-transfers")} +
                          runValueOptions(),
                      QStringList{QStringLiteral("oemid"), QStringLiteral("allow-repeat"), QStringLiteral("all")} +
                          runFlagOptions());
    if (!a.ok())
        return usageError(QLatin1String(kName), a.error());
    if (!a.positional().isEmpty())
        return usageError(QLatin1String(kName), QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    const QString missing = a.missing({QStringLiteral("program"), QStringLiteral("password")});
    if (!missing.isEmpty())
        return usageError(QLatin1String(kName), missing);
    int maxTransfers = -1; // Config.ini's
    if (a.has(QStringLiteral("max-transfers"))) {
        bool ok = false;
        maxTransfers = a.value(QStringLiteral("max-transfers")).toInt(&ok);
        if (!ok || maxTransfers < 0)
            return usageError(QLatin1String(kName), QStringLiteral("--max-transfers wants a number, 0 for no limit"));
    }
    if (a.has(QStringLiteral("all")) == a.has(QStringLiteral("ip")))
        return usageError(QLatin1String(kName), QStringLiteral("give either --all or --ip A[,B...]"));
    if (a.has(QStringLiteral("allow-repeat")) && !a.has(QStringLiteral("oemid")))
        return usageError(QLatin1String(kName), QStringLiteral("--allow-repeat needs --oemid"));
    QStringList wanted;
    if (a.has(QStringLiteral("ip"))) {
        wanted = a.value(QStringLiteral("ip")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &ip : wanted)
            ip = ip.trimmed();
        if (wanted.isEmpty())
            return usageError(QLatin1String(kName), QStringLiteral("--ip needs at least one address"));
    }
    const QString configFile = a.value(QStringLiteral("config"));
    if (!configFile.isEmpty() && !QFile::exists(configFile)) {
        err() << "quillonctl upgrade: configuration file not found: " << configFile << Qt::endl;
        return 1;
    }

    const device::SdkSession sdk;
    upgrade::SetupInput input;
    input.programPath = a.value(QStringLiteral("program"));
    input.configPath = configFile;
    input.password = a.value(QStringLiteral("password"));
    input.ipStartIndex = app::Settings().ipStartIndex();

    upgrade::OemidStep oemidStep;
    if (a.has(QStringLiteral("oemid"))) {
        input.setOemid = true;
        const upgrade::OemidSource source = upgrade::readUpgradeOemidSource();
        input.oemidSourceStatus = source.status;
        input.oemidSourceError = source.error;
        oemidStep.currentOemid = source.oemid;
        oemidStep.allowRepeat = a.has(QStringLiteral("allow-repeat"));
    }

    upgrade::SetupResult setup = upgrade::prepareUpgrade(input);
    if (setup.message != upgrade::SetupMessage::None) {
        err() << "quillonctl upgrade: " << upgrade::setupMessageText(setup.message, setup.refusalText) << Qt::endl;
        return 1;
    }
    if (maxTransfers >= 0)
        setup.settings.maxTransfers = maxTransfers;
    if (setup.settings.oemidWriteEnabled)
        setup.settings.provision = upgrade::makeOemidProvision(oemidStep);

    // The device table: one row per device found, in the tabs' order.
    device::RowStore rows;
    // Devices fresh from the factory often share one address: --ip takes them all.
    QMultiHash<QString, int> rowByIp;
    QHash<int, QString> macByRow;
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(device::kSearchWaitMs)) {
        const int row = rows.appendRecord(device::recordFromSearch(found),
                                          device::rowTextsFromSearch(device::tabPolicy(TabKind::Upgrade),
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
                err() << "quillonctl upgrade: no device found at " << ip << Qt::endl;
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
        err() << "quillonctl upgrade: "
              << upgrade::setupMessageText(upgrade::SetupMessage::NoDevice) << Qt::endl;
        return 1;
    }

    const RunOutputOptions output = runOutputOptions(a);
    QString retryError;
    if (!keepRetried(output, &ticked, [&macByRow](int row) { return macByRow.value(row); }, &retryError)) {
        err() << "quillonctl upgrade: " << retryError << Qt::endl;
        return 1;
    }
    if (ticked.isEmpty()) {
        out() << "No device of this LAN failed in " << output.retryReport << Qt::endl;
        return 0;
    }

    const upgrade::UpgradePolicy &policy = upgrade::upgradeTabPolicy();
    QMap<int, QString> labels;
    for (int row : ticked) {
        DEV_INFO record;
        rows.ReadRowRecord(row, 0, &record);
        const QString ip = device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                                            static_cast<int>(sizeof record.szIpaddress));
        labels.insert(row, rowByIp.count(ip) > 1 ? QStringLiteral("%1 [%2]").arg(ip, macByRow.value(row)) : ip);
    }
    RunView view(rows, device::tabPolicy(TabKind::Upgrade).ipColumn, policy.statusColumn, output, labels);
    setup.settings.outcomes = view.observer();
    {
        upgrade::UpgradeRunner runner(rows, policy);
        view.setCounts([&runner] { return runner.counts(); });
        const auto run = std::make_shared<upgrade::Run>(setup.settings);
        if (upgrade::queueUpgrade(runner, rows, ticked, run) != upgrade::SetupMessage::None) {
            err() << "quillonctl upgrade: "
                  << upgrade::setupMessageText(upgrade::SetupMessage::NoDevice) << Qt::endl;
            return 1;
        }
        view.wait();
        runner.waitForWorkers();
        view.setCounts({});
    }
    const int failed = view.finish(QStringLiteral("upgraded"));
    return failed == 0 ? 0 : 1;
}

} // namespace quillon::ctl
