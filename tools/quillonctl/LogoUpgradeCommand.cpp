// quillonctl logo-upgrade: the logo tab's run without a window. Checks the pictures as the
// tab's buttons do, searches the LAN (recorders only, as the tab lists them), takes the
// devices named (or all) and runs the same package step and upgrade runner with the logo
// tab's policy: Modify pushes one package to every device, --programs-only writes one
// package per device and copies it to DIR. Every status change is printed, then one final
// line per device; the exit code comes from the devices' outcomes.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "app/Settings.h"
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
constexpr int kSearchWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;
constexpr int kRecordColumn = 0;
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

// The run's row helpers: every status text goes to the store and, in the order written, to
// standard output after the device's label.
class PrintingRows : public device::RowAccess
{
public:
    PrintingRows(device::RowStore &store, int ipColumn, int statusColumn)
        : m_store(store), m_ipColumn(ipColumn), m_statusColumn(statusColumn)
    {
    }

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

    void SetCellText(int row, int column, const QString &text) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_labels.contains(row)) {
                if (column == m_ipColumn)
                    m_labels[row] = text; // moved by the IP change
                else if (column == m_statusColumn)
                    out() << m_labels.value(row) << ": " << text << Qt::endl;
            }
        }
        m_store.SetCellText(row, column, text);
    }
    bool ReadRowRecord(int row, int column, DEV_INFO *record) const override
    {
        return m_store.ReadRowRecord(row, column, record);
    }
    void ClearRowLogin(int row) override { m_store.ClearRowLogin(row); }
    bool UpdateRowRecord(int row, const std::function<void(DEV_INFO &)> &change) override
    {
        return m_store.UpdateRowRecord(row, change);
    }

private:
    device::RowStore &m_store;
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

int cmdLogoUpgrade(const QStringList &args)
{
    const QString name = QLatin1String(kName);
    const Arguments a(args,
                      {QStringLiteral("boot"), QStringLiteral("close"), QStringLiteral("loss"), QStringLiteral("blind"),
                       QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("password"),
                       QStringLiteral("out"), QStringLiteral("ip")},
                      {QStringLiteral("oemid"), QStringLiteral("allow-repeat"), QStringLiteral("programs-only"),
                       QStringLiteral("all")});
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
    SdkSession sdk;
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
    device::RowStore store;
    QMultiHash<QString, int> rowByIp;
    QHash<int, QString> macByRow;
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(kSearchWaitMs)) {
        if (device::isIpcSearchType(device::searchDeviceType(found)))
            continue;
        const int row = store.appendRecord(device::recordFromSearch(found));
        if (row >= 0) {
            rowByIp.insert(device::searchIp(found), row);
            macByRow.insert(row, device::searchMac(found));
        }
    }
    QList<int> ticked;
    if (wanted.isEmpty()) {
        for (int row = 0; row < store.rowCount(); ++row)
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

    const upgrade::UpgradePolicy &policy = upgrade::logoTabPolicy();
    PrintingRows rows(store, kIpColumn, policy.statusColumn);
    QList<DEV_INFO> records;
    for (int row : ticked) {
        DEV_INFO record;
        store.ReadRowRecord(row, kRecordColumn, &record);
        records.append(record);
        const QString ip = device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                                            static_cast<int>(sizeof record.szIpaddress));
        rows.setLabel(row, rowByIp.count(ip) > 1 ? QStringLiteral("%1 [%2]").arg(ip, macByRow.value(row)) : ip);
    }

    // --programs-only: each package goes to DIR as soon as it is made, before the next
    // device's package (devices with equal names share one file, as in LogoBin).
    std::mutex copiesMutex;
    QHash<int, QString> copies;
    QHash<int, QString> copyErrors;
    if (programsOnly) {
        input.packageMade = [&](const QString &package, const DEV_INFO &device) {
            const QString target = QDir(outDir).absoluteFilePath(QFileInfo(package).fileName());
            QString why = platform::outputPathRefusal(target);
            const bool copied = why.isEmpty() && platform::copyFile(package, target, &why);
            std::lock_guard<std::mutex> lock(copiesMutex);
            if (copied)
                copies.insert(device.nIndex, target);
            else
                copyErrors.insert(device.nIndex, why);
        };
    }

    const logo::LogoWorkspace workspace(input.programDir);
    QString why;
    // The link file is placed per device by the run; the press prepares everything else.
    if (!logo::dealWithLogo(workspace, pictures, {}, false, &why)) {
        err() << "quillonctl logo-upgrade: " << logo::makeProgramFailedText() << ": " << why << Qt::endl;
        return 1;
    }

    QEventLoop loop;
    const int expected = static_cast<int>(ticked.size());
    const auto outcomes = std::make_shared<RunOutcomes>(loop, expected);
    input.outcomes = outcomes;
    {
        upgrade::UpgradeRunner runner(rows, policy);
        const auto run = std::make_shared<upgrade::Run>(logo::logoRunSettings(rows, input));
        runner.queueRun(run, records);
        if (!outcomes->complete())
            loop.exec();
        runner.waitForWorkers();
    }
    store.flushPendingTexts();

    // The outcome decides OK or FAIL; the text is what the window would show.
    int failed = 0;
    out() << Qt::endl;
    for (int row : ticked) {
        const std::optional<device::DeviceOutcome> outcome = outcomes->forRow(row);
        bool ok = outcome && outcome->succeeded();
        QString text = outcome ? outcome->statusText.trimmed() : QString();
        if (ok && programsOnly) {
            ok = copies.contains(row);
            text = ok ? copies.value(row) : QStringLiteral("cannot copy the package: ") + copyErrors.value(row);
        }
        if (!ok)
            ++failed;
        out() << (ok ? "OK    " : "FAIL  ") << rows.label(row) << "  " << text;
        if (outcome && !outcome->succeeded())
            out() << "  [" << device::outcomeKindName(outcome->kind) << ']';
        out() << Qt::endl;
    }
    out() << (expected - failed) << " of " << expected
          << (programsOnly ? " devices with a package" : " devices given the logo") << Qt::endl;
    return failed == 0 ? 0 : 1;
}

} // namespace quillon::ctl
