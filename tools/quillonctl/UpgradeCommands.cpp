// quillonctl upgrade: the upgrade tab's run without a window. Searches the LAN, takes the
// devices named (or all), runs the same checks as the "Upgrade" button and the same
// dispatcher, workers and transfer callback, and prints every status change and one final
// line per device.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "app/Settings.h"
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
constexpr int kSearchWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;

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

// Listens to the run's rows: prints every status text, in the order written, after the
// device's label (its address, with the MAC where several devices share it).
class StatusPrinter : public device::CellTextListener
{
public:
    StatusPrinter(int ipColumn, int statusColumn) : m_ipColumn(ipColumn), m_statusColumn(statusColumn) {}

    void setLabel(int row, const QString &label)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_labels.insert(row, label);
    }
    QString label(int row) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_labels.value(row);
    }

    void cellTextWritten(int row, int column, const QString &text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_labels.contains(row))
            return;
        if (column == m_ipColumn)
            m_labels[row] = text; // moved by the IP change: unique from now on
        else if (column == m_statusColumn)
            out() << m_labels.value(row) << ": " << text << Qt::endl;
    }

private:
    const int m_ipColumn;
    const int m_statusColumn;
    mutable std::mutex m_mutex;
    QMap<int, QString> m_labels;
};

// Keeps the run's outcomes and ends the wait when every device has one.
class RunOutcomes : public device::OutcomeObserver
{
public:
    RunOutcomes(QEventLoop &loop, int expected) : m_loop(loop), m_expected(expected) {}

    void deviceEnded(const device::DeviceOutcome &outcome) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_byRow.insert(outcome.row, outcome);
        if (m_byRow.size() == m_expected)
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    bool complete() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_byRow.size() >= m_expected;
    }
    std::optional<device::DeviceOutcome> forRow(int row) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_byRow.find(row);
        return it == m_byRow.end() ? std::nullopt : std::optional<device::DeviceOutcome>(it.value());
    }

private:
    QEventLoop &m_loop;
    const int m_expected;
    mutable std::mutex m_mutex;
    QMap<int, device::DeviceOutcome> m_byRow;
};

} // namespace

int cmdUpgrade(const QStringList &args)
{
    const Arguments a(args, {QStringLiteral("program"), QStringLiteral("password"), QStringLiteral("config"),
                             QStringLiteral("ip"), QStringLiteral("max-transfers")},
                      {QStringLiteral("oemid"), QStringLiteral("allow-repeat"), QStringLiteral("all")});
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

    SdkSession sdk;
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
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(kSearchWaitMs)) {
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

    const upgrade::UpgradePolicy &policy = upgrade::upgradeTabPolicy();
    StatusPrinter printing(device::tabPolicy(TabKind::Upgrade).ipColumn, policy.statusColumn);
    rows.setListener(&printing);
    for (int row : ticked) {
        DEV_INFO record;
        rows.ReadRowRecord(row, 0, &record);
        const QString ip = device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                                            static_cast<int>(sizeof record.szIpaddress));
        printing.setLabel(row, rowByIp.count(ip) > 1 ? QStringLiteral("%1 [%2]").arg(ip, macByRow.value(row)) : ip);
    }

    QEventLoop loop;
    const int expected = static_cast<int>(ticked.size());
    const auto outcomes = std::make_shared<RunOutcomes>(loop, expected);
    setup.settings.outcomes = outcomes;

    {
        upgrade::UpgradeRunner runner(rows, policy);
        const auto run = std::make_shared<upgrade::Run>(setup.settings);
        if (upgrade::queueUpgrade(runner, rows, ticked, run) != upgrade::SetupMessage::None) {
            err() << "quillonctl upgrade: "
                  << upgrade::setupMessageText(upgrade::SetupMessage::NoDevice) << Qt::endl;
            return 1;
        }
        if (!outcomes->complete())
            loop.exec();
        runner.waitForWorkers();
    }
    rows.setListener(nullptr);

    // The outcome decides OK or FAIL; the text is what the window would show.
    int failed = 0;
    out() << Qt::endl;
    for (int row : ticked) {
        const std::optional<device::DeviceOutcome> outcome = outcomes->forRow(row);
        const bool ok = outcome && outcome->succeeded();
        if (!ok)
            ++failed;
        out() << (ok ? "OK    " : "FAIL  ") << printing.label(row) << "  "
              << (outcome ? outcome->statusText : rows.cellText(row, policy.statusColumn)).trimmed();
        if (outcome && !ok)
            out() << "  [" << device::outcomeKindName(outcome->kind) << ']';
        out() << Qt::endl;
    }
    out() << (expected - failed) << " of " << expected << " devices upgraded" << Qt::endl;
    return failed == 0 ? 0 : 1;
}

} // namespace quillon::ctl
