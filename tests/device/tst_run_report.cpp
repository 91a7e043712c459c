// The run report as a spreadsheet and a script read it: CSV with a byte order mark and
// quoted fields, no cell a spreadsheet would take as a formula, JSON by the file name, the
// failed devices read back for a retry (and what is no report refused), and the report
// written only where an output may go.

#include "device/RunReport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillon::device;

namespace {

// Builds one outcome with a fixed IP, device type and hardware, starting at local 22:00:00 and
// ending 75 s later. Every row therefore carries the times 22:00:00 and 22:01:15, which the CSV
// checks below match literally.
DeviceOutcome outcome(const QString &mac, OutcomeKind kind, const QString &text, int code = 0)
{
    DeviceOutcome o;
    o.device.mac = mac;
    o.device.ip = QStringLiteral("192.168.1.10");
    o.device.deviceType = QStringLiteral("NVR");
    o.device.hardware = QStringLiteral("HI3536-NVR-16CH");
    o.kind = kind;
    o.sdkCode = code;
    o.statusText = text;
    o.started = QDateTime(QDate(2026, 12, 12), QTime(22, 0, 0));
    o.ended = o.started.addSecs(75);
    return o;
}

// Seven outcomes: two successes, one skip and four failures of different kinds. Each failure text
// tests one writer rule. The upper-case A0 MAC tests lower-casing on read-back. The trailing
// spaces in the first status text are expected gone in the CSV. The comma, quote and bare newline
// test quoting. The Chinese text tests UTF-8, and the HYPERLINK text tests formula neutralising.
const QList<DeviceOutcome> kMixedRun = {
    outcome("00:12:41:a0:10:01", OutcomeKind::Success, "Upgrade Success  "),
    outcome("00:12:41:A0:20:02", OutcomeKind::LoginFailed, "Password is error", -11301),
    outcome("00:12:41:a0:20:04", OutcomeKind::TransferError, "Some part upgrade fail, \"40%\"\nat flashing", -11806),
    outcome("00:12:41:c0:30:01", OutcomeKind::Skipped, QString()),
    outcome("00:12:41:b0:10:02", OutcomeKind::Success, QStringLiteral("升级成功")),
    outcome("00:12:41:b0:20:03", OutcomeKind::HardwareMismatch, "=HYPERLINK(\"x\")"),
    [] {
        // The detail holds commas of its own, so the CSV check can find it after the ended time,
        // quoted or not.
        DeviceOutcome o = outcome("00:12:41:b0:20:05", OutcomeKind::PackageStepFailed, "Make Program Failed");
        o.detail = QStringLiteral("the image is 299,072 bytes and the logo area 0x349E0000..0x34A00000 holds 131,072");
        return o;
    }(),
};

} // namespace

class TestRunReport : public QObject
{
    Q_OBJECT

private slots:
    void failedDevicesReadBack_data();
    void failedDevicesReadBack();
    void csvAsASpreadsheetReadsIt();
    void utcTimesShowAsLocal();
    void notAReport();
    void formulaPrefixesAreNeutralised_data();
    void formulaPrefixesAreNeutralised();
    void brokenOrOddReportsAreRefused_data();
    void brokenOrOddReportsAreRefused();
    void reportGoesOnlyWhereAnOutputMay_data();
    void reportGoesOnlyWhereAnOutputMay();
    void summaryLine();
};

// The extension picks the format, and an upper-case ".JSON" still counts as JSON.
void TestRunReport::failedDevicesReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "run.csv";
    QTest::newRow("JSON by its extension") << "run.JSON";
}

// Writes the mixed run in the row's format, checks the raw bytes, then reads the failed MACs back
// from the same file.
void TestRunReport::failedDevicesReadBack()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QString error;
    QVERIFY2(writeReport(path, kMixedRun, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark must start a CSV file and must be absent from JSON, whose
    // "devices" array then holds one entry per outcome.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), reportFormatFor(path) == ReportFormat::Csv);
    if (reportFormatFor(path) == ReportFormat::Json)
        QCOMPARE(QJsonDocument::fromJson(bytes).object().value("devices").toArray().size(), kMixedRun.size());

    QSet<QString> failed;
    QVERIFY2(failedMacsInReport(path, &failed, &error), qPrintable(error));
    // Successes and skipped devices are not retried; MACs compare in lower case.
    QCOMPARE(failed,
             (QSet<QString>{"00:12:41:a0:20:02", "00:12:41:a0:20:04", "00:12:41:b0:20:03", "00:12:41:b0:20:05"}));
}

void TestRunReport::csvAsASpreadsheetReadsIt()
{
    // mid(3) drops the byte order mark. Rows end in CRLF while the embedded line break is a bare
    // LF, so splitting on CRLF keeps the multi-line field inside its row.
    const QString csv = QString::fromUtf8(reportCsv(kMixedRun).mid(3));
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    // 18 columns, in the order of reportColumns().
    QCOMPARE(lines.first(), reportColumns().join(QLatin1Char(',')));
    QCOMPARE(
        lines.first(),
        QStringLiteral("mac,ip,cloudId,devType,hardware,version,buildDate,outcome,stage,sdkCode,statusText,oemidText,"
                       "started,ended,detail,attempts,versionAfter,verified"));
    // Fields the helper leaves unset (cloudId, version, buildDate) come out empty, and the outcome
    // is written as lower-case "success".
    QVERIFY(lines.at(1).startsWith(QStringLiteral("00:12:41:a0:10:01,192.168.1.10,,NVR,HI3536-NVR-16CH,,,success,")));
    // Either quoting style passes. After the two times come an empty detail, attempts 1, and empty
    // versionAfter and verified.
    QVERIFY(
        lines.at(1).endsWith(QStringLiteral(",\"Upgrade Success\",,2026-12-12 22:00:00,2026-12-12 22:01:15,,1,,")) ||
        lines.at(1).endsWith(QStringLiteral(",Upgrade Success,,2026-12-12 22:00:00,2026-12-12 22:01:15,,1,,")));
    // What the status text leaves out comes after the times.
    QVERIFY(csv.contains(QStringLiteral(",2026-12-12 22:01:15,the image is 299,072 bytes")) ||
            csv.contains(QStringLiteral(",2026-12-12 22:01:15,\"the image is 299,072 bytes")));
    // Commas, quotes and line breaks are quoted; a text a spreadsheet would run is not a formula.
    QVERIFY(csv.contains(QStringLiteral(",-11806,\"Some part upgrade fail, \"\"40%\"\"\nat flashing\",")));
    // The formula text gains a leading apostrophe, and its own quotes are doubled by CSV quoting.
    QVERIFY(csv.contains(QStringLiteral("'=HYPERLINK(\"\"x\"\")")));
    QVERIFY(csv.contains(QStringLiteral("升级成功")));
}

// Workers take outcome times in UTC; the report shows the local time and its offset.
void TestRunReport::utcTimesShowAsLocal()
{
    // TZ is saved and set to UTC+8, so 14:00 UTC must read as 22:00 local. It is restored before
    // any check, so a failing check, which returns early, cannot leave the zone changed for later
    // tests.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    DeviceOutcome o = outcome("00:12:41:a0:10:01", OutcomeKind::Success, "Upgrade Success");
    // 14:00 UTC + 8 h = 22:00:00, and +75 s gives 22:01:15. JSON keeps the +08:00 offset while the
    // CSV shows only the local time.
    o.started = QDateTime(QDate(2026, 12, 12), QTime(14, 0, 0), Qt::UTC);
    o.ended = o.started.addSecs(75);
    const QString csv = QString::fromUtf8(reportCsv({o}));
    const QJsonObject json = QJsonDocument::fromJson(reportJson({o})).object();
    // isNull tells an unset TZ from one set to empty, so each is put back as it was.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    QVERIFY2(csv.contains(QStringLiteral(",2026-12-12 22:00:00,2026-12-12 22:01:15")), qPrintable(csv));
    const QJsonObject device = json.value("devices").toArray().at(0).toObject();
    QCOMPARE(device.value("started").toString(), QStringLiteral("2026-12-12T22:00:00+08:00"));
    QCOMPARE(device.value("ended").toString(), QStringLiteral("2026-12-12T22:01:15+08:00"));
}

// A CSV whose header is not the report's header is refused with "no run report", and a file that
// does not exist is refused too.
void TestRunReport::notAReport()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("other.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a,b\n1,2\n");
    file.close();
    QSet<QString> failed;
    QString error;
    QVERIFY(!failedMacsInReport(file.fileName(), &failed, &error));
    QVERIFY(error.contains(QLatin1String("no run report")));
    QVERIFY(!failedMacsInReport(dir.filePath(QStringLiteral("missing.csv")), &failed, &error));
}

// The six starts the CSV-injection guidance lists: the cell gets a quote mark, and reads back
// as it was.
void TestRunReport::formulaPrefixesAreNeutralised_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("=") << QStringLiteral("=1+2");
    QTest::newRow("+") << QStringLiteral("+1");
    QTest::newRow("-") << QStringLiteral("-2+3");
    QTest::newRow("@") << QStringLiteral("@SUM(1)");
    QTest::newRow("TAB") << QStringLiteral("\t=1");
    QTest::newRow("CR") << QStringLiteral("\r=1");
}

// The MAC, hardware and status text all start with the risky prefix, so every text column is
// exercised at once.
void TestRunReport::formulaPrefixesAreNeutralised()
{
    QFETCH(QString, text);
    DeviceOutcome o = outcome(text, OutcomeKind::LoginFailed, text, -11301);
    o.device.hardware = text;
    const QString csv = QString::fromUtf8(reportCsv({o}).mid(3));
    // section(CRLF, 1) skips the header, and the next section keeps only the first field of the
    // data row, the MAC.
    const QString row = csv.section(QStringLiteral("\r\n"), 1).section(QLatin1Char(','), 0, 0);
    // The MAC must read as an apostrophe plus the text, bare or inside quotes. Tab and CR may
    // force quoting.
    QVERIFY2(row == QLatin1Char('\'') + text || row == QStringLiteral("\"'") + text + QLatin1Char('"'),
             qPrintable(row));
    // No field anywhere starts with the raw prefix.
    QVERIFY(!csv.contains(QLatin1Char(',') + text));
    // The SDK code is a number and stays one.
    QVERIFY(csv.contains(QStringLiteral(",-11301,")));

    QSet<QString> failed;
    QString error;
    // Reading back strips the apostrophe, so the MAC is again the original text, lower-cased. The
    // name "r.csv" selects the CSV reader.
    QVERIFY2(failedMacsInReportText(reportCsv({o}), QStringLiteral("r.csv"), &failed, &error), qPrintable(error));
    QCOMPARE(failed, QSet<QString>{text.toLower()});
}

void TestRunReport::brokenOrOddReportsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    // The row is one failed device's CSV minus the byte order mark and header, ending in CRLF.
    const QByteArray header = reportColumns().join(QLatin1Char(',')).toUtf8() + "\r\n";
    const QByteArray row =
        reportCsv({outcome("00:12:41:a0:20:02", OutcomeKind::LoginFailed, "x")}).mid(3 + header.size());
    // Read as one long field, the failed device below would be lost and the retry run nothing.
    QTest::newRow("unbalanced quote") << "file" << QByteArray(header + "\"" + row + row);
    // The first row stops just before its outcome column, so it has fewer fields than the header.
    QTest::newRow("row cut short") << "file" << QByteArray(header + row.left(row.indexOf(",login")) + "\r\n" + row);
    // trimmed() drops the row's CRLF so the extra field lands on the same line.
    QTest::newRow("row with a field more") << "file" << QByteArray(header + row.trimmed() + ",x\r\n");
    // Valid JSON up to the point where its closing brackets are missing.
    QTest::newRow("JSON cut") << "file" << QByteArray("{\"devices\":[{\"mac\":\"a\",\"outcome\":\"loginFailed\"}");
    // A FIFO with no writer would block a plain read, so it must be refused without waiting.
    QTest::newRow("FIFO without a writer") << "fifo" << QByteArray();
    // Sparse: resize() makes a file one byte over 16 MiB without writing the data.
    QTest::newRow("larger than 16 MiB") << "sparse" << QByteArray();
    QTest::newRow("folder") << "folder" << QByteArray();
}

void TestRunReport::brokenOrOddReportsAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("sparse"))
            QVERIFY(file.resize((qint64(16) << 20) + 1));
        else
            file.write(content);
    }
    // Preloaded with "stale". On refusal the set must be either cleared or left as it was, never
    // partly filled. The error must name the path.
    QSet<QString> failed{QStringLiteral("stale")};
    QString error;
    QVERIFY(!failedMacsInReport(path, &failed, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(failed.isEmpty() || failed == QSet<QString>{QStringLiteral("stale")});
}

void TestRunReport::reportGoesOnlyWhereAnOutputMay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << QStringLiteral("link");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("device node") << QStringLiteral("device");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("private report replaced") << QStringLiteral("private");
}

// A symlink, a FIFO, a device node or a folder at the output path must be refused and left as
// found. A regular owner-only file there is replaced.
void TestRunReport::reportGoesOnlyWhereAnOutputMay()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.csv"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    }
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(other, path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/null");
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::copy(other, path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    QString error;
    const bool written = writeReport(path, kMixedRun, &error);
    // lstat, not stat, so a link is seen as the link itself and not as its target.
    struct stat st
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    if (kind == QLatin1String("private")) {
        QVERIFY2(written, qPrintable(error));
        // After the replacement the report is still readable and writable by its owner only.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        return;
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(S_ISLNK(st.st_mode), kind == QLatin1String("link"));
    QCOMPARE(S_ISFIFO(st.st_mode), kind == QLatin1String("fifo"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The link's target is untouched, so writing did not follow the link.
    QCOMPARE(file.readAll(), QByteArray("someone else's"));
    // No file named after the path plus ".part" is left behind after a refused write.
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
}

// 65500 ms shows as 01:05, with the half second dropped. 3723000 ms is 1 h 2 min 3 s and shows as
// 1:02:03. Before cancelled is set, no Cancelled part appears.
void TestRunReport::summaryLine()
{
    RunTally tally;
    tally.queued = 2;
    tally.running = 3;
    tally.succeeded = 10;
    tally.failed = 1;
    tally.elapsedMs = 65500;
    QCOMPARE(summaryText(tally), QStringLiteral("Queued 2 · Running 3 · Succeeded 10 · Failed 1 · 01:05"));
    tally.elapsedMs = 3723000;
    QVERIFY(summaryText(tally).endsWith(QStringLiteral("1:02:03")));
    // A stopped run says how many devices it left undone.
    tally.cancelled = 4;
    tally.elapsedMs = 65500;
    QCOMPARE(summaryText(tally),
             QStringLiteral("Queued 2 · Running 3 · Succeeded 10 · Failed 1 · Cancelled 4 · 01:05"));
}

// Runs the tests with a core application only, with no GUI needed.
QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_run_report.moc"
