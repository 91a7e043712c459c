// quillonctl upgrade: the upgrade tab's run without a window. Searches the LAN, takes the
// devices named (or all), runs the same checks as the "Upgrade" button and the same
// dispatcher, workers and transfer callback, and prints every status change and one final
// line per device.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "device/RowStore.h"
#include "device/SearchDevices.h"
#include "platform/Platform.h"
#include "platform/PrivateProfile.h"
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

#include <atomic>

namespace quillon::ctl {
namespace {

constexpr char kName[] = "upgrade";
constexpr int kSearchWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;
constexpr int kIpColumn = 1;

// SdkInit / SdkCleanup for the command's lifetime.
struct SdkSession
{
    SdkSession()
    {
        SdkInit(nullptr, nullptr);
        SdkSetConnectTime(kConnectWaitMs, 1);
    }
    ~SdkSession() { SdkCleanup(); }
};

} // namespace

int cmdUpgrade(const QStringList &args)
{
    const Arguments a(args, {QStringLiteral("program"), QStringLiteral("password"), QStringLiteral("config"),
                             QStringLiteral("ip")},
                      {QStringLiteral("oemid"), QStringLiteral("allow-repeat"), QStringLiteral("all")});
    if (!a.ok())
        return usageError(QLatin1String(kName), a.error());
    if (!a.positional().isEmpty())
        return usageError(QLatin1String(kName), QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    if (!a.has(QStringLiteral("program")) || !a.has(QStringLiteral("password")))
        return usageError(QLatin1String(kName), QStringLiteral("--program and --password are required"));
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

    SdkSession sdk;
    const QByteArray iniPath = QFile::encodeName(platform::configPath());
    upgrade::SetupInput input;
    input.programPath = a.value(QStringLiteral("program"));
    input.configPath = configFile;
    input.password = a.value(QStringLiteral("password"));
    input.ipStartIndex = platform::GetPrivateProfileIntA("UpgradeInfo", "StartIndex", 20, iniPath.constData());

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
        err() << "quillonctl upgrade: " << upgrade::setupMessageText(setup.message, setup.sourceError) << Qt::endl;
        return 1;
    }
    if (setup.settings.oemidWriteEnabled)
        setup.settings.provision = upgrade::makeOemidProvision(oemidStep);

    // The device table: one row per device found, in the tabs' order.
    device::RowStore rows;
    QHash<QString, int> rowByIp;
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(kSearchWaitMs)) {
        const int row = rows.appendRecord(device::recordFromSearch(found));
        if (row >= 0)
            rowByIp.insert(device::searchIp(found), row);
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
            if (!ticked.contains(rowByIp.value(ip)))
                ticked.append(rowByIp.value(ip));
        }
    }
    if (ticked.isEmpty()) {
        err() << "quillonctl upgrade: "
              << upgrade::setupMessageText(upgrade::SetupMessage::NoDevice) << Qt::endl;
        return 1;
    }

    QMap<int, QString> label;  // row -> address shown
    QMap<int, QString> status; // row -> last status text
    for (int row : ticked) {
        DEV_INFO record;
        rows.ReadRowRecord(row, 0, &record);
        label.insert(row, device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                                           static_cast<int>(sizeof record.szIpaddress)));
    }

    // The headless run counts every device's end so it knows when to stop; the rest is the
    // upgrade tab's policy.
    upgrade::UpgradePolicy policy = upgrade::upgradeTabPolicy();
    policy.countEnds = true;
    QEventLoop loop;
    std::atomic<int> ended{0};
    const int expected = static_cast<int>(ticked.size());
    setup.settings.deviceEnded = [&loop, &ended, expected](int) {
        if (++ended == expected)
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };

    QObject::connect(&rows, &device::RowStore::cellTextChanged, &loop,
                     [&label, &status, &policy](int row, int column, const QString &text) {
                         if (!label.contains(row))
                             return;
                         if (column == kIpColumn) {
                             label[row] = text;
                         } else if (column == policy.statusColumn) {
                             status[row] = text;
                             out() << label.value(row) << ": " << text << Qt::endl;
                         }
                     });

    {
        upgrade::UpgradeRunner runner(rows, policy);
        const auto run = std::make_shared<upgrade::Run>(setup.settings);
        if (upgrade::queueUpgrade(runner, rows, ticked, run) != upgrade::SetupMessage::None) {
            err() << "quillonctl upgrade: "
                  << upgrade::setupMessageText(upgrade::SetupMessage::NoDevice) << Qt::endl;
            return 1;
        }
        if (ended.load() < expected)
            loop.exec();
        runner.waitForWorkers();
    }
    rows.flushPendingTexts();

    const QString success = upgrade::rowText(policy, upgrade::RowText::UpgradeSuccess);
    int failed = 0;
    out() << Qt::endl;
    for (int row : ticked) {
        const QString text = status.value(row);
        const bool ok = text.startsWith(success);
        if (!ok)
            ++failed;
        out() << (ok ? "OK    " : "FAIL  ") << label.value(row) << "  " << text.trimmed() << Qt::endl;
    }
    out() << (expected - failed) << " of " << expected << " devices upgraded" << Qt::endl;
    return failed == 0 ? 0 : 1;
}

} // namespace quillon::ctl
