// The transfer callback's order of decisions, its texts in both tab policies, the
// percentage over the whole 32-bit range, and what happens to a job's later reports.

#include "device/TabPolicy.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeTexts.h"

#include "tests/support/OutcomeLog.h"
#include "tests/support/RecordingRows.h"

#include <QtTest>

#include <climits>
#include <thread>

using namespace quillon::upgrade;
using quillon::device::OutcomeKind;

// Lets QTest::addColumn and QFETCH carry a pointer to a const UpgradePolicy as row data, so one
// data table can cover both tab policies.
Q_DECLARE_METATYPE(const UpgradePolicy *)

namespace {

// The row every test puts its record at; the record's nIndex and the row store agree on it.
constexpr int kRow = 7;
// The status column of the Upgrade tab, where each callback text is looked up.
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Upgrade).statusColumn;

// A record at kRow with login ID 42, the same ID each callback call below passes first; an end
// code drops the ID to 0 on both the job and the row.
DEV_INFO loggedInRecord()
{
    DEV_INFO record;
    record.nIndex = kRow;
    record.lLoginID = 42;
    return record;
}

} // namespace

class TestUpgradeCallback : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void percentage_data();
    void percentage();
    void reportsAfterTheEndAreIgnored();
    void progressRacingTheEndLeavesTheOutcome();
    void unknownUserValueIsIgnored();
    void callbacksAfterOwnerIsGoneTouchNothing();
};

// Each row is one callback call: the total and progress values given, the OEMID note left on the
// job, the status text expected (empty means no write), and whether the call ends the job with
// which outcome.
void TestUpgradeCallback::reports_data()
{
    QTest::addColumn<const UpgradePolicy *>("policy");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("text"); // empty: the row is left alone
    QTest::addColumn<bool>("ends");
    QTest::addColumn<OutcomeKind>("kind"); // of an end

    // Short names so each newRow fits on one line.
    constexpr OutcomeKind ok = OutcomeKind::Success;
    constexpr OutcomeKind failed = OutcomeKind::TransferFailed;
    constexpr OutcomeKind error = OutcomeKind::TransferError;
    constexpr OutcomeKind none = OutcomeKind::Skipped;

    const UpgradePolicy *up = &upgradeTabPolicy();
    const UpgradePolicy *logo = &logoTabPolicy();
    const QString note = QStringLiteral("Set OEMID Success(ABC)");
    // clang-format off
    QTest::newRow("success, no note")          << up   << 1000 << -1 << QString() << QStringLiteral("Upgrade Success  ")       << true << ok;
    // In the Upgrade tab a success is "Upgrade Success", two spaces, then the note; with no note
    // the two spaces still follow.
    QTest::newRow("success with note")         << up   << 1000 << -1 << note      << QStringLiteral("Upgrade Success  Set OEMID Success(ABC)") << true << ok;
    // A failure appends the note with no separator.
    QTest::newRow("failure with note")         << up   << 1000 << -2 << note      << QStringLiteral("Upgrade FailSet OEMID Success(ABC)")      << true << failed;
    // End codes are decided before the total is looked at: -2 ends the job even with a total of
    // -1.
    QTest::newRow("failure, no note")          << up   << -1   << -2 << QString() << QStringLiteral("Upgrade Fail")            << true << failed;
    // The codes -11804 to -11811 each have their own text, and they end the job even with a total
    // of 0.
    QTest::newRow("no enough memory")          << up   << 0    << -11804 << QString() << QStringLiteral("No enough memory")     << true << error;
    QTest::newRow("invalid packet")            << up   << 0    << -11805 << QString() << QStringLiteral("Invaild upgrade packet") << true << error;
    QTest::newRow("part failed")               << up   << 0    << -11806 << QString() << QStringLiteral("Some part upgrade fail") << true << error;
    QTest::newRow("invalid hardware")          << up   << 0    << -11807 << QString() << QStringLiteral("Invalid hardware")     << true << error;
    QTest::newRow("invalid vendor")            << up   << 0    << -11808 << QString() << QStringLiteral("Invalid vendor")       << true << error;
    QTest::newRow("invalid compatible")        << up   << 0    << -11809 << QString() << QStringLiteral("Invalid compalible")   << true << error;
    QTest::newRow("invalid version")           << up   << 0    << -11810 << QString() << QStringLiteral("Invalid version")      << true << error;
    QTest::newRow("invalid wifi drive")        << up   << 0    << -11811 << QString() << QStringLiteral("Invalid wifi drive")   << true << error;
    // Any other negative code outside -1, -2 and that table ends with "Unknow error", down to
    // INT_MIN below.
    QTest::newRow("code outside the table")    << up   << 0    << -3     << QString() << QStringLiteral("Unknow error")         << true << error;
    QTest::newRow("lowest code")               << up   << 5    << INT_MIN << QString() << QStringLiteral("Unknow error")        << true << error;
    // A total of -1 with a progress of 0 or more shows the device's own figure unchanged.
    QTest::newRow("device progress")           << up   << -1   << 87 << QString() << QStringLiteral("Upgrade Progress: 87")    << false << none;
    // A positive total makes the progress a byte count: 50 of 200 is 25 percent.
    QTest::newRow("sending")                   << up   << 200  << 50 << QString() << QStringLiteral("Send Progress: 25")       << false << none;
    // A non-end report with a total of 0 or below writes nothing and ends nothing.
    QTest::newRow("total 0 ignored")           << up   << 0    << 50 << QString() << QString()                                 << false << none;
    QTest::newRow("total -5 ignored")          << up   << -5   << 50 << QString() << QString()                                 << false << none;
    // The Logo tab drops the note on both success and failure.
    QTest::newRow("logo success has no note")  << logo << 1000 << -1 << note      << QStringLiteral("Upgrade Success")         << true << ok;
    QTest::newRow("logo failure has no note")  << logo << 1000 << -2 << note      << QStringLiteral("Upgrade Fail")            << true << failed;
    // 1 of 3 is 33.3 percent, shown as 33.
    QTest::newRow("logo sending")              << logo << 3    << 1  << QString() << QStringLiteral("Send Progress: 33")       << false << none;
    QTest::newRow("logo error code")           << logo << 0    << -11810 << QString() << QStringLiteral("Invalid version")     << true << error;
    // clang-format on
}

// Builds a row store, a run whose outcomes go to a log, and a runner on the row's policy. It then
// registers a job as a transfer and makes exactly one callback call with its opaque user value.
void TestUpgradeCallback::reports()
{
    QFETCH(const UpgradePolicy *, policy);
    QFETCH(int, total);
    QFETCH(int, progress);
    QFETCH(QString, note);
    QFETCH(QString, text);
    QFETCH(bool, ends);
    QFETCH(OutcomeKind, kind);

    RecordingRows rows;
    rows.setRecord(kRow, loggedInRecord());
    auto ended = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.outcomes = ended;
    const auto run = std::make_shared<Run>(settings);
    UpgradeRunner runner(rows, *policy);
    const JobPtr job = makeJob(runner, run, loggedInRecord());
    job->outcome.oemidText = note; // what the run's OEMID step left for this device
    // The returned value is what the SDK hands back to upgradeCallback as its last argument.
    void *user = beginTransfer(job);

    // 42 matches the record's login ID.
    upgradeCallback(42, 9, total, progress, user);

    QCOMPARE(rows.text(kRow, kStatus), text);
    // At most one write per report: none when the row expects no text.
    QCOMPARE(rows.writes(kRow).size(), text.isEmpty() ? 0 : 1);
    // An end marks both the job and the row as logged out, without a logout.
    QCOMPARE(job->record.lLoginID, ends ? 0 : 42);
    QCOMPARE(rows.record(kRow)->lLoginID, ends ? 0 : 42);
    // Every end, in both tabs, is one outcome with the end code behind it.
    QCOMPARE(ended->count(), ends ? 1 : 0);
    if (ends) {
        QCOMPARE(ended->all().first().kind, kind);
        // A success records SDK code 0; every other end records the progress value that ended it,
        // for example -11810.
        QCOMPARE(ended->all().first().sdkCode, kind == OutcomeKind::Success ? 0 : progress);
        QCOMPARE(ended->all().first().statusText, text);
        QCOMPARE(ended->all().first().row, kRow);
    }
    // Runs for every row, ended or not, pairing the beginTransfer above.
    abandonTransfer(user);
}

// Both percentage modes must give the same figure for every row, from a start at 0 to positions
// past the total.
void TestUpgradeCallback::percentage_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("integer");
    QTest::addColumn<int>("floating");

    QTest::newRow("start") << 0 << 52428800 << 0 << 0;
    QTest::newRow("50 MB file, half") << 26214400 << 52428800 << 50 << 50;
    QTest::newRow("50 MB file, done") << 52428800 << 52428800 << 100 << 100;
    // 2 of 3 is 66.67 percent, cut to 66 in both modes, not rounded.
    QTest::newRow("cut towards zero") << 2 << 3 << 66 << 66;
    // 30,000,000 × 100 is 3,000,000,000, past INT_MAX (2,147,483,647), yet the result is still 75.
    QTest::newRow("past 21 MB would overflow x100") << 30000000 << 40000000 << 75 << 75;
    // (INT_MAX − 1) / INT_MAX is just under 1, so the figure is 99, never rounded up to 100.
    QTest::newRow("largest total, one byte short") << INT_MAX - 1 << INT_MAX << 99 << 99;
    QTest::newRow("largest total, done") << INT_MAX << INT_MAX << 100 << 100;
    // Positions past the total: the figure stays a plain number, never wrapped.
    QTest::newRow("past a one-byte total") << INT_MAX << 1 << INT_MAX << INT_MAX;
    // 1,000,000,000 of 3 is about 33 billion percent, also held at INT_MAX.
    QTest::newRow("past a small total") << 1000000000 << 3 << INT_MAX << INT_MAX;
    QTest::newRow("twice the total") << 2000 << 1000 << 200 << 200;
}

void TestUpgradeCallback::percentage()
{
    QFETCH(int, sent);
    QFETCH(int, total);
    QFETCH(int, integer);
    QFETCH(int, floating);
    QCOMPARE(sendPercent(PercentMode::Integer, sent, total), integer);
    QCOMPARE(sendPercent(PercentMode::FloatingPoint, sent, total), floating);
}

// Once an end code has been handled, further reports for the same user value, progress or a second
// end, leave the row alone.
void TestUpgradeCallback::reportsAfterTheEndAreIgnored()
{
    RecordingRows rows;
    rows.setRecord(kRow, loggedInRecord());
    UpgradeRunner runner(rows, upgradeTabPolicy());
    const JobPtr job = makeJob(runner, std::make_shared<Run>(RunSettings{}), loggedInRecord());
    void *user = beginTransfer(job);

    // 10 of 100 bytes writes "Send Progress: 10", the first of the two expected writes.
    upgradeCallback(42, 9, 100, 10, user);
    upgradeCallback(42, 9, 100, -1, user);
    upgradeCallback(42, 9, 100, 90, user); // a late report of the same transfer
    upgradeCallback(42, 9, 100, -2, user); // a second end code

    // Only the progress line and the success line were written.
    QCOMPARE(rows.writes(kRow).size(), 2);
    QCOMPARE(rows.text(kRow, kStatus), QStringLiteral("Upgrade Success  "));
}

// The SDK may report from any thread: a progress report that found the transfer just before
// its end code was handled on another thread must not write after the outcome.
void TestUpgradeCallback::progressRacingTheEndLeavesTheOutcome()
{
    // Two threads enter the callback for one transfer while the test holds the job's text lock.
    // Both are then inside the gate before the lock is released.
    RecordingRows rows;
    rows.setRecord(kRow, loggedInRecord());
    UpgradeRunner runner(rows, upgradeTabPolicy());
    const JobPtr job = makeJob(runner, std::make_shared<Run>(RunSettings{}), loggedInRecord());
    void *user = beginTransfer(job);
    // gateUsers, read under gateMutex, counts the callbacks currently inside the runner's gate;
    // the waits below poll it.
    RunnerShared &shared = *runner.shared();
    auto gateUsers = [&shared] {
        std::lock_guard<std::mutex> lock(shared.gateMutex);
        return shared.gateUsers;
    };

    // Holding the job's text mutex makes the progress report stop after it has found the transfer.
    std::unique_lock<std::mutex> held(job->textMutex);
    // The progress report gets past the registry and waits for the job's texts...
    std::thread progress([user] { upgradeCallback(42, 9, 100, 50, user); });
    // Spins until the progress call is counted inside the gate, so it found the transfer before
    // the end code ran.
    while (gateUsers() < 1)
        std::this_thread::yield();
    // ...while the end code is taken on another thread.
    std::thread end([user] { upgradeCallback(42, 9, 100, -1, user); });
    // The end call is inside the gate too; only now is the text lock released.
    while (gateUsers() < 2)
        std::this_thread::yield();
    held.unlock();
    progress.join();
    end.join();

    const QList<RecordingRows::Write> writes = rows.writes(kRow);
    // The progress report's text never reached the row: the single write is the outcome.
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.constFirst().text, QStringLiteral("Upgrade Success  "));
}

// A null user value and a pointer never returned by beginTransfer both leave the row and its login
// untouched.
void TestUpgradeCallback::unknownUserValueIsIgnored()
{
    RecordingRows rows;
    rows.setRecord(kRow, loggedInRecord());
    int notAJob = 0;
    upgradeCallback(42, 9, 100, -1, nullptr);
    upgradeCallback(42, 9, 100, -1, &notAJob);
    QVERIFY(rows.writes(kRow).isEmpty());
    QCOMPARE(rows.record(kRow)->lLoginID, 42);
}

// The runner and the local JobPtr go out of scope while the transfer still holds the job. Later
// callbacks must neither write, log out nor record an outcome.
void TestUpgradeCallback::callbacksAfterOwnerIsGoneTouchNothing()
{
    RecordingRows rows;
    rows.setRecord(kRow, loggedInRecord());
    auto ended = std::make_shared<OutcomeLog>();
    RunSettings settings;
    settings.outcomes = ended;
    void *user = nullptr;
    std::weak_ptr<Job> watch;
    {
        // The Logo tab policy, built only inside this scope.
        UpgradeRunner runner(rows, logoTabPolicy());
        const JobPtr job = makeJob(runner, std::make_shared<Run>(settings), loggedInRecord());
        watch = job;
        user = beginTransfer(job);
    }
    // The transfer still holds its job: the callback's user value stays valid.
    QVERIFY(!watch.expired());
    upgradeCallback(42, 9, 100, 50, user);
    upgradeCallback(42, 9, 100, -1, user);
    QVERIFY(rows.writes(kRow).isEmpty());
    QCOMPARE(rows.record(kRow)->lLoginID, 42);
    // No outcome reaches the log, even for the end code.
    QCOMPARE(ended->count(), 0);
    // After its end code the job is released.
    QVERIFY(watch.expired());
}

// Runs without a GUI application object; nothing here needs a display.
QTEST_GUILESS_MAIN(TestUpgradeCallback)
#include "tst_upgrade_callback.moc"
