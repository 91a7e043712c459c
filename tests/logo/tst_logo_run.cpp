// The logo run on the one upgrade runner against the simulated LAN: the package step per
// device (login, record 61, package), Modify pushing one package, GetLogoPrograms leaving one
// verified package per device, and the app-link probe of a row click.

#include "device/TabPolicy.h"
#include "logo/AppLinkProbe.h"
#include "logo/LogoRun.h"
#include "upgrade/UpgradeTexts.h"

#include "PackagePeers.h"
#include "PictureFactory.h"
#include "tests/support/RecordingRows.h"
#include "tests/upgrade/FleetFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace quillon;
using namespace quillon::logo;

namespace {

// The logo tab's status column. status() reads it, so each status check compares the text a run or
// probe last wrote to that cell.
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Logo).statusColumn;
// Both runner timings are cut to 10 ms so runs are not held up by real pacing.
const upgrade::RunTiming kQuick{std::chrono::milliseconds(10), std::chrono::milliseconds(10)};

// Each value is at once a fleet index, a table row, a record's nIndex and a key in
// Result::packages, because init() lines these up. DeviceCount sizes the fleet and must stay last.
enum Device {
    Ok,
    WrongPassword,
    NoRecord61,
    TinyArea,
    Squashfs,
    Second,
    OldBuild,
    BoundaryBuild,
    Ios,
    AppLinkFails,
    IpRefused,
    Twin,
    DeviceCount
};

// Any field not set here keeps the SimDevice default. So each device differs from Ok only in what
// is named, and each one drives one path: login, record 61, area size, filesystem, build date, app
// link or IP change.
std::vector<SimDevice> fleet()
{
    // Builds a QJsonObject from a brace list of pairs. A repeated key keeps the last value, since
    // insert replaces.
    auto extra = [](std::initializer_list<std::pair<QString, QJsonValue>> members) {
        QJsonObject o;
        for (const auto &m : members)
            o.insert(m.first, m.second);
        return o;
    };
    // Devices given no hardware share the default model, which is why Ok, Second and Twin all get
    // packages named after the same model.
    std::vector<SimDevice> d(DeviceCount);
    d[Ok].name = QStringLiteral("ok");
    d[WrongPassword].name = QStringLiteral("wrong-password");
    // The admin user gets a password other than the one the run sends, so login fails and the row
    // shows the password error text.
    d[WrongPassword].extra =
        extra({{QStringLiteral("users"), QJsonObject{{QStringLiteral("admin"), QStringLiteral("x")}}}});
    d[NoRecord61].name = QStringLiteral("no-record-61");
    // The upgrade-information request answers with this SDK code, which the checks expect back in
    // sdkCode and in the status text.
    d[NoRecord61].behaviour = {{QStringLiteral("upgradeInfoError"), -10005}};
    d[TinyArea].name = QStringLiteral("tiny-area");
    // The area runs from 0x34000000 to 0x34000400, so it is 0x400 bytes (1,024). The test image
    // does not fit: the package step stops with Make Program Failed, and in Modify the device
    // refuses the pushed package.
    d[TinyArea].extra = extra({{QStringLiteral("logoStart"), QStringLiteral("0x34000000")},
                               {QStringLiteral("logoEnd"), QStringLiteral("0x34000400")}});
    d[Squashfs].name = QStringLiteral("squashfs");
    // Its own hardware model plus squashfs, so its package name starts with that model and the
    // peer check expects squashfs.
    d[Squashfs].hardware = QStringLiteral("HW-S");
    d[Squashfs].extra = extra({{QStringLiteral("fsType"), QStringLiteral("squashfs")}});
    d[Second].name = QStringLiteral("second");
    // Only the version differs from Ok, so its package is named with V2.0 and stays apart from
    // Ok's.
    d[Second].extra = extra({{QStringLiteral("softwareVersion"), QStringLiteral("V2.0")}});
    d[OldBuild].name = QStringLiteral("old");
    // A build date earlier than BoundaryBuild's. Even though it reports an iOS link, the probe
    // finds no app link support and its package gets no link file.
    d[OldBuild].extra =
        extra({{QStringLiteral("buildDate"), QStringLiteral("2020-01-12")}, {QStringLiteral("appLinkIos"), 1}});
    d[BoundaryBuild].name = QStringLiteral("boundary");
    // The earliest build date for which the probe reports app link support.
    d[BoundaryBuild].extra = extra({{QStringLiteral("buildDate"), QStringLiteral("2020-01-13")}});
    d[Ios].name = QStringLiteral("ios");
    // Shows an iOS link, so its link file carries IOSLink. Its own version keeps its package name
    // apart from Ok's.
    d[Ios].extra =
        extra({{QStringLiteral("appLinkIos"), 1}, {QStringLiteral("softwareVersion"), QStringLiteral("V3.0")}});
    d[AppLinkFails].name = QStringLiteral("applink-fails");
    // A distinct version for its own package name. The app link request fails with this code, yet
    // the run still builds a package with the Android link only.
    d[AppLinkFails].extra = extra({{QStringLiteral("softwareVersion"), QStringLiteral("V4.0")}});
    d[AppLinkFails].behaviour = {{QStringLiteral("appLinkError"), -10005}};
    d[IpRefused].name = QStringLiteral("ip-refused");
    // The IP change is refused. With modifyIp on, the device ends at Set Ip Fail and never reaches
    // the package step.
    d[IpRefused].behaviour = {{QStringLiteral("ipChange"), -1}};
    // Same model and firmware as Ok, but another filesystem: it needs a package of its own.
    d[Twin].name = QStringLiteral("twin");
    // Filesystem and area bounds differ from Ok's while model, version and build match, so its
    // file name must add the MAC to stay distinct.
    d[Twin].extra = extra({{QStringLiteral("fsType"), QStringLiteral("squashfs")},
                           {QStringLiteral("logoStart"), QStringLiteral("0x34800000")},
                           {QStringLiteral("logoEnd"), QStringLiteral("0x34A00000")}});
    return d;
}

// Keeps the outcomes and waits for a number of them.
struct EndCounter : public device::OutcomeObserver
{
    // Guards byRow and count. deviceEnded runs on the runner's threads while the test thread sits
    // in waitFor.
    std::mutex mutex;
    std::condition_variable changed;
    // Keeps the last outcome per row. A second end for a row overwrites the entry here but still
    // raises count, which is how the tests catch a device ending twice.
    QHash<int, device::DeviceOutcome> byRow;
    int count = 0;

    // The notify happens under the lock, so a woken waitFor sees count and byRow updated together.
    void deviceEnded(const device::DeviceOutcome &outcome) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        byRow.insert(outcome.row, outcome);
        ++count;
        changed.notify_all();
    }
    // Waits up to 60 seconds for at least wanted outcomes. It returns false on timeout, which
    // runLogo turns into a test failure.
    bool waitFor(int wanted)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= wanted; });
    }
};

} // namespace

class LogoRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void getLogoProgramsOnePackagePerDevice();
    void modifyBuildsOnceFromTheFirstReachableDevice();
    void failedIpChangeSkipsThePackageStep();
    void appLinkFromEachDevicesRecord();
    void appLinkProbe_data();
    void appLinkProbe();

private:
    // What one runLogo call leaves for the checks: outcome count, outcomes by row, packages by
    // row, and the run's program path.
    struct Result
    {
        // Counts every end, repeats included. Comparing it to the device count proves each device
        // ended once.
        int ended = 0;
        QHash<int, device::DeviceOutcome> outcomes;
        QHash<int, QString> packages; // GetLogoPrograms: row -> package
        // The run's single package path, which Modify reports as LogoBinTmp/HW-A_Logo.bin.
        QString programPath;
    };
    // Runs one logo run over the listed devices in that order and returns once all have ended.
    // modifyIp adds the IP change step; perDeviceLinks makes each package take its app link from
    // its own device.
    Result runLogo(PackageMode mode, const QList<int> &devices, bool modifyIp = false,
                   const std::optional<AppLinkFields> &perDeviceLinks = std::nullopt);
    QString status(int row) const { return rows().text(row, kStatus); }

    QTemporaryDir m_dir;
    LogoPictures m_pictures;
    // One record per Device value, rebuilt in init so logins and addresses from earlier tests do
    // not carry over.
    std::vector<DEV_INFO> m_records;
    // Held by pointer so init can swap in a fresh store while the const helpers still reach it.
    std::unique_ptr<RecordingRows> m_rowsStore = std::make_unique<RecordingRows>();
    RecordingRows &rows() const { return *m_rowsStore; }
};

void LogoRunTest::initTestCase()
{
    // The program directory is set to the temporary dir, so LogoBin, LogoBinTmp and workspace
    // files land there and go with it.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    // The fleet the simulated LAN serves, rebuilt from the same fleet() that init matches
    // hostnames against.
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), fleet()));
    m_pictures.boot = m_dir.filePath(QStringLiteral("boot.jpg"));
    QFile boot(m_pictures.boot);
    QVERIFY(boot.open(QIODevice::WriteOnly));
    // A 64 by 48 JPEG as the boot picture. The other pictures of m_pictures are left unset.
    boot.write(logo::testing::makeJpeg({64, 48}));
    boot.close();
    // The SDK is set up once for the whole case and torn down in cleanupTestCase.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(200, 1);
}

void LogoRunTest::init()
{
    // Fresh rows and records for every test: logins and addresses start over.
    m_rowsStore = std::make_unique<RecordingRows>();
    // Rows by device: an IP change of an earlier test may have moved a device in the search order.
    const std::vector<SimDevice> devices = fleet();
    // One empty record per device, filled by matching the hostname in each searched record's
    // network block.
    m_records.assign(devices.size(), DEV_INFO());
    int found = 0;
    for (const DEV_INFO &record : searchRecords()) {
        // Reads at most 64 bytes of hostname from the network block and compares it with the fleet
        // names.
        const QString host = device::readText(record.netBlock, NET_OFF_HOSTNAME, 64);
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].name == host) {
                m_records[i] = record;
                // nIndex is set to the Device value, so row, record and package key agree whatever
                // order the search returns.
                m_records[i].nIndex = int32_t(i);
                ++found;
            }
        }
    }
    // Every device must match exactly once. A missing device lowers found; a duplicate hostname
    // raises it.
    QCOMPARE(found, int(DeviceCount));
    // Rows are stored by nIndex, so rows().record(d) is the record of Device d.
    for (const DEV_INFO &record : m_records)
        rows().setRecord(record.nIndex, record);
}

void LogoRunTest::cleanupTestCase()
{
    SdkCleanup();
}

LogoRunTest::Result LogoRunTest::runLogo(PackageMode mode, const QList<int> &devices, bool modifyIp,
                                         const std::optional<AppLinkFields> &perDeviceLinks)
{
    Result result;
    // Workspace in the temporary dir. dealWithLogo prepares the pictures there before any device
    // is touched.
    const LogoWorkspace workspace(m_dir.path());
    // Wrapped in a lambda because QVERIFY returns from its enclosing function, and this one must
    // return a Result.
    [&] { QVERIFY(dealWithLogo(workspace, m_pictures, {}, false)); }();
    // Shared because the run's settings hold the observer while the runner's threads report to it.
    auto ends = std::make_shared<EndCounter>();
    // packageMade can be called from several device threads at once, so inserts into
    // result.packages are serialised.
    std::mutex packagesMutex;
    LogoRunInput input;
    input.mode = mode;
    input.programDir = m_dir.path();
    input.modifyIpEnabled = modifyIp;
    input.outcomes = ends;
    if (perDeviceLinks) {
        input.appLinkPerDevice = true;
        input.links = *perDeviceLinks;
    }
    // Records each package under its device's nIndex and returns true, so the run accepts every
    // package. The error text pointer is never set.
    input.packageMade = [&](const QString &package, const DEV_INFO &device, QString *) {
        std::lock_guard<std::mutex> lock(packagesMutex);
        result.packages.insert(device.nIndex, package);
        return true;
    };
    auto run = std::make_shared<upgrade::Run>(logoRunSettings(rows(), input));
    QList<DEV_INFO> records;
    // Records follow the caller's order. For Modify this order decides which reachable device
    // builds the one package.
    for (int device : devices)
        records.append(m_records[size_t(device)]);
    {
        // Scoped so the runner is gone before Result is filled, and only after the outcomes
        // arrived and the workers finished.
        upgrade::UpgradeRunner runner(rows(), upgrade::logoTabPolicy(), kQuick);
        runner.queueRun(run, records);
        // A lambda again so QVERIFY2 can return. On timeout the test is marked failed, but the
        // workers are still waited for below.
        [&] { QVERIFY2(ends->waitFor(devices.size()), "not every device ended"); }();
        runner.waitForWorkers();
    }
    // Read after waitForWorkers, when no thread writes the counter any more.
    result.ended = ends->count;
    result.outcomes = ends->byRow;
    result.programPath = run->programPath();
    return result;
}

void LogoRunTest::getLogoProgramsOnePackagePerDevice()
{
    // The two devices that fail before the package step are listed with those that reach it.
    // Probe-only devices are left out.
    const QList<int> devices = {Ok, WrongPassword, NoRecord61, TinyArea, Squashfs, Second, Twin};
    const Result r = runLogo(PackageMode::General, devices);
    QCOMPARE(r.ended, int(devices.size())); // each device ends exactly once

    using device::OutcomeKind;
    // Expected kind and SDK code per device. TinyArea fails with code 0, since its reason is
    // carried in detail rather than in an SDK code.
    const QList<std::tuple<int, OutcomeKind, int>> kinds = {{Ok, OutcomeKind::Success, 0},
                                                            {WrongPassword, OutcomeKind::LoginFailed, -11301},
                                                            {NoRecord61, OutcomeKind::PackageStepFailed, -10005},
                                                            {TinyArea, OutcomeKind::PackageStepFailed, 0},
                                                            {Squashfs, OutcomeKind::Success, 0},
                                                            {Second, OutcomeKind::Success, 0},
                                                            {Twin, OutcomeKind::Success, 0}};
    for (const auto &[device, kind, code] : kinds) {
        QCOMPARE(r.outcomes.value(device).kind, kind);
        QCOMPARE(r.outcomes.value(device).sdkCode, code);
        // The outcome's status text must equal what the row shows.
        QCOMPARE(r.outcomes.value(device).statusText, status(device));
    }
    QCOMPARE(status(WrongPassword), QStringLiteral("Password is error"));
    QCOMPARE(status(NoRecord61), QStringLiteral("Get Upgrade information failed,ErrorCode:-10005"));
    QCOMPARE(status(TinyArea), QStringLiteral("Make Program Failed"));
    // The reason and the package, which the short texts leave out, travel with the outcome.
    const QString tooBig = r.outcomes.value(TinyArea).detail;
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^the image is [0-9,]+ bytes and the logo area 0x34000000\\.\\.0x34000400 holds 1,024$"))
            .match(tooBig)
            .hasMatch(),
        qPrintable(tooBig));
    // Successful devices stay at Login Success, and their detail is the path of their package.
    for (int device : {Ok, Squashfs, Second, Twin}) {
        QCOMPARE(status(device), QStringLiteral("Login Success"));
        QCOMPARE(r.outcomes.value(device).detail, r.packages.value(device));
    }

    // One package per device that got one, named after it; nothing else in LogoBin.
    QCOMPARE(QSet<int>(r.packages.keyBegin(), r.packages.keyEnd()), QSet<int>({Ok, Squashfs, Second, Twin}));
    // A second device of the same name keeps its own package, named with its MAC.
    QCOMPARE(QFileInfo(r.packages.value(Twin)).fileName(),
             QStringLiteral("HW-A_V1.0_2021-01-01_001241c0000b_Logo.bin"));
    QCOMPARE(QFileInfo(r.packages.value(Ok)).fileName(), QStringLiteral("HW-A_V1.0_2021-01-01_Logo.bin"));
    QCOMPARE(QFileInfo(r.packages.value(Second)).fileName(), QStringLiteral("HW-A_V2.0_2021-01-01_Logo.bin"));
    QStringList expected;
    for (const QString &package : r.packages)
        expected << QFileInfo(package).fileName();
    expected.sort();
    // LogoBin holds exactly the reported packages, compared as sorted file names.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("LogoBin"))).entryList(QDir::Files, QDir::Name), expected);

    // The package step logs out what it logged in: the devices keep no session.
    for (int device : devices)
        QCOMPARE(rows().record(device)->lLoginID, 0);

    // The external checks run only where the peer tools are installed. Otherwise the rest of the
    // test is skipped, not failed.
    if (!missingPeers().isEmpty())
        QSKIP(qPrintable(QStringLiteral("peer tools missing: ") + missingPeers().join(QLatin1Char(' '))));
    for (auto it = r.packages.cbegin(); it != r.packages.cend(); ++it) {
        QString fs;
        const QString refusal = checkPackageWithPeers(it.value(), &fs);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        // Squashfs and Twin packages must check as squashfs; every other package as cramfs.
        QCOMPARE(fs, it.key() == Squashfs || it.key() == Twin ? QStringLiteral("squashfs") : QStringLiteral("cramfs"));
    }
}

void LogoRunTest::modifyBuildsOnceFromTheFirstReachableDevice()
{
    // The first device cannot be logged in: the package comes from the second and goes to
    // every later device; a device whose logo area is too small for it refuses it.
    const Result r = runLogo(PackageMode::Modify, {WrongPassword, Ok, Second, TinyArea});
    // All four devices end, the one that failed login included.
    QCOMPARE(r.ended, 4);
    // Modify names its single package by model only and keeps it in LogoBinTmp.
    QCOMPARE(r.programPath, m_dir.filePath(QStringLiteral("LogoBinTmp/HW-A_Logo.bin")));
    QCOMPARE(status(WrongPassword), QStringLiteral("Password is error"));
    // These statuses are polled for up to 30 seconds rather than read once, since the final text
    // can come after the outcome.
    QTRY_COMPARE_WITH_TIMEOUT(status(Ok), QStringLiteral("Upgrade Success"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(status(Second), QStringLiteral("Upgrade Success"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(status(TinyArea), QStringLiteral("Invaild upgrade packet"), 30000);
    QCOMPARE(r.outcomes.value(WrongPassword).kind, device::OutcomeKind::LoginFailed);
    QCOMPARE(r.outcomes.value(Ok).kind, device::OutcomeKind::Success);
    QCOMPARE(r.outcomes.value(Second).kind, device::OutcomeKind::Success);
    // The too-small area refuses the pushed package during transfer, giving TransferError with SDK
    // code -11805.
    QCOMPARE(r.outcomes.value(TinyArea).kind, device::OutcomeKind::TransferError);
    QCOMPARE(r.outcomes.value(TinyArea).sdkCode, -11805);
    // Only the first reachable device ran the package step.
    for (int device : {Second, TinyArea}) {
        // No upgrade-information or Make Program Failed text may appear in any write on the later
        // rows.
        for (const RecordingRows::Write &w : rows().writes(device))
            QVERIFY(!w.text.startsWith(QLatin1String("Get Upgrade")) && w.text != QLatin1String("Make Program Failed"));
    }
    // Modify leaves LogoBin empty; its package lives only in LogoBinTmp.
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("LogoBin"))).isEmpty());
}

void LogoRunTest::failedIpChangeSkipsThePackageStep()
{
    // With modifyIp on, each device's IP change comes before its package step.
    const Result r = runLogo(PackageMode::General, {IpRefused, Ok}, true);
    QCOMPARE(r.ended, 2);
    QCOMPARE(status(IpRefused), QStringLiteral("Set Ip Fail"));
    QCOMPARE(r.outcomes.value(IpRefused).kind, device::OutcomeKind::IpChangeFailed);
    // The refused device never reaches packageMade, while Ok after it still does.
    QVERIFY(!r.packages.contains(IpRefused));
    QVERIFY(r.packages.contains(Ok));
}

void LogoRunTest::appLinkFromEachDevicesRecord()
{
    // Without a clicked row, each package's link file follows its own device: none before
    // the first date, the iOS link only where the device shows one.
    const Result r = runLogo(PackageMode::General, {Ok, OldBuild, Ios, AppLinkFails}, false,
                             AppLinkFields{QStringLiteral("https://play.example/a"), QStringLiteral("id7"), false});
    QCOMPARE(r.packages.size(), 4);
    // Name of the link file looked up inside each package.
    const QByteArray link = kAppLinkFileName;
    // OldBuild predates app link support, so its package has no link file even though the device
    // shows an iOS link.
    QVERIFY(!cramfsFileInPackage(r.packages.value(OldBuild), link));
    const std::optional<QByteArray> plain = cramfsFileInPackage(r.packages.value(Ok), link);
    QVERIFY(plain);
    QVERIFY(plain->contains("\"AndroidLink\" : \"https://play.example/a\""));
    // Ok shows no iOS link, so IOSEnable is false and no IOSLink key is written.
    QVERIFY(plain->contains("\"IOSEnable\" : false"));
    QVERIFY(!plain->contains("IOSLink"));
    const std::optional<QByteArray> ios = cramfsFileInPackage(r.packages.value(Ios), link);
    QVERIFY(ios);
    // The iOS id id7 becomes a full store link in the package of the device that shows one.
    QVERIFY(ios->contains("\"IOSLink\" : \"https://apps.apple.com/app/id7\""));
    // A device whose app link record cannot be read gets the Android link only.
    const std::optional<QByteArray> failed = cramfsFileInPackage(r.packages.value(AppLinkFails), link);
    QVERIFY(failed);
    QVERIFY(!failed->contains("IOSLink"));
    // The app link error is the second write on that row, and the package was still made.
    QVERIFY(rows().writes(AppLinkFails).size() >= 2);
    QCOMPARE(rows().writes(AppLinkFails).at(1).text, QStringLiteral("Get applink information failed,ErrorCode:-10005"));
}

void LogoRunTest::appLinkProbe_data()
{
    using Stage = AppLinkProbeOutcome::Stage;
    // Per row: the device and IP-change switch, then the expected stage, app link support, showIos
    // as -1, 0 or 1, the final status text, and whether the probe left the device logged out.
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("modifyIp");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("supports");
    QTest::addColumn<int>("showIos"); // -1 unset
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loggedOut");
    // clang-format off
    QTest::newRow("day before the first date") << int(OldBuild)      << false << int(Stage::Decided)        << false << -1 << "Login Success" << true;
    QTest::newRow("first date enables")        << int(BoundaryBuild) << false << int(Stage::Decided)        << true  << 0  << "Login Success" << true;
    QTest::newRow("device with an iOS link")   << int(Ios)           << false << int(Stage::Decided)        << true  << 1  << "Login Success" << true;
    // Here the record read fails after login. The stage is still Decided with support and no
    // showIos, but the session stays open, so loggedOut is false.
    QTest::newRow("app link record fails")     << int(AppLinkFails)  << false << int(Stage::Decided)        << true  << -1
                                               << "Get applink information failed,ErrorCode:-10005" << false;
    QTest::newRow("wrong password")            << int(WrongPassword) << false << int(Stage::LoginFailed)    << false << -1 << "Password is error" << true;
    QTest::newRow("IP change refused")         << int(IpRefused)     << true  << int(Stage::IpChangeFailed) << false << -1 << "Set Ip Fail" << true;
    // With the IP change on, the probe first moves the address and then decides as it would
    // without the change.
    QTest::newRow("IP change, then the test")  << int(Ios)           << true  << int(Stage::Decided)        << true  << 1  << "Login Success" << true;
    // clang-format on
}

void LogoRunTest::appLinkProbe()
{
    QFETCH(int, device);
    QFETCH(bool, modifyIp);
    QFETCH(int, stage);
    QFETCH(bool, supports);
    QFETCH(int, showIos);
    QFETCH(QString, text);
    QFETCH(bool, loggedOut);

    AppLinkProbeInput input;
    // The row is the Device value, as init stored the records.
    input.row = device;
    input.modifyIpEnabled = modifyIp;
    // A short wait after the IP change keeps the test fast.
    input.ipChangeWait = std::chrono::milliseconds(10);
    const AppLinkProbeOutcome outcome = probeAppLink(rows(), input);
    QCOMPARE(int(outcome.stage), stage);
    QCOMPARE(outcome.supportsAppLink, supports);
    // The optional is flattened to -1 when unset so it compares with the int column.
    QCOMPARE(outcome.showIos.has_value() ? int(*outcome.showIos) : -1, showIos);
    QCOMPARE(status(device), text);
    QCOMPARE(rows().record(device)->lLoginID == 0, loggedOut);
    // After a successful IP change the record's address ends in the row plus 20. For example, Ios
    // at row 8 ends in .28.
    if (modifyIp && stage == int(AppLinkProbeOutcome::Stage::Decided))
        QCOMPARE(QString::fromLatin1(rows().record(device)->szIpaddress), QStringLiteral("10.0.0.%1").arg(device + 20));
}

QTEST_GUILESS_MAIN(LogoRunTest)
#include "tst_logo_run.moc"
