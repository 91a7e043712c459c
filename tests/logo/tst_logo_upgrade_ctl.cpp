// quillonctl logo-upgrade on a small simulated fleet: Modify pushes one package, and
// --programs-only leaves one package per device in DIR, each checked by fsck.cramfs or
// unsquashfs and dumpimage; exit codes come from the devices' outcomes.

#include "PackagePeers.h"
#include "PictureFactory.h"
#include "tests/upgrade/FleetFixture.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Indexes into the fleet written in initTestCase; simIp maps each one to its simulated address.
enum Device { OkA, OkB, Squashfs, WrongPassword, Camera, NoRecord61, DeviceCount };

// Path of a demo picture in the source tree's logo/demo folder.
QString demo(const char *name)
{
    return QStringLiteral(QUILLON_SOURCE_DIR "/logo/demo/") + QLatin1String(name);
}

// The address the simulated LAN gives the device at this index.
QString ip(int device)
{
    return simIp(device);
}

} // namespace

class LogoUpgradeCtlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void failingPictureStartsNothing();
    void programsOnlyLeavesOneVerifiedPackagePerDevice();
    void modifyPushesOnePackage();
    void failuresSetTheExitCode();
    void oemidOnTheLogoRun();
    void demoPicturesOnTheDemoFleet();

private:
    // Runs quillonctl with this test's program dir and fleet file in its environment. The test
    // process's own environment is left unchanged.
    ProcessRun ctl(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), m_programDir.path());
        env.insert(QStringLiteral("VANTRY_FLEET"), m_programDir.filePath(QStringLiteral("fleet.json")));
        env.insert(QStringLiteral("VANTRY_STATE"), QStringLiteral("-"));
        return runProgram(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), arguments, false, env);
    }
    // The four demo pictures passed as the boot, close, loss and blind options.
    QStringList pictures() const
    {
        return {QStringLiteral("--boot"), demo("boot.jpg"),      QStringLiteral("--close"), demo("shutdown.jpg"),
                QStringLiteral("--loss"), demo("videoLoss.gif"), QStringLiteral("--blind"), demo("blind.gif")};
    }

    // Shared by every test in this class: holds Config.ini, fleet.json and whatever earlier runs
    // leave behind.
    QTemporaryDir m_programDir;
};

void LogoUpgradeCtlTest::initTestCase()
{
    // The runs here end at "Upgrade Success", as the Part's runs do: no check after the reboot.
    QFile config(m_programDir.filePath(QStringLiteral("Config.ini")));
    // A failed open or a write of zero bytes both fail the setup.
    QVERIFY(config.open(QIODevice::WriteOnly) && config.write("[UpgradeInfo]\nVerifySeconds=0\n") > 0);
    config.close();
    std::vector<SimDevice> d(DeviceCount);
    d[OkA].name = QStringLiteral("ok-a");
    d[OkB].name = QStringLiteral("ok-b");
    // Only the version differs from OkA, giving a second package name.
    d[OkB].extra = {{QStringLiteral("softwareVersion"), QStringLiteral("V2.0")}};
    d[Squashfs].name = QStringLiteral("squashfs");
    d[Squashfs].hardware = QStringLiteral("HW-S");
    // Its own model and squashfs, so its package is named HW-S and checked as squashfs.
    d[Squashfs].extra = {{QStringLiteral("fsType"), QStringLiteral("squashfs")}};
    d[WrongPassword].name = QStringLiteral("wrong-password");
    d[WrongPassword].extra = {{QStringLiteral("users"), QJsonObject{{QStringLiteral("admin"), QStringLiteral("x")}}}};
    d[Camera].name = QStringLiteral("camera");
    // The camera device is given type 0; failuresSetTheExitCode expects it absent from the output.
    d[Camera].extra = {{QStringLiteral("type"), 0}};
    d[NoRecord61].name = QStringLiteral("no-record-61");
    d[NoRecord61].behaviour = {{QStringLiteral("upgradeInfoError"), -10005}};
    // The fleet file is written here; the variables go to quillonctl's environment only.
    QVERIFY(writeFleet(m_programDir.filePath(QStringLiteral("fleet.json")), d));
}

void LogoUpgradeCtlTest::usageErrors_data()
{
    // Each row's arguments must be rejected with exit code 2 and stderr containing message.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString boot = demo("boot.jpg");
    // clang-format off
    QTest::newRow("no password")       << QStringList{"--boot", boot, "--all"} << "--password";
    // An empty password counts as given; what is missing is --all or --ip.
    QTest::newRow("no device choice")  << QStringList{"--boot", boot, "--password", ""} << "--all or --ip";
    QTest::newRow("out without mode")  << QStringList{"--boot", boot, "--password", "", "--all", "--out", "/tmp/x"}
                                       << "--programs-only and --out DIR go together";
    QTest::newRow("OEMID on programs") << QStringList{"--boot", boot, "--password", "", "--all", "--programs-only",
                                                      "--out", "/tmp/x", "--oemid"} << "--oemid goes with a Modify run";
    QTest::newRow("repeat alone")      << QStringList{"--boot", boot, "--password", "", "--all", "--allow-repeat"}
                                       << "--allow-repeat needs --oemid";
    QTest::newRow("cap no number")     << QStringList{"--boot", boot, "--password", "", "--all", "--max-transfers", "x"}
                                       << "--max-transfers wants a number";
    // --spacing-ms 0 with no --max-transfers is refused.
    QTest::newRow("no spacing, no cap") << QStringList{"--boot", boot, "--password", "", "--all", "--spacing-ms", "0"}
                                       << "--spacing-ms 0 needs a transfer cap";
    // clang-format on
}

void LogoUpgradeCtlTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ProcessRun r = ctl(QStringList{QStringLiteral("logo-upgrade")} + arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
}

void LogoUpgradeCtlTest::failingPictureStartsNothing()
{
    // videoLoss.gif as the boot picture fails the picture check. The run stops before any device,
    // with exit 1, empty stdout and no Logo folder.
    const ProcessRun r = ctl({QStringLiteral("logo-upgrade"), QStringLiteral("--boot"), demo("videoLoss.gif"),
                              QStringLiteral("--password"), QString(), QStringLiteral("--all")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Boot logo is abnormal"), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFileInfo::exists(m_programDir.filePath(QStringLiteral("Logo"))));
}

void LogoUpgradeCtlTest::programsOnlyLeavesOneVerifiedPackagePerDevice()
{
    QTemporaryDir out;
    // Three devices chosen by a comma-joined --ip list. Packages go to out instead of the program
    // dir.
    const ProcessRun r = ctl(QStringList{QStringLiteral("logo-upgrade")} + pictures() +
                             QStringList{QStringLiteral("--password"), QString(), QStringLiteral("--programs-only"),
                                         QStringLiteral("--out"), out.path(), QStringLiteral("--ip"),
                                         QStringList{ip(OkA), ip(OkB), ip(Squashfs)}.join(QLatin1Char(','))});
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    QVERIFY2(r.out.contains("3 of 3 devices with a package"), r.out.constData());
    const QStringList packages = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    // Sorted by name. The two HW-A packages differ only in version; the squashfs device has its
    // own model.
    QCOMPARE(packages, QStringList({"HW-A_V1.0_2021-01-01_Logo.bin", "HW-A_V2.0_2021-01-01_Logo.bin",
                                    "HW-S_V1.0_2021-01-01_Logo.bin"}));
    // Each device's final line names its package in DIR.
    for (const QString &package : packages)
        QVERIFY2(r.out.contains("  " + QDir(out.path()).filePath(package).toUtf8() + '\n'), r.out.constData());
    if (!missingPeers().isEmpty())
        QSKIP(qPrintable(QStringLiteral("peer tools missing: ") + missingPeers().join(QLatin1Char(' '))));
    for (const QString &package : packages) {
        QString fs;
        const QString refusal = checkPackageWithPeers(QDir(out.path()).filePath(package), &fs);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        // HW-S packages must check as squashfs, the others as cramfs.
        QCOMPARE(fs, package.startsWith(QLatin1String("HW-S")) ? QStringLiteral("squashfs") : QStringLiteral("cramfs"));
    }
}

void LogoUpgradeCtlTest::modifyPushesOnePackage()
{
    // Paced by a cap of one transfer alone, as a large site runs.
    const ProcessRun r = ctl(QStringList{QStringLiteral("logo-upgrade")} + pictures() +
                             QStringList{QStringLiteral("--password"), QString(), QStringLiteral("--spacing-ms"),
                                         QStringLiteral("0"), QStringLiteral("--max-transfers"), QStringLiteral("1"),
                                         QStringLiteral("--ip"), ip(OkA) + QLatin1Char(',') + ip(OkB)});
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    for (int device : {OkA, OkB}) {
        // One line per device: OK, spaces, the escaped address, spaces, then Upgrade Success,
        // matched line by line.
        const QRegularExpression line(
            QStringLiteral("^OK +%1 +Upgrade Success$").arg(QRegularExpression::escape(ip(device))),
            QRegularExpression::MultilineOption);
        QVERIFY2(line.match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());
    }
    QVERIFY2(r.out.contains("2 of 2 devices given the logo"), r.out.constData());
    // One package for the run, from the first device, in LogoBinTmp.
    QCOMPARE(QDir(m_programDir.filePath(QStringLiteral("LogoBinTmp"))).entryList(QDir::Files),
             QStringList({"HW-A_Logo.bin"}));
}

void LogoUpgradeCtlTest::failuresSetTheExitCode()
{
    QTemporaryDir out;
    const ProcessRun r = ctl(QStringList{QStringLiteral("logo-upgrade")} + pictures() +
                             QStringList{QStringLiteral("--password"), QString(), QStringLiteral("--programs-only"),
                                         QStringLiteral("--out"), out.path(), QStringLiteral("--all")});
    // Any failed device makes the exit code 1, even though packages were made for the others.
    QCOMPARE(r.exitCode, 1);
    // Cameras are not listed on the logo tab, so not here either.
    QVERIFY2(!r.out.contains(ip(Camera).toUtf8() + ' '), r.out.constData());
    const QList<QPair<int, QString>> failures = {
        {WrongPassword, QStringLiteral("Password is error  [login-failed]")},
        {NoRecord61, QStringLiteral("Get Upgrade information failed,ErrorCode:-10005  [package-failed]")}};
    for (const auto &failure : failures) {
        const QRegularExpression line(
            QStringLiteral("^FAIL +%1 +%2$")
                .arg(QRegularExpression::escape(ip(failure.first)), QRegularExpression::escape(failure.second)),
            QRegularExpression::MultilineOption);
        QVERIFY2(line.match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());
    }
    // The camera is not counted: five devices are listed, and three of them (OkA, OkB, Squashfs)
    // got a package.
    QVERIFY2(r.out.contains("3 of 5 devices with a package"), r.out.constData());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 3);
}

void LogoUpgradeCtlTest::oemidOnTheLogoRun()
{
    // The same OEMID step as the other tabs, with the logo tab's texts, then the logo.
    const ProcessRun db = ctl({QStringLiteral("license-db"), QStringLiteral("--oemid"), QStringLiteral("VEL42"),
                               QStringLiteral("--out"), m_programDir.filePath(QStringLiteral("license.db"))});
    QVERIFY2(db.exitCode == 0, (db.out + db.err).constData());
    const ProcessRun r = ctl(QStringList{QStringLiteral("logo-upgrade")} + pictures() +
                             QStringList{QStringLiteral("--password"), QString(), QStringLiteral("--oemid"),
                                         QStringLiteral("--ip"), ip(OkA)});
    // Removed right after the run and before the checks, so a failing check cannot leave it behind
    // for later tests.
    QFile::remove(m_programDir.filePath(QStringLiteral("license.db")));
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    QVERIFY2(r.out.contains(ip(OkA).toUtf8() + ": Set OEMID Success"), r.out.constData());
    QVERIFY2(r.out.contains(ip(OkA).toUtf8() + ": Upgrade Success"), r.out.constData());
    const QStringList records =
        QDir(m_programDir.filePath(QStringLiteral("oemidupload/unupload"))).entryList(QDir::Files);
    QCOMPARE(records.size(), 1);
}

void LogoUpgradeCtlTest::demoPicturesOnTheDemoFleet()
{
    // What a newcomer does in the window: the LogoDemo pictures to two demo recorders of one
    // model (Modify builds one package from the first), either side of the app link date.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A program dir of its own. The copied Config.ini keeps this run ending at Upgrade Success as
    // well.
    QTemporaryDir programDir;
    QVERIFY(QFile::copy(m_programDir.filePath(QStringLiteral("Config.ini")),
                        programDir.filePath(QStringLiteral("Config.ini"))));
    env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), programDir.path());
    // The fleet is named :demo instead of pointing at this test's fleet file.
    env.insert(QStringLiteral("VANTRY_FLEET"), QStringLiteral(":demo"));
    env.insert(QStringLiteral("VANTRY_STATE"), QStringLiteral("-"));
    QStringList arguments{QStringLiteral("logo-upgrade")};
    for (const char *picture : {"boot.jpg", "shutdown.jpg", "videoLoss.gif", "blind.gif"})
        QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_BIN_DIR "/LogoDemo/") + QLatin1String(picture)), picture);
    arguments << QStringLiteral("--boot") << QStringLiteral(QUILLON_BIN_DIR "/LogoDemo/boot.jpg")
              << QStringLiteral("--close") << QStringLiteral(QUILLON_BIN_DIR "/LogoDemo/shutdown.jpg")
              << QStringLiteral("--loss") << QStringLiteral(QUILLON_BIN_DIR "/LogoDemo/videoLoss.gif")
              << QStringLiteral("--blind") << QStringLiteral(QUILLON_BIN_DIR "/LogoDemo/blind.gif")
              << QStringLiteral("--android") << QStringLiteral("https://play.example/app") << QStringLiteral("--ios")
              << QStringLiteral("id1") << QStringLiteral("--password") << QString() << QStringLiteral("--ip")
              << QStringLiteral("192.168.1.34,192.168.1.35");
    // runProgram is called directly because ctl would point quillonctl at this class's program dir
    // and fleet.
    const ProcessRun r = runProgram(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), arguments, false, env);
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    QVERIFY2(r.out.contains("2 of 2 devices given the logo"), r.out.constData());
}

QTEST_GUILESS_MAIN(LogoUpgradeCtlTest)
#include "tst_logo_upgrade_ctl.moc"
