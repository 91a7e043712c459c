// The check after "Upgrade Success": the decision fed by hand (searches, logins, a clock the
// test moves), then the whole check against the simulated LAN with short reboot times:
// verified, rolled back, never back, back at another address.
#include "../device/SimLan.h"
#include "../sim/SimFixture.h"
#include "FakeClock.h"
#include "run/MacWatcher.h"
#include "run/Verification.h"

#include "device/SearchDevices.h"

#include <QtTest>

#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace quillon;
using run::VerifyTracker;
using run::VerifyVerdict;

// Registers VerifyVerdict as a meta-type, so it can be a column type in againstTheLan_data.
Q_DECLARE_METATYPE(quillon::run::VerifyVerdict)

namespace {

// The device's MAC in lower case; sizeof kMac counts the terminating zero byte.
constexpr char kMac[] = "00:12:41:aa:00:01";

SDK_CONFIG_NET_COMMON_V2 searchRecord(const QString &ip, const QString &version)
{
    // The record starts zeroed, so every byte not written below, including the one after the
    // version text, is 0.
    SDK_CONFIG_NET_COMMON_V2 record{};
    const QStringList parts = ip.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        record.bytes[SEARCH_OFF_IP + i] = static_cast<unsigned char>(parts.value(i).toInt());
    // The MAC is copied together with its terminating zero.
    std::memcpy(record.bytes + SEARCH_OFF_MAC, kMac, sizeof kMac);
    const QByteArray v = version.toLatin1();
    std::memcpy(record.bytes + SEARCH_OFF_VERSION, v.constData(), static_cast<size_t>(v.size()));
    // A fixed 32-bit value, written little-endian, 4 bytes past SEARCH_OFF_VALUES.
    device::writeLe32(record.bytes, SEARCH_OFF_VALUES + 4, 34567);
    return record;
}

run::VerifyTarget target(const QString &expected)
{
    run::VerifyTarget t;
    // The target's MAC is upper case, while decision's snapshots key the device by the lower-case
    // kMac. The tracker still finds the device, so its lookup ignores case.
    t.mac = QString::fromLatin1(kMac).toUpper();
    std::strcpy(t.record.szIpaddress, "10.0.0.1");
    t.versionBefore = QStringLiteral("V1");
    t.expectedVersion = expected;
    return t;
}

// Waits for the verifier's answers.
struct Verdicts
{
    std::mutex mutex;
    std::condition_variable changed;
    QMap<QString, run::VerifyResult> byMac;

    // Returns a callback that stores a result under key mac and wakes any waiter. The key can be
    // any label, as in stopEndsPendingChecks, where three targets share one MAC.
    run::Verifier::Done collect(const QString &mac)
    {
        return [this, mac](const run::VerifyResult &result) {
            std::lock_guard<std::mutex> lock(mutex);
            byMac.insert(mac, result);
            changed.notify_all();
        };
    }
    bool waitFor(const QString &mac)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits up to 60 s for a result under the key, and returns false on timeout.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return byMac.contains(mac); });
    }
};

struct Transfer
{
    std::mutex mutex;
    std::condition_variable ended;
    int end = 0;
    // Upgrade callback: a non-negative position is progress and is ignored. A negative position is
    // the end code; the upgrade handle is then closed and the code stored for wait.
    static void VANTRY_CALL callback(int32_t, int32_t handle, int32_t, int32_t position, void *user)
    {
        if (position >= 0)
            return;
        SdkCloseUpgradeHandle(handle);
        auto *t = static_cast<Transfer *>(user);
        std::lock_guard<std::mutex> lock(t->mutex);
        t->end = position;
        t->ended.notify_all();
    }
    int wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns the stored end code, or 0 if none came within 60 s.
        ended.wait_for(lock, std::chrono::seconds(60), [this] { return end != 0; });
        return end;
    }
};

} // namespace

class TestVerification : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void againstTheLan_data();
    void againstTheLan();
    void watcherOneDevicePerMac();
    void stopEndsPendingChecks();
};

// Steps: "gone" (a search without the device), "at IP VERSION" (a search with it), "read
// VERSION" / "fail CODE" (the login asked for), "wait MS" (only the clock moves).
void TestVerification::decision_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("verdict"); // a verdict name, or "pending"
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<QString>("ipAfter");

    // clang-format off
    QTest::newRow("back on the new version")
        << "V2" << QStringList{"gone", "at 10.0.0.1 V2", "read V2"} << "verified" << "V2" << "10.0.0.1";
    QTest::newRow("new version seen before going")
        << "V2" << QStringList{"at 10.0.0.1 V2", "read V2"} << "verified" << "V2" << "10.0.0.1";
    // The device is seen on the old version before it was ever gone. The reboot may not have
    // happened yet, so after 1 s the tracker still waits.
    QTest::newRow("old version before the reboot waits")
        << "V2" << QStringList{"at 10.0.0.1 V1", "wait 1000"} << "pending" << "" << "10.0.0.1";
    // The device goes away and comes back on V1, and the login confirms it: old-version.
    QTest::newRow("back with the old version")
        << "V2" << QStringList{"at 10.0.0.1 V1", "gone", "at 10.0.0.1 V1", "read V1"} << "old-version" << "V1" << "10.0.0.1";
    // The device is never seen gone and is still on V1 after the full 300000 ms. At the limit the
    // tracker asks for a login, reads V1 and gives old-version.
    QTest::newRow("never went away, old at the end")
        << "V2" << QStringList{"at 10.0.0.1 V1", "wait 300000", "read V1"} << "old-version" << "V1" << "10.0.0.1";
    // The version read at login decides the verdict, not the version in the search record.
    QTest::newRow("search lists it, login says V2")
        << "V2" << QStringList{"gone", "at 10.0.0.1 V1", "read V2"} << "verified" << "V2" << "10.0.0.1";
    QTest::newRow("back at another address")
        << "V2" << QStringList{"gone", "at 10.0.0.77 V2", "read V2"} << "verified" << "V2" << "10.0.0.77";
    // After 299999 ms the check is still pending; the next row shows that exactly 300000 ms gives
    // not-back without any login.
    QTest::newRow("never back")
        << "V2" << QStringList{"gone", "wait 299999", "gone"} << "pending" << "" << "10.0.0.1";
    QTest::newRow("never back, time up")
        << "V2" << QStringList{"gone", "wait 300000"} << "not-back" << "" << "10.0.0.1";
    // The device is seen back but every login fails, so it is not-back once the limit passes, and
    // versionAfter stays empty.
    QTest::newRow("back but no login, time up")
        << "V2" << QStringList{"gone", "at 10.0.0.1 V2", "fail -11301", "wait 300000", "fail -11301"} << "not-back" << "" << "10.0.0.1";
    // After a failed login the tracker goes back to searching, and a later sighting asks for a
    // login again.
    QTest::newRow("busy, then read")
        << "V2" << QStringList{"gone", "at 10.0.0.1 V2", "fail 7", "at 10.0.0.1 V2", "read V2"} << "verified" << "V2" << "10.0.0.1";
    // With no expected version, any version read back is verified, even the old one.
    QTest::newRow("no version named")
        << "" << QStringList{"gone", "at 10.0.0.1 V1", "read V1"} << "verified" << "V1" << "10.0.0.1";
    QTest::newRow("no version named, never away")
        << "" << QStringList{"at 10.0.0.1 V1", "wait 300000", "read V1"} << "verified" << "V1" << "10.0.0.1";
    // A failed search does not count as the device being gone, so the later V1 sighting is still
    // treated as before the reboot.
    QTest::newRow("failed search tells nothing")
        << "V2" << QStringList{"failed", "at 10.0.0.1 V1", "wait 1000"} << "pending" << "" << "10.0.0.1";
    // clang-format on
}

void TestVerification::decision()
{
    QFETCH(QString, expected);
    QFETCH(QStringList, steps);
    QFETCH(QString, verdict);
    QFETCH(QString, versionAfter);
    QFETCH(QString, ipAfter);

    FakeClock clock;
    // The tracker starts at the clock's now with a five-minute limit. Each call returns what it
    // wants next: Wait, Login or Done.
    VerifyTracker tracker(target(expected), std::chrono::minutes(5), clock.now());
    VerifyTracker::Step step = VerifyTracker::Step::Wait;
    for (const QString &s : steps) {
        const QStringList words = s.split(QLatin1Char(' '));
        const QString what = words.first();
        if (what == QLatin1String("read") || what == QLatin1String("fail")) {
            // A read or fail step is only valid when the tracker has asked for a login.
            QCOMPARE(step, VerifyTracker::Step::Login);
            run::ReadBack readBack;
            readBack.ok = what == QLatin1String("read");
            readBack.version = readBack.ok ? words.at(1) : QString();
            readBack.sdkCode = readBack.ok ? 0 : words.at(1).toInt();
            step = tracker.loggedIn(readBack, clock.now());
            continue;
        }
        // Any other step while a login is due fails the row, so the data must feed the login
        // exactly when it is asked for.
        QVERIFY2(step != VerifyTracker::Step::Login, qPrintable(QStringLiteral("a login was due before ") + s));
        if (what == QLatin1String("wait")) {
            clock.advance(std::chrono::milliseconds(words.at(1).toInt()));
            // tick lets the tracker act on time alone, such as reaching the five-minute limit.
            step = tracker.tick(clock.now());
        } else {
            run::LanSnapshot snapshot;
            // "failed" gives a snapshot with ok false and no devices; "gone" gives an ok snapshot
            // without the device.
            snapshot.ok = what != QLatin1String("failed");
            if (what == QLatin1String("at"))
                snapshot.byMac[QString::fromLatin1(kMac)] = searchRecord(words.at(1), words.at(2));
            step = tracker.see(snapshot, clock.now());
        }
    }
    // A tracker that is not yet Done is reported as "pending", to compare with the data.
    const QString reached = step == VerifyTracker::Step::Done
                                ? QString::fromLatin1(run::verifyVerdictName(tracker.result().verdict))
                                : QStringLiteral("pending");
    QCOMPARE(reached, verdict);
    QCOMPARE(tracker.result().versionAfter, versionAfter);
    QCOMPARE(tracker.result().versionBefore, QStringLiteral("V1"));
    QCOMPARE(tracker.result().ipAfter, ipAfter);
}

void TestVerification::againstTheLan_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("namesVersion");
    QTest::addColumn<VerifyVerdict>("verdict");
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<QString>("ipAfter");

    // clang-format off
    QTest::newRow("verified")           << "10.3.0.1" << true  << VerifyVerdict::Verified   << "V9.TEST" << "10.3.0.1";
    QTest::newRow("rolled back")        << "10.3.0.2" << true  << VerifyVerdict::OldVersion << "V1.0"    << "10.3.0.2";
    QTest::newRow("never back")         << "10.3.0.3" << true  << VerifyVerdict::NotBack    << ""        << "10.3.0.3";
    QTest::newRow("new address")        << "10.3.0.4" << true  << VerifyVerdict::Verified   << "V9.TEST" << "10.3.9.4";
    // The device rolls back, but no version is named in the package, so the V1.0 it reads counts
    // as Verified.
    QTest::newRow("rollback, no version named") << "10.3.0.2" << false << VerifyVerdict::Verified << "V1.0" << "10.3.0.2";
    // With a reboot time of 0 the device is never seen gone, and it still ends verified.
    QTest::newRow("back between two searches") << "10.3.0.5" << true << VerifyVerdict::Verified << "V9.TEST" << "10.3.0.5";
    QTest::newRow("old between two searches")  << "10.3.0.6" << true << VerifyVerdict::OldVersion << "V1.0" << "10.3.0.6";
    // clang-format on
}

void TestVerification::againstTheLan()
{
    QFETCH(QString, ip);
    QFETCH(bool, namesVersion);
    QFETCH(VerifyVerdict, verdict);
    QFETCH(QString, versionAfter);
    QFETCH(QString, ipAfter);

    // Behaviour shared by the simulated devices, with a reboot of 0.4 s.
    const QJsonObject reboot{{"bytesPerSecond", 0}, {"flashSeconds", 0}, {"rebootSeconds", 0.4}};
    // with copies the shared behaviour and adds or replaces one key, giving the settings for one
    // device.
    auto with = [&reboot](const char *name, const QJsonValue &value) {
        QJsonObject b = reboot;
        b.insert(QLatin1String(name), value);
        return QJsonObject{{"hardware", "HW-V"}, {"behaviour", b}};
    };
    SimLan lan(QJsonArray{
        SimLan::device("10.3.0.1", "00:12:41:03:00:01", QJsonObject{{"hardware", "HW-V"}, {"behaviour", reboot}}),
        SimLan::device("10.3.0.2", "00:12:41:03:00:02", with("rollsBack", true)),
        SimLan::device("10.3.0.3", "00:12:41:03:00:03", with("staysAway", true)),
        SimLan::device("10.3.0.4", "00:12:41:03:00:04", with("comesBackAt", "10.3.9.4")),
        // Rebooted in no time: never seen gone; found again once the settling time is over.
        SimLan::device("10.3.0.5", "00:12:41:03:00:05", with("rebootSeconds", 0)),
        SimLan::device(
            "10.3.0.6", "00:12:41:03:00:06",
            QJsonObject{
                {"hardware", "HW-V"},
                {"behaviour",
                 QJsonObject{{"bytesPerSecond", 0}, {"flashSeconds", 0}, {"rebootSeconds", 0}, {"rollsBack", true}}}}),
    });
    const QString program = lan.path(QStringLiteral("program.bin"));
    const QJsonObject version = namesVersion ? QJsonObject{{"SoftwareVersion", "V9.TEST"}} : QJsonObject{};
    // The program is a zip whose InstallDesc names hardware HW-V, and names SoftwareVersion
    // V9.TEST only when namesVersion is set. That matches the expected version passed to the
    // verifier below.
    QVERIFY(simtest::writeZip(program, {{"InstallDesc", simtest::installDesc("HW-V", version)}, {"rootfs.img", "x"}}));

    // The device as its row knows it, from a search.
    DEV_INFO record;
    QString mac;
    // The search supplies the record and MAC the verifier starts from, picked by the row's IP.
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(100)) {
        if (device::searchIp(found) == ip) {
            record = device::recordFromSearch(found);
            mac = device::searchMac(found);
        }
    }
    QVERIFY(!mac.isEmpty());

    auto watcher = std::make_shared<run::MacWatcher>();
    run::Verifier verifier(watcher, std::chrono::milliseconds(50));
    Transfer transfer;
    const simtest::Login login = simtest::login(ip.toLatin1().constData());
    QVERIFY(login.handle > 0);
    // The upgrade starts on the logged-in handle, and the test waits for a success end code before
    // the check begins.
    QVERIFY(SdkUpgrade(login.handle, program.toLocal8Bit().constData(), 0, &Transfer::callback, &transfer) > 0);
    QCOMPARE(transfer.wait(), int(SDK_UPGRADE_END_SUCCESS));

    Verdicts verdicts;
    verifier.add({mac, record, QStringLiteral("V1.0"), namesVersion ? QStringLiteral("V9.TEST") : QString()},
                 std::chrono::seconds(3), verdicts.collect(mac));
    QVERIFY(verdicts.waitFor(mac));
    const run::VerifyResult result = verdicts.byMac.value(mac);
    QCOMPARE(result.verdict, verdict);
    QCOMPARE(result.versionBefore, QStringLiteral("V1.0"));
    QCOMPARE(result.versionAfter, versionAfter);
    QCOMPARE(result.ipAfter, ipAfter);
    QCOMPARE(result.verifiedAt.isValid(), true);
    // The build date is compared only for verified rows.
    if (verdict == VerifyVerdict::Verified)
        QCOMPARE(result.buildDateAfter, QStringLiteral("2021-08-17"));
    // Once its verdict is delivered, the device no longer counts as pending.
    QCOMPARE(verifier.pending(), 0);
}

// A device answering twice, at two addresses under one MAC, is one device; another MAC is
// another device.
void TestVerification::watcherOneDevicePerMac()
{
    SimLan lan(QJsonArray{
        SimLan::device("10.4.0.1", "00:12:41:04:00:01",
                       QJsonObject{{"behaviour", QJsonObject{{"answersTwice", true}}}}),
        SimLan::device("10.4.0.2", "00:12:41:04:00:02"),
    });
    run::MacWatcher watcher;
    std::mutex mutex;
    std::condition_variable seen;
    run::LanSnapshot last;
    // The callback copies each snapshot under the mutex and wakes the test thread.
    const int id = watcher.subscribe(std::chrono::milliseconds(20), [&](const run::LanSnapshot &snapshot) {
        std::lock_guard<std::mutex> lock(mutex);
        last = snapshot;
        seen.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for a snapshot numbered 2 or higher, so more than one search has been reported.
        QVERIFY(seen.wait_for(lock, std::chrono::seconds(30), [&] { return last.number >= 2; }));
        // The device that answers twice still gives a single entry, so byMac holds two.
        QCOMPARE(int(last.byMac.size()), 2);
        QVERIFY(last.find(QStringLiteral("00:12:41:04:00:01")));
        QVERIFY(last.find(QStringLiteral("00:12:41:04:00:02")));
    }
    watcher.unsubscribe(id);
    // After unsubscribe, the latest snapshot's number must not change over the next 100 ms.
    const std::uint64_t after = watcher.latest().number;
    QTest::qWait(100);
    QCOMPARE(watcher.latest().number, after); // no subscriber, no search
}

void TestVerification::stopEndsPendingChecks()
{
    SimLan lan(QJsonArray{SimLan::device("10.5.0.1", "00:12:41:05:00:01")});
    auto watcher = std::make_shared<run::MacWatcher>();
    Verdicts verdicts;
    {
        run::Verifier verifier(watcher, std::chrono::milliseconds(50));
        // Not on the LAN, with minutes left: waits until stopped.
        verifier.add(target(QStringLiteral("V2")), std::chrono::minutes(5), verdicts.collect(QStringLiteral("a")));
        verifier.add(target(QStringLiteral("V2")), std::chrono::minutes(5), verdicts.collect(QStringLiteral("b")));
        QCOMPARE(verifier.pending(), 2);
        // cancelAll ends both checks, and each callback is still called, with Cancelled.
        verifier.cancelAll();
        QVERIFY(verdicts.waitFor(QStringLiteral("a")));
        QVERIFY(verdicts.waitFor(QStringLiteral("b")));
        QCOMPARE(verifier.pending(), 0);
        // This check is added after cancelAll and is still pending when the scope ends.
        verifier.add(target(QStringLiteral("V2")), std::chrono::minutes(5), verdicts.collect(QStringLiteral("c")));
    }
    // Destroying the verifier ends what it still held.
    QVERIFY(verdicts.waitFor(QStringLiteral("c")));
    for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        QCOMPARE(verdicts.byMac.value(key).verdict, VerifyVerdict::Cancelled);
}

QTEST_GUILESS_MAIN(TestVerification)
#include "tst_verification.moc"
