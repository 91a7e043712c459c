// The run ledger: the one exit rule of the device commands, and each device counted once, by
// its last outcome, known by its MAC (else its row).
#include "run/RunLedger.h"

#include <QtTest>

using namespace quillon;
using device::OutcomeKind;

namespace {

// Walks every kind from 0 to Cancelled and compares its name, so the names in the tables must be
// spelled as outcomeKindName gives them; an unknown name aborts the whole test.
OutcomeKind kindNamed(const QString &name)
{
    for (int k = 0; k <= static_cast<int>(OutcomeKind::Cancelled); ++k) {
        if (name == QLatin1String(device::outcomeKindName(static_cast<OutcomeKind>(k))))
            return static_cast<OutcomeKind>(k);
    }
    qFatal("no outcome kind %s", qPrintable(name));
}

// "ROW MAC KIND" ("-" for no MAC).
device::DeviceOutcome outcomeOf(const QString &line)
{
    // value() gives an empty string for a missing part, so a short line yields row 0 and no MAC
    // instead of crashing.
    const QStringList parts = line.split(QLatin1Char(' '));
    device::DeviceOutcome outcome;
    outcome.row = parts.value(0).toInt();
    // "-" stands for no MAC, so the ledger must fall back to the row.
    outcome.device.mac = parts.value(1) == QLatin1String("-") ? QString() : parts.value(1);
    outcome.kind = kindNamed(parts.value(2));
    return outcome;
}

// "ROW MAC" per row taken.
QMap<int, QString> takenRows(const QStringList &rows)
{
    // A row listed twice keeps its last MAC.
    QMap<int, QString> taken;
    for (const QString &line : rows) {
        const QStringList parts = line.split(QLatin1Char(' '));
        taken.insert(parts.value(0).toInt(), parts.value(1) == QLatin1String("-") ? QString() : parts.value(1));
    }
    return taken;
}

} // namespace

// Checks RunLedger alone, without any process: its exit code and its count of each device by the
// last outcome.
class TestRunLedger : public QObject
{
    Q_OBJECT

private slots:
    void exitRule_data();
    void exitRule();
    void lastOutcomeCounts_data();
    void lastOutcomeCounts();
};

void TestRunLedger::exitRule_data()
{
    QTest::addColumn<QStringList>("ends"); // one outcome kind per device taken; "-": never ended
    QTest::addColumn<bool>("reportWritten");
    // 0 means no stop; a stop gives 128 plus the signal, 2 → 130 and 15 → 143, but only if the
    // report was written.
    QTest::addColumn<int>("stopSignal");
    QTest::addColumn<int>("expected");

    // clang-format off
    QTest::newRow("all succeeded")                 << QStringList{"success", "success"}         << true  << 0  << 0;
    QTest::newRow("a skipped device is no failure") << QStringList{"success", "skipped"}        << true  << 0  << 0;
    QTest::newRow("only skipped devices")          << QStringList{"skipped"}                    << true  << 0  << 0;
    // Any failing kind makes the run exit with 1, skipped or not beside it.
    QTest::newRow("a shadowed device fails")       << QStringList{"success", "login-failed"}    << true  << 0  << 1;
    QTest::newRow("a failed transfer")             << QStringList{"transfer-error", "skipped"}  << true  << 0  << 1;
    QTest::newRow("back with the old version")     << QStringList{"old-version"}                << true  << 0  << 1;
    // A taken device with no outcome leaves the run incomplete, which exits with 1.
    QTest::newRow("a device that never ended")     << QStringList{"success", "-"}               << true  << 0  << 1;
    QTest::newRow("the report was not written")    << QStringList{"success"}                    << false << 0  << 1;
    QTest::newRow("stopped by Ctrl-C")             << QStringList{"success", "cancelled"}       << true  << 2  << 130;
    // A stop signal outranks a failed device: 143, not 1.
    QTest::newRow("stopped by SIGTERM, one failed") << QStringList{"transfer-error", "cancelled"} << true << 15 << 143;
    // A lost report outranks the stop: 1, not 130.
    QTest::newRow("stopped, the report lost")      << QStringList{"cancelled"}                  << false << 2  << 1;
    // clang-format on
}

void TestRunLedger::exitRule()
{
    QFETCH(QStringList, ends);
    QFETCH(bool, reportWritten);
    QFETCH(int, stopSignal);
    QFETCH(int, expected);

    run::RunLedger ledger;
    QMap<int, QString> taken;
    for (int row = 0; row < ends.size(); ++row)
        taken.insert(row, QStringLiteral("00:12:41:aa:00:%1").arg(row, 2, 10, QLatin1Char('0')));
    ledger.start(taken);
    for (int row = 0; row < ends.size(); ++row) {
        // A "-" row gets no outcome and stays open.
        if (ends[row] != QLatin1String("-"))
            ledger.deviceEnded(outcomeOf(QStringLiteral("%1 %2 %3").arg(row).arg(taken[row], ends[row])));
    }
    QCOMPARE(ledger.exitCode(reportWritten, stopSignal), expected);
}

void TestRunLedger::lastOutcomeCounts_data()
{
    QTest::addColumn<QStringList>("taken");    // "ROW MAC"
    QTest::addColumn<QStringList>("outcomes"); // "ROW MAC KIND", in the order they arrive; "+ROW MAC": taken then
    QTest::addColumn<int>("succeeded");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("reported"); // outcomes the report gets
    QTest::addColumn<int>("exitCode");

    const QString a = QStringLiteral("00:12:41:aa:00:01");
    const QString b = QStringLiteral("00:12:41:aa:00:02");
    const QString other = QStringLiteral("00:12:41:aa:00:99");
    // Transfer error then success on the same MAC: 1 succeeded, 0 failed, one outcome reported,
    // exit 0.
    QTest::newRow("a retry's success replaces the failure")
        << QStringList{"0 " + a} << QStringList{"0 " + a + " transfer-error", "0 " + a + " success"} << 1 << 0 << 0 << 1
        << 0;
    QTest::newRow("a failure after a success counts as the end")
        << QStringList{"0 " + a} << QStringList{"0 " + a + " success", "0 " + a + " not-back"} << 0 << 1 << 0 << 1 << 1;
    // The outcome comes from row 7 with the MAC in upper case and still counts for row 0, so the
    // MAC is matched regardless of case and before the row.
    QTest::newRow("the MAC finds the device in another row")
        << QStringList{"0 " + a, "1 " + b} << QStringList{"7 " + a.toUpper() + " success", "1 " + b + " success"} << 2
        << 0 << 0 << 2 << 0;
    // The row matches but the MAC does not, so row 0 stays queued and the run exits with 1.
    QTest::newRow("another device's outcome in a taken row is not counted")
        << QStringList{"0 " + a} << QStringList{"0 " + other + " success"} << 0 << 0 << 1 << 0 << 1;
    // Without MACs the row is the key: row 0's last outcome, transfer-failed, makes it a failure.
    QTest::newRow("rows without a MAC count by row")
        << QStringList{"0 -", "1 -"} << QStringList{"0 - success", "0 - transfer-failed", "1 - success"} << 1 << 1 << 0
        << 2 << 1;
    // Row 3 was never taken and is ignored; the skipped device alone gives exit 0.
    QTest::newRow("a row not taken is not counted")
        << QStringList{"0 " + a} << QStringList{"3 - success", "0 " + a + " skipped"} << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("a second press adds its device to the run")
        << QStringList{"0 " + a} << QStringList{"0 " + a + " success", "+1 " + b, "1 " + b + " transfer-error"} << 1
        << 1 << 0 << 2 << 1;
    // Pressing row 0 again reopens it: b is counted, a is queued again, only b's outcome is
    // reported, and the incomplete run exits with 1.
    QTest::newRow("a device pressed again is open until it ends again")
        << QStringList{"0 " + a, "1 " + b}
        << QStringList{"0 " + a + " transfer-error", "1 " + b + " success", "+0 " + a} << 1 << 0 << 1 << 1 << 1;
}

void TestRunLedger::lastOutcomeCounts()
{
    QFETCH(QStringList, taken);
    QFETCH(QStringList, outcomes);
    QFETCH(int, succeeded);
    QFETCH(int, failed);
    QFETCH(int, queued);
    QFETCH(int, reported);
    QFETCH(int, exitCode);

    run::RunLedger ledger;
    ledger.start(takenRows(taken));
    for (const QString &line : outcomes) {
        // A "+" line takes more rows in the middle of the run instead of ending a device.
        if (line.startsWith(QLatin1Char('+')))
            ledger.take(takenRows({line.mid(1)}));
        else
            ledger.deviceEnded(outcomeOf(line));
    }
    const device::RunTally tally = ledger.tally();
    QCOMPARE(tally.succeeded, succeeded);
    QCOMPARE(tally.failed, failed);
    QCOMPARE(tally.queued, queued);
    // The report gets one outcome per device that has ended, its last one.
    QCOMPARE(static_cast<int>(ledger.outcomes().size()), reported);
    // The run is complete exactly when nothing is still queued.
    QCOMPARE(ledger.complete(), queued == 0);
    // Checked with the report written and no stop signal given.
    QCOMPARE(ledger.exitCode(true), exitCode);
}

QTEST_GUILESS_MAIN(TestRunLedger)
#include "tst_run_ledger.moc"
