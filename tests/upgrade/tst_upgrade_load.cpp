// 32 devices at once through the tab's real row store, whose texts are applied on this
// (owner) thread while workers and transfer callbacks write them: the run that the
// ThreadSanitizer configuration checks.

#include "device/RowStore.h"
#include "device/TabPolicy.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeTexts.h"

#include "FleetFixture.h"
#include "ZipFixture.h"
#include "tests/support/OutcomeLog.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quillon::upgrade;

namespace {
// Sizes the fleet, and is the count checked against the search, the queued jobs and the ended
// outcomes, so every device must be found, queued and ended exactly once.
constexpr int kDevices = 32;
// The Upgrade tab's status column; only texts written to this column reach finalTexts.
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Upgrade).statusColumn;
} // namespace

class TestUpgradeLoad : public QObject
{
    Q_OBJECT

private slots:
    void thirtyTwoDevicesAtOnce();
};

// Every fourth device fails and the rest succeed. The test waits up to 120 s for all outcomes,
// then flushes the texts still queued and checks each row's last status text, its outcome and its
// cleared login.
void TestUpgradeLoad::thirtyTwoDevicesAtOnce()
{
    QTemporaryDir dir;
    std::vector<SimDevice> devices(kDevices);
    for (int i = 0; i < kDevices; ++i) {
        devices[static_cast<size_t>(i)].name = QStringLiteral("load%1").arg(i);
        // Every fourth device fails, so both end paths run concurrently.
        if (i % 4 == 3)
            devices[static_cast<size_t>(i)].behaviour = {{QStringLiteral("upgrade"), QStringLiteral("fail")}};
    }
    QVERIFY(writeFleet(dir.filePath(QStringLiteral("fleet.json")), devices));
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    // A 256 KiB program for HW-A, matching installHardware below, so every device passes the
    // hardware check and reaches a transfer.
    QVERIFY(writeProgram(program, "HW-A", 256 * 1024));
    const QString cfg = dir.filePath(QStringLiteral("device.cfg"));
    QFile config(cfg);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("config bytes");
    config.close();

    // The search below needs the SDK; SdkCleanup at the end releases it.
    SdkInit(nullptr, nullptr);
    quillon::device::RowStore rows;
    QList<DEV_INFO> jobs;
    for (const DEV_INFO &record : searchRecords()) {
        // appendRecord returns the new row index, negative on failure. The checks below treat row
        // r as device load<r>, so rows must follow the fleet's order.
        QVERIFY(rows.appendRecord(record) >= 0);
        jobs.append(record);
    }
    QCOMPARE(jobs.size(), kDevices);

    // Later writes overwrite earlier ones, so after the flush this holds each row's last status
    // text.
    QHash<int, QString> finalTexts;
    connect(&rows, &quillon::device::RowStore::cellTextChanged, this,
            [&finalTexts](int row, int column, const QString &text) {
                if (column == kStatus)
                    finalTexts[row] = text;
            });
    auto ended = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.programPath = program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.configPath = cfg;
    settings.outcomes = ended;
    {
        // The runner lives in this block, so it is destroyed before the texts are flushed and
        // checked.
        UpgradeRunner runner(rows, upgradeTabPolicy(),
                             RunTiming{std::chrono::milliseconds(5), std::chrono::milliseconds(5)});
        QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), jobs), kDevices);
        // Spins the event loop while waiting, so texts queued for this thread are applied during
        // the run.
        QTRY_COMPARE_WITH_TIMEOUT(ended->count(), kDevices, 120000);
        // Joins the workers, so none writes a text after the flush.
        runner.waitForWorkers();
    }
    // Applies texts still queued, so finalTexts sees every device's last one.
    rows.flushPendingTexts();
    for (int row = 0; row < kDevices; ++row) {
        // The success text ends in two spaces and is compared exactly.
        const QString expected = row % 4 == 3 ? QStringLiteral("Upgrade Fail") : QStringLiteral("Upgrade Success  ");
        QCOMPARE(finalTexts.value(row), expected);
        QCOMPARE(ended->forRow(row)->succeeded(), row % 4 != 3);
        DEV_INFO record;
        QVERIFY(rows.ReadRowRecord(row, 0, &record));
        // 0 shows the row was marked logged out when its transfer ended.
        QCOMPARE(record.lLoginID, 0);
    }
    SdkCleanup();
}

QTEST_GUILESS_MAIN(TestUpgradeLoad)
#include "tst_upgrade_load.moc"
