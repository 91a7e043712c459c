// Whole runs against the simulated LAN: the dispatcher, the workers and the transfer
// callback together, with shortened spacing. Each device of the fleet misbehaves in one way.

#include "device/TabPolicy.h"
#include "sim/VantrySimStats.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeTexts.h"

#include "FleetFixture.h"
#include "ZipFixture.h"
#include "tests/support/Gate.h"
#include "tests/support/OutcomeLog.h"
#include "tests/support/RecordingRows.h"

#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <tuple>

using namespace quillon::upgrade;
using quillon::device::OutcomeKind;

namespace {

// statusTexts keeps only writes to this column.
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Upgrade).statusColumn;
// Read by ipChangeFailureStartsNoWorker to see a device's new address in its row.
const int kIpColumn = quillon::device::tabPolicy(quillon::TabKind::Upgrade).ipColumn;
// outcomes compares the rows' lLoginID with it: 0 after a transfer has ended, this value where
// none ended.
constexpr int32_t kStaleLogin = 5; // a handle the rows hold before the run
// Both spacings of the run at 10 ms, used by most runs here.
const RunTiming kQuick{std::chrono::milliseconds(10), std::chrono::milliseconds(10)};

// Each enumerator is a device's index in fleet(), its search record's nIndex and its row.
// initTestCase checks that the search finds DeviceCount records, and ipChangeFailureStartsNoWorker
// builds an address from IpOk's value.
enum Device {
    Ok,
    WrongPassword,
    OtherHardware,
    Fails,
    BadPacket,
    BadVersion,
    OddCode,
    NoHardware,
    Locked,
    IpRefused,
    IpOk,
    ImportReboot,
    ImportFails,
    HasOemid,
    SharesAddress, // at HasOemid's address, after it: logins there reach HasOemid
    DeviceCount
};

// Builds one SimDevice per enumerator; fields left unset keep their defaults, so Ok and IpOk are
// plain HW-A devices. behaviour gives a step's answer, extra overrides what the device reports.
std::vector<SimDevice> fleet()
{
    std::vector<SimDevice> d(DeviceCount);
    d[Ok].name = QStringLiteral("ok");
    d[WrongPassword].name = QStringLiteral("wrong-password");
    // The outcomes table expects this device's login to be refused with "Password is error".
    d[WrongPassword].extra = {
        {QStringLiteral("users"), QJsonObject{{QStringLiteral("admin"), QStringLiteral("secret")}}}};
    d[OtherHardware].name = QStringLiteral("other-hardware");
    // Differs from the program's HW-A, so the hardware check stops this device after its login.
    d[OtherHardware].hardware = QStringLiteral("HW-B");
    d[Fails].name = QStringLiteral("fails");
    d[Fails].behaviour = {{QStringLiteral("upgrade"), QStringLiteral("fail")}};
    d[BadPacket].name = QStringLiteral("bad-packet");
    d[BadPacket].behaviour = {{QStringLiteral("upgrade"), -11805}};
    d[BadVersion].name = QStringLiteral("bad-version");
    d[BadVersion].behaviour = {{QStringLiteral("upgrade"), -11810}};
    d[OddCode].name = QStringLiteral("odd-code");
    d[OddCode].behaviour = {{QStringLiteral("upgrade"), -3}};
    d[NoHardware].name = QStringLiteral("no-hardware");
    // Reports no hardware: "Invalid hardware" against HW-A, but let through when the program names
    // no hardware either.
    d[NoHardware].hardware = QString();
    d[Locked].name = QStringLiteral("locked");
    d[Locked].behaviour = {{QStringLiteral("loginError"), -11303}};
    d[IpRefused].name = QStringLiteral("ip-refused");
    // ipChangeFailureStartsNoWorker expects this device to show only "Need Reboot" and to start no
    // worker.
    d[IpRefused].behaviour = {{QStringLiteral("ipChange"), -11401}};
    d[IpOk].name = QStringLiteral("ip-ok");
    d[ImportReboot].name = QStringLiteral("import-reboot");
    // configurationImportTexts expects this device's import to count as a success.
    d[ImportReboot].behaviour = {{QStringLiteral("configImport"), -11401}};
    d[ImportFails].name = QStringLiteral("import-fails");
    // configurationImportTexts expects this import to be refused while the upgrade still goes on.
    d[ImportFails].behaviour = {{QStringLiteral("configImport"), -1}};
    d[HasOemid].name = QStringLiteral("has-oemid");
    // Already holds VEL01, so oemidWriterNotes expects the writer to refuse it with "OEMID
    // Repeat(VEL01)".
    d[HasOemid].extra = {{QStringLiteral("oemid"), QStringLiteral("VEL01")},
                         {QStringLiteral("cloudId"), QStringLiteral("7f3a91c2e05d4b18")}};
    d[SharesAddress].name = QStringLiteral("shares-address");
    // simIp(HasOemid) puts this device at HasOemid's address.
    d[SharesAddress].extra = {{QStringLiteral("ip"), simIp(HasOemid)}};
    return d;
}

// Returns a row's status-column texts in the order they were written; empty if none were.
QStringList statusTexts(const RecordingRows &rows, int row)
{
    QStringList texts;
    for (const RecordingRows::Write &w : rows.writes(row)) {
        if (w.column == kStatus)
            texts.append(w.text);
    }
    return texts;
}

} // namespace

class TestUpgradeRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void outcomes_data();
    void outcomes();
    void successShowsEveryStageInOrder();
    void installDescWithoutHardwareStillRuns();
    void configurationImportTexts_data();
    void configurationImportTexts();
    void transferThatCannotStart();
    void oemidNotes_data();
    void oemidNotes();
    void oemidRefusalEndsTheDevice();
    void pressWhileDispatcherRuns();
    void secondPressQueuesNoDeviceTwice();
    void anotherDeviceAnswers();
    void transferCap_data();
    void transferCap();
    void outcomeNamesTheDeviceAsItsRow_data();
    void outcomeNamesTheDeviceAsItsRow();
    void oemidWriterNotes_data();
    void oemidWriterNotes();
    void programPerHardware_data();
    void programPerHardware();
    void ipChangeFailureStartsNoWorker(); // last: it moves a device to a new address

private:
    // Runs the devices with the settings (program, password filled in) and waits for all ends.
    void runDevices(RecordingRows &rows, RunSettings settings, const QList<int> &devices);
    // Puts the LAN of these devices in place of the fixture's and returns their records;
    // restoreFleet puts the fixture's back.
    std::vector<DEV_INFO> useFleet(const std::vector<SimDevice> &devices);
    void restoreFleet();

    // Holds the fixture's fleet, programs and configuration files, and is removed with the test
    // object.
    QTemporaryDir m_dir;
    // The 64 KiB HW-A program that runDevices uses when settings name none.
    QString m_program;
    // The records of the fixture's LAN from initTestCase; runDevices seeds rows from these, and no
    // later search replaces them.
    std::vector<DEV_INFO> m_records;
    // outcomes and successShowsEveryStageInOrder read its texts instead of running again.
    RecordingRows m_outcomeRows; // the first run, per device
    std::shared_ptr<OutcomeLog> m_firstRun;
    std::shared_ptr<OutcomeLog> m_lastRun; // the outcomes of the latest runDevices
    // Taken once and handed to each runner.
    UpgradePolicy m_policy = upgradeTabPolicy();
};

// Writes the fixture's LAN and program, starts the SDK and searches. It then makes one shared run
// of nine devices whose outcomes and texts the outcomes rows and successShowsEveryStageInOrder
// only read.
void TestUpgradeRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), fleet()));
    m_program = m_dir.filePath(QStringLiteral("HW-A.bin"));
    QVERIFY(writeProgram(m_program, "HW-A", 64 * 1024));
    SdkInit(nullptr, nullptr);
    // useFleet and restoreFleet repeat this call after each SdkInit.
    SdkSetConnectTime(2000, 1);
    m_records = searchRecords();
    QCOMPARE(static_cast<int>(m_records.size()), static_cast<int>(DeviceCount));

    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    runDevices(m_outcomeRows, settings,
               {Ok, WrongPassword, OtherHardware, Fails, BadPacket, BadVersion, OddCode, NoHardware, Locked});
    // Later runDevices calls replace m_lastRun, so the first run's log is kept here.
    m_firstRun = m_lastRun;
}

void TestUpgradeRun::cleanupTestCase()
{
    SdkCleanup();
}

// Every fixture row is reset to its search record holding kStaleLogin, and jobs are read back from
// the rows, so each job carries that handle. settings is a copy, so filling it in leaves the
// caller's unchanged.
void TestUpgradeRun::runDevices(RecordingRows &rows, RunSettings settings, const QList<int> &devices)
{
    for (const DEV_INFO &record : m_records) {
        DEV_INFO held = record;
        held.lLoginID = kStaleLogin;
        rows.setRecord(record.nIndex, held);
    }
    m_lastRun = std::make_shared<OutcomeLog>();
    // Only an empty path is replaced: transferThatCannotStart's missing file is kept.
    if (settings.programPath.isEmpty())
        settings.programPath = m_program;
    settings.outcomes = m_lastRun;
    UpgradeRunner runner(rows, m_policy, kQuick);
    QList<DEV_INFO> jobs;
    for (int device : devices) {
        DEV_INFO job;
        // Reading the job from the row gives it the row's stale login.
        QVERIFY(rows.ReadRowRecord(device, 0, &job));
        jobs.append(job);
    }
    // queueRun returns how many jobs it took; every listed device must be taken.
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), jobs), devices.size());
    QVERIFY(m_lastRun->waitFor(static_cast<int>(devices.size())));
    runner.waitForWorkers();
    QCOMPARE(m_lastRun->count(), devices.size()); // once each
    // Every device ends its session: a failure after the login logs out, an upgraded device
    // reboots. Devices cap their sessions, so none may stay behind.
    QTRY_COMPARE(VantrySimOpenSessions(), 0);
}

// loginSucceeded asks for "Login Success" as the first status text; transferEnded asks for signs
// that a transfer ran, and also chooses which login handle the row must end with.
void TestUpgradeRun::outcomes_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<bool>("loginSucceeded");
    QTest::addColumn<bool>("transferEnded");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<int>("sdkCode");

    // clang-format off
    QTest::newRow("upgraded")                   << int(Ok)            << QStringLiteral("Upgrade Success  ")      << true  << true  << OutcomeKind::Success          << 0;
    // Runs in the same run as the others, which still go on to their own ends.
    QTest::newRow("login failure, others go on") << int(WrongPassword) << QStringLiteral("Password is error")      << false << false << OutcomeKind::LoginFailed      << int(SDK_ERR_PASSWORD);
    QTest::newRow("locked user")                << int(Locked)        << QStringLiteral("The user is locked")     << false << false << OutcomeKind::LoginFailed      << int(SDK_ERR_USER_LOCKED);
    // Logged in, but no transfer and no SDK code: the check is made before any send.
    QTest::newRow("hardware differs")           << int(OtherHardware) << QStringLiteral("Invalid hardware")       << true  << false << OutcomeKind::HardwareMismatch << 0;
    QTest::newRow("device reports no hardware") << int(NoHardware)    << QStringLiteral("Invalid hardware")       << true  << false << OutcomeKind::HardwareMismatch << 0;
    QTest::newRow("device fails")               << int(Fails)         << QStringLiteral("Upgrade Fail")           << true  << true  << OutcomeKind::TransferFailed   << int(SDK_UPGRADE_END_FAILURE);
    QTest::newRow("invalid packet code")        << int(BadPacket)     << QStringLiteral("Invaild upgrade packet") << true  << true  << OutcomeKind::TransferError    << int(SDK_ERR_UPGRADE_INVALID_PACKET);
    QTest::newRow("invalid version code")       << int(BadVersion)    << QStringLiteral("Invalid version")        << true  << true  << OutcomeKind::TransferError    << int(SDK_ERR_UPGRADE_VERSION);
    // A code that has no text of its own shows "Unknow error" while the raw -3 is kept in the
    // outcome.
    QTest::newRow("code outside the table")     << int(OddCode)       << QStringLiteral("Unknow error")           << true  << true  << OutcomeKind::TransferError    << -3;
    // clang-format on
}

// Reads the shared first run from initTestCase; the outcome is checked first, then the row texts
// that show it.
void TestUpgradeRun::outcomes()
{
    QFETCH(int, device);
    QFETCH(QString, finalText);
    QFETCH(bool, loginSucceeded);
    QFETCH(bool, transferEnded);
    QFETCH(OutcomeKind, kind);
    QFETCH(int, sdkCode);

    // The outcome decides; the texts only show it.
    const auto outcome = m_firstRun->forRow(device);
    QVERIFY(outcome);
    QCOMPARE(outcome->kind, kind);
    QCOMPARE(outcome->sdkCode, sdkCode);
    QCOMPARE(outcome->statusText, finalText);
    // The outcome names the device by the MAC of its search record.
    QCOMPARE(outcome->device.mac, quillon::device::identityOf(m_records[static_cast<size_t>(device)]).mac);
    QVERIFY(!outcome->device.mac.isEmpty());
    QVERIFY(outcome->started.isValid() && outcome->ended >= outcome->started);
    // What the device ran before the run, as the search showed it: also without a login.
    QCOMPARE(outcome->device.version, QStringLiteral("V1.0"));

    const QStringList texts = statusTexts(m_outcomeRows, device);
    QVERIFY(!texts.isEmpty());
    QCOMPARE(texts.last(), finalText);
    QCOMPARE(texts.first() == QLatin1String("Login Success"), loginSucceeded);
    // A refused login writes its error text and nothing else.
    if (!loginSucceeded)
        QCOMPARE(texts.size(), 1);
    // A transfer ran if "Start Upgrade" was shown, the last text starts with "Upgrade", or there
    // are more than two texts. Fails ends in "Upgrade Fail"; BadPacket needs one of the other two;
    // OtherHardware has exactly two texts, so counts as no transfer.
    QCOMPARE(texts.contains(QLatin1String("Start Upgrade")) || texts.last().startsWith(QLatin1String("Upgrade")) ||
                 texts.size() > 2,
             transferEnded);
    // A transfer's end marks the row as logged out; a device that never got one keeps its row.
    QCOMPARE(m_outcomeRows.record(device)->lLoginID, transferEnded ? 0 : kStaleLogin);
}

// Between "Login Success" and the final text, only the transfer's texts may appear: send
// percentages that never fall, then flashing figures that never fall, both ending at 100.
void TestUpgradeRun::successShowsEveryStageInOrder()
{
    const QStringList texts = statusTexts(m_outcomeRows, Ok);
    QCOMPARE(texts.first(), QStringLiteral("Login Success"));
    int lastSend = -1;
    int lastFlash = -1;
    bool flashing = false;
    // mid(1, size - 2) drops the first and the last text.
    for (const QString &text : texts.mid(1, texts.size() - 2)) {
        if (text == QLatin1String("Start Upgrade")) {
            // "Start Upgrade" may follow at most a 0% send and never the flashing.
            QVERIFY2(lastSend <= 0 && !flashing, qPrintable(texts.join(QLatin1Char('|'))));
        } else if (text.startsWith(QLatin1String("Send Progress: "))) {
            // 15 is the length of "Send Progress: ".
            const int percent = text.mid(15).toInt();
            QVERIFY(!flashing);
            QVERIFY(percent >= lastSend);
            lastSend = percent;
        } else if (text.startsWith(QLatin1String("Upgrade Progress: "))) {
            flashing = true;
            // 18 is the length of "Upgrade Progress: ".
            const int figure = text.mid(18).toInt();
            QVERIFY(figure >= lastFlash);
            lastFlash = figure;
        } else {
            QFAIL(qPrintable(QStringLiteral("unexpected text ") + text));
        }
    }
    QCOMPARE(lastSend, 100);
    QCOMPARE(lastFlash, 100);
    QCOMPARE(texts.last(), QStringLiteral("Upgrade Success  "));
}

// The program's InstallDesc names only a vendor and installHardware stays empty. Ok, which reports
// HW-A, fails the check against no hardware, while NoHardware passes it, gets its transfer and
// ends with "Invaild upgrade packet".
void TestUpgradeRun::installDescWithoutHardwareStillRuns()
{
    const QString program = m_dir.filePath(QStringLiteral("nohw.bin"));
    QVERIFY(writeZip(program,
                     {{"InstallDesc", "{\"Vendor\":\"General\"}"}, {"romfs-x.cramfs.img", QByteArray(1000, 'r')}}));
    RecordingRows rows;
    RunSettings settings;
    settings.programPath = program;
    settings.installHardware = QString(); // what the press reads from this program
    runDevices(rows, settings, {Ok, NoHardware});
    QCOMPARE(statusTexts(rows, Ok).last(), QStringLiteral("Invalid hardware"));
    // The device without a hardware name passes the test; the device itself then refuses.
    QVERIFY(statusTexts(rows, NoHardware).contains(QStringLiteral("Start Upgrade")) ||
            statusTexts(rows, NoHardware).size() > 2);
    QCOMPARE(statusTexts(rows, NoHardware).last(), QStringLiteral("Invaild upgrade packet"));
}

// An empty importText means neither import text may appear.
void TestUpgradeRun::configurationImportTexts_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("importText"); // empty: no import text at all
    QTest::addColumn<OutcomeKind>("kind");

    // clang-format off
    QTest::newRow("accepted")                         << int(Ok)           << QByteArray("cfg-bytes") << QStringLiteral("ImportConfigSuccess") << OutcomeKind::Success;
    QTest::newRow("needs a reboot counts as success") << int(ImportReboot) << QByteArray("cfg")       << QStringLiteral("ImportConfigSuccess") << OutcomeKind::Success;
    // The program goes in, but the device lacks its configuration: not a success.
    QTest::newRow("refused, the upgrade goes on")     << int(ImportFails)  << QByteArray("cfg")       << QStringLiteral("ImportConfigFailed")  << OutcomeKind::ConfigImportFailed;
    // An empty configuration file is not imported, and the device is still upgraded.
    QTest::newRow("empty file sends nothing")         << int(Ok)           << QByteArray()            << QString()                             << OutcomeKind::Success;
    // clang-format on
}

// All rows share one device.cfg; Truncate makes each row's bytes the whole file.
void TestUpgradeRun::configurationImportTexts()
{
    QFETCH(int, device);
    QFETCH(QByteArray, config);
    QFETCH(QString, importText);
    QFETCH(OutcomeKind, kind);

    const QString cfg = m_dir.filePath(QStringLiteral("device.cfg"));
    QFile file(cfg);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(config);
    file.close();
    RecordingRows rows;
    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    settings.configPath = cfg;
    runDevices(rows, settings, {device});

    const QStringList texts = statusTexts(rows, device);
    QCOMPARE(texts.at(0), QStringLiteral("Login Success"));
    if (importText.isEmpty()) {
        QVERIFY(!texts.contains(QStringLiteral("ImportConfigSuccess")));
        QVERIFY(!texts.contains(QStringLiteral("ImportConfigFailed")));
    } else {
        // The import text comes right after the login, before any transfer text.
        QCOMPARE(texts.at(1), importText);
    }
    // Every row ends in "Upgrade Success  ", even when the import was refused; only the outcome
    // kind tells them apart.
    QCOMPARE(texts.last(), QStringLiteral("Upgrade Success  "));
    QCOMPARE(m_lastRun->forRow(device)->kind, kind);
}

// gone.bin is never written, so the transfer cannot start: exactly two texts, the second carrying
// SDK_ERR_ILLEGAL_PARAM, and that code in the outcome.
void TestUpgradeRun::transferThatCannotStart()
{
    RecordingRows rows;
    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    settings.programPath = m_dir.filePath(QStringLiteral("gone.bin"));
    runDevices(rows, settings, {Ok});
    QCOMPARE(statusTexts(rows, Ok), QStringList({QStringLiteral("Login Success"),
                                                 QStringLiteral("Upgrade Failed,%1").arg(SDK_ERR_ILLEGAL_PARAM)}));
    QCOMPARE(m_lastRun->forRow(Ok)->kind, OutcomeKind::TransferFailed);
    QCOMPARE(m_lastRun->forRow(Ok)->sdkCode, int(SDK_ERR_ILLEGAL_PARAM));
}

// The OEMID note is appended to the final text: after the two trailing spaces of a success, and
// with no space after "Upgrade Fail".
void TestUpgradeRun::oemidNotes_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("finalText");
    QTest::newRow("note after success") << int(Ok) << QStringLiteral("Upgrade Success  Set OEMID Success(VEL01)");
    QTest::newRow("note right after failure") << int(Fails) << QStringLiteral("Upgrade FailSet OEMID Success(VEL01)");
}

void TestUpgradeRun::oemidNotes()
{
    QFETCH(int, device);
    QFETCH(QString, finalText);
    RecordingRows rows;
    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    settings.oemidWriteEnabled = true;
    // Stands in for the OEMID writer: its row text goes to the row and to the notes.
    settings.provision = [](quillon::device::RowAccess &r, DEV_INFO &job, QString *note) {
        const QString text = QStringLiteral("Set OEMID Success(VEL01)");
        r.SetCellText(job.nIndex, kStatus, text);
        *note = text;
        return job.lLoginID > 0; // the worker has logged in before
    };
    runDevices(rows, settings, {device});
    const QStringList texts = statusTexts(rows, device);
    // The OEMID text comes second, after the login and before the transfer.
    QCOMPARE(texts.at(1), QStringLiteral("Set OEMID Success(VEL01)"));
    QCOMPARE(texts.last(), finalText);
}

// A step that returns false ends the device: no transfer texts follow, the outcome is
// OemidStepFailed, and its note is kept in oemidText.
void TestUpgradeRun::oemidRefusalEndsTheDevice()
{
    RecordingRows rows;
    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    settings.oemidWriteEnabled = true;
    settings.provision = [](quillon::device::RowAccess &r, DEV_INFO &job, QString *note) {
        r.SetCellText(job.nIndex, kStatus, QStringLiteral("OEMID Repeat(VEL01)"));
        *note = QStringLiteral("OEMID Repeat(VEL01)");
        return false;
    };
    runDevices(rows, settings, {Ok});
    QCOMPARE(statusTexts(rows, Ok),
             QStringList({QStringLiteral("Login Success"), QStringLiteral("OEMID Repeat(VEL01)")}));
    QCOMPARE(m_lastRun->forRow(Ok)->kind, OutcomeKind::OemidStepFailed);
    QCOMPARE(m_lastRun->forRow(Ok)->oemidText, QStringLiteral("OEMID Repeat(VEL01)"));
}

void TestUpgradeRun::oemidWriterNotes_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("finalText");
    // clang-format off
    QTest::newRow("written, then upgraded") << int(Ok)       << QStringLiteral("Upgrade Success  Set OEMID Success(NEW01)");
    QTest::newRow("written, then failed")   << int(Fails)    << QStringLiteral("Upgrade FailSet OEMID Success(NEW01)");
    // No upgrade text at all: the refusal is the final text.
    QTest::newRow("holds another OEMID")    << int(HasOemid) << QStringLiteral("OEMID Repeat(VEL01)");
    // clang-format on
}

// The OEMID writer itself as the run's OEMID step: its texts become the notes of the final text.
void TestUpgradeRun::oemidWriterNotes()
{
    QFETCH(int, device);
    QFETCH(QString, finalText);
    // The variable stays set for the tests that run after this one.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path())); // factory records go below it
    RecordingRows rows;
    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    settings.oemidWriteEnabled = true;
    settings.provision = makeOemidProvision({QStringLiteral("NEW01"), false});
    runDevices(rows, settings, {device});
    QCOMPARE(statusTexts(rows, device).last(), finalText);
}

// A second press arrives while the dispatcher holds the first job. The rows hold the records as
// searched, without a stale login.
void TestUpgradeRun::pressWhileDispatcherRuns()
{
    RecordingRows rows;
    for (const DEV_INFO &record : m_records)
        rows.setRecord(record.nIndex, record);
    auto ends = std::make_shared<OutcomeLog>();
    Gate gate; // holds the first job in the dispatcher until the second press is in
    RunSettings settings;
    settings.programPath = m_program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.outcomes = ends;
    // Only Ok's job passes through the gate and waits there until gate.open; returning true lets
    // each job go on to its worker.
    settings.beforeWorker = [&gate](Run &, DEV_INFO &job, quillon::device::DeviceOutcome &) {
        if (job.nIndex == Ok)
            gate.pass();
        return true;
    };
    UpgradeRunner runner(rows, m_policy, kQuick);
    DEV_INFO first;
    QVERIFY(rows.ReadRowRecord(Ok, 0, &first));
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {first}), 1);
    QVERIFY(gate.waitForArrivals(1));
    QVERIFY(runner.dispatcherRunning());
    // The held job is started, yet workersStarted stays 0 until it passes the gate.
    QCOMPARE(runner.startedCount(), 1);

    DEV_INFO second, third;
    QVERIFY(rows.ReadRowRecord(Fails, 0, &second));
    QVERIFY(rows.ReadRowRecord(BadVersion, 0, &third));
    // Empties the lists (the first job lives on with its worker and transfer) and queues
    // two more for the running dispatcher.
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {second, third}), 2);
    QVERIFY(runner.dispatcherRunning());
    QCOMPARE(runner.workersStarted(), 0);
    // Releases the held job; it and both jobs of the second press then get workers.
    gate.open();
    QVERIFY(ends->waitFor(3));
    runner.waitForWorkers();
    QCOMPARE(runner.workersStarted(), 3);
    QCOMPARE(statusTexts(rows, Ok).last(), QStringLiteral("Upgrade Success  "));
    QCOMPARE(statusTexts(rows, Fails).last(), QStringLiteral("Upgrade Fail"));
    QCOMPARE(statusTexts(rows, BadVersion).last(), QStringLiteral("Invalid version"));
    // The dispatcher stops once its queue is empty.
    QVERIFY(!runner.dispatcherRunning());
}

// Two quick presses: the rows of the first are queued or running, so the second queues none
// of them; each device gets one login and one transfer.
void TestUpgradeRun::secondPressQueuesNoDeviceTwice()
{
    // Shows that the second press takes only the device not yet queued or running.
    RecordingRows rows;
    for (const DEV_INFO &record : m_records)
        rows.setRecord(record.nIndex, record);
    auto ends = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.programPath = m_program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.outcomes = ends;
    // With the first spacing at 300 ms instead of 10, the runner is still active when the second
    // press comes.
    UpgradeRunner runner(rows, m_policy, RunTiming{std::chrono::milliseconds(300), std::chrono::milliseconds(10)});
    DEV_INFO first, second, third;
    QVERIFY(rows.ReadRowRecord(Ok, 0, &first));
    QVERIFY(rows.ReadRowRecord(Fails, 0, &second));
    QVERIFY(rows.ReadRowRecord(BadVersion, 0, &third));
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {first, second}), 2);
    QVERIFY(runner.active());
    // first and second are still queued or running, so only third is taken.
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {first, second, third}), 1);
    QVERIFY(ends->waitFor(3));
    runner.waitForWorkers();
    QCOMPARE(runner.workersStarted(), 3);
    for (int device : {Ok, Fails, BadVersion})
        QCOMPARE(statusTexts(rows, device).count(QStringLiteral("Login Success")), 1);
    // active clears only after the ends, so this waits for it.
    QTRY_VERIFY(!runner.active());
    // Once ended, a device can be queued again.
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {first}), 1);
    QVERIFY(ends->waitFor(4));
    runner.waitForWorkers();
}

// The row's device shares its address with one found before it, which answers the login: the
// job ends as a failure, and nothing is sent to the device that answered.
void TestUpgradeRun::anotherDeviceAnswers()
{
    // The job ends at its login, before anything is written to any row but its own.
    RecordingRows rows;
    RunSettings settings;
    settings.installHardware = QStringLiteral("HW-A");
    runDevices(rows, settings, {SharesAddress});
    QCOMPARE(statusTexts(rows, SharesAddress),
             QStringList{QStringLiteral("Another device answered at this address; not upgraded")});
    // HasOemid's device answered the login, yet its row gets no text.
    QVERIFY(rows.writes(HasOemid).isEmpty());
    // No transfer ended, so the row keeps the handle it held before the run.
    QCOMPARE(rows.record(SharesAddress)->lLoginID, kStaleLogin);
    QCOMPARE(m_lastRun->forRow(SharesAddress)->kind, OutcomeKind::LoginFailed);
}

// Each cap is checked against the send peak that follows.
void TestUpgradeRun::transferCap_data()
{
    QTest::addColumn<int>("cap");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at a time") << 2;
}

// The simulated LAN counts the sends running at once: with a cap it sees exactly that many,
// never more. A slot frees when its send ends, so the next send overlaps the flashing before it.
void TestUpgradeRun::transferCap()
{
    // 64 KiB at 128 KiB a second gives a send of half a second, then three seconds of flashing.
    QFETCH(int, cap);
    // A LAN of its own: sends of half a second, flashing of three.
    std::vector<SimDevice> capFleet(5);
    for (size_t i = 0; i < capFleet.size(); ++i) {
        capFleet[i].name = QStringLiteral("cap-%1").arg(i);
        capFleet[i].behaviour = {{QStringLiteral("bytesPerSecond"), 128 * 1024}, {QStringLiteral("flashSeconds"), 3}};
    }
    const std::vector<DEV_INFO> records = useFleet(capFleet);
    // Restores the fixture's LAN even when a check below ends the test early.
    const auto restore = qScopeGuard([this] { restoreFleet(); });
    QCOMPARE(records.size(), capFleet.size());

    RecordingRows rows;
    QList<DEV_INFO> jobs;
    for (const DEV_INFO &record : records) {
        rows.setRecord(record.nIndex, record);
        jobs.append(record);
    }
    auto ends = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.programPath = m_program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.maxTransfers = cap;
    settings.outcomes = ends;
    VantrySimTransferPeak(1);
    VantrySimSendPeak(1);
    {
        // No spacing, so jobs reach their sends as fast as the cap allows.
        UpgradeRunner runner(rows, m_policy, RunTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), jobs), jobs.size());
        QVERIFY(ends->waitFor(static_cast<int>(jobs.size())));
        runner.waitForWorkers();
    }
    const int sendPeak = VantrySimSendPeak(1);
    const int transferPeak = VantrySimTransferPeak(1);
    // The sends reach the cap exactly; the transfers, which count sends and flashing together,
    // exceed it, since a slot frees when its send ends.
    QCOMPARE(sendPeak, cap);
    QVERIFY2(transferPeak > cap, qPrintable(QString::number(transferPeak)));
    for (const DEV_INFO &record : records)
        QVERIFY(statusTexts(rows, record.nIndex).constLast().startsWith(QLatin1String("Upgrade Success")));
}

// Restarts the SDK on a LAN of these devices alone and returns its search. m_records stays the
// fixture's, so tests under this LAN build their own rows and do not call runDevices.
std::vector<DEV_INFO> TestUpgradeRun::useFleet(const std::vector<SimDevice> &devices)
{
    SdkCleanup();
    // qFatal ends the whole test process, not only this test.
    if (!writeFleet(m_dir.filePath(QStringLiteral("own-fleet.json")), devices))
        qFatal("cannot write the fleet");
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    return searchRecords();
}

// Writes the fixture's LAN back and restarts the SDK on it; m_records is still the list from
// initTestCase.
void TestUpgradeRun::restoreFleet()
{
    SdkCleanup();
    if (!writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), fleet()))
        qFatal("cannot write the fleet");
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    searchRecords(); // the devices as the fixture's LAN shows them again
}

void TestUpgradeRun::outcomeNamesTheDeviceAsItsRow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeName"); // as the logo tab's DevType column shows it
    QTest::addColumn<bool>("loginFails");

    // The DevType text expected for each type index, 0 to 5; with both login cases that makes 12
    // rows.
    const char *names[] = {"IPC", "DVR", "DVR", "IPC", "NVR", "IPC"};
    for (int type = 0; type < 6; ++type) {
        for (bool fails : {false, true})
            QTest::addRow("type %d, %s", type, fails ? "login refused" : "logged in")
                << type << QString::fromLatin1(names[type]) << fails;
    }
}

// The outcome (and so the report) names a device as its row does: the search's type, version
// and build date, also when the device refuses the login.
void TestUpgradeRun::outcomeNamesTheDeviceAsItsRow()
{
    QFETCH(int, type);
    QFETCH(QString, typeName);
    QFETCH(bool, loginFails);

    std::vector<SimDevice> devices(1);
    devices[0].name = QStringLiteral("kind");
    devices[0].extra = {{QStringLiteral("type"), type},
                        {QStringLiteral("softwareVersion"), QStringLiteral("V5.00.R02.000559A4.10010.140400")},
                        {QStringLiteral("buildDate"), QStringLiteral("2021-08-17")}};
    if (loginFails)
        devices[0].extra.insert(QStringLiteral("users"),
                                QJsonObject{{QStringLiteral("admin"), QStringLiteral("secret")}});
    const std::vector<DEV_INFO> records = useFleet(devices);
    const auto restore = qScopeGuard([this] { restoreFleet(); });
    QCOMPARE(records.size(), size_t(1));

    RecordingRows rows;
    rows.setRecord(0, records[0]);
    auto ends = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.programPath = m_program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.outcomes = ends;
    {
        UpgradeRunner runner(rows, m_policy, kQuick);
        QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {records[0]}), 1);
        QVERIFY(ends->waitFor(1));
        runner.waitForWorkers();
    }
    const quillon::device::DeviceOutcome outcome = *ends->forRow(0);
    QCOMPARE(outcome.kind, loginFails ? OutcomeKind::LoginFailed : OutcomeKind::Success);
    QCOMPARE(outcome.device.deviceType, typeName);
    QCOMPARE(outcome.device.version, QStringLiteral("V5.00.R02.000559A4.10010.140400"));
    QCOMPARE(outcome.device.buildDate, QStringLiteral("2021-08-17"));
    // The hardware is only known after a login, so a refused one leaves it empty.
    QCOMPARE(outcome.device.hardware, loginFails ? QString() : QStringLiteral("HW-A"));
    // The same words as the table's cells.
    const quillon::device::TabPolicy &logo = quillon::device::tabPolicy(quillon::TabKind::Logo);
    SDK_CONFIG_NET_COMMON_V2 found{};
    const auto searched = quillon::device::searchDevices(1000);
    QCOMPARE(searched.size(), size_t(1));
    found = searched[0];
    // Row 0 as the logo tab would show it; its columns give the cells compared below.
    const QStringList cells = quillon::device::rowTextsFromSearch(logo, 0, found);
    QCOMPARE(outcome.device.deviceType, cells.at(logo.devTypeColumn));
    QCOMPARE(outcome.device.version, cells.at(logo.versionColumn));
    QCOMPARE(outcome.device.buildDate, cells.at(logo.buildDateColumn));
}

namespace {
// Indices into the LAN that programPerHardware builds: HW-A, HW-B and HW-C devices, an HW-B device
// already on B2, and an HW-A device that refuses the login.
enum MixedDevice { OnA, OnB, OnC, BCurrent, ARefuses, MixedCount };
} // namespace

void TestUpgradeRun::programPerHardware_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<QStringList>("texts"); // the row's status texts, the transfer's own left out

    const QStringList success{QStringLiteral("Login Success"), QStringLiteral("Upgrade Success  ")};
    // clang-format off
    QTest::newRow("first program's hardware")  << int(OnA)      << OutcomeKind::Success          << success;
    // The first program would fail it with "Invalid hardware".
    QTest::newRow("second program's hardware") << int(OnB)      << OutcomeKind::Success          << success;
    // No program is given for HW-C: a hardware mismatch that names it.
    QTest::newRow("no program for it")         << int(OnC)      << OutcomeKind::HardwareMismatch << QStringList{"Login Success", "No program for hardware HW-C"};
    // The chosen program's version, not the first's.
    QTest::newRow("already on its version")    << int(BCurrent) << OutcomeKind::Skipped          << QStringList{"Login Success", "Already on B2; skipped"};
    QTest::newRow("login refused")             << int(ARefuses) << OutcomeKind::LoginFailed      << QStringList{"Password is error"};
    // clang-format on
}

// A run of a program per hardware: each device logs in once, and that login chooses its
// program and the settings made for it.
void TestUpgradeRun::programPerHardware()
{
    QFETCH(int, device);
    QFETCH(OutcomeKind, kind);
    QFETCH(QStringList, texts);

    std::vector<SimDevice> devices(MixedCount);
    devices[OnA] = {QStringLiteral("on-a"), QStringLiteral("HW-A"), {}, {}};
    devices[OnB] = {QStringLiteral("on-b"), QStringLiteral("HW-B"), {}, {}};
    devices[OnC] = {QStringLiteral("on-c"), QStringLiteral("HW-C"), {}, {}};
    devices[BCurrent] = {
        QStringLiteral("b-current"), QStringLiteral("HW-B"), {}, {{QStringLiteral("softwareVersion"), "B2"}}};
    devices[ARefuses] = {QStringLiteral("a-refuses"),
                         QStringLiteral("HW-A"),
                         {},
                         {{QStringLiteral("users"), QJsonObject{{QStringLiteral("admin"), QStringLiteral("secret")}}}}};
    const std::vector<DEV_INFO> records = useFleet(devices);
    const auto restore = qScopeGuard([this] { restoreFleet(); });
    QCOMPARE(static_cast<int>(records.size()), static_cast<int>(MixedCount));

    const QString programB = m_dir.filePath(QStringLiteral("HW-B.bin"));
    // The second program names HW-B and version B2, which BCurrent already runs.
    QVERIFY(writeZip(programB, {{"InstallDesc", "{\"Hardware\":\"HW-B\",\"SoftwareVersion\":\"B2\"}"},
                                {"romfs-x.cramfs.img", QByteArray(4096, 'b')}}));
    auto ends = std::make_shared<OutcomeLog>();
    std::vector<std::shared_ptr<Run>> runs;
    // The first run's skip version is empty, so it skips no HW-A device.
    for (const auto &[program, hardware, skip] :
         {std::make_tuple(m_program, "HW-A", ""), std::make_tuple(programB, "HW-B", "B2")}) {
        RunSettings settings;
        settings.programPath = program;
        settings.installHardware = QLatin1String(hardware);
        settings.skipVersion = QLatin1String(skip);
        settings.outcomes = ends;
        runs.push_back(std::make_shared<Run>(settings));
    }

    RecordingRows rows;
    for (const DEV_INFO &record : records)
        rows.setRecord(record.nIndex, record);
    {
        UpgradeRunner runner(rows, m_policy, kQuick);
        // runPerHardware combines both runs for the single job.
        QCOMPARE(runner.queueRun(runPerHardware(runs), {records[size_t(device)]}), 1);
        QVERIFY(ends->waitFor(1));
        runner.waitForWorkers();
    }
    const auto outcome = ends->forRow(device);
    QVERIFY(outcome);
    QCOMPARE(outcome->kind, kind);
    // A mismatch must end at the hardware check, not later.
    if (kind == OutcomeKind::HardwareMismatch)
        QCOMPARE(outcome->stage, quillon::device::RunStage::HardwareCheck);
    QStringList shown;
    // Transfer texts are left out, since their number depends on timing.
    for (const QString &text : statusTexts(rows, device)) {
        // "Start Upgrade" is not shown when the transfer reports first.
        if (text != QLatin1String("Start Upgrade") && !text.startsWith(QLatin1String("Send Progress:")) &&
            !text.startsWith(QLatin1String("Upgrade Progress:")))
            shown << text;
    }
    QCOMPARE(shown, texts);
    QCOMPARE(VantrySimLogins(qPrintable(outcome->device.mac)), 1);
    QTRY_COMPARE(VantrySimOpenSessions(), 0);
}

void TestUpgradeRun::ipChangeFailureStartsNoWorker()
{
    RecordingRows rows;
    for (const DEV_INFO &record : m_records)
        rows.setRecord(record.nIndex, record);
    auto ends = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.programPath = m_program;
    settings.installHardware = QStringLiteral("HW-A");
    settings.modifyIpEnabled = true;
    settings.ipStartIndex = 100;
    settings.defaultPassword = QStringLiteral("");
    settings.outcomes = ends;
    UpgradeRunner runner(rows, m_policy, kQuick);
    DEV_INFO refused, accepted;
    QVERIFY(rows.ReadRowRecord(IpRefused, 0, &refused));
    QVERIFY(rows.ReadRowRecord(IpOk, 0, &accepted));
    QCOMPARE(runner.queueRun(std::make_shared<Run>(settings), {refused, accepted}), 2);
    QVERIFY(ends->waitFor(2));
    runner.waitForWorkers();

    // Only IpOk's job gets a worker.
    QCOMPARE(runner.workersStarted(), 1);
    // The refused change writes "Need Reboot" and nothing else.
    QCOMPARE(statusTexts(rows, IpRefused), QStringList({QStringLiteral("Need Reboot")}));
    // The other device moved to row index + start index and was upgraded there.
    const QString moved = QStringLiteral("10.0.0.%1").arg(IpOk + 100);
    QCOMPARE(rows.text(IpOk, kIpColumn), moved);
    QCOMPARE(statusTexts(rows, IpOk).last(), QStringLiteral("Upgrade Success  "));
    QCOMPARE(ends->forRow(IpRefused)->kind, OutcomeKind::IpChangeFailed);
    QCOMPARE(ends->forRow(IpOk)->kind, OutcomeKind::Success);
    // The outcome names the device at its new address.
    QCOMPARE(ends->forRow(IpOk)->device.ip, moved);
}

QTEST_GUILESS_MAIN(TestUpgradeRun)
#include "tst_upgrade_run.moc"
