// quillonctl as a line runs it, as a process: the check after the upgrade, Ctrl-C while
// devices are queued and flashing (once, and twice), retries and --skip-current, and line mode
// (upgrade, logo, OEMID) over a LAN where devices are plugged in, with its daily log surviving
// kill -9.

#include "../upgrade/FleetFixture.h"
#include "../upgrade/ZipFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Each enumerator is a row of the simulated LAN and the index simIp turns into that device's
// address; Count is not a device but the size of the fleet, and line mode expects Count devices in
// all.
enum Device { Quick, RollsBack, SlowFlash, Queued1, Queued2, BusyOnce, Current, Late, Count };

// Every device here is HW-A, so the one program fits them all; only the options (rollback, slow
// flash, login fault, late appearance) and the current device's version tell them apart.
std::vector<SimDevice> fleet()
{
    std::vector<SimDevice> d(Count);
    // A 0.3 s reboot keeps the check after each upgrade short while still letting the device go
    // away and come back.
    const QJsonObject reboot{{"rebootSeconds", 0.3}};
    d[Quick] = {QStringLiteral("quick"), QStringLiteral("HW-A"), reboot, {}};
    // Comes back from its reboot on the old version, so the upgrade reports old-version, and in
    // line mode it fails only for the upgrade job, the one that names a version.
    d[RollsBack] = {
        QStringLiteral("rolls-back"), QStringLiteral("HW-A"), {{"rollsBack", true}, {"rebootSeconds", 0.3}}, {}};
    // Three seconds of flashing leave room to send Ctrl-C while it is still flashing and its
    // queued neighbours are still waiting.
    d[SlowFlash] = {QStringLiteral("slow-flash"), QStringLiteral("HW-A"), {{"flashSeconds", 3}}, {}};
    d[Queued1] = {QStringLiteral("queued-1"), QStringLiteral("HW-A"), reboot, {}};
    d[Queued2] = {QStringLiteral("queued-2"), QStringLiteral("HW-A"), reboot, {}};
    // The first login fails with error 7 once and the next one succeeds, so with --retries 2 the
    // run prints "try 2 of 3" and still ends well.
    d[BusyOnce] = {QStringLiteral("busy"),
                   QStringLiteral("HW-A"),
                   {{"loginError", 7}, {"faultTimes", 1}, {"rebootSeconds", 0.3}},
                   {}};
    // Already runs V2.0, the version in the program's InstallDesc, so --skip-current has nothing
    // to do on it.
    d[Current] = {QStringLiteral("current"), QStringLiteral("HW-A"), reboot, {{"softwareVersion", "V2.0"}}};
    // Answers only after a second, so line mode must keep searching the LAN to find it, which the
    // 1500 ms wait in the second shift relies on.
    d[Late] = {
        QStringLiteral("late"), QStringLiteral("HW-A"), {{"appearsAfterSeconds", 1.0}, {"rebootSeconds", 0.3}}, {}};
    return d;
}

// Maps an enumerator to the address the fleet file gives that row.
QString ip(Device d)
{
    return simIp(int(d));
}

} // namespace

// Drives the built quillonctl as a child process against the simulated fleet and checks its exit
// codes, its output lines, its reports and its line logs.
class TestRunCtl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void verifiedUpgrade();
    void ctrlCStopsInOrder_data();
    void ctrlCStopsInOrder();
    void retriesAndSkipCurrent();
    void lineModeDoesEachDeviceOnce_data();
    void lineModeDoesEachDeviceOnce();
    void lineModeStopWaitsForTheFlashingDevice_data();
    void lineModeStopWaitsForTheFlashingDevice();
    void lineUpgradeTakesEachHardwaresProgram();

private:
    // quillonctl on the test's LAN (fleet.json), or on the fleet file given.
    void start(QProcess &process, const QStringList &arguments, const QString &fleet = {});
    static bool waitForOutput(QProcess &process, const QString &text, int ms = 30000);
    // A line job's words and options, before line mode's own.
    QStringList lineJob(const QString &name) const;

    // Lives for the whole test case: fleet.json, program.bin, mixed.json and the programs folder
    // are shared by every test function.
    QTemporaryDir m_dir;
    // Replaced before every test function and data row, so reports, line logs, the license
    // database and line mode's "already running" guard never carry over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_programDir;
    QString m_program;
};

void TestRunCtl::initTestCase()
{
    // The fleet is written once; each process reads it again through VANTRY_FLEET.
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), fleet()));
    m_program = m_dir.filePath(QStringLiteral("program.bin"));
    // The program says hardware HW-A and version V2.0; V2.0 is the versionAfter the report expects
    // from a device that upgraded, and the version that makes the current device skippable.
    QVERIFY(writeZip(m_program, {{"InstallDesc", "{\"Hardware\":\"HW-A\",\"SoftwareVersion\":\"V2.0\"}"},
                                 {"romfs-x.cramfs.img", QByteArray(4096, 'p')}}));
}

void TestRunCtl::init()
{
    // QtTest calls init before each data row too, so each row gets an empty program folder; this
    // is why exactly one line-*.jsonl is expected later.
    m_programDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programDir->isValid());
}

void TestRunCtl::start(QProcess &process, const QStringList &arguments, const QString &fleet)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program folder (reports, line logs, license.db, factory records) at this test's
    // own directory.
    env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), m_programDir->path());
    // An empty fleet argument means the shared LAN; the mixed-hardware test passes its own file.
    env.insert(QStringLiteral("VANTRY_FLEET"), fleet.isEmpty() ? m_dir.filePath(QStringLiteral("fleet.json")) : fleet);
    env.insert(QStringLiteral("VANTRY_STATE"), QStringLiteral("-"));
    process.setProcessEnvironment(env);
    // QUILLON_BIN_DIR is a string literal from the build, so the path is joined at compile time.
    process.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), arguments);
    QVERIFY(process.waitForStarted());
}

// Reads standard output as it comes until it holds the text.
bool TestRunCtl::waitForOutput(QProcess &process, const QString &text, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // peek leaves the data in the buffer, so a later readAllStandardOutput still gets the
        // whole output; up to 16 MiB is searched each time.
        if (QString::fromUtf8(process.peek(16 << 20)).contains(text))
            return true;
        // Once the process has ended no more output can come, so waiting on would only burn the
        // timeout.
        if (process.state() != QProcess::Running)
            return false;
        // Blocks at most 200 ms, so the loop checks the text and the deadline about five times a
        // second.
        process.waitForReadyRead(200);
    }
    return false;
}

void TestRunCtl::verifiedUpgrade()
{
    QProcess ctl;
    const QString report = m_programDir->filePath(QStringLiteral("report.json"));
    // Two devices in one run with a 10 s check after the upgrade: one comes back on V2.0, the
    // other rolls back.
    start(ctl, {"upgrade", "--program", m_program, "--password", "", "--ip", ip(Quick) + "," + ip(RollsBack),
                "--verify-seconds", "10", "--report", report});
    QVERIFY(ctl.waitForFinished(60000));
    const QString output = QString::fromUtf8(ctl.readAllStandardOutput());
    // One failed device is enough to make the run exit with 1.
    QCOMPARE(ctl.exitCode(), 1);
    QVERIFY2(output.contains(QStringLiteral("OK    %1  Verified: V2.0").arg(ip(Quick))), qPrintable(output));
    QVERIFY2(
        output.contains(QStringLiteral("FAIL  %1  came back with the old version  [old-version]").arg(ip(RollsBack))),
        qPrintable(output));
    // The Part's texts came first.
    QVERIFY(output.contains(QStringLiteral("%1: Upgrade Success").arg(ip(Quick))));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report is a JSON object whose "devices" array holds one entry per device.
    const QJsonArray devices = QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray();
    QCOMPARE(devices.size(), 2);
    for (const QJsonValue &value : devices) {
        const QJsonObject device = value.toObject();
        const bool verified = device.value("ip").toString() == ip(Quick);
        // Both started on V1.0; only the quick one ends on V2.0 and carries a non-empty
        // "verified", and neither needed a second attempt.
        QCOMPARE(device.value("version").toString(), QStringLiteral("V1.0"));
        QCOMPARE(device.value("versionAfter").toString(), verified ? QStringLiteral("V2.0") : QStringLiteral("V1.0"));
        QCOMPARE(device.value("verified").toString().isEmpty(), !verified);
        QCOMPARE(device.value("attempts").toInt(), 1);
    }
}

void TestRunCtl::ctrlCStopsInOrder_data()
{
    QTest::addColumn<int>("presses");
    // One press lets the flashing device finish; a second press gives up waiting for it.
    QTest::newRow("once: the flashing device ends") << 1;
    QTest::newRow("twice: it is left flashing") << 2;
}

void TestRunCtl::ctrlCStopsInOrder()
{
    QFETCH(int, presses);
    QProcess ctl;
    const QString report = m_programDir->filePath(QStringLiteral("report.csv"));
    // --max-transfers 1 lets only slow-flash transfer, so the two others are still queued when the
    // signal comes.
    start(ctl, {"upgrade", "--program", m_program, "--password", "", "--ip",
                ip(SlowFlash) + "," + ip(Queued1) + "," + ip(Queued2), "--max-transfers", "1", "--verify-seconds", "0",
                "--report", report});
    // The signal must come once slow-flash is flashing; sent earlier it would find no device
    // flashing and the waiting message would not appear.
    QVERIFY(waitForOutput(ctl, QStringLiteral("%1: Upgrade Progress:").arg(ip(SlowFlash))));
    ::kill(static_cast<pid_t>(ctl.processId()), SIGINT);
    if (presses == 2) {
        // 300 ms lets the first press be handled before the second arrives, and is well inside the
        // three seconds of flashing.
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(ctl.processId()), SIGINT);
    }
    QVERIFY(ctl.waitForFinished(60000));
    const QString output = QString::fromUtf8(ctl.readAllStandardOutput());
    const QString errors = QString::fromUtf8(ctl.readAllStandardError());
    // A normal exit with 130 (128 + SIGINT) means the program handled the signal itself instead of
    // being killed by it.
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), 130);
    QVERIFY2(errors.contains(QStringLiteral("Waiting for 1 device(s) flashing, never cut off: %1").arg(ip(SlowFlash))),
             qPrintable(errors));
    // Devices that never started a transfer are cancelled, whichever number of presses.
    for (Device queued : {Queued1, Queued2})
        QVERIFY2(output.contains(QStringLiteral("STOP  %1  Cancelled").arg(ip(queued))), qPrintable(output));
    if (presses == 1) {
        QVERIFY2(output.contains(QStringLiteral("OK    %1  Upgrade Success").arg(ip(SlowFlash))), qPrintable(output));
    } else {
        QVERIFY2(
            errors.contains(QStringLiteral("Left while flashing (they finish on their own): %1").arg(ip(SlowFlash))),
            qPrintable(errors));
        // After two presses the last line for slow-flash is still its progress, with STOP in
        // front.
        QVERIFY2(output.contains(QStringLiteral("STOP  %1  Upgrade Progress:").arg(ip(SlowFlash))), qPrintable(output));
    }
    // The report is written in every case, one row per device.
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Three devices give four lines, one more than the device rows.
    QCOMPARE(file.readAll().count('\n'), 4);
}

void TestRunCtl::retriesAndSkipCurrent()
{
    QProcess ctl;
    // --retries 2 allows three tries; --json does not stop the retry notice from appearing on
    // standard output.
    start(ctl, {"upgrade", "--program", m_program, "--password", "", "--ip", ip(BusyOnce), "--retries", "2",
                "--verify-seconds", "0", "--json"});
    QVERIFY(ctl.waitForFinished(60000));
    QCOMPARE(ctl.exitCode(), 0);
    const QString output = QString::fromUtf8(ctl.readAllStandardOutput());
    QVERIFY2(output.contains(QStringLiteral("System is busying (try 2 of 3 in")), qPrintable(output));

    QProcess skip;
    // The device already runs the program's version, so --skip-current reports SKIP and exits with
    // 0.
    start(skip, {"upgrade", "--program", m_program, "--password", "", "--ip", ip(Current), "--skip-current",
                 "--verify-seconds", "0"});
    QVERIFY(skip.waitForFinished(60000));
    const QString skipped = QString::fromUtf8(skip.readAllStandardOutput());
    // Nothing to do on the device is no failure.
    QVERIFY2(skip.exitCode() == 0, qPrintable(skipped));
    QVERIFY2(skipped.contains(QStringLiteral("SKIP  %1  Already on V2.0; skipped").arg(ip(Current))),
             qPrintable(skipped));
    QVERIFY(!skipped.contains(QStringLiteral("Start Upgrade")));

    QProcess usage;
    // A --retries value that is not a number is a usage error, which exits with 2.
    start(usage, {"upgrade", "--program", m_program, "--password", "", "--all", "--retries", "x"});
    QVERIFY(usage.waitForFinished(60000));
    QCOMPARE(usage.exitCode(), 2);
}

QStringList TestRunCtl::lineJob(const QString &name) const
{
    // QUILLON_SOURCE_DIR is a build literal; the demo boot and shutdown pictures come from the
    // source tree.
    const QString logos = QStringLiteral(QUILLON_SOURCE_DIR "/logo/demo/");
    if (name == QLatin1String("upgrade"))
        return {name, "--program", m_program, "--password", ""};
    if (name == QLatin1String("logo-upgrade"))
        return {name, "--boot", logos + "boot.jpg", "--close", logos + "shutdown.jpg", "--password", ""};
    // Provision and any other job name take no options of their own.
    return {name};
}

void TestRunCtl::lineModeDoesEachDeviceOnce_data()
{
    QTest::addColumn<QStringList>("job");
    QTest::addColumn<bool>("rollbackFails");
    // The rollback only fails a job that names a version to come back with.
    QTest::newRow("upgrade") << lineJob("upgrade") << true;
    QTest::newRow("logo-upgrade") << lineJob("logo-upgrade") << false;
    QTest::newRow("provision") << lineJob("provision") << false;
}

void TestRunCtl::lineModeDoesEachDeviceOnce()
{
    QFETCH(QStringList, job);
    QFETCH(bool, rollbackFails);
    // For the upgrade job the rolls-back device fails for good: done is 8 - 1 = 7; for the other
    // jobs all 8 are done.
    const int failed = rollbackFails ? 1 : 0;
    const int done = int(Count) - failed;
    // Provision needs a license database in the program folder before line mode starts.
    if (job.first() == QLatin1String("provision")) {
        QProcess license;
        start(license, {"license-db", "--oemid", "VEL09", "--out", m_programDir->filePath("license.db")});
        QVERIFY(license.waitForFinished(30000));
        QCOMPARE(license.exitCode(), 0);
    }
    // A search every 0.2 s and two retries, so the busy device gets its second try within the
    // shift.
    QStringList arguments = QStringList{"line"} + job + QStringList{"--interval", "0.2", "--retries", "2"};
    // Provision is not given --verify-seconds; the other jobs wait up to 5 s for each device to
    // come back.
    if (job.first() != QLatin1String("provision"))
        arguments << "--verify-seconds"
                  << "5";
    QProcess line;
    start(line, arguments);
    // Every device of the LAN is done, the late one too, the busy one after a retry; the one
    // that rolls back fails for good where the job checks the version.
    QVERIFY2(waitForOutput(line, QStringLiteral("Done %1 · Failed %2 · Retrying 0 · Working 0").arg(done).arg(failed),
                           90000),
             line.peek(1 << 20).constData());

    // A second line mode on the same program folder refuses to start.
    QProcess second;
    // Same environment and program folder as the shift still running, so it must fail with 1 and
    // "already running".
    start(second, arguments);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("already running")));

    // kill -9: what the line log holds is not redone by the next shift.
    ::kill(static_cast<pid_t>(line.processId()), SIGKILL);
    QVERIFY(line.waitForFinished(30000));
    QDir reports(m_programDir->filePath(QStringLiteral("reports")));
    const QStringList logs = reports.entryList({QStringLiteral("line-*.jsonl")});
    // One shift per day writes one line log, whatever its number of runs.
    QCOMPARE(logs.size(), 1);
    // Each device is done once: one entry that says so per MAC, under the job's name.
    QFile log(reports.filePath(logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QMap<QString, int> doneByMac;
    for (const QByteArray &entry : log.readAll().split('\n')) {
        // Each line is a JSON object; the empty piece after the last newline parses to an empty
        // object and is skipped.
        const QJsonObject object = QJsonDocument::fromJson(entry).object();
        if (object.isEmpty())
            continue;
        QCOMPARE(object.value("job").toString(), job.first());
        if (object.value("done").toBool())
            ++doneByMac[object.value("mac").toString()];
    }
    // One key per device that was done and a count of one each: no device was done twice in the
    // first shift.
    QCOMPARE(doneByMac.size(), done);
    for (auto it = doneByMac.cbegin(); it != doneByMac.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));

    QProcess again;
    start(again, arguments);
    // The new shift reads today's log first and counts every device it already holds as done.
    QVERIFY(waitForOutput(again, QStringLiteral("%1 device(s) already done today").arg(done)));
    // Only a device that failed gets another chance in the new shift.
    if (failed > 0)
        QVERIFY(waitForOutput(again, QStringLiteral("Failed 1 · Retrying 0 · Working 0"), 60000));
    QTest::qWait(1500); // several searches more, the late device's appearance included
    ::kill(static_cast<pid_t>(again.processId()), SIGINT);
    QVERIFY(again.waitForFinished(30000));
    QCOMPARE(again.exitCode(), 130);
    const QString output = QString::fromUtf8(again.readAllStandardOutput());
    // Only failed devices are taken up again: none for logo-upgrade and provision, the rolls-back
    // one for upgrade.
    QCOMPARE(output.count(QStringLiteral("taken up")), failed);
    if (failed > 0)
        QVERIFY2(
            output.contains(QStringLiteral("%1 [").arg(ip(RollsBack)) + QStringLiteral("00:12:41:c0:00:01]: taken up")),
            qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("Report: ")));
    if (job.first() == QLatin1String("provision")) {
        // One factory record per device over both shifts, each MAC once.
        QDir records(m_programDir->filePath(QStringLiteral("oemidupload/unupload")));
        QStringList macs;
        for (const QString &name : records.entryList({QStringLiteral("*.log")})) {
            QFile file(records.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const QByteArray &record : file.readAll().split('\n')) {
                if (!record.isEmpty())
                    macs << QString::fromLatin1(record.split(',').value(1));
            }
        }
        QCOMPARE(macs.size(), done);
        // As many records as done devices and all of them distinct: the second shift provisioned
        // nobody again.
        QCOMPARE(QSet<QString>(macs.cbegin(), macs.cend()).size(), done);
    }
}

void TestRunCtl::lineModeStopWaitsForTheFlashingDevice_data()
{
    QTest::addColumn<QStringList>("job");
    QTest::newRow("upgrade") << lineJob("upgrade");
    QTest::newRow("logo-upgrade") << lineJob("logo-upgrade");
}

// Ctrl-C while a device flashes: the shift waits for it and then ends by itself.
void TestRunCtl::lineModeStopWaitsForTheFlashingDevice()
{
    QFETCH(QStringList, job);
    QProcess line;
    // Without --retries or a check after the upgrade, a device is done as soon as its job ends.
    start(line, QStringList{"line"} + job + QStringList{"--interval", "0.2", "--verify-seconds", "0"});
    // A device taken up after the slow one is done while the slow one flashes for seconds.
    QVERIFY2(waitForOutput(line, QStringLiteral("DONE     %1 [").arg(ip(Queued2)), 60000),
             line.peek(1 << 20).constData());
    ::kill(static_cast<pid_t>(line.processId()), SIGINT);
    // After one Ctrl-C the shift waits for the flashing device, then ends by itself with 130.
    QVERIFY(line.waitForFinished(30000));
    QCOMPARE(line.exitCode(), 130);
    const QString errors = QString::fromUtf8(line.readAllStandardError());
    QVERIFY2(
        errors.contains(QStringLiteral("Waiting for 1 device(s) flashing, never cut off: %1 [").arg(ip(SlowFlash))),
        qPrintable(errors));
    const QString output = QString::fromUtf8(line.readAllStandardOutput());
    // The slow device was finished after the stop, not cut off.
    QVERIFY2(output.contains(QStringLiteral("DONE     %1 [").arg(ip(SlowFlash))), qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("Report: ")));
}

// A line of mixed hardware with a program for two of them: each device gets its own hardware's
// program (another one's would fail it with "Invalid hardware"), the third ends with a clear
// reason and is not retried; two programs for one hardware are refused.
void TestRunCtl::lineUpgradeTakesEachHardwaresProgram()
{
    // Three devices, each on its own hardware.
    std::vector<SimDevice> mixed(3);
    const char *hardware[] = {"HW-A", "HW-B", "HW-C"};
    for (int i = 0; i < 3; ++i)
        mixed[size_t(i)] = {QStringLiteral("mixed-%1").arg(i), QString::fromLatin1(hardware[i]), {}, {}};
    const QString fleet = m_dir.filePath(QStringLiteral("mixed.json"));
    QVERIFY(writeFleet(fleet, mixed));
    // mkpath(".") creates the programs folder itself.
    QDir programs(m_dir.filePath(QStringLiteral("programs")));
    QVERIFY(programs.mkpath(QStringLiteral(".")));
    // Programs only for HW-A and HW-B, without a SoftwareVersion, so HW-C has none to take.
    for (const char *name : {"HW-A", "HW-B"})
        QVERIFY(writeZip(programs.filePath(QStringLiteral("%1.bin").arg(QLatin1String(name))),
                         {{"InstallDesc", QByteArray("{\"Hardware\":\"") + name + "\"}"},
                          {"romfs-x.cramfs.img", QByteArray(4096, 'p')}}));

    QProcess line;
    // --programs takes a folder of programs, and this line runs on the mixed fleet rather than the
    // shared one.
    start(line,
          {"line", "upgrade", "--programs", programs.path(), "--password", "", "--interval", "0.2", "--retries", "2",
           "--verify-seconds", "0"},
          fleet);
    QVERIFY2(waitForOutput(line, QStringLiteral("Done 2 · Failed 1 · Retrying 0 · Working 0"), 60000),
             line.peek(1 << 20).constData());
    ::kill(static_cast<pid_t>(line.processId()), SIGINT);
    QVERIFY(line.waitForFinished(30000));
    QCOMPARE(line.exitCode(), 130);
    const QString output = QString::fromUtf8(line.readAllStandardOutput());
    QVERIFY2(output.contains(QStringLiteral("No program for hardware HW-C")), qPrintable(output));
    // Three devices taken up once each: HW-C is not taken again despite --retries 2.
    QCOMPARE(output.count(QStringLiteral("taken up")), 3);

    QProcess twins;
    // The same file given twice is two programs for HW-A, a usage error that exits with 2.
    start(twins,
          {"line", "upgrade", "--program", programs.filePath(QStringLiteral("HW-A.bin")), "--program",
           programs.filePath(QStringLiteral("HW-A.bin")), "--password", ""},
          fleet);
    QVERIFY(twins.waitForFinished(30000));
    QCOMPARE(twins.exitCode(), 2);
    QVERIFY(QString::fromUtf8(twins.readAllStandardError()).contains(QStringLiteral("both for hardware HW-A")));
}

// No GUI is needed; the core event loop is enough for QProcess and the waits.
QTEST_GUILESS_MAIN(TestRunCtl)
#include "tst_run_ctl.moc"
