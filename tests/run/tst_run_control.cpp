// A run the operator can leave alone and stop: Stop while devices are queued, sending and
// flashing; retries of recoverable failures; devices already on the program's version; the
// check after "Upgrade Success", and a stop during it. Against the simulated LAN with short
// times.
#include "run/RunFeatures.h"
#include "upgrade/UpgradePolicy.h"
#include "upgrade/UpgradeRun.h"

#include "../upgrade/FleetFixture.h"
#include "../upgrade/ZipFixture.h"
#include "sim/VantrySimStats.h"
#include "tests/support/OutcomeLog.h"
#include "tests/support/RecordingRows.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using device::OutcomeKind;
using upgrade::RunSettings;
using upgrade::UpgradeRunner;

// Lets RunStage values be used with Qt's meta-type system, as the stage comparisons below do.
Q_DECLARE_METATYPE(quillon::device::RunStage)

namespace {

// Both run timing values at 10 ms keep each run short.
const upgrade::RunTiming kQuick{std::chrono::milliseconds(10), std::chrono::milliseconds(10)};

// Each value is used both as an index into m_records and as the row number in RecordingRows and
// OutcomeLog. Count is the fleet's size.
enum Device { Quick, SlowSend, SlowFlash, Queued1, Queued2, Busy, WrongPassword, Current, RollsBack, Away, Count };

// All devices report hardware HW-A, which matches installHardware in start(). Busy answers login
// with error 7 twice before it lets the run in. WrongPassword has a user list the run's login does
// not fit. Current already reports V2.0. RollsBack and Away are for the check after success.
std::vector<SimDevice> fleet()
{
    std::vector<SimDevice> d(Count);
    // A short reboot, for the devices whose check after success needs them back quickly.
    const QJsonObject reboot{{"rebootSeconds", 0.3}};
    d[Quick] = {QStringLiteral("quick"), QStringLiteral("HW-A"), reboot, {}};
    // At 8000 bytes a second the 48 KiB program (49152 bytes) takes about 6 s to send, long enough
    // to stop the run mid-transfer.
    d[SlowSend] = {QStringLiteral("slow-send"), QStringLiteral("HW-A"), {{"bytesPerSecond", 8000}}, {}};
    // Two seconds of flashing, so that a stop can land while the device flashes.
    d[SlowFlash] = {QStringLiteral("slow-flash"), QStringLiteral("HW-A"), {{"flashSeconds", 2}}, {}};
    d[Queued1] = {QStringLiteral("queued-1"), QStringLiteral("HW-A"), {}, {}};
    d[Queued2] = {QStringLiteral("queued-2"), QStringLiteral("HW-A"), {}, {}};
    d[Busy] = {QStringLiteral("busy"), QStringLiteral("HW-A"), {{"loginError", 7}, {"faultTimes", 2}}, {}};
    d[WrongPassword] = {
        QStringLiteral("password"), QStringLiteral("HW-A"), {}, {{"users", QJsonObject{{"admin", "x"}}}}};
    d[Current] = {QStringLiteral("current"), QStringLiteral("HW-A"), {}, {{"softwareVersion", "V2.0"}}};
    d[RollsBack] = {
        QStringLiteral("rolls-back"), QStringLiteral("HW-A"), {{"rollsBack", true}, {"rebootSeconds", 0.3}}, {}};
    d[Away] = {QStringLiteral("away"), QStringLiteral("HW-A"), {{"staysAway", true}}, {}};
    return d;
}

// Walks the row's writes from the newest and returns the last text written to the upgrade tab's
// status column. It returns an empty string if that column was never written.
QString lastStatus(const RecordingRows &rows, int row)
{
    const QList<RecordingRows::Write> writes = rows.writes(row);
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
        if (it->column == upgrade::upgradeTabPolicy().statusColumn)
            return it->text;
    }
    return {};
}

// The check after "Upgrade Success" on the run's settings, for a program of version V2.0.
std::shared_ptr<run::Verifier> checked(RunSettings &settings, int seconds)
{
    // A Verifier with its own MacWatcher and a 50 ms argument. applyRunFeatures wires it into the
    // settings, and the returned pointer lets the tests read pending() and stop it.
    auto verifier = std::make_shared<run::Verifier>(std::make_shared<run::MacWatcher>(), std::chrono::milliseconds(50));
    run::RunFeatures features;
    features.verifySeconds = seconds;
    features.programVersion = QStringLiteral("V2.0");
    run::applyRunFeatures(settings, features, verifier);
    return verifier;
}

} // namespace

// initTestCase writes the fleet and the program once. init restarts the SDK and searches again
// before each test. cleanup drops the rows and shuts the SDK down, so no test sees another's rows
// or faults.
class TestRunControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopWhileQueuedSendingAndFlashing();
    void retries_data();
    void retries();
    void skipCurrent();
    void checkAfterSuccess_data();
    void checkAfterSuccess();
    void stopEndsChecks_data();
    void stopEndsChecks();

private:
    std::shared_ptr<OutcomeLog> start(UpgradeRunner &runner, RunSettings settings, const QList<int> &devices);

    QTemporaryDir m_dir;
    QString m_program;
    // The search's records, in the order the Device values index.
    std::vector<DEV_INFO> m_records;
    std::unique_ptr<RecordingRows> m_rows;
};

void TestRunControl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), fleet()));
    m_program = m_dir.filePath(QStringLiteral("program.bin"));
    // Incompressible, so the slow device takes seconds to receive it.
    QByteArray image(48 * 1024, '\0');
    QRandomGenerator random(18);
    for (char &c : image)
        c = static_cast<char>(random.generate());
    // InstallDesc names HW-A and V2.0, matching installHardware in start() and the programVersion
    // the check and skipCurrent compare with.
    QVERIFY(writeZip(m_program, {{"InstallDesc", "{\"Hardware\":\"HW-A\",\"SoftwareVersion\":\"V2.0\"}"},
                                 {"romfs-x.cramfs.img", image}}));
}

// Each test on a LAN just loaded: faults on the first attempts count from here.
void TestRunControl::init()
{
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(100, 1);
    m_records = searchRecords();
    // The row numbers are only meaningful if every device of the fleet was found.
    QCOMPARE(int(m_records.size()), int(Count));
    m_rows = std::make_unique<RecordingRows>();
    for (const DEV_INFO &record : m_records)
        m_rows->setRecord(record.nIndex, record);
}

void TestRunControl::cleanup()
{
    // The rows go before SdkCleanup, so nothing reaches them once the SDK is shut down.
    m_rows.reset();
    SdkCleanup();
}

// settings is taken by value: start() fills in the program, the hardware and a fresh OutcomeLog
// without touching the caller's copy, so one settings object can start a second run (as the stop
// test does).
std::shared_ptr<OutcomeLog> TestRunControl::start(UpgradeRunner &runner, RunSettings settings,
                                                  const QList<int> &devices)
{
    auto log = std::make_shared<OutcomeLog>();
    settings.programPath = m_program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.outcomes = log;
    QList<DEV_INFO> jobs;
    for (int device : devices)
        jobs.append(m_records[size_t(device)]);
    // A single Run is shared by every device of this press.
    runner.queueRun(std::make_shared<upgrade::Run>(settings), jobs);
    return log;
}

void TestRunControl::stopWhileQueuedSendingAndFlashing()
{
    UpgradeRunner runner(*m_rows, upgrade::upgradeTabPolicy(), kQuick);
    // One send at a time: the flashing device's slot went to the slow sender, the others wait.
    RunSettings settings;
    // With one transfer slot, SlowFlash (listed first) sends, then flashes while SlowSend takes
    // the slot. The two queued devices stay waiting.
    settings.maxTransfers = 1;
    const auto log = start(runner, settings, {SlowFlash, SlowSend, Queued1, Queued2});
    QTRY_VERIFY_WITH_TIMEOUT(runner.flashingRows().contains(SlowFlash), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(lastStatus(*m_rows, SlowSend).startsWith(QLatin1String("Send Progress:")), 20000);

    // cancel() returns the rows that were flashing; they are let finish instead of being cut off.
    const QList<int> flashing = runner.cancel();
    QCOMPARE(flashing, QList<int>{SlowFlash});
    // Waits for all four outcomes, then for the worker threads, before counting.
    QVERIFY(log->waitFor(4));
    runner.waitForWorkers();
    QCOMPARE(log->count(), 4);
    // Flashing was never cut off: the device ended on its own.
    QCOMPARE(log->forRow(SlowFlash)->kind, OutcomeKind::Success);
    QCOMPARE(lastStatus(*m_rows, SlowFlash), QStringLiteral("Upgrade Success  "));
    // Meanwhile its row said that the stopped run waits for it.
    bool waitShown = false;
    for (const RecordingRows::Write &write : m_rows->writes(SlowFlash))
        waitShown = waitShown || write.text.endsWith(QLatin1String(" (stopping: waiting for the flashing to end)"));
    QVERIFY(waitShown);
    // The transfer still sending was stopped; the queued devices never started.
    for (int row : {int(SlowSend), int(Queued1), int(Queued2)}) {
        QCOMPARE(log->forRow(row)->kind, OutcomeKind::Cancelled);
        QCOMPARE(log->forRow(row)->statusText, QStringLiteral("Cancelled"));
        QCOMPARE(lastStatus(*m_rows, row), QStringLiteral("Cancelled"));
        // A cancelled device counts as neither failed nor succeeded.
        QVERIFY(!log->forRow(row)->failed() && !log->forRow(row)->succeeded());
    }
    QCOMPARE(log->forRow(SlowSend)->stage, device::RunStage::Transfer);
    QCOMPARE(log->forRow(Queued1)->stage, device::RunStage::Queued);
    QTRY_VERIFY(!runner.active());
    // Every session to the simulated devices was closed.
    QTRY_COMPARE(VantrySimOpenSessions(), 0);
    // After the stop the runner takes a new press.
    const auto again = start(runner, settings, {Queued1});
    QVERIFY(again->waitFor(1));
    QCOMPARE(again->forRow(Queued1)->kind, OutcomeKind::Success);
}

void TestRunControl::retries_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("retries");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("finalText");

    // clang-format off
    QTest::newRow("busy twice, two retries")  << int(Busy)          << 2 << OutcomeKind::Success     << 3 << "Upgrade Success  ";
    QTest::newRow("busy twice, one retry")    << int(Busy)          << 1 << OutcomeKind::LoginFailed << 2 << "System is busying";
    QTest::newRow("no retries: the Part's")   << int(Busy)          << 0 << OutcomeKind::LoginFailed << 1 << "System is busying";
    // A wrong password is never retried, even with three retries allowed.
    QTest::newRow("final is never retried")   << int(WrongPassword) << 3 << OutcomeKind::LoginFailed << 1 << "Password is error";
    // clang-format on
}

void TestRunControl::retries()
{
    QFETCH(int, device);
    QFETCH(int, retries);
    QFETCH(OutcomeKind, kind);
    QFETCH(int, attempts);
    QFETCH(QString, finalText);

    UpgradeRunner runner(*m_rows, upgrade::upgradeTabPolicy(), kQuick);
    RunSettings settings;
    run::RunFeatures features;
    features.verifySeconds = 0;
    features.retries = retries;
    features.backoff = {std::chrono::milliseconds(50), 3, std::chrono::milliseconds(200), 0.2};
    // The last argument is held at 0.5, so every row gets the same backoff and the status texts
    // can be compared exactly.
    run::applyRunFeatures(settings, features, nullptr, [] { return 0.5; });
    const auto log = start(runner, settings, {device, Quick});
    QVERIFY(log->waitFor(2));
    runner.waitForWorkers();
    QCOMPARE(log->count(), 2); // once each, whatever the attempts
    const auto outcome = log->forRow(device);
    QCOMPARE(outcome->kind, kind);
    QCOMPARE(outcome->attempts, attempts);
    QCOMPARE(outcome->statusText, finalText);
    QCOMPARE(lastStatus(*m_rows, device), finalText);
    // The other device went on meanwhile.
    QCOMPARE(log->forRow(Quick)->kind, OutcomeKind::Success);
    QCOMPARE(log->forRow(Quick)->attempts, 1);
    if (attempts > 1) {
        bool shown = false;
        for (const RecordingRows::Write &w : m_rows->writes(device))
            shown = shown || w.text == QStringLiteral("System is busying (try 2 of %1 in 1 s)").arg(retries + 1);
        QVERIFY(shown);
    }
}

void TestRunControl::skipCurrent()
{
    UpgradeRunner runner(*m_rows, upgrade::upgradeTabPolicy(), kQuick);
    RunSettings settings;
    run::RunFeatures features;
    features.verifySeconds = 0;
    // Current reports V2.0, the program's version, so it is skipped; Quick is upgraded as usual.
    features.skipCurrent = true;
    features.programVersion = QStringLiteral("V2.0");
    run::applyRunFeatures(settings, features, nullptr);
    const auto log = start(runner, settings, {Current, Quick});
    QVERIFY(log->waitFor(2));
    runner.waitForWorkers();
    QCOMPARE(log->forRow(Current)->kind, OutcomeKind::Skipped);
    QCOMPARE(log->forRow(Current)->statusText, QStringLiteral("Already on V2.0; skipped"));
    // The skip is decided at login, before any transfer.
    QCOMPARE(log->forRow(Current)->stage, device::RunStage::Login);
    QCOMPARE(log->forRow(Quick)->kind, OutcomeKind::Success);
    // Nothing was sent to the skipped device.
    for (const RecordingRows::Write &w : m_rows->writes(Current))
        QVERIFY(!w.text.startsWith(QLatin1String("Send Progress:")) && w.text != QLatin1String("Start Upgrade"));
    QTRY_COMPARE(VantrySimOpenSessions(), 0);
}

void TestRunControl::checkAfterSuccess_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<QString>("versionAfter");

    // clang-format off
    QTest::newRow("verified")   << int(Quick)     << OutcomeKind::Success    << "Verified: V2.0"                      << "V2.0";
    QTest::newRow("rolls back") << int(RollsBack) << OutcomeKind::OldVersion << "came back with the old version"      << "V1.0";
    // A device that never comes back has no version after the run.
    QTest::newRow("never back") << int(Away)      << OutcomeKind::NotBack    << "did not come back after the upgrade" << "";
    // clang-format on
}

void TestRunControl::checkAfterSuccess()
{
    QFETCH(int, device);
    QFETCH(OutcomeKind, kind);
    QFETCH(QString, finalText);
    QFETCH(QString, versionAfter);

    UpgradeRunner runner(*m_rows, upgrade::upgradeTabPolicy(), kQuick);
    RunSettings settings;
    // A 2 s check, long enough for the rebooting devices to return and short enough for Away to
    // end as NotBack.
    const auto verifier = checked(settings, 2);
    const auto log = start(runner, settings, {device});
    QVERIFY(log->waitFor(1));
    const auto outcome = log->forRow(device);
    QCOMPARE(outcome->kind, kind);
    QCOMPARE(outcome->statusText, finalText);
    QCOMPARE(outcome->versionAfter, versionAfter);
    // Every device tested here reported V1.0 before the run; versionAfter is what the check found.
    QCOMPARE(outcome->device.version, QStringLiteral("V1.0"));
    // Only a verified success carries the time of its check.
    QCOMPARE(outcome->verified.isValid(), kind == OutcomeKind::Success);
    QCOMPARE(lastStatus(*m_rows, device), finalText);
    // The Part's texts came first.
    QVERIFY(m_rows->writes(device).size() > 2);
    QTRY_VERIFY(!runner.active()); // the row is given back just after the outcome
}

void TestRunControl::stopEndsChecks_data()
{
    QTest::addColumn<int>("device");
    QTest::newRow("check under way") << int(Away);
    QTest::newRow("flashing at the stop") << int(SlowFlash);
}

// A stop ends the checks: a device already waited for, and one still flashing, whose check
// would start after the stop. Both keep their success and say that nobody checked them;
// neither waits out the check's minute.
void TestRunControl::stopEndsChecks()
{
    QFETCH(int, device);

    UpgradeRunner runner(*m_rows, upgrade::upgradeTabPolicy(), kQuick);
    RunSettings settings;
    // A 120 s check: the outcome arriving within the 30 s wait below shows that the stop, not the
    // check's end, finished it.
    const auto verifier = checked(settings, 120);
    const auto log = start(runner, settings, {device});
    // For Away, wait until its check is pending; for SlowFlash, wait until it flashes, before its
    // check has begun.
    if (device == Away)
        QTRY_COMPARE_WITH_TIMEOUT(verifier->pending(), 1, 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(runner.flashingRows().contains(device), 20000);

    // Stops the runner and the verifier together, so checks still pending end too.
    run::stopRun(runner, verifier.get());
    QVERIFY(log->waitFor(1, std::chrono::seconds(30)));
    const auto outcome = log->forRow(device);
    QCOMPARE(outcome->kind, OutcomeKind::Success);
    const QString text = QStringLiteral("Upgrade Success (not verified: the run was stopped)");
    QCOMPARE(outcome->statusText, text);
    QCOMPARE(lastStatus(*m_rows, device), text);
    QVERIFY(!outcome->verified.isValid());
    QVERIFY(outcome->versionAfter.isEmpty());
    QCOMPARE(verifier->pending(), 0);
    QTRY_VERIFY(!runner.active());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRunControl)
#include "tst_run_control.moc"
