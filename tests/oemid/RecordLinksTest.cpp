// The record folders hold only the program's own files: a record file, a lock file, a pending
// entry or a record folder that is a symbolic link is never written, read or created through,
// and an upload never copies the lines of a file a link points to.

#include "oemid/FactoryRecords.h"
#include "oemid/RecordUpload.h"
#include "tests/support/FileBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon::oemid;

namespace {

// Observer that ignores progress and keeps only message texts, so a test can check that a refused
// folder's path was reported to the user.
class Quiet : public UploadObserver
{
public:
    void progress(int, int) override {}
    void inform(const QString &, const QString &text) override { texts << text; }
    QStringList texts;
};

// Content of the private files placed outside the program folder; every check afterwards compares
// them with this exact content. Its first field SER9 is also looked for in failed.log.
const QByteArray kSecret = "SER9,001122334455,OEM9,2026-12-13 07-00-00,AABBCCDDEEFF,0123456789ABCDEF\n";

} // namespace

class RecordLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void recordsAreNeverWrittenThroughALink_data();
    void recordsAreNeverWrittenThroughALink();
    void uploadNeverReadsThroughALink_data();
    void uploadNeverReadsThroughALink();
    void resultFilesAreNoMoreOpenThanTheirRecords();
};

void RecordLinksTest::recordsAreNeverWrittenThroughALink_data()
{
    // linked is the path under the program folder that becomes a link. step picks the writer:
    // "append" runs appendRecordLine and "pending" runs savePendingRecord.
    QTest::addColumn<QString>("linked"); // below the program folder
    QTest::addColumn<QString>("step");
    QTest::newRow("daily record file") << "oemidupload/unupload/001A2B3C4D5E2026-12-13.log"
                                       << "append";
    QTest::newRow("unupload folder") << "oemidupload/unupload"
                                     << "append";
    QTest::newRow("record root") << "oemidupload"
                                 << "append";
    QTest::newRow("lock file") << "oemidupload/unupload/.lock"
                               << "append";
    QTest::newRow("pending folder") << "oemidupload/pending"
                                    << "pending";
    // The test replaces ENTRY with the entry's own file name, so these rows put the link exactly
    // where savePendingRecord writes.
    QTest::newRow("pending entry") << "oemidupload/pending/ENTRY"
                                   << "pending";
    QTest::newRow("pending entry's temporary") << "oemidupload/pending/ENTRY.part"
                                               << "pending";
}

void RecordLinksTest::recordsAreNeverWrittenThroughALink()
{
    QFETCH(QString, linked);
    QFETCH(QString, step);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(prepareRecordDirs(program));
    // The pending folder is made here as well, so the "pending folder" row has a real folder to
    // replace with a link.
    QVERIFY(QDir().mkpath(program + QStringLiteral("/oemidupload/pending")));
    // Someone else's file and folder, private.
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeAll(secret, kSecret));
    // Owner-only permissions make the file private. Any write through a link would change its
    // content, which is checked below.
    QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QDir().mkpath(elsewhere));

    FactoryRecord record;
    record.serial = QStringLiteral("SER1");
    record.devMac = QStringLiteral("001122AABBCC");
    record.oemid = QStringLiteral("VEL01");
    record.path = program + QStringLiteral("/oemidupload/unupload/001A2B3C4D5E2026-12-13.log");
    record.line = QStringLiteral("SER1,001122AABBCC,VEL01,2026-12-13 07-00-00,001A2B3C4D5E,0123456789ABCDEF");
    // The entry name is the hex SHA-1 of serial, newline and device MAC. It must match the name
    // savePendingRecord uses, or the ENTRY rows would link a name nothing touches.
    const QString entry = QString::fromLatin1(
        QCryptographicHash::hash((record.serial + QLatin1Char('\n') + record.devMac).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    const QString path =
        program + QLatin1Char('/') + QString(linked).replace(QStringLiteral("ENTRY"), entry + ".pending");
    // Worked cases: "oemidupload/unupload", "oemidupload" and "oemidupload/pending" have no dot
    // and no ENTRY, so they are folders. The ".lock", ".log" and both ENTRY rows are files, and
    // "ENTRY.part" fails both tests.
    const bool isFolder = !linked.contains(QLatin1Char('.')) && !linked.contains(QStringLiteral("ENTRY"));
    // QFile::link does not overwrite an existing entry, so the real folder must be gone before the
    // link can take its name.
    if (isFolder)
        QVERIFY(QDir(path).removeRecursively());
    // A linked folder points to the empty elsewhere folder. The lock file points to a name that
    // does not exist, so creating through it would make "absent". Every other file points to the
    // secret.
    QVERIFY(QFile::link(
        isFolder ? elsewhere : (linked.endsWith(QStringLiteral(".lock")) ? dir.filePath("absent") : secret), path));

    if (step == QLatin1String("append")) {
        const AppendResult appended = appendRecordLine(program, record);
        // The lock file alone is refused and the append goes on under the threads' lock.
        QCOMPARE(appended.written, linked.endsWith(QStringLiteral(".lock")));
    } else {
        int error = 0;
        const bool saved = savePendingRecord(program, record, &error);
        // A link under the entry's own name is replaced by the entry, never written through.
        QCOMPARE(saved, !isFolder);
        if (saved)
            QCOMPARE(loadPendingRecord(program, record).value_or(FactoryRecord()).line, record.line);
    }
    // After an append every link must still be in place. For the pending step a file link may have
    // been replaced by the real entry, so no link is demanded there.
    QVERIFY(QFileInfo(path).isSymLink() || step == QLatin1String("pending"));
    QCOMPARE(readAll(secret), kSecret);
    // Hidden entries count too, so even a lock or temporary file created through the folder link
    // fails this check.
    QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QFile::exists(dir.filePath("absent")));
}

void RecordLinksTest::uploadNeverReadsThroughALink_data()
{
    // A name ending in .log is a record file linked to the secret. Every other row is a folder
    // linked to elsewhere.
    QTest::addColumn<QString>("linked");
    QTest::newRow("record file") << "oemidupload/unupload/private.log";
    QTest::newRow("unupload folder") << "oemidupload/unupload";
    QTest::newRow("upload folder") << "oemidupload/upload";
    QTest::newRow("sending folder") << "oemidupload/sending";
}

void RecordLinksTest::uploadNeverReadsThroughALink()
{
    QFETCH(QString, linked);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(prepareRecordDirs(program));
    const QString secret = dir.filePath(QStringLiteral("secret.log"));
    QVERIFY(writeAll(secret, kSecret));
    QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // elsewhere holds a file of record lines, so a run that followed the folder link would find
    // something to send.
    QVERIFY(writeAll(elsewhere + QStringLiteral("/other.log"), kSecret));
    const QString path = program + QLatin1Char('/') + linked;
    const bool isFolder = !linked.endsWith(QStringLiteral(".log"));
    if (isFolder)
        QDir(path).removeRecursively();
    QVERIFY(QFile::link(isFolder ? elsewhere : secret, path));

    UploadOptions options;
    options.programDir = program;
    options.server.host = QStringLiteral("127.0.0.1");
    options.server.port = 9; // nothing is sent: no connection is made
    Quiet observer;
    const UploadResult result = uploadFactoryRecords(options, observer);
    // No line behind any link is counted, whether a linked file or a linked folder.
    QCOMPARE(result.recordTotal, 0);
    QVERIFY(result.failedLines.isEmpty() && result.uploadedLines.isEmpty());
    // A folder link ends the run as FilingFailed, with a message naming the linked path. For a
    // linked record file only the absence of reads is checked.
    if (isFolder) {
        QCOMPARE(result.outcome, UploadResult::FilingFailed);
        QVERIFY2(observer.texts.join(QLatin1Char('\n')).contains(path), qPrintable(observer.texts.join('\n')));
    }
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(readAll(secret), kSecret);
    // elsewhere must hold exactly its one file, unchanged: nothing was moved into it, created in
    // it or removed from it.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral("other.log")));
    QCOMPARE(readAll(elsewhere + QStringLiteral("/other.log")), kSecret);
    // SER9 would reach failed.log if the refused connection filed a line read through a link.
    QVERIFY(!readAll(program + QStringLiteral("/oemidupload/unupload/failed.log")).contains("SER9"));
}

// A private record file: the file its records are filed in becomes private too.
void RecordLinksTest::resultFilesAreNoMoreOpenThanTheirRecords()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(prepareRecordDirs(program));
    const QString records = program + QStringLiteral("/oemidupload/unupload/001A2B3C4D5E2026-12-13.log");
    QVERIFY(writeAll(records, kSecret));
    // Owner-only record file. The file its records are filed into must not be more open than this.
    QVERIFY(QFile::setPermissions(records, QFile::ReadOwner | QFile::WriteOwner));

    UploadOptions options;
    options.programDir = program;
    options.server.host = QStringLiteral("127.0.0.1");
    options.server.port = 9; // refused: the run ends before the first record is filed
    Quiet observer;
    const UploadResult result = uploadFactoryRecords(options, observer);
    QVERIFY(!result.uploadedPath.isEmpty());
    QVERIFY(QFile::exists(result.uploadedPath));
    // The mask 0x0077 covers every group and other permission bit of QFile::Permissions, so the
    // uploaded file must grant nothing beyond its owner.
    QCOMPARE(QFileInfo(result.uploadedPath).permissions() & 0x0077, QFile::Permissions());
}

QTEST_GUILESS_MAIN(RecordLinksTest)
#include "RecordLinksTest.moc"
