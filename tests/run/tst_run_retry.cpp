// The retry table (which failures are tried again) and the backoff between attempts, with a
// clock and a random source of the test's own.
#include "FakeClock.h"
#include "run/Retry.h"

#include "Vantry.h"

#include <QtTest>

using namespace quillon;
using device::OutcomeKind;
using run::FailureClass;

// Registers FailureClass with Qt's meta-type system, so it can be a column in table_data and be
// read back by QFETCH.
Q_DECLARE_METATYPE(quillon::run::FailureClass)

namespace {

// Builds an outcome that carries only a kind, an SDK code and a fixed MAC. Every other field keeps
// its default, so classifyOutcome is judged on kind and code alone.
device::DeviceOutcome outcome(OutcomeKind kind, int sdkCode)
{
    device::DeviceOutcome o;
    o.kind = kind;
    o.sdkCode = sdkCode;
    o.device.mac = QStringLiteral("00:12:41:AA:00:01");
    return o;
}

} // namespace

class TestRunRetry : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void backoffBounds_data();
    void backoffBounds();
    void scheduleWaitsItsBackoff();
    void scheduleStopsAtTheLimit_data();
    void scheduleStopsAtTheLimit();
};

void TestRunRetry::table_data()
{
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<FailureClass>("expected");

    // clang-format off
    QTest::newRow("success")                   << OutcomeKind::Success            << 0                                   << FailureClass::NotAFailure;
    // Success and Skipped with code 0 are both classed NotAFailure, not Recoverable.
    QTest::newRow("skipped")                   << OutcomeKind::Skipped            << 0                                   << FailureClass::NotAFailure;
    // Recoverable rows are login, address-change and transfer failures whose code is not found,
    // timeout, busy or network error.
    QTest::newRow("not found")                 << OutcomeKind::LoginFailed        << int(SDK_ERR_DEVICE_NOT_FOUND)       << FailureClass::Recoverable;
    QTest::newRow("connection timeout")        << OutcomeKind::LoginFailed        << int(SDK_ERR_TIMEOUT)                << FailureClass::Recoverable;
    QTest::newRow("System is busying")         << OutcomeKind::LoginFailed        << int(SDK_ERR_BUSY)                   << FailureClass::Recoverable;
    QTest::newRow("Network is error")          << OutcomeKind::LoginFailed        << int(SDK_ERR_NETWORK)                << FailureClass::Recoverable;
    QTest::newRow("address change, not found") << OutcomeKind::IpChangeFailed     << int(SDK_ERR_DEVICE_NOT_FOUND)       << FailureClass::Recoverable;
    QTest::newRow("transfer cut by network")   << OutcomeKind::TransferError      << int(SDK_ERR_TIMEOUT)                << FailureClass::Recoverable;
    QTest::newRow("transfer start, gone")      << OutcomeKind::TransferFailed     << int(SDK_ERR_DEVICE_NOT_FOUND)       << FailureClass::Recoverable;
    QTest::newRow("wrong password")            << OutcomeKind::LoginFailed        << int(SDK_ERR_PASSWORD)               << FailureClass::Final;
    QTest::newRow("locked user")               << OutcomeKind::LoginFailed        << int(SDK_ERR_USER_LOCKED)            << FailureClass::Final;
    QTest::newRow("user in blacklist")         << OutcomeKind::LoginFailed        << int(SDK_ERR_USER_BLACKLISTED)       << FailureClass::Final;
    QTest::newRow("unknown user")              << OutcomeKind::LoginFailed        << int(SDK_ERR_NO_USER)                << FailureClass::Final;
    // A login code that is not in the table is classed Final, so an unknown login error is not
    // tried again.
    QTest::newRow("unknown login code")        << OutcomeKind::LoginFailed        << -12345                              << FailureClass::Final;
    QTest::newRow("hardware mismatch")         << OutcomeKind::HardwareMismatch   << 0                                   << FailureClass::Final;
    QTest::newRow("address change refused")    << OutcomeKind::IpChangeFailed     << int(SDK_ERR_NEED_REBOOT)            << FailureClass::Final;
    QTest::newRow("refused upgrade")           << OutcomeKind::TransferError      << int(SDK_ERR_UPGRADE_INVALID_PACKET) << FailureClass::Final;
    QTest::newRow("device says hardware")      << OutcomeKind::TransferError      << int(SDK_ERR_UPGRADE_HARDWARE)       << FailureClass::Final;
    QTest::newRow("flashing failed")           << OutcomeKind::TransferFailed     << int(SDK_UPGRADE_END_FAILURE)        << FailureClass::Final;
    QTest::newRow("file not readable")         << OutcomeKind::TransferFailed     << int(SDK_ERR_ILLEGAL_PARAM)          << FailureClass::Final;
    QTest::newRow("OEMID present")             << OutcomeKind::OemidStepFailed    << 0                                   << FailureClass::Final;
    QTest::newRow("OEMID write refused")       << OutcomeKind::OemidStepFailed    << int(SDK_ERR_NO_CONFIG)              << FailureClass::Final;
    // Busy is Recoverable for a login but Final for the OEMID step, so the class depends on the
    // kind as well as the code.
    QTest::newRow("OEMID step, busy")          << OutcomeKind::OemidStepFailed    << int(SDK_ERR_BUSY)                   << FailureClass::Final;
    QTest::newRow("package not made")          << OutcomeKind::PackageStepFailed  << 0                                   << FailureClass::Final;
    // The same holds for configuration import, where a timeout is Final.
    QTest::newRow("configuration import")      << OutcomeKind::ConfigImportFailed << int(SDK_ERR_TIMEOUT)                << FailureClass::Final;
    // clang-format on
}

void TestRunRetry::table()
{
    QFETCH(OutcomeKind, kind);
    QFETCH(int, code);
    QFETCH(FailureClass, expected);
    QCOMPARE(run::classifyOutcome(outcome(kind, code)), expected);
}

void TestRunRetry::backoffBounds_data()
{
    QTest::addColumn<int>("failedAttempts");
    QTest::addColumn<double>("draw");
    QTest::addColumn<int>("expectedMs");

    // 5 s, 15 s, 45 s, 135 s capped at 120 s; the jitter spreads +-20 % and never past the cap.
    // clang-format off
    QTest::newRow("first, middle")       << 1  << 0.5   << 5000;
    // A draw of 0.0 gives the lowest jitter: 5000 × 0.8 = 4000.
    QTest::newRow("first, lowest")       << 1  << 0.0   << 4000;
    // A draw of 0.999 gives 5000 × (0.8 + 0.4 × 0.999) = 5000 × 1.1996 = 5998, so draws in [0, 1)
    // span the full ±20 % range.
    QTest::newRow("first, highest")      << 1  << 0.999 << 5998;
    QTest::newRow("second")              << 2  << 0.5   << 15000;
    QTest::newRow("third")               << 3  << 0.5   << 45000;
    // The third failure at the lowest draw gives 45000 × 0.8 = 36000.
    QTest::newRow("third, lowest")       << 3  << 0.0   << 36000;
    QTest::newRow("fourth is capped")    << 4  << 0.5   << 120000;
    // The cap is applied before the jitter: 135000 is cut to 120000, then 120000 × 0.8 = 96000.
    QTest::newRow("capped, lowest")      << 4  << 0.0   << 96000;
    // Upward jitter on a capped value is cut back to the cap, giving 120000 instead of 143952.
    QTest::newRow("capped, highest")     << 4  << 0.999 << 120000;
    // The hundredth failure still gives the cap, so a large attempt count does not grow the delay.
    QTest::newRow("hundredth")           << 100 << 0.5  << 120000;
    // A draw of 7.0 gives 6000, the top of the range (5000 × 1.2), so a draw above 1 is held
    // there.
    QTest::newRow("random out of range") << 1  << 7.0   << 6000;
    // clang-format on
}

void TestRunRetry::backoffBounds()
{
    QFETCH(int, failedAttempts);
    QFETCH(double, draw);
    QFETCH(int, expectedMs);
    const run::BackoffPolicy policy;
    // The random source is a lambda that returns the row's draw, so each row's jitter is fixed.
    const auto wait = run::backoffDelay(policy, failedAttempts, [draw] { return draw; });
    QCOMPARE(int(wait.count()), expectedMs);
}

void TestRunRetry::scheduleWaitsItsBackoff()
{
    auto clock = std::make_shared<FakeClock>();
    // Three retries, the default policy, the test's clock and a draw of 0.5, so each wait equals
    // the backoff without jitter.
    run::RetrySchedule schedule(3, run::BackoffPolicy{}, clock, [] { return 0.5; });
    const QString mac = QStringLiteral("00:12:41:AA:00:01");
    const device::DeviceOutcome busy = outcome(OutcomeKind::LoginFailed, SDK_ERR_BUSY);

    // A device that was never started is due at once.
    QVERIFY(schedule.due(mac));
    schedule.started(mac);
    // ended gets the MAC in upper case while due and started use lower case; the schedule still
    // treats them as one device.
    run::RetrySchedule::Decision d = schedule.ended(mac.toUpper(), busy);
    QVERIFY(d.retry);
    QCOMPARE(d.attempts, 1);
    // First failure with a draw of 0.5: 5000 ms.
    QCOMPARE(int(d.wait.count()), 5000);
    QVERIFY(!schedule.due(mac));
    // At 4999 ms the device is still held back. The last millisecond makes it due, so the wait
    // runs on the schedule's clock from the moment ended was called.
    clock->advance(std::chrono::milliseconds(4999));
    QVERIFY(!schedule.due(mac));
    clock->advance(std::chrono::milliseconds(1));
    QVERIFY(schedule.due(mac));

    schedule.started(mac);
    d = schedule.ended(mac, busy);
    // The second failure counts as attempt 2 and waits 15000 ms, the next step of the backoff.
    QCOMPARE(d.attempts, 2);
    QCOMPARE(int(d.wait.count()), 15000);
    clock->advance(std::chrono::milliseconds(14999));
    QVERIFY(!schedule.due(mac));
    // Another device is not held up by this one's backoff.
    QVERIFY(schedule.due(QStringLiteral("00:12:41:aa:00:02")));
}

void TestRunRetry::scheduleStopsAtTheLimit_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("attempts"); // attempts made before the schedule gives up

    // clang-format off
    QTest::newRow("no retries (the default)")   << 0 << OutcomeKind::LoginFailed << int(SDK_ERR_BUSY)     << 1;
    QTest::newRow("two retries")                << 2 << OutcomeKind::LoginFailed << int(SDK_ERR_BUSY)     << 3;
    // A Final failure or a success stops the schedule after one attempt, whatever the retry count.
    QTest::newRow("final is never retried")     << 5 << OutcomeKind::LoginFailed << int(SDK_ERR_PASSWORD) << 1;
    QTest::newRow("success ends it")            << 5 << OutcomeKind::Success     << 0                     << 1;
    // clang-format on
}

void TestRunRetry::scheduleStopsAtTheLimit()
{
    QFETCH(int, retries);
    QFETCH(OutcomeKind, kind);
    QFETCH(int, code);
    QFETCH(int, attempts);
    auto clock = std::make_shared<FakeClock>();
    run::RetrySchedule schedule(retries, run::BackoffPolicy{}, clock, [] { return 0.5; });
    const QString mac = QStringLiteral("00:12:41:aa:00:01");
    int made = 0;
    // made < 100 bounds the loop in case the schedule never stops.
    while (schedule.due(mac) && made < 100) {
        schedule.started(mac);
        ++made;
        // ended says whether another attempt is wanted. When it is not, the loop stops without
        // moving the clock.
        if (!schedule.ended(mac, outcome(kind, code)).retry)
            break;
        // Ten minutes is longer than the 120 s cap, so the next attempt is always due.
        clock->advance(std::chrono::minutes(10));
    }
    QCOMPARE(made, attempts);
    // attempts(mac) must agree with the number of attempts the loop made.
    QCOMPARE(schedule.attempts(mac), attempts);
    // An hour later the device is still not due: once the schedule has given up, no backoff
    // running out makes it due again.
    clock->advance(std::chrono::hours(1));
    QVERIFY(!schedule.due(mac));
}

QTEST_GUILESS_MAIN(TestRunRetry)
#include "tst_run_retry.moc"
