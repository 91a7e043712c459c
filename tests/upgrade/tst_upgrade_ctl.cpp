// quillonctl upgrade as a production script runs it: its usage errors, its lines per device
// and its exit code against a small simulated LAN.

#include "FleetFixture.h"
#include "ZipFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts quillonctl as a child process against a simulated fleet and checks its exit codes, its
// standard output and error, its JSON event lines and its report files.
class TestUpgradeCtl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void newcomerMessages_data();
    void newcomerMessages();
    void licenseDbReadsBack();
    void reportJsonAndRetry();
    void liveViewEndsOnItsFinalFrame();
    void demoRunsTheMainJob();
    void provisionReport();
    void finalTextIsTheRowsLast_data();
    void finalTextIsTheRowsLast();

private:
    // Holds the fleet, both programs and Config.ini for every test in the class; removed when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // The HW-A program, put after "--program" in most runs.
    QString m_program;
};

void TestUpgradeCtl::initTestCase()
{
    std::vector<SimDevice> devices(4);
    devices[0].name = QStringLiteral("ok");
    devices[1].name = QStringLiteral("locked");
    devices[1].behaviour = {{QStringLiteral("loginError"), -11303}};
    devices[2].name = QStringLiteral("ok2");
    devices[3].name = QStringLiteral("other-hardware");
    devices[3].hardware = QStringLiteral("HW-B");
    // Every later test depends on this fleet file.
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), devices));
    m_program = m_dir.filePath(QStringLiteral("HW-A.bin"));
    // A 16 KiB program marked for HW-A; HW-B gets its own below.
    QVERIFY(writeProgram(m_program, "HW-A", 16 * 1024));
    QVERIFY(writeProgram(m_dir.filePath(QStringLiteral("HW-B.bin")), "HW-B", 16 * 1024));
    // Set in this process's environment, so every quillonctl the tests start without an
    // environment of their own finds the programs and Config.ini here.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    // The runs here end at "Upgrade Success", as the Part's runs do: no check after the reboot.
    QFile config(m_dir.filePath(QStringLiteral("Config.ini")));
    // The write must put at least one byte, or the settings do not take effect.
    QVERIFY(config.open(QIODevice::WriteOnly) && config.write("[UpgradeInfo]\nVerifySeconds=0\n") > 0);
}

void TestUpgradeCtl::runs_data()
{
    // The options follow "upgrade --program P" with P the HW-A program; an option list may add a
    // second --program.
    QTest::addColumn<QStringList>("options"); // after "upgrade --program P"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");  // expected among standard output
    QTest::addColumn<QStringList>("absent"); // lines standard output must not hold

    // clang-format off
    QTest::newRow("every device upgraded")
        << QStringList{"--password", "", "--ip", "10.0.0.10,10.0.0.12"} << 0
        << QStringList{"10.0.0.10: Login Success", "OK    10.0.0.10  Upgrade Success", "OK    10.0.0.12  Upgrade Success",
                       "2 of 2 devices upgraded"} << QStringList{};
    // Exit code 1 as soon as any device fails, with each failure's text and outcome kind in
    // brackets.
    QTest::newRow("failures decided by outcomes, the others upgraded")
        << QStringList{"--password", "", "--all"} << 1
        << QStringList{"10.0.0.11: The user is locked", "FAIL  10.0.0.11  The user is locked  [login-failed]",
                       "OK    10.0.0.10  Upgrade Success", "OK    10.0.0.12  Upgrade Success",
                       "FAIL  10.0.0.13  Invalid hardware  [hardware-mismatch]", "2 of 4 devices upgraded"} << QStringList{};
    // A hardware mismatch alone still gives exit code 1.
    QTest::newRow("one hardware mismatch alone")
        << QStringList{"--password", "", "--ip", "10.0.0.13"} << 1
        << QStringList{"FAIL  10.0.0.13  Invalid hardware  [hardware-mismatch]", "0 of 1 devices upgraded"} << QStringList{};
    // A second program: the other hardware's device gets it.
    QTest::newRow("a program per hardware")
        << QStringList{"--program", m_dir.filePath("HW-B.bin"), "--password", "", "--all"} << 1
        << QStringList{"OK    10.0.0.10  Upgrade Success", "OK    10.0.0.13  Upgrade Success", "3 of 4 devices upgraded"}
        << QStringList{"Invalid hardware"};
    // An address not in the fleet is a run failure (1), not a command-line error (2).
    QTest::newRow("address not found") << QStringList{"--password", "", "--ip", "10.9.9.9"} << 1 << QStringList{} << QStringList{};
    // Code 2 marks a wrong command line: no selection, both selections, no password, or
    // --allow-repeat without --oemid.
    QTest::newRow("no selection")      << QStringList{"--password", ""} << 2 << QStringList{} << QStringList{};
    QTest::newRow("both selections")   << QStringList{"--password", "", "--all", "--ip", "10.0.0.10"} << 2 << QStringList{} << QStringList{};
    QTest::newRow("no password")       << QStringList{"--all"} << 2 << QStringList{} << QStringList{};
    QTest::newRow("repeat without OEMID") << QStringList{"--password", "", "--all", "--allow-repeat"} << 2 << QStringList{} << QStringList{};
    // --oemid with no OEMID source passes the command-line checks and fails the run with code 1.
    QTest::newRow("OEMID without a source") << QStringList{"--password", "", "--all", "--oemid"} << 1 << QStringList{} << QStringList{};
    // Plain lines: stage changes, and a progress figure only when it reaches the next 10 %.
    QTest::newRow("plain lines in steps")
        << QStringList{"--password", "", "--ip", "10.0.0.10"} << 0
        << QStringList{"10.0.0.10: Login Success", "10.0.0.10: Upgrade Progress: 10", "10.0.0.10: Upgrade Progress: 100"}
        << QStringList{"10.0.0.10: Upgrade Progress: 5\n", "10.0.0.10: Upgrade Progress: 15\n"};
    // The trailing newline makes "Progress: 5" miss "Progress: 50" or "Progress: 55", so only the
    // exact 5 and 15 lines count; without --verbose those must be absent.
    QTest::newRow("verbose keeps every line")
        << QStringList{"--password", "", "--ip", "10.0.0.10", "--verbose"} << 0
        << QStringList{"10.0.0.10: Upgrade Progress: 5\n", "10.0.0.10: Upgrade Progress: 15\n"} << QStringList{};
    // clang-format on
}

// Only standard output is searched; each listed line must appear, each absent one must not.
void TestUpgradeCtl::runs()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    QProcess ctl;
    ctl.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"),
              QStringList{QStringLiteral("upgrade"), QStringLiteral("--program"), m_program} + options);
    // Gives the whole run up to 60 seconds.
    QVERIFY(ctl.waitForFinished(60000));
    const QString output = QString::fromUtf8(ctl.readAllStandardOutput());
    QCOMPARE(ctl.exitCode(), exitCode);
    for (const QString &line : lines)
        QVERIFY2(output.contains(line), qPrintable(output));
    for (const QString &line : absent)
        QVERIFY2(!output.contains(line), qPrintable(output));
}

// Each row is one command line, its exit code and one text expected in standard output or error.
void TestUpgradeCtl::newcomerMessages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // among standard output and error

    // clang-format off
    QTest::newRow("a command's own help")     << QStringList{"upgrade", "--help"} << 0 << "Usage: quillonctl upgrade (--program FILE ... | --programs DIR)";
    QTest::newRow("help names environment")   << QStringList{"search", "--help"} << 0 << "VANTRY_STATE";
    QTest::newRow("help names exit codes")    << QStringList{"--help"} << 0 << "2    the command line is wrong";
    QTest::newRow("a skipped device is done") << QStringList{"provision", "--help"} << 0 << "or was skipped with nothing";
    QTest::newRow("a stop by Ctrl-C")         << QStringList{"demo", "--help"} << 0 << "130  a device run was stopped by Ctrl-C";
    // An option name is not taken as the value of the option before it.
    QTest::newRow("an option as a value")     << QStringList{"upgrade", "--program", "p.bin", "--password", "--all"} << 2 << "option --password needs a value, but --all follows it";
    QTest::newRow("missing options named")    << QStringList{"upgrade", "--all"} << 2 << "missing options --program, --password";
    QTest::newRow("program file not found")   << QStringList{"upgrade", "--program", "/nonexistent/p.bin", "--password", "", "--all"} << 1 << "The program file /nonexistent/p.bin does not exist";
    QTest::newRow("a cap that is no number")  << QStringList{"upgrade", "--program", "p.bin", "--password", "", "--all", "--max-transfers", "x"} << 2 << "--max-transfers wants a number";
    QTest::newRow("a spacing that is no number") << QStringList{"upgrade", "--program", "p.bin", "--password", "", "--all", "--spacing-ms", "-1"} << 2 << "--spacing-ms wants a number of milliseconds from 0 to 60000";
    // A spacing of 0 needs a transfer cap, and a cap of 0 counts as none.
    QTest::newRow("no spacing without a cap")  << QStringList{"upgrade", "--program", "p.bin", "--password", "", "--all", "--spacing-ms", "0"} << 2 << "--spacing-ms 0 needs a transfer cap";
    QTest::newRow("no spacing with a cap of 0") << QStringList{"upgrade", "--program", "p.bin", "--password", "", "--all", "--spacing-ms", "0", "--max-transfers", "0"} << 2 << "--spacing-ms 0 needs a transfer cap";
    // With a cap of 4 the spacing check passes, and the run stops later at the missing program
    // file with code 1.
    QTest::newRow("no spacing with a cap")     << QStringList{"upgrade", "--program", "/nonexistent/p.bin", "--password", "", "--all", "--spacing-ms", "0", "--max-transfers", "4"} << 1 << "The program file /nonexistent/p.bin does not exist";
    QTest::newRow("search shows the hardware") << QStringList{"search"} << 0 << "HW-A";
    // Giving the same program twice names one hardware twice: a command-line error.
    QTest::newRow("two programs for one hardware") << QStringList{"upgrade", "--program", m_program, "--program", m_program, "--password", "", "--all"} << 2
                                                   << m_program + " and " + m_program + " are both for hardware HW-A: give one program per hardware";
    // clang-format on
}

// Reads both streams, since usage errors and help text may go to either.
void TestUpgradeCtl::newcomerMessages()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QProcess ctl;
    ctl.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), args);
    QVERIFY(ctl.waitForFinished(60000));
    const QString output = QString::fromUtf8(ctl.readAllStandardOutput() + ctl.readAllStandardError());
    QCOMPARE(ctl.exitCode(), exitCode);
    QVERIFY2(output.contains(text), qPrintable(output));
    // Trace lines only with --verbose.
    QVERIFY2(!output.contains(QLatin1String("search device:")), qPrintable(output));
}

// The database a newcomer writes for OEMID work is one the program reads.
void TestUpgradeCtl::licenseDbReadsBack()
{
    // Writes a license database with one OEMID and reads it back through oemid-source.
    const QString db = m_dir.filePath(QStringLiteral("try.db"));
    const QString ctl = QStringLiteral(QUILLON_BIN_DIR "/quillonctl");
    QCOMPARE(QProcess::execute(ctl, {QStringLiteral("license-db"), QStringLiteral("--oemid"), QStringLiteral("VEL09"),
                                     QStringLiteral("--out"), db}),
             0);
    QProcess read;
    read.start(ctl, {QStringLiteral("oemid-source"), QStringLiteral("--db"), db});
    QVERIFY(read.waitForFinished(30000));
    QCOMPARE(read.exitCode(), 0);
    // Only the first two lines are compared: "ok", then the OEMID.
    QCOMPARE(QString::fromUtf8(read.readAllStandardOutput()).split(QLatin1Char('\n')).mid(0, 2),
             (QStringList{QStringLiteral("ok"), QStringLiteral("VEL09")}));
    // A 32-character OEMID is refused with exit code 1.
    QCOMPARE(QProcess::execute(ctl, {QStringLiteral("license-db"), QStringLiteral("--oemid"),
                                     QString(32, QLatin1Char('A')), QStringLiteral("--out"), db}),
             1);
}

// A run with --json and --report, then a run of the devices that failed in that report.
void TestUpgradeCtl::reportJsonAndRetry()
{
    // The first run, over all four devices with JSON lines and a CSV report, fails on the locked
    // device and the HW-B device.
    const QString report = m_dir.filePath(QStringLiteral("run.csv"));
    const QString ctl = QStringLiteral(QUILLON_BIN_DIR "/quillonctl");
    QProcess first;
    first.start(ctl, {"upgrade", "--program", m_program, "--password", "", "--all", "--json", "--report", report});
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 1);
    QList<QJsonObject> events;
    // Every non-empty line must parse as one JSON object.
    for (const QByteArray &line : first.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument event = QJsonDocument::fromJson(line);
        QVERIFY2(event.isObject(), line.constData()); // every line is one JSON object
        events << event.object();
    }
    QVERIFY(!events.isEmpty());
    // The last event is the summary: 4 devices, 2 failed, and the report path given.
    const QJsonObject summary = events.last();
    QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
    QCOMPARE(summary.value("devices").toInt(), 4);
    QCOMPARE(summary.value("failed").toInt(), 2);
    QCOMPARE(summary.value("report").toString(), report);
    int ended = 0;
    for (const QJsonObject &event : events)
        ended += event.value("event").toString() == QLatin1String("ended") ? 1 : 0;
    // One "ended" event per device.
    QCOMPARE(ended, 4);

    // The report names the devices: with --all or alone, the retry takes its failed ones.
    for (const QStringList &selection : {QStringList{"--all"}, QStringList{}}) {
        QProcess retry;
        retry.start(ctl, QStringList{"upgrade", "--program", m_program, "--password", "", "--retry-failed", report} +
                             selection);
        QVERIFY(retry.waitForFinished(60000));
        const QString output = QString::fromUtf8(retry.readAllStandardOutput() + retry.readAllStandardError());
        QVERIFY2(retry.exitCode() == 1, qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("FAIL  10.0.0.11  The user is locked")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("FAIL  10.0.0.13  Invalid hardware")), qPrintable(output));
        // Both fail again, so none of the two is upgraded.
        QVERIFY2(output.contains(QLatin1String("0 of 2 devices upgraded")), qPrintable(output));
    }
}

// On a terminal the run is a view redrawn in place; its last frame shows every device ended.
void TestUpgradeCtl::liveViewEndsOnItsFinalFrame()
{
    // forkpty gives the child a terminal as its output, so quillonctl draws its live view rather
    // than plain lines.
    const QByteArray ctl = QByteArrayLiteral(QUILLON_BIN_DIR "/quillonctl");
    const QByteArray program = QFile::encodeName(m_program);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    // The child replaces itself with quillonctl; exit code 127 means the exec failed.
    if (child == 0) {
        ::execl(ctl.constData(), "quillonctl", "upgrade", "--program", program.constData(), "--password", "", "--ip",
                "10.0.0.10,10.0.0.12", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    QByteArray shown;
    char buffer[4096];
    for (;;) {
        // A read error or end of file both end the loop, which covers either way the terminal
        // closes after the child exits.
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // the terminal closes with the program
        shown.append(buffer, static_cast<qsizetype>(got));
    }
    ::close(terminal);
    int status = 0;
    // Reaps the child so its exit status can be checked.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, shown.constData());
    const QString output = QString::fromUtf8(shown);
    // The last "Queued " starts the final frame of the redrawn view.
    const qsizetype last = output.lastIndexOf(QLatin1String("Queued "));
    QVERIFY2(last >= 0, qPrintable(output));
    // Cut at the next newline; with none, the negative length makes mid take the rest of the
    // output.
    const QString frame = output.mid(last, output.indexOf(QLatin1Char('\n'), last) - last);
    // Both devices succeeded and nothing is queued or running.
    QVERIFY2(frame.startsWith(QStringLiteral("Queued 0 · Running 0 · Succeeded 2 · Failed 0")), qPrintable(frame));
}

// Without a display the main job runs headless: every device with its hardware's sample. The
// samples come with the program (beside the binary, or in the installed share folder), so the
// demo finds them whatever folder QUILLON_PROGRAM_DIR names.
void TestUpgradeCtl::demoRunsTheMainJob()
{
    // Three devices of two hardware types, one of which refuses login. demo supplies each
    // hardware's sample program itself.
    std::vector<SimDevice> devices(3);
    devices[0].name = QStringLiteral("nvr");
    devices[0].hardware = QStringLiteral("HI3536-NVR-16CH");
    devices[1].name = QStringLiteral("dvr");
    devices[1].hardware = QStringLiteral("HI3520D-DVR-8CH");
    devices[2].name = QStringLiteral("locked");
    devices[2].hardware = QStringLiteral("HI3520D-DVR-8CH");
    devices[2].behaviour = {{QStringLiteral("loginError"), -11303}};
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("demo-fleet.json")), devices));
    QProcess demo;
    demo.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), {QStringLiteral("demo")});
    qputenv("VANTRY_FLEET", QFile::encodeName(m_dir.filePath(QStringLiteral("fleet.json"))));
    QVERIFY(demo.waitForFinished(60000));
    const QString output = QString::fromUtf8(demo.readAllStandardOutput() + demo.readAllStandardError());
    // The locked device failed: the demo exits as every device command does when one failed.
    QVERIFY2(demo.exitCode() == 1, qPrintable(output));
    // The demo writes no samples folder into the program directory.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("samples"))));
    QVERIFY2(output.contains(QLatin1String("2 of 3 devices upgraded")), qPrintable(output));
    // The demo's report is written under the program directory's reports folder, with a name
    // starting "demo-".
    QVERIFY2(output.contains(QLatin1String("Report: ") + m_dir.filePath(QStringLiteral("reports/demo-"))),
             qPrintable(output));
    // The window's program named at the end is there, though the program directory is elsewhere.
    const QRegularExpressionMatch window =
        QRegularExpression(QStringLiteral("The window: run (\\S+) where there is a display")).match(output);
    QVERIFY2(window.hasMatch(), qPrintable(output));
    QVERIFY2(QFileInfo(window.captured(1)).isExecutable(), qPrintable(window.captured(1)));
}

// The OEMID pass takes the same run options: JSON lines and a report of its outcomes.
void TestUpgradeCtl::provisionReport()
{
    // Gives provision a license database in the program directory to draw OEMIDs from.
    const QString ctl = QStringLiteral(QUILLON_BIN_DIR "/quillonctl");
    QCOMPARE(QProcess::execute(ctl, {"license-db", "--oemid", "VEL09", "--out", m_dir.filePath("license.db")}), 0);
    const QString report = m_dir.filePath(QStringLiteral("provision.json"));
    QProcess pass;
    pass.start(ctl, {"provision", "--json", "--report", report});
    QVERIFY(pass.waitForFinished(60000));
    // Trimmed so the last line is the summary, not an empty line.
    const QList<QByteArray> lines = pass.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
    QCOMPARE(summary.value("devices").toInt(), 4);
    // Of the four devices only the locked one fails.
    QCOMPARE(summary.value("failed").toInt(), 1); // the locked user
    QCOMPARE(pass.exitCode(), 1);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report file lists every device, failed or not.
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray().size(), 4);
}

// Each row runs one command against a single device with a given Config.ini and checks the kind,
// text and SDK code its end reports.
void TestUpgradeCtl::finalTextIsTheRowsLast_data()
{
    QTest::addColumn<QStringList>("command"); // the program's path added after "--program"
    QTest::addColumn<QByteArray>("config");   // Config.ini
    QTest::addColumn<QJsonObject>("device");  // the one device's own members and behaviour
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sdkCode");

    // A device whose IP change fails with -11401.
    const QJsonObject needsReboot{{"behaviour", QJsonObject{{"ipChange", -11401}}}};
    const QJsonObject holdsOemid{{"oemid", "VEL02"}};
    // Ends with "--program" so the test appends the HW-A program's path.
    const QStringList upgrade{"upgrade", "--password", "", "--all", "--program"};
    // clang-format off
    QTest::newRow("provision: the IP change needs a reboot")
        << QStringList{"provision"} << QByteArray("[UpgradeInfo]\nModifyIP=1\n") << needsReboot
        << "ip-change-failed" << "Need Reboot" << -11401;
    // Same case through upgrade; VerifySeconds=0 keeps the run from checking the device after the
    // reboot.
    QTest::newRow("upgrade: the IP change needs a reboot")
        << upgrade << QByteArray("[UpgradeInfo]\nModifyIP=1\nVerifySeconds=0\n") << needsReboot
        << "ip-change-failed" << "Need Reboot" << -11401;
    // A device that already holds an OEMID ends with SDK code 0 though its outcome is a failure.
    QTest::newRow("provision: the device holds an OEMID")
        << QStringList{"provision"} << QByteArray() << holdsOemid << "oemid-failed" << "OEMID Repeat(VEL02)" << 0;
    QTest::newRow("upgrade --oemid: the device holds an OEMID")
        << QStringList{"upgrade", "--oemid", "--password", "", "--all", "--program"} << QByteArray("[UpgradeInfo]\nVerifySeconds=0\n")
        << holdsOemid << "oemid-failed" << "OEMID Repeat(VEL02)" << 0;
    // clang-format on
}

// The device's end (its JSON line and its report row) shows the row's last text and the SDK
// code that ended it, whichever step wrote the text.
void TestUpgradeCtl::finalTextIsTheRowsLast()
{
    // Runs in its own temporary folder with its own fleet, Config.ini and license database, passed
    // to the children through an explicit environment.
    QFETCH(QStringList, command);
    QFETCH(QByteArray, config);
    QFETCH(QJsonObject, device);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, sdkCode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The device's JSON becomes both its behaviour and its extra members; behaviour is then
    // removed from the extras so it is given only once.
    SimDevice one{QStringLiteral("one"), QStringLiteral("HW-A"), device.value("behaviour").toObject(), device};
    one.extra.remove(QStringLiteral("behaviour"));
    // VANTRY_FLEET is put back after writeFleet, so this one-device fleet reaches only the child
    // processes below, through env.
    const QByteArray fleetBefore = qgetenv("VANTRY_FLEET");
    QVERIFY(writeFleet(dir.filePath(QStringLiteral("fleet.json")), {one}));
    qputenv("VANTRY_FLEET", fleetBefore);
    QFile ini(dir.filePath(QStringLiteral("Config.ini")));
    // An empty config writes 0 bytes, which equals its size and passes.
    QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(config) == config.size());
    ini.close();
    const QString ctl = QStringLiteral(QUILLON_BIN_DIR "/quillonctl");
    // Starts from this process's environment and points QUILLON_PROGRAM_DIR and VANTRY_FLEET at
    // this test's folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), dir.path());
    env.insert(QStringLiteral("VANTRY_FLEET"), dir.filePath(QStringLiteral("fleet.json")));
    QProcess source;
    source.setProcessEnvironment(env);
    // Every command here gets a license database holding VEL09.
    source.start(ctl, {"license-db", "--oemid", "VEL09", "--out", dir.filePath(QStringLiteral("license.db"))});
    QVERIFY(source.waitForFinished(60000) && source.exitCode() == 0);

    // Only command lists ending in "--program" get the program appended; "provision" takes none.
    if (command.last() == QLatin1String("--program"))
        command << m_program;
    const QString report = dir.filePath(QStringLiteral("report.json"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(ctl, command + QStringList{"--json", "--report", report});
    QVERIFY(run.waitForFinished(60000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
    QVERIFY2(run.exitCode() == 1, qPrintable(output));
    QJsonObject ended;
    // Lines that are not JSON give empty objects and are skipped; the last "ended" event is kept.
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value("event").toString() == QLatin1String("ended"))
            ended = event;
    }
    QVERIFY2(!ended.isEmpty(), qPrintable(output));
    QCOMPARE(ended.value("outcome").toString(), kind);
    QCOMPARE(ended.value("text").toString(), text);
    QCOMPARE(ended.value("sdkCode").toInt(), sdkCode);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report file holds exactly the one device, with the same text and code as its event.
    const QJsonArray devices = QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().toObject().value("statusText").toString(), text);
    QCOMPARE(devices.first().toObject().value("sdkCode").toInt(), sdkCode);
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestUpgradeCtl)
#include "tst_upgrade_ctl.moc"
