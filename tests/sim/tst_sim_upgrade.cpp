// Upgrade transfers of the simulated SDK: callback order and threads, end codes, what the
// device checks in the file, reboot after success, closing early, many transfers at once.
#include "SimFixture.h"

#include <QStandardPaths>
#include <QtTest>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace simtest;

namespace {

constexpr int kManyDevices = 32;
// This is the upper bound on how long waitEnd waits for an end code before the test gives up.
constexpr auto kEndWait = std::chrono::seconds(60);

// Each Event records one callback's arguments, plus the thread it ran on so checkSequence can
// reject callbacks made on the caller's thread.
struct Event
{
    int32_t login;
    int32_t handle;
    int32_t total;
    int32_t position;
    std::thread::id thread;
};

// Collects one transfer's callbacks; at the end code it closes the handle from inside the
// callback, as the program does, which would deadlock if the library held a lock.
struct Recorder
{
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<Event> events;
    // This counts the end codes (negative positions) received. waitEnd returns once this is above
    // zero.
    int ends = 0;
    // When true, the callback closes the handle itself at the end code. closeStopsCallbacks clears
    // it because it closes the handle from the test thread.
    bool closeAtEnd = true;

    static void VANTRY_CALL callback(int32_t login, int32_t handle, int32_t total, int32_t position, void *user)
    {
        // The handle is closed before the recorder's mutex is taken. Closing therefore never runs
        // while this recorder's lock is held.
        auto *r = static_cast<Recorder *>(user);
        if (position < 0 && r->closeAtEnd)
            SdkCloseUpgradeHandle(handle);
        // Notified under the lock: the waiter may destroy the recorder as soon as it wakes.
        std::lock_guard<std::mutex> lock(r->mutex);
        r->events.push_back({login, handle, total, position, std::this_thread::get_id()});
        if (position < 0) {
            ++r->ends;
            r->ended.notify_all();
        }
    }

    bool waitEnd()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false if no end code arrives within kEndWait. Callers wrap this in QVERIFY so a
        // stalled transfer fails the test rather than hanging it.
        return ended.wait_for(lock, kEndWait, [this] { return ends > 0; });
    }

    std::vector<Event> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Library threads keep appending events, so the list is copied under the lock.
        return events;
    }
};

// Checks the order the program relies on: send progress (total = size, rising to the size),
// then device progress (total -1, rising, 0..100), then exactly one end code, last. Returns
// an empty text when it holds, else what is wrong.
QString checkSequence(const std::vector<Event> &events, int32_t login, int32_t handle, int64_t size, int32_t end,
                      int *topDevicePercent)
{
    *topDevicePercent = -1;
    // Example for a 1000-byte file: (1000, 400), (1000, 1000), (device, 0), (device, 50), (device,
    // 100), then (x, -1) with end -1. This passes and leaves top at 100. If device progress
    // repeats 50, or send progress appears after device progress, it fails.
    if (events.empty())
        return "no callbacks";
    int64_t lastSent = -1;
    bool deviceStarted = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event &e = events[i];
        if (e.login != login || e.handle != handle)
            return QStringLiteral("event %1 carries handles %2/%3").arg(i).arg(e.login).arg(e.handle);
        if (e.thread == std::this_thread::get_id())
            return "a callback ran on the caller's thread";
        // The end code is checked only for being last and for its value. continue skips the total
        // and position checks meant for progress events.
        if (e.position < 0) {
            if (i + 1 != events.size())
                return QStringLiteral("end code %1 is not the last callback").arg(e.position);
            if (e.position != end)
                return QStringLiteral("end code %1, expected %2").arg(e.position).arg(end);
            continue;
        }
        if (e.total == SDK_UPGRADE_DEVICE_PROGRESS) {
            // Device percent must rise strictly. Because top starts at -1, the first device value
            // may be 0.
            if (e.position > 100 || e.position <= *topDevicePercent)
                return QStringLiteral("device progress %1 after %2").arg(e.position).arg(*topDevicePercent);
            *topDevicePercent = e.position;
            deviceStarted = true;
        } else {
            if (deviceStarted)
                return "send progress after device progress";
            if (e.total != size)
                return QStringLiteral("send total %1, file size %2").arg(e.total).arg(size);
            // lastSent starts at -1, so the first send position may be 0 and each later one must
            // be larger.
            if (e.position <= lastSent || e.position > size)
                return QStringLiteral("send position %1 after %2").arg(e.position).arg(lastSent);
            lastSent = e.position;
        }
    }
    if (events.back().position >= 0)
        return "no end code";
    // The whole file must have been reported sent, even for rows that end in an invalid-packet
    // code. Those rows pass only if the device checks the file after receiving all of it.
    if (lastSent != size)
        return QStringLiteral("send progress stopped at %1 of %2").arg(lastSent).arg(size);
    return {};
}

int runTool(const QString &program, const QStringList &args)
{
    // The byte arrays are kept in a vector that lives until the end of the function, because argv
    // points into their data during posix_spawn.
    std::vector<QByteArray> texts{program.toLocal8Bit()};
    for (const QString &arg : args)
        texts.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tools' standard output goes to /dev/null. Standard error still reaches the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so program must be a full path. findExecutable supplies
    // one.
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Returns -1 when the spawn or the wait fails or the child did not exit normally, for example
    // if it was killed by a signal. Otherwise it returns the child's exit code, and callers expect
    // 0.
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QByteArray filler(int size)
{
    QByteArray data(size, '\0');
    // A fixed xorshift32 seed produces the same bytes on every run. Each byte is the low 8 bits of
    // the state after one step.
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x);
    }
    return data;
}

} // namespace

class TestSimUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endCodes_data();
    void endCodes();
    void successBringsTheNewVersion();
    void rebootingDeviceIsAway();
    void afterTheReboot_data();
    void afterTheReboot();
    void faultsOnTheFirstAttemptsOnly();
    void cutByTheNetwork_data();
    void cutByTheNetwork();
    void appearsAndLeaves();
    void closeStopsCallbacks();
    void startFailures();
    void manyAtOnce();
    void packagesFromRealTools_data();
    void packagesFromRealTools();

private:
    QString makeFile(const QString &kind);
    int32_t runOne(const char *ip, const QString &file, Recorder &recorder, int32_t *loginHandle);

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_tools;
    // This timer is started just before SdkInit. appearsAndLeaves uses it to decide whether the
    // early listing can still be checked.
    QElapsedTimer m_sinceInit;              // since the LAN came into use, for the devices that come and go
    QMap<QString, QByteArray> m_toolImages; // filesystem -> logo-x.cramfs.img made by the real tools
};

// The real tools are started with posix_spawn rather than a fork: ThreadSanitizer refuses new
// threads in a process that forked while threaded.
void TestSimUpgrade::initTestCase()
{
    // Each filesystem's image is built only when both its maker and mkimage are found. Otherwise
    // no entry goes into m_toolImages, and packagesFromRealTools skips that row.
    const QString mkimage = QStandardPaths::findExecutable("mkimage");
    QDir(m_tools.path()).mkpath("logo");
    QVERIFY(writeFile(m_tools.filePath("logo/h264dvr.jpg"), filler(20000)));
    for (const QString &filesystem : {QStringLiteral("cramfs"), QStringLiteral("squashfs")}) {
        const QString maker = QStandardPaths::findExecutable(filesystem == "cramfs" ? "mkfs.cramfs" : "mksquashfs",
                                                             {"/usr/sbin", "/sbin", "/usr/bin"});
        if (maker.isEmpty() || mkimage.isEmpty())
            continue;
        const QString fs = m_tools.filePath(filesystem + ".fs");
        const QString img = m_tools.filePath(filesystem + ".img");
        // mksquashfs gets -noappend so it never adds to an existing file, -b 4k for a 4 KiB block
        // size, and -quiet to keep the log short.
        const QStringList makeArgs = filesystem == "cramfs"
                                         ? QStringList{m_tools.filePath("logo"), fs}
                                         : QStringList{m_tools.filePath("logo"), fs, "-noappend", "-b", "4k", "-quiet"};
        QCOMPARE(runTool(maker, makeArgs), 0);
        QCOMPARE(runTool(mkimage, {"-A", "arm", "-O", "linux", "-T", "kernel", "-C", "gzip", "-a", "0x349E0000", "-e",
                                   "0x34A00000", "-n", "Linux", "-d", fs, img}),
                 0);
        QFile image(img);
        QVERIFY(image.open(QIODevice::ReadOnly));
        m_toolImages.insert(filesystem, image.readAll());
    }
}

void TestSimUpgrade::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every device reports hardware HW-U, which matches installDesc("HW-U"). The "other hardware"
    // packages name HW-OTHER so that they are rejected.
    const QJsonObject hw{{"hardware", "HW-U"}};
    // Merges a behaviour object into a copy of the hardware fields, so each device carries both.
    auto with = [&hw](QJsonObject behaviour) {
        QJsonObject extra = hw;
        extra.insert("behaviour", behaviour);
        return extra;
    };
    QJsonArray devices{
        fastDevice("10.2.0.1", "00:12:41:02:00:01", hw),
        fastDevice("10.2.0.2", "00:12:41:02:00:02", with({{"upgrade", "fail"}, {"failAtPercent", 30}})),
        fastDevice("10.2.0.3", "00:12:41:02:00:03", with({{"upgrade", -11806}, {"failAtPercent", 40}})),
        fastDevice("10.2.0.4", "00:12:41:02:00:04", with({{"bytesPerSecond", 100000}})),
        fastDevice("10.2.0.5", "00:12:41:02:00:05", with({{"rebootSeconds", 600}})),
        fastDevice("10.2.0.6", "00:12:41:02:00:06", with({{"upgrade", "fail"}, {"failAtPercent", 0}})),
        fastDevice("10.2.0.7", "00:12:41:02:00:07", with({{"flashSeconds", 0.2}, {"bytesPerSecond", 4000000}})),
        fastDevice("10.2.0.8", "00:12:41:02:00:08", with({{"rollsBack", true}})),
        fastDevice("10.2.0.9", "00:12:41:02:00:09", with({{"staysAway", true}})),
        fastDevice("10.2.0.10", "00:12:41:02:00:0a", with({{"comesBackAt", "10.2.9.10"}})),
        fastDevice("10.2.0.11", "00:12:41:02:00:0b", with({{"loginError", 7}, {"faultTimes", 2}})),
        fastDevice("10.2.0.12", "00:12:41:02:00:0c", with({{"upgrade", "fail"}, {"faultTimes", 1}})),
        fastDevice("10.2.0.13", "00:12:41:02:00:0d", with({{"cutAtPercent", 40}})),
        fastDevice("10.2.0.14", "00:12:41:02:00:0e", with({{"appearsAfterSeconds", 2}})),
        fastDevice("10.2.0.15", "00:12:41:02:00:0f", with({{"leavesAfterSeconds", 2}})),
        fastDevice("10.2.0.16", "00:12:41:02:00:10", with({{"bytesPerSecond", 100000}, {"leavesAfterSeconds", 1.5}})),
    };
    for (int i = 0; i < kManyDevices; ++i)
        devices.append(fastDevice(QStringLiteral("10.2.1.%1").arg(i + 1),
                                  QStringLiteral("00:12:41:02:01:%1").arg(i + 1, 2, 16, QChar('0')), hw));
    useFleet(*m_dir, fleetJson(devices));
    m_sinceInit.start();
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(20, 1);
}

void TestSimUpgrade::cleanup()
{
    SdkCleanup();
}

// Upgrade files by kind; each is built from scratch in the test's folder.
QString TestSimUpgrade::makeFile(const QString &kind)
{
    const QString path = m_dir->filePath(kind + ".bin");
    // The image is rebuilt on every call, so the byte edits below never carry over to another
    // kind.
    QByteArray image = ubootImage(cramfsPayload());
    bool ok = true;
    if (kind == "program") {
        // The 300000-byte rootfs makes this the large package. On the 100 kB/s device it takes
        // about three seconds, long enough for closeStopsCallbacks to close the handle
        // mid-transfer.
        ok = writeZip(path, {{"InstallDesc", installDesc("HW-U")}, {"rootfs.img", filler(300000)}});
    } else if (kind == "program for other hardware") {
        ok = writeZip(path, {{"InstallDesc", installDesc("HW-OTHER")}, {"rootfs.img", filler(1000)}});
    } else if (kind == "not a zip") {
        ok = writeFile(path, filler(5000));
    } else if (kind == "zip without InstallDesc") {
        ok = writeZip(path, {{"rootfs.img", filler(1000)}});
    } else if (kind == "InstallDesc not JSON") {
        ok = writeZip(path, {{"InstallDesc", "Hardware=HW-U\n"}});
    } else if (kind == "logo cramfs") {
        ok = writeZip(path, {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", image}});
    } else if (kind == "logo squashfs") {
        ok = writeZip(path,
                      {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", ubootImage(squashfsPayload())}});
    } else if (kind == "logo for other hardware") {
        ok = writeZip(path, {{"InstallDesc", logoInstallDesc("HW-OTHER")}, {"logo-x.cramfs.img", image}});
    } else if (kind == "logo header CRC") {
        image[40] = 'X'; // inside the name, covered by the header CRC only
        ok = writeZip(path, {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", image}});
    } else if (kind == "logo data CRC") {
        // This flips the low bit of one byte 2000 bytes past the first 64, in the data rather than
        // the 64-byte header, so the row can expect an invalid-packet code from the data check
        // alone.
        image[64 + 2000] = static_cast<char>(image[64 + 2000] ^ 1);
        ok = writeZip(path, {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", image}});
    } else if (kind == "logo cut short") {
        // The first 3000 bytes keep the header but drop the rest of the data it describes.
        ok = writeZip(path, {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", image.left(3000)}});
    } else if (kind == "logo not a filesystem") {
        ok =
            writeZip(path, {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", ubootImage(filler(4096))}});
    } else if (kind == "logo image missing") {
        ok = writeZip(path, {{"InstallDesc", logoInstallDesc("HW-U")}});
    } else if (kind == "new version") {
        ok = writeZip(path, {{"InstallDesc",
                              installDesc("HW-U", {{"SoftwareVersion", "V9.00.TEST"}, {"BuildDate", "2024-02-03"}})},
                             {"rootfs.img", filler(1000)}});
    } else {
        // An unknown kind yields an empty path, which callers check with QVERIFY before uploading.
        ok = false;
    }
    return ok ? path : QString();
}

// Returns the upgrade handle, or 0 when the login failed, with the login handle reported either
// way. SdkUpgrade itself returns 0 when it refuses to start, as startFailures shows.
int32_t TestSimUpgrade::runOne(const char *ip, const QString &file, Recorder &recorder, int32_t *loginHandle)
{
    const Login l = login(ip);
    *loginHandle = l.handle;
    if (l.handle <= 0)
        return 0;
    // The temporary from toLocal8Bit lives until the end of this full expression, so the path
    // pointer stays valid for the whole call.
    return SdkUpgrade(l.handle, file.toLocal8Bit().constData(), 0, &Recorder::callback, &recorder);
}

void TestSimUpgrade::endCodes_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("end");
    // The highest device percent differs from the failure percent: the device set to fail at 30 %
    // reports at most 25 before its end code.
    QTest::addColumn<int>("topPercent"); // highest device progress; -1: none

    // clang-format off
    QTest::newRow("success")                   << "10.2.0.1" << "program"                    << -1                                  << 100;
    QTest::newRow("failure at 30 %")           << "10.2.0.2" << "program"                    << -2                                  << 25;
    QTest::newRow("error code at 40 %")        << "10.2.0.3" << "program"                    << int(SDK_ERR_UPGRADE_PART_FAILED)    << 35;
    QTest::newRow("failure at once")           << "10.2.0.6" << "program"                    << -2                                  << -1;
    QTest::newRow("timed device progress")     << "10.2.0.7" << "program"                    << -1                                  << 100;
    QTest::newRow("hardware mismatch")         << "10.2.0.1" << "program for other hardware" << int(SDK_ERR_UPGRADE_HARDWARE)       << -1;
    QTest::newRow("not a zip")                 << "10.2.0.1" << "not a zip"                  << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("zip without InstallDesc")   << "10.2.0.1" << "zip without InstallDesc"    << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("InstallDesc not JSON")      << "10.2.0.1" << "InstallDesc not JSON"       << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("logo on cramfs")            << "10.2.0.1" << "logo cramfs"                << -1                                  << 100;
    QTest::newRow("logo on squashfs")          << "10.2.0.1" << "logo squashfs"              << -1                                  << 100;
    QTest::newRow("logo for other hardware")   << "10.2.0.1" << "logo for other hardware"    << int(SDK_ERR_UPGRADE_HARDWARE)       << -1;
    QTest::newRow("logo header CRC wrong")     << "10.2.0.1" << "logo header CRC"            << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("logo data CRC wrong")       << "10.2.0.1" << "logo data CRC"              << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("logo image cut short")      << "10.2.0.1" << "logo cut short"             << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("logo not a filesystem")     << "10.2.0.1" << "logo not a filesystem"      << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    QTest::newRow("logo image missing")        << "10.2.0.1" << "logo image missing"         << int(SDK_ERR_UPGRADE_INVALID_PACKET) << -1;
    // clang-format on
}

void TestSimUpgrade::endCodes()
{
    QFETCH(QString, ip);
    QFETCH(QString, kind);
    QFETCH(int, end);
    QFETCH(int, topPercent);

    const QString file = makeFile(kind);
    QVERIFY(!file.isEmpty());
    Recorder recorder;
    int32_t loginHandle = 0;
    // Holding the bytes of ip.toLatin1() across the call is safe only because runOne finishes
    // inside this full expression.
    const int32_t handle = runOne(ip.toLatin1().constData(), file, recorder, &loginHandle);
    // If the start is refused, the library's last error is printed as the failure message.
    QVERIFY2(handle > 0, qPrintable(QString::number(SdkGetLastError())));
    QVERIFY(recorder.waitEnd());
    // -2 is a value checkSequence never leaves behind, so the comparison also proves the function
    // wrote top.
    int top = -2;
    const QString fault = checkSequence(recorder.snapshot(), loginHandle, handle, QFileInfo(file).size(), end, &top);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(top, topPercent);
    // The handle was closed in the callback; a second close finds nothing.
    QCOMPARE(SdkCloseUpgradeHandle(handle), int(SDK_ERR_INVALID_HANDLE));
}

void TestSimUpgrade::successBringsTheNewVersion()
{
    const QString file = makeFile("new version");
    Recorder recorder;
    int32_t loginHandle = 0;
    const int32_t handle = runOne("10.2.0.1", file, recorder, &loginHandle);
    QVERIFY(handle > 0);
    QVERIFY(recorder.waitEnd());
    QCOMPARE(recorder.snapshot().back().position, -1);

    // The session ended with the reboot; the device is back (reboot time 0) with the program's version.
    uint32_t returned = 0;
    char block[UPGRADE_INFO_SIZE];
    // Asking the old login for anything must now fail with an invalid handle.
    QCOMPARE(SdkGetDevConfig(loginHandle, SDK_CMD_UPGRADE_INFO, -1, block, sizeof block, &returned, 1000),
             int32_t(SDK_ERR_INVALID_HANDLE));
    const Login again = login("10.2.0.1");
    QVERIFY(again.handle > 0);
    QCOMPARE(textAt(again.info, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION), QString("V9.00.TEST"));
    // The build year, month and day come from the package's BuildDate field, split into separate
    // 32-bit fields.
    QCOMPARE(le32At(again.info, DEVINFO_OFF_BUILD_YEAR), 2024);
    QCOMPARE(le32At(again.info, DEVINFO_OFF_BUILD_MONTH), 2);
    QCOMPARE(le32At(again.info, DEVINFO_OFF_BUILD_DAY), 3);
    // The search record must carry the new version too, not only the login info.
    for (const QByteArray &r : search(10)) {
        if (ipAt(r, SEARCH_OFF_IP) == "10.2.0.1")
            QCOMPARE(textAt(r, SEARCH_OFF_VERSION, SEARCH_LEN_VERSION), QString("V9.00.TEST"));
    }
}

void TestSimUpgrade::rebootingDeviceIsAway()
{
    const QString file = makeFile("program");
    Recorder recorder;
    int32_t loginHandle = 0;
    // This device's reboot takes 600 s, so for the rest of the test it stays out of search and
    // cannot be logged into.
    QVERIFY(runOne("10.2.0.5", file, recorder, &loginHandle) > 0);
    QVERIFY(recorder.waitEnd());
    QCOMPARE(recorder.snapshot().back().position, -1);
    for (const QByteArray &r : search(10))
        QVERIFY(ipAt(r, SEARCH_OFF_IP) != "10.2.0.5");
    QCOMPARE(login("10.2.0.5").error, int(SDK_ERR_DEVICE_NOT_FOUND));
    // A program without a version leaves the version as it was.
    SdkCleanup();
    SdkInit(nullptr, nullptr);
    const Login back = login("10.2.0.5");
    QVERIFY(back.handle > 0);
    QCOMPARE(textAt(back.info, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION),
             QString("V4.03.R11.00000117.10001.131900.00000"));
}

void TestSimUpgrade::afterTheReboot_data()
{
    QTest::addColumn<QString>("ip");
    // When backAt is empty, the device must be absent from search and logins to its old address
    // must fail.
    QTest::addColumn<QString>("backAt"); // empty: never back
    QTest::addColumn<QString>("version");

    const QString old = QStringLiteral("V4.03.R11.00000117.10001.131900.00000");
    // clang-format off
    QTest::newRow("new version")     << "10.2.0.1"  << "10.2.0.1"  << "V9.00.TEST";
    QTest::newRow("rolls back")      << "10.2.0.8"  << "10.2.0.8"  << old;
    QTest::newRow("stays away")      << "10.2.0.9"  << QString()   << QString();
    QTest::newRow("new address")     << "10.2.0.10" << "10.2.9.10" << "V9.00.TEST";
    // clang-format on
}

// What a device is like when the reboot after a successful upgrade is over, as the search
// and a login see it.
void TestSimUpgrade::afterTheReboot()
{
    QFETCH(QString, ip);
    QFETCH(QString, backAt);
    QFETCH(QString, version);
    const QString file = makeFile("new version");
    Recorder recorder;
    int32_t loginHandle = 0;
    const QByteArray address = ip.toLatin1();
    QVERIFY(runOne(address.constData(), file, recorder, &loginHandle) > 0);
    QVERIFY(recorder.waitEnd());
    QCOMPARE(recorder.snapshot().back().position, -1);

    // The device is looked up by the address it should return at. An empty MAC means it is not
    // listed there.
    const QString mac = [&] {
        for (const QByteArray &r : search(10)) {
            if (ipAt(r, SEARCH_OFF_IP) == backAt)
                return textAt(r, SEARCH_OFF_MAC, SEARCH_LEN_MAC);
        }
        return QString();
    }();
    if (backAt.isEmpty()) {
        QVERIFY(mac.isEmpty());
        QCOMPARE(login(address.constData()).error, int(SDK_ERR_DEVICE_NOT_FOUND));
        return;
    }
    QVERIFY(!mac.isEmpty());
    const Login back = login(backAt.toLatin1().constData());
    QVERIFY(back.handle > 0);
    QCOMPARE(textAt(back.info, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION), version);
    // A device that returns at a new address must be unreachable at its old one.
    if (backAt != ip)
        QCOMPARE(login(address.constData()).error, int(SDK_ERR_DEVICE_NOT_FOUND));
}

void TestSimUpgrade::faultsOnTheFirstAttemptsOnly()
{
    // The device faults its first two logins with a busy error and accepts the third, matching
    // faultTimes 2.
    QCOMPARE(login("10.2.0.11").error, int(SDK_ERR_BUSY));
    QCOMPARE(login("10.2.0.11").error, int(SDK_ERR_BUSY));
    QVERIFY(login("10.2.0.11").handle > 0);

    const QString file = makeFile("program");
    // Both rounds upload the same package to a device that fails only once: the first transfer
    // ends in failure and the second in success. Each round gets its own Recorder.
    for (const int32_t end : {int32_t(SDK_UPGRADE_END_FAILURE), int32_t(SDK_UPGRADE_END_SUCCESS)}) {
        Recorder recorder;
        int32_t loginHandle = 0;
        QVERIFY(runOne("10.2.0.12", file, recorder, &loginHandle) > 0);
        QVERIFY(recorder.waitEnd());
        QCOMPARE(recorder.snapshot().back().position, end);
    }
}

void TestSimUpgrade::cutByTheNetwork_data()
{
    QTest::addColumn<QString>("ip");
    QTest::newRow("link drops at 40 %") << "10.2.0.13";
    QTest::newRow("device unplugged") << "10.2.0.16";
}

// A transfer the network cuts ends with the time-out code while sending, before the device
// has flashed anything.
void TestSimUpgrade::cutByTheNetwork()
{
    QFETCH(QString, ip);
    const QString file = makeFile("program");
    Recorder recorder;
    int32_t loginHandle = 0;
    QVERIFY(runOne(ip.toLatin1().constData(), file, recorder, &loginHandle) > 0);
    QVERIFY(recorder.waitEnd());
    const std::vector<Event> events = recorder.snapshot();
    QCOMPARE(events.back().position, int32_t(SDK_ERR_TIMEOUT));
    // Every event before the end code must be send progress for the whole file size with a
    // position below that size. So sending never finished and no device progress was reported.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        QCOMPARE(events[i].total, int32_t(QFileInfo(file).size()));
        QVERIFY(events[i].position < events[i].total);
    }
}

void TestSimUpgrade::appearsAndLeaves()
{
    // Searches afresh on every call, so the QTRY macros below see devices appear and leave over
    // time.
    const auto listed = [](const QString &ip) {
        for (const QByteArray &r : search(10)) {
            if (ipAt(r, SEARCH_OFF_IP) == ip)
                return true;
        }
        return false;
    };
    // Seen before its time only by a machine so slow that the time is already over.
    const QByteArray early = listed("10.2.0.14") ? "listed" : "absent";
    const QByteArray stays = listed("10.2.0.15") ? "listed" : "absent";
    // The early listing is checked only when less than 1.5 s has passed since init. That keeps the
    // check before the 2 s appearance and departure times.
    if (m_sinceInit.elapsed() < 1500) {
        QCOMPARE(early, QByteArray("absent"));
        QCOMPARE(stays, QByteArray("listed"));
    }
    // Polls up to 10 s for the device to appear, which it should do 2 s after init.
    QTRY_VERIFY_WITH_TIMEOUT(listed("10.2.0.14"), 10000);
    QVERIFY(login("10.2.0.14").handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!listed("10.2.0.15"), 10000);
    QCOMPARE(login("10.2.0.15").error, int(SDK_ERR_DEVICE_NOT_FOUND));
}

void TestSimUpgrade::closeStopsCallbacks()
{
    const QString file = makeFile("program"); // about 3 s at 100 kB/s
    Recorder recorder;
    // The handle is closed from the test, so the callback must not close it a second time.
    recorder.closeAtEnd = false;
    int32_t loginHandle = 0;
    const int32_t handle = runOne("10.2.0.4", file, recorder, &loginHandle);
    QVERIFY(handle > 0);
    // Waits until the first callback arrives, so the close happens during the slow transfer and
    // not before it starts.
    QTRY_VERIFY(!recorder.snapshot().empty());
    QCOMPARE(SdkCloseUpgradeHandle(handle), 1);
    const std::size_t seen = recorder.snapshot().size();
    // The 300 ms wait gives a transfer that was not stopped time to report further progress, which
    // the checks below would catch.
    QTest::qSleep(300);
    const std::vector<Event> events = recorder.snapshot();
    // At most a callback already under way when the handle closed; never an end code.
    QVERIFY(events.size() <= seen + 1);
    for (const Event &e : events)
        QVERIFY(e.position >= 0);
}

void TestSimUpgrade::startFailures()
{
    const QString file = makeFile("program");
    Recorder recorder;
    // An unknown login handle is refused with 0 and an invalid-handle error.
    QCOMPARE(SdkUpgrade(12345, file.toLocal8Bit().constData(), 0, &Recorder::callback, &recorder), 0);
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_INVALID_HANDLE));
    const Login l = login("10.2.0.1");
    QVERIFY(l.handle > 0);
    QCOMPARE(SdkUpgrade(l.handle, m_dir->filePath("absent.bin").toLocal8Bit().constData(), 0, &Recorder::callback,
                        &recorder),
             0);
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_ILLEGAL_PARAM));
    // A directory path and a null path are also refused with 0. Their error codes are not checked.
    QCOMPARE(SdkUpgrade(l.handle, m_dir->path().toLocal8Bit().constData(), 0, &Recorder::callback, &recorder), 0);
    QCOMPARE(SdkUpgrade(l.handle, nullptr, 0, &Recorder::callback, &recorder), 0);
    QTest::qSleep(50);
    // A refused start must never call the callback, even after a short wait.
    QVERIFY(recorder.snapshot().empty());
}

void TestSimUpgrade::manyAtOnce()
{
    const QString file = makeFile("program");
    const int64_t size = QFileInfo(file).size();
    // The recorders are held through unique_ptr so that their addresses, which the library keeps
    // as user pointers, do not move when the vector grows.
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<int32_t> logins;
    std::vector<int32_t> handles;
    // All 32 transfers are started before any is waited on, so they run at once.
    for (int i = 0; i < kManyDevices; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        int32_t loginHandle = 0;
        const int32_t handle = runOne(QStringLiteral("10.2.1.%1").arg(i + 1).toLatin1().constData(), file,
                                      *recorders.back(), &loginHandle);
        QVERIFY(handle > 0);
        logins.push_back(loginHandle);
        handles.push_back(handle);
    }
    // A sorted copy with no equal neighbours shows that all 32 upgrade handles are distinct.
    std::vector<int32_t> unique = handles;
    std::sort(unique.begin(), unique.end());
    QVERIFY(std::adjacent_find(unique.begin(), unique.end()) == unique.end());
    // Every transfer must follow the full sequence, reach 100 % on the device and end in success.
    for (int i = 0; i < kManyDevices; ++i) {
        QVERIFY(recorders[std::size_t(i)]->waitEnd());
        int top = -2;
        const QString fault = checkSequence(recorders[std::size_t(i)]->snapshot(), logins[std::size_t(i)],
                                            handles[std::size_t(i)], size, -1, &top);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("device %1: %2").arg(i).arg(fault)));
        QCOMPARE(top, 100);
    }
}

void TestSimUpgrade::packagesFromRealTools_data()
{
    QTest::addColumn<QString>("filesystem");
    QTest::newRow("cramfs from mkfs.cramfs") << "cramfs";
    QTest::newRow("squashfs from mksquashfs") << "squashfs";
}

// Logo packages whose image comes from the real tools (mkfs.cramfs or mksquashfs, then
// mkimage) pass the device's check, so the check agrees with the formats' peers.
void TestSimUpgrade::packagesFromRealTools()
{
    QFETCH(QString, filesystem);
    // The image exists only if initTestCase found the tools, so on machines without them the row
    // is skipped rather than failed.
    if (!m_toolImages.contains(filesystem))
        QSKIP("mkfs.cramfs, mksquashfs or mkimage is not installed");
    const QString package = m_dir->filePath("logo.bin");
    QVERIFY(writeZip(
        package, {{"InstallDesc", logoInstallDesc("HW-U")}, {"logo-x.cramfs.img", m_toolImages.value(filesystem)}}));

    Recorder recorder;
    int32_t loginHandle = 0;
    const int32_t handle = runOne("10.2.0.1", package, recorder, &loginHandle);
    QVERIFY(handle > 0);
    QVERIFY(recorder.waitEnd());
    int top = -2;
    // The end code -1 and a complete sequence mean the device accepted the tool-built image.
    const QString fault = checkSequence(recorder.snapshot(), loginHandle, handle, QFileInfo(package).size(), -1, &top);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestSimUpgrade)
#include "tst_sim_upgrade.moc"
