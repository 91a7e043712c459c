// quillonctl upgrade as a production script runs it: its usage errors, its lines per device
// and its exit code against a small simulated LAN.

#include "FleetFixture.h"
#include "ZipFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestUpgradeCtl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runs_data();
    void runs();

private:
    QTemporaryDir m_dir;
    QString m_program;
};

void TestUpgradeCtl::initTestCase()
{
    std::vector<SimDevice> devices(3);
    devices[0].name = QStringLiteral("ok");
    devices[1].name = QStringLiteral("locked");
    devices[1].behaviour = {{QStringLiteral("loginError"), -11303}};
    devices[2].name = QStringLiteral("ok2");
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), devices));
    m_program = m_dir.filePath(QStringLiteral("HW-A.bin"));
    QVERIFY(writeProgram(m_program, "HW-A", 16 * 1024));
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
}

void TestUpgradeCtl::runs_data()
{
    QTest::addColumn<QStringList>("options"); // after "upgrade --program P"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // expected among standard output

    // clang-format off
    QTest::newRow("every device upgraded")
        << QStringList{"--password", "", "--ip", "10.0.0.10,10.0.0.12"} << 0
        << QStringList{"10.0.0.10: Login Success", "OK    10.0.0.10  Upgrade Success", "OK    10.0.0.12  Upgrade Success",
                       "2 of 2 devices upgraded"};
    QTest::newRow("one device fails")
        << QStringList{"--password", "", "--all"} << 1
        << QStringList{"10.0.0.11: The user is locked", "FAIL  10.0.0.11  The user is locked", "2 of 3 devices upgraded"};
    QTest::newRow("address not found") << QStringList{"--password", "", "--ip", "10.9.9.9"} << 1 << QStringList{};
    QTest::newRow("no selection")      << QStringList{"--password", ""} << 2 << QStringList{};
    QTest::newRow("both selections")   << QStringList{"--password", "", "--all", "--ip", "10.0.0.10"} << 2 << QStringList{};
    QTest::newRow("no password")       << QStringList{"--all"} << 2 << QStringList{};
    QTest::newRow("repeat without OEMID") << QStringList{"--password", "", "--all", "--allow-repeat"} << 2 << QStringList{};
    QTest::newRow("OEMID without a source") << QStringList{"--password", "", "--all", "--oemid"} << 1 << QStringList{};
    // clang-format on
}

void TestUpgradeCtl::runs()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QProcess ctl;
    ctl.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"),
              QStringList{QStringLiteral("upgrade"), QStringLiteral("--program"), m_program} + options);
    QVERIFY(ctl.waitForFinished(60000));
    const QString output = QString::fromUtf8(ctl.readAllStandardOutput());
    QCOMPARE(ctl.exitCode(), exitCode);
    for (const QString &line : lines)
        QVERIFY2(output.contains(line), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestUpgradeCtl)
#include "tst_upgrade_ctl.moc"
