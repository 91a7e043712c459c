// Line mode over a simulated line where devices are plugged in and out: each is given the job
// once, retried when it failed recoverably, left alone when it failed finally, and a restart
// on the same day's log redoes nothing. The job here is a login, done at once on the watcher's
// thread: what is tested is who is taken up, when and how often.
#include "../device/SimLan.h"
#include "run/LineMode.h"

#include "device/SdkSession.h"
#include "device/SearchDevices.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace quillon;

namespace {

QJsonObject plugged(const QString &ip, const QString &mac, const QJsonObject &behaviour = {},
                    const QJsonObject &extra = {})
{
    QJsonObject d = SimLan::device(ip, mac, extra);
    d.insert(QStringLiteral("behaviour"), behaviour);
    return d;
}

// The job: a login to the device; its answer is the outcome.
class LoginJob
{
public:
    std::function<void(const device::DeviceOutcome &)> ended;

    void operator()(const SDK_CONFIG_NET_COMMON_V2 &record, int)
    {
        DEV_INFO info = device::recordFromSearch(record);
        const device::LoginResult login = device::login(info);
        device::DeviceOutcome outcome;
        outcome.device.mac = device::searchMac(record);
        outcome.device.ip = device::searchIp(record);
        outcome.ended = QDateTime::currentDateTime();
        if (login.ok()) {
            SdkLogout(login.handle);
            outcome.kind = device::OutcomeKind::Success;
        } else {
            outcome.kind = device::OutcomeKind::LoginFailed;
            outcome.sdkCode = login.error;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++starts[outcome.device.mac.toLower()];
        }
        ended(outcome);
    }

    int startsOf(const QString &mac)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return starts.value(mac);
    }
    int total()
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (int s : std::as_const(starts))
            n += s;
        return n;
    }

private:
    std::mutex mutex;
    QMap<QString, int> starts;
};

run::LineSettings settings()
{
    run::LineSettings s;
    s.job = QStringLiteral("upgrade");
    s.interval = std::chrono::milliseconds(30);
    s.retries = 3;
    s.backoff = {std::chrono::milliseconds(40), 2, std::chrono::milliseconds(200), 0.2};
    return s;
}

} // namespace

class TestLineMode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyDeviceOnceRetriesIncluded();
    void restartRedoesNothingDone();
    void fullDiskStopsLineMode();
    void devicesTheJobIsNotForAreLeftAlone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLineMode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestLineMode::everyDeviceOnceRetriesIncluded()
{
    SimLan lan(QJsonArray{
        plugged("10.6.0.1", "00:12:41:06:00:01"),
        plugged("10.6.0.2", "00:12:41:06:00:02", {{"appearsAfterSeconds", 0.3}}),
        plugged("10.6.0.3", "00:12:41:06:00:03", {{"appearsAfterSeconds", 0.2}, {"leavesAfterSeconds", 5}}),
        plugged("10.6.0.4", "00:12:41:06:00:04", {{"loginError", 7}, {"faultTimes", 2}}),
        plugged("10.6.0.5", "00:12:41:06:00:05", {}, {{"users", QJsonObject{{"admin", "secret"}}}}),
        plugged("10.6.0.6", "00:12:41:06:00:06", {{"loginError", -11307}}),
        // Answers twice: one device.
        plugged("10.6.0.7", "00:12:41:06:00:07", {{"answersTwice", true}}),
    });
    run::LineLog log(m_dir->filePath(QStringLiteral("reports")));
    QString error;
    QVERIFY(log.open(&error, nullptr));
    LoginJob job;
    run::LineMode line(settings(), log, std::make_shared<run::MacWatcher>(), std::ref(job));
    job.ended = [&line](const device::DeviceOutcome &o) { line.deviceEnded(o); };
    line.start();

    // Five done (two of them plugged in later, one after two busy answers), one failed for good
    // (password), one out of retries (never found at login).
    QTRY_VERIFY_WITH_TIMEOUT(line.counts().done == 5 && line.counts().failed == 2, 20000);
    QTest::qWait(300); // more searches: nobody is taken up again
    line.stop();
    const QMap<QString, int> expected{{"00:12:41:06:00:01", 1}, {"00:12:41:06:00:02", 1}, {"00:12:41:06:00:03", 1},
                                      {"00:12:41:06:00:04", 3}, {"00:12:41:06:00:05", 1}, {"00:12:41:06:00:06", 4},
                                      {"00:12:41:06:00:07", 1}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(job.startsOf(it.key()), it.value());
    QCOMPARE(log.entries().size(), job.total());
    QCOMPARE(log.doneToday().size(), 5);
    for (const run::LineDevice &d : line.devices()) {
        if (d.mac == QLatin1String("00:12:41:06:00:04"))
            QCOMPARE(d.attempts, 3);
    }
    QCOMPARE(line.counts().working, 0);
    QCOMPARE(line.counts().retrying, 0);
}

void TestLineMode::restartRedoesNothingDone()
{
    SimLan lan(QJsonArray{plugged("10.7.0.1", "00:12:41:07:00:01"), plugged("10.7.0.2", "00:12:41:07:00:02"),
                          plugged("10.7.0.3", "00:12:41:07:00:03", {{"loginError", -11301}})});
    const QString reports = m_dir->filePath(QStringLiteral("reports"));
    auto watcher = std::make_shared<run::MacWatcher>();
    {
        run::LineLog log(reports);
        QString error;
        QVERIFY(log.open(&error, nullptr));
        LoginJob job;
        run::LineMode line(settings(), log, watcher, std::ref(job));
        job.ended = [&line](const device::DeviceOutcome &o) { line.deviceEnded(o); };
        line.start();
        QTRY_VERIFY_WITH_TIMEOUT(line.counts().done == 2 && line.counts().failed == 1, 20000);
    }
    // The second shift of the day: only the device that failed is taken up again.
    run::LineLog log(reports);
    QString error;
    QVERIFY(log.open(&error, nullptr));
    LoginJob job;
    run::LineMode line(settings(), log, watcher, std::ref(job));
    job.ended = [&line](const device::DeviceOutcome &o) { line.deviceEnded(o); };
    line.start();
    QCOMPARE(line.counts().done, 2);
    QTRY_VERIFY_WITH_TIMEOUT(line.counts().failed == 1, 20000);
    QTest::qWait(200);
    line.stop();
    QCOMPARE(job.total(), 1);
    QCOMPARE(job.startsOf(QStringLiteral("00:12:41:07:00:03")), 1);
}

// A file size limit makes the log's next write fail as a full disk does: line mode stops
// with the reason, and what was written stays.
void TestLineMode::fullDiskStopsLineMode()
{
    SimLan lan(QJsonArray{plugged("10.8.0.1", "00:12:41:08:00:01"),
                          plugged("10.8.0.2", "00:12:41:08:00:02", {{"appearsAfterSeconds", 0.5}})});
    run::LineLog log(m_dir->filePath(QStringLiteral("reports")));
    QString error;
    QVERIFY(log.open(&error, nullptr));
    LoginJob job;
    run::LineMode line(settings(), log, std::make_shared<run::MacWatcher>(), std::ref(job));
    job.ended = [&line](const device::DeviceOutcome &o) { line.deviceEnded(o); };
    line.start();
    QTRY_VERIFY_WITH_TIMEOUT(line.counts().done == 1, 20000);

    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = static_cast<rlim_t>(QFileInfo(log.path()).size());
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!line.running(), 20000);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    QVERIFY2(line.fault().contains(QStringLiteral("cannot be written")), qPrintable(line.fault()));
    QCOMPARE(log.doneToday(), QSet<QString>{QStringLiteral("00:12:41:08:00:01")});
    QCOMPARE(job.total(), 2);
}

// The logo job is for recorders: a camera on the line is neither taken up nor counted.
void TestLineMode::devicesTheJobIsNotForAreLeftAlone()
{
    SimLan lan(QJsonArray{plugged("10.9.0.1", "00:12:41:09:00:01"),
                          plugged("10.9.0.2", "00:12:41:09:00:02", {}, {{"type", 0}}),
                          plugged("10.9.0.3", "00:12:41:09:00:03", {{"appearsAfterSeconds", 0.2}})});
    run::LineLog log(m_dir->filePath(QStringLiteral("reports")));
    QString error;
    QVERIFY(log.open(&error, nullptr));
    LoginJob job;
    run::LineSettings recorders = settings();
    recorders.takes = [](const SDK_CONFIG_NET_COMMON_V2 &found) {
        return !device::isIpcSearchType(device::searchDeviceType(found));
    };
    run::LineMode line(recorders, log, std::make_shared<run::MacWatcher>(), std::ref(job));
    job.ended = [&line](const device::DeviceOutcome &o) { line.deviceEnded(o); };
    line.start();
    QTRY_VERIFY_WITH_TIMEOUT(line.counts().done == 2, 20000);
    QTest::qWait(200); // more searches
    line.stop();
    QCOMPARE(job.startsOf(QStringLiteral("00:12:41:09:00:02")), 0);
    QCOMPARE(job.total(), 2);
    QCOMPARE(line.counts().onLine, 2);
    QCOMPARE(line.devices().size(), 2);
}

QTEST_GUILESS_MAIN(TestLineMode)
#include "tst_line_mode.moc"
