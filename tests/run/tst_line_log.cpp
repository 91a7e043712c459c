// The daily line log: entries written and read back, a file cut by a crash or spoilt at its
// end, a full disk, the day changing, and one line mode per program folder.
#include "run/LineLog.h"
#include "tests/support/FileBytes.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace quillon;

namespace {

// Every entry shares the fixed time 2026-03-04 10:00, so only mac, done and result differ between
// calls.
run::LineEntry entry(const QString &mac, bool done, const QString &result = QStringLiteral("success"))
{
    run::LineEntry e;
    e.time = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0));
    e.job = QStringLiteral("upgrade");
    e.mac = mac;
    e.ip = QStringLiteral("192.168.1.10");
    e.result = result;
    e.done = done;
    // The two trailing spaces are checked after reading back, so the status is stored as given.
    e.status = QStringLiteral("Upgrade Success  ");
    e.versionBefore = QStringLiteral("V1");
    e.versionAfter = QStringLiteral("V2");
    return e;
}

} // namespace

class TestLineLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void entriesSurviveAndCount();
    void damagedEnd_data();
    void damagedEnd();
    void fullDiskLosesNothingWritten();
    void newDayNewFile();
    void secondLineModeRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_reports;
    // The day the log treats as today; init resets it because newDayNewFile moves it on.
    QDate m_day = QDate(2026, 3, 4);
    std::function<QDate()> today()
    {
        // The lambda reads m_day at each call, so changing m_day moves the log's today at once.
        return [this] { return m_day; };
    }
};

void TestLineLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_reports = m_dir->filePath(QStringLiteral("reports"));
    m_day = QDate(2026, 3, 4);
}

void TestLineLog::entriesSurviveAndCount()
{
    {
        run::LineLog log(m_reports, today());
        QString error;
        QStringList notes;
        // notes collects remarks about damaged lines in the file; a new file gives none.
        QVERIFY2(log.open(&error, &notes), qPrintable(error));
        QVERIFY(notes.isEmpty());
        // The file name comes from today's date: line-2026-03-04.jsonl under the reports folder.
        QCOMPARE(log.path(), m_reports + QStringLiteral("/line-2026-03-04.jsonl"));
        QVERIFY(log.append(entry(QStringLiteral("00:12:41:AA:00:01"), true), &error));
        QVERIFY(log.append(entry(QStringLiteral("00:12:41:aa:00:02"), false, QStringLiteral("login-failed")), &error));
        QVERIFY(log.append(entry(QStringLiteral("00:12:41:aa:00:03"), true), &error));
    }
    const QByteArray data = readAll(m_reports + QStringLiteral("/line-2026-03-04.jsonl"));
    QCOMPARE(data.count('\n'), 3);
    QVERIFY(data.startsWith("{\""));

    run::LineLog again(m_reports, today());
    QString error;
    QStringList notes;
    QVERIFY(again.open(&error, &notes));
    // Only done entries count, and the upper-case "AA" from the first append comes back
    // lower-case.
    QCOMPARE(again.doneToday(),
             (QSet<QString>{QStringLiteral("00:12:41:aa:00:01"), QStringLiteral("00:12:41:aa:00:03")}));
    QCOMPARE(again.entries().size(), 3);
    const run::LineEntry &failed = again.entries().at(1);
    QCOMPARE(failed.result, QStringLiteral("login-failed"));
    QCOMPARE(failed.status, QStringLiteral("Upgrade Success  "));
    QCOMPARE(failed.versionAfter, QStringLiteral("V2"));
    QCOMPARE(failed.time, entry(QString(), false).time);
}

void TestLineLog::damagedEnd_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("note");
    // clang-format off
    QTest::newRow("cut mid-line")       << QByteArray("{\"mac\":\"00:12:41:aa:00:09\",\"res")  << "cut short";
    // The length is given because the bytes are zeros, which would end a C string at once.
    QTest::newRow("garbage line")       << QByteArray("\x00\x00\x00\x00\n", 5)                 << "not an entry";
    QTest::newRow("JSON but no entry")  << QByteArray("{\"time\":1}\n")                        << "not an entry";
    QTest::newRow("array")              << QByteArray("[1,2]\n")                               << "not an entry";
    // 5000 nested brackets must be reported as one bad line, not make the open fail.
    QTest::newRow("deep nesting")       << QByteArray(5000, '[') + '\n'                        << "not an entry";
    // clang-format on
}

void TestLineLog::damagedEnd()
{
    QFETCH(QByteArray, tail);
    QFETCH(QString, note);
    QVERIFY(QDir().mkpath(m_reports));
    const QString path = m_reports + QStringLiteral("/line-2026-03-04.jsonl");
    const QByteArray whole = run::lineEntryJson(entry(QStringLiteral("00:12:41:aa:00:01"), true));
    QVERIFY(writeAll(path, whole + tail));

    run::LineLog log(m_reports, today());
    QString error;
    QStringList notes;
    QVERIFY2(log.open(&error, &notes), qPrintable(error));
    // Exactly one note, naming the damaged second line and what was wrong with it.
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(note) && notes.first().contains(QStringLiteral("line 2")),
             qPrintable(notes.first()));
    QCOMPARE(log.doneToday(), QSet<QString>{QStringLiteral("00:12:41:aa:00:01")});
    // The next entry starts a line of its own, whole lines before it kept as they were.
    QVERIFY(log.append(entry(QStringLiteral("00:12:41:aa:00:02"), true), &error));
    QStringList later;
    // Read apart from the log, the file holds two entries: the damaged tail gives none, and the
    // new entry is whole on a line of its own.
    const QList<run::LineEntry> read = run::parseLineLog(readAll(path), &later);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(1).mac, QStringLiteral("00:12:41:aa:00:02"));
    QVERIFY(readAll(path).startsWith(whole));
}

// A file size limit makes the next write fail as a full disk does.
void TestLineLog::fullDiskLosesNothingWritten()
{
    run::LineLog log(m_reports, today());
    QString error;
    QVERIFY(log.open(&error, nullptr));
    QVERIFY(log.append(entry(QStringLiteral("00:12:41:aa:00:01"), true), &error));
    const QString path = log.path();
    const QByteArray before = readAll(path);

    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ is ignored so that a write past the size limit fails with an error instead of ending
    // the process.
    QCOMPARE(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // With the first line taking before.size() bytes, 20 more leave room for only part of the next
    // line.
    limit.rlim_cur = static_cast<rlim_t>(before.size() + 20); // room for part of a line only
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = log.append(entry(QStringLiteral("00:12:41:aa:00:02"), true), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    QVERIFY(!written);
    QVERIFY2(error.contains(QStringLiteral("cannot be written")) && error.contains(path), qPrintable(error));
    // The file is byte for byte as before, so no partial line was left behind.
    QCOMPARE(readAll(path), before);
    // The entry that was not written is not counted as done.
    QCOMPARE(log.doneToday(), QSet<QString>{QStringLiteral("00:12:41:aa:00:01")});
}

void TestLineLog::newDayNewFile()
{
    run::LineLog log(m_reports, today());
    QString error;
    QVERIFY(log.open(&error, nullptr));
    QVERIFY(log.append(entry(QStringLiteral("00:12:41:aa:00:01"), true), &error));
    m_day = m_day.addDays(1);
    // Right after the date changes, nothing is done today, and the next append goes to a new file.
    QVERIFY(log.doneToday().isEmpty());
    QVERIFY(log.append(entry(QStringLiteral("00:12:41:aa:00:02"), true), &error));
    QCOMPARE(log.path(), m_reports + QStringLiteral("/line-2026-03-05.jsonl"));
    QCOMPARE(readAll(log.path()).count('\n'), 1);
    // The previous day's file keeps its single line.
    QCOMPARE(readAll(m_reports + QStringLiteral("/line-2026-03-04.jsonl")).count('\n'), 1);
}

void TestLineLog::secondLineModeRefused()
{
    run::LineLog first(m_reports, today());
    QString error;
    QVERIFY(first.open(&error, nullptr));
    {
        run::LineLog second(m_reports, today());
        // A second log on the same reports folder is refused while the first is open.
        QVERIFY(!second.open(&error, nullptr));
        QVERIFY2(error.contains(QStringLiteral("already running")), qPrintable(error));
        QVERIFY(!second.isOpen());
    }
    // Another program folder is another line.
    run::LineLog elsewhere(m_dir->filePath(QStringLiteral("other/reports")), today());
    // A log on another reports folder opens while the first is still open.
    QVERIFY(elsewhere.open(&error, nullptr));
}

QTEST_GUILESS_MAIN(TestLineLog)
#include "tst_line_log.moc"
