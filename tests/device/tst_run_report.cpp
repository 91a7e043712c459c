// The run report as a spreadsheet and a script read it: CSV with a byte order mark and
// quoted fields, JSON by the file name, and the failed devices read back for a retry.

#include "device/RunReport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon::device;

namespace {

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

const QList<DeviceOutcome> kMixedRun = {
    outcome("00:12:41:a0:10:01", OutcomeKind::Success, "Upgrade Success  "),
    outcome("00:12:41:A0:20:02", OutcomeKind::LoginFailed, "Password is error", -11301),
    outcome("00:12:41:a0:20:04", OutcomeKind::TransferError, "Some part upgrade fail, \"40%\"\nat flashing", -11806),
    outcome("00:12:41:c0:30:01", OutcomeKind::Skipped, QString()),
    outcome("00:12:41:b0:10:02", OutcomeKind::Success, QStringLiteral("升级成功")),
    outcome("00:12:41:b0:20:03", OutcomeKind::HardwareMismatch, "=HYPERLINK(\"x\")"),
    [] {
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
    void summaryLine();
};

void TestRunReport::failedDevicesReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "run.csv";
    QTest::newRow("JSON by its extension") << "run.JSON";
}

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
    const QString csv = QString::fromUtf8(reportCsv(kMixedRun).mid(3));
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), reportColumns().join(QLatin1Char(',')));
    QCOMPARE(
        lines.first(),
        QStringLiteral("mac,ip,cloudId,devType,hardware,version,buildDate,outcome,stage,sdkCode,statusText,oemidText,"
                       "started,ended,detail,attempts,versionAfter,verified"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("00:12:41:a0:10:01,192.168.1.10,,NVR,HI3536-NVR-16CH,,,success,")));
    QVERIFY(
        lines.at(1).endsWith(QStringLiteral(",\"Upgrade Success\",,2026-12-12 22:00:00,2026-12-12 22:01:15,,1,,")) ||
        lines.at(1).endsWith(QStringLiteral(",Upgrade Success,,2026-12-12 22:00:00,2026-12-12 22:01:15,,1,,")));
    // What the status text leaves out comes after the times.
    QVERIFY(csv.contains(QStringLiteral(",2026-12-12 22:01:15,the image is 299,072 bytes")) ||
            csv.contains(QStringLiteral(",2026-12-12 22:01:15,\"the image is 299,072 bytes")));
    // Commas, quotes and line breaks are quoted; a text a spreadsheet would run is not a formula.
    QVERIFY(csv.contains(QStringLiteral(",-11806,\"Some part upgrade fail, \"\"40%\"\"\nat flashing\",")));
    QVERIFY(csv.contains(QStringLiteral("'=HYPERLINK(\"\"x\"\")")));
    QVERIFY(csv.contains(QStringLiteral("升级成功")));
}

// Workers take outcome times in UTC; the report shows the local time and its offset.
void TestRunReport::utcTimesShowAsLocal()
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    DeviceOutcome o = outcome("00:12:41:a0:10:01", OutcomeKind::Success, "Upgrade Success");
    o.started = QDateTime(QDate(2026, 12, 12), QTime(14, 0, 0), Qt::UTC);
    o.ended = o.started.addSecs(75);
    const QString csv = QString::fromUtf8(reportCsv({o}));
    const QJsonObject json = QJsonDocument::fromJson(reportJson({o})).object();
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    QVERIFY2(csv.contains(QStringLiteral(",2026-12-12 22:00:00,2026-12-12 22:01:15")), qPrintable(csv));
    const QJsonObject device = json.value("devices").toArray().at(0).toObject();
    QCOMPARE(device.value("started").toString(), QStringLiteral("2026-12-12T22:00:00+08:00"));
    QCOMPARE(device.value("ended").toString(), QStringLiteral("2026-12-12T22:01:15+08:00"));
}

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
}

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_run_report.moc"
