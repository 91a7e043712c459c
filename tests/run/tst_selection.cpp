// The devices a run takes: the rows --ip names (every device at a shared address), the
// --retry-failed filter read from a real report, the labels, and the shared-address marks as
// rows are listed and devices move.
#include "device/RunReport.h"
#include "run/Selection.h"

#include <QtTest>

using namespace quillon;

namespace {

// "ROW IP MAC" per listed device.
QList<run::ListedDevice> listedOf(const QStringList &lines)
{
    QList<run::ListedDevice> listed;
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // A field missing from the line becomes an empty string, or row 0, through value(), so a
        // short line gives no index error.
        listed.append({parts.value(0).toInt(), parts.value(1), parts.value(2)});
    }
    return listed;
}

// Three devices fresh from the factory share 192.168.1.10; one has an address of its own.
const QStringList kLan = {
    QStringLiteral("0 192.168.1.10 00:12:41:aa:00:01"),
    QStringLiteral("1 192.168.1.20 00:12:41:aa:00:02"),
    QStringLiteral("2 192.168.1.10 00:12:41:aa:00:03"),
    QStringLiteral("3 192.168.1.10 00:12:41:aa:00:04"),
};

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void requestedAddresses_data();
    void requestedAddresses();
    void takenRows_data();
    void takenRows();
    void retryFilter_data();
    void retryFilter();
    void sharedMarks_data();
    void sharedMarks();
};

void TestSelection::requestedAddresses_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("ip"); // "-": no --ip
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QStringList>("addresses"); // empty: every device
    QTest::addColumn<QString>("error");

    // The same message is given when neither --all nor --ip is present and when both are.
    const QString either = QStringLiteral("give either --all or --ip A[,B...] (or --retry-failed REPORT alone)");
    // clang-format off
    QTest::newRow("--all")                    << true  << "-"                    << false << QStringList{}                               << "";
    // Spaces around each address are trimmed, and the empty item after the trailing comma is
    // dropped.
    QTest::newRow("--ip, spaces trimmed")     << false << "10.0.0.1, 10.0.0.2,"  << false << QStringList{"10.0.0.1", "10.0.0.2"}     << "";
    // --retry-failed alone is accepted and gives an empty list, as --all does: every device, to be
    // narrowed by the report.
    QTest::newRow("--retry-failed alone")     << false << "-"                    << true  << QStringList{}                               << "";
    // Together with --ip, --retry-failed keeps the addresses that --ip names.
    QTest::newRow("--retry-failed with --ip") << false << "10.0.0.3"             << true  << QStringList{"10.0.0.3"}                 << "";
    QTest::newRow("neither")                  << false << "-"                    << false << QStringList{}                               << either;
    QTest::newRow("both")                     << true  << "10.0.0.1"             << false << QStringList{}                               << either;
    // Items that are empty after trimming do not count, so " , ," leaves no address and is
    // refused.
    QTest::newRow("--ip with no address")     << false << " , ,"                 << false << QStringList{}                               << "--ip needs at least one address";
    // clang-format on
}

void TestSelection::requestedAddresses()
{
    QFETCH(bool, all);
    QFETCH(QString, ip);
    QFETCH(bool, retry);
    QFETCH(QStringList, addresses);
    QFETCH(QString, error);

    run::AddressRequest request;
    request.all = all;
    // "-" in the data means --ip was not given. Any other text, even one with no address in it, is
    // passed on as the --ip value.
    request.ip = ip != QLatin1String("-");
    request.ipList = request.ip ? ip : QString();
    request.retryFailed = retry;
    // got starts with a stale entry, so a success must replace the output list rather than add to
    // it.
    QStringList got{QStringLiteral("stale")};
    QString why;
    // The call returns true exactly when no error is expected, and why must then be empty.
    QCOMPARE(run::requestedAddresses(request, &got, &why), error.isEmpty());
    QCOMPARE(why, error);
    // After a refusal the output list is not checked.
    if (error.isEmpty())
        QCOMPARE(got, addresses);
}

void TestSelection::takenRows_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("missing"); // the address refused, or empty
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("labels"); // per row taken

    // A device at a shared address is labelled with its MAC in brackets; a device alone at its
    // address is labelled by IP only.
    const QString shared1 = QStringLiteral("192.168.1.10 [00:12:41:aa:00:01]");
    const QString shared3 = QStringLiteral("192.168.1.10 [00:12:41:aa:00:03]");
    const QString shared4 = QStringLiteral("192.168.1.10 [00:12:41:aa:00:04]");
    const QString own = QStringLiteral("192.168.1.20");
    // clang-format off
    QTest::newRow("every device, shared ones named by MAC") << QStringList{}                              << "" << QList<int>{0, 1, 2, 3} << QStringList{shared1, own, shared3, shared4};
    // Naming a shared address takes every row at it, here rows 0, 2 and 3, in listing order.
    QTest::newRow("a shared address takes all its devices") << QStringList{"192.168.1.10"}                << "" << QList<int>{0, 2, 3}    << QStringList{shared1, shared3, shared4};
    // Rows follow the order the addresses were given, and listing order within one address.
    QTest::newRow("in the order the addresses are given")   << QStringList{"192.168.1.20", "192.168.1.10"} << "" << QList<int>{1, 0, 2, 3} << QStringList{own, shared1, shared3, shared4};
    QTest::newRow("an address named twice takes once")     << QStringList{"192.168.1.20", "192.168.1.20"} << "" << QList<int>{1}          << QStringList{own};
    // One unknown address fails the whole selection: the fault is NoDeviceAt, the detail is that
    // address, and no row is taken, not even the one at 192.168.1.20.
    QTest::newRow("an address no device has")               << QStringList{"192.168.1.20", "192.168.1.99"} << "192.168.1.99" << QList<int>{} << QStringList{};
    // clang-format on
}

void TestSelection::takenRows()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, missing);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, labels);

    run::Selection selection;
    QString detail;
    // An empty address list selects every device, and the empty path means no retry report.
    const run::SelectionFault fault = run::selectDevices(listedOf(kLan), addresses, {}, &selection, &detail);
    QCOMPARE(fault, missing.isEmpty() ? run::SelectionFault::None : run::SelectionFault::NoDeviceAt);
    QCOMPARE(detail, missing);
    QCOMPARE(selection.rows, rows);
    QStringList gotLabels;
    for (const int row : selection.rows) {
        gotLabels << selection.labels.value(row);
        // macByRow must hold each taken row's MAC exactly as listed.
        QCOMPARE(selection.macByRow.value(row), listedOf(kLan).at(row).mac);
    }
    QCOMPARE(gotLabels, labels);
}

void TestSelection::retryFilter_data()
{
    QTest::addColumn<QStringList>("report"); // "MAC KIND" per device in the report; empty: no report file
    QTest::addColumn<QString>("name");       // the report's file name
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("readable");

    // clang-format off
    QTest::newRow("only the failed devices, MAC case ignored") << QStringList{"00:12:41:AA:00:02 transfer-error", "00:12:41:aa:00:03 success", "00:12:41:aa:00:04 login-failed"} << "r.csv"  << QList<int>{1, 3} << true;
    // The same filter read from a file named .json; the only difference from the CSV rows is the
    // file name's suffix.
    QTest::newRow("a JSON report")                            << QStringList{"00:12:41:aa:00:01 login-failed"}                                                               << "r.json" << QList<int>{0}    << true;
    // A skipped device is not taken again, but a cancelled one is.
    QTest::newRow("skipped is no failure, cancelled is tried again") << QStringList{"00:12:41:aa:00:01 skipped", "00:12:41:aa:00:02 cancelled"} << "r.csv"  << QList<int>{1}     << true;
    // No file is written, so the path does not exist.
    QTest::newRow("a report that is not there")               << QStringList{}                                                                                                << "r.csv"  << QList<int>{}     << false;
    // clang-format on
}

void TestSelection::retryFilter()
{
    QFETCH(QStringList, report);
    QFETCH(QString, name);
    QFETCH(QList<int>, rows);
    QFETCH(bool, readable);

    // Each row writes its report into a fresh temporary directory, which is removed when the test
    // function ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (!report.isEmpty()) {
        QList<device::DeviceOutcome> outcomes;
        for (const QString &line : report) {
            device::DeviceOutcome outcome;
            // Section 0 of the line is the MAC; sections 1 onward are the kind name.
            outcome.device.mac = line.section(QLatin1Char(' '), 0, 0);
            const QString kind = line.section(QLatin1Char(' '), 1);
            // Each kind from the first value up to Cancelled is turned into its name and compared.
            // A name that matches none leaves the outcome's default kind.
            for (int k = 0; k <= static_cast<int>(device::OutcomeKind::Cancelled); ++k) {
                if (kind == QLatin1String(device::outcomeKindName(static_cast<device::OutcomeKind>(k))))
                    outcome.kind = static_cast<device::OutcomeKind>(k);
            }
            outcomes << outcome;
        }
        QString error;
        // If writing the report fails, its error text is shown.
        QVERIFY2(device::writeReport(path, outcomes, &error), qPrintable(error));
    }

    run::Selection selection;
    QString detail;
    // No addresses are given, so every listed device is a candidate and only the report narrows
    // the choice.
    const run::SelectionFault fault = run::selectDevices(listedOf(kLan), {}, path, &selection, &detail);
    QCOMPARE(fault, readable ? run::SelectionFault::None : run::SelectionFault::ReportUnreadable);
    // A fault comes with a detail, and a success comes with none.
    QCOMPARE(detail.isEmpty(), readable);
    QCOMPARE(selection.rows, rows);
}

void TestSelection::sharedMarks_data()
{
    // Steps: "add ROW IP" lists a row, "move ROW IP" is an IP change. Each step gives the rows
    // it returns (the rows sharing after an add, the rows now alone after a move), then the
    // devices at each listed row's address after the last step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("returned"); // per step, rows joined by ","
    QTest::addColumn<QList<int>>("devicesAt"); // rows 0..n-1

    // clang-format off
    QTest::newRow("alone, then shared by two, then three")
        << QStringList{"add 0 10.0.0.10", "add 1 10.0.0.20", "add 2 10.0.0.10", "add 3 10.0.0.10"}
        << QStringList{"", "", "0,2", "0,2,3"} << QList<int>{3, 1, 3, 3};
    // Moving row 1 away leaves both rows alone, so both are returned, and each address then holds
    // one device.
    QTest::newRow("the IP change parts two devices")
        << QStringList{"add 0 10.0.0.10", "add 1 10.0.0.10", "move 1 10.0.0.21"}
        << QStringList{"", "0,1", "0,1"} << QList<int>{1, 1};
    QTest::newRow("one of three moves away: the others still share")
        << QStringList{"add 0 10.0.0.10", "add 1 10.0.0.10", "add 2 10.0.0.10", "move 2 10.0.0.22"}
        << QStringList{"", "0,1", "0,1,2", "2"} << QList<int>{2, 2, 1};
    QTest::newRow("moving onto a taken address is no own address")
        << QStringList{"add 0 10.0.0.10", "add 1 10.0.0.10", "add 2 10.0.0.30", "move 1 10.0.0.30"}
        << QStringList{"", "0,1", "", "0"} << QList<int>{1, 2, 2};
    // A move to the address a row already has returns nothing and leaves the counts unchanged.
    QTest::newRow("a move to the same address changes nothing")
        << QStringList{"add 0 10.0.0.10", "add 1 10.0.0.10", "move 1 10.0.0.10"}
        << QStringList{"", "0,1", ""} << QList<int>{2, 2};
    // clang-format on
}

void TestSelection::sharedMarks()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, returned);
    QFETCH(QList<int>, devicesAt);

    run::SharedAddresses shared;
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList parts = steps[i].split(QLatin1Char(' '));
        const int row = parts[1].toInt();
        // The step's first word tells add from move; the row and the address follow it.
        QList<int> got = parts[0] == QLatin1String("add") ? shared.add(row, parts[2]) : shared.move(row, parts[2]);
        // The returned rows are sorted before the comparison, so their order is not part of what
        // is checked.
        std::sort(got.begin(), got.end());
        QStringList gotText;
        for (const int r : got)
            gotText << QString::number(r);
        QCOMPARE(gotText.join(QLatin1Char(',')), returned[i]);
    }
    for (int row = 0; row < devicesAt.size(); ++row)
        QCOMPARE(shared.devicesAt(row), devicesAt[row]);
    // A row that was never listed reports 0 devices.
    QCOMPARE(shared.devicesAt(devicesAt.size()), 0); // a row never listed
    // After clear, even row 0, which was listed before, reports 0.
    shared.clear();
    QCOMPARE(shared.devicesAt(0), 0);
}

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
