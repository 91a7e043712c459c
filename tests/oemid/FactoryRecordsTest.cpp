// Record folders, the daily file, the record line and the check code.

#include "oemid/FactoryRecords.h"
#include "oemid/PendingRecords.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon::oemid;

class FactoryRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void checkCodeOfAbc();
    void salt_data();
    void salt();
    void checkCodeDependsOnEveryInput();
    void prepareDirs();
    void appendsLines();
    void missingSubfolderFails();
    void emptyProgramDirIsRefused();
    void recordRule_data();
    void recordRule();
    void freshCommitAfterAnotherPass();
    void unreadablePendingEntry_data();
    void unreadablePendingEntry();
    void settleByHand_data();
    void settleByHand();
};

namespace {

const QByteArray kLine = "7f3a91c2e05d4b18,001241a01001,VEL01,2021-05-12 00-00-00,001A2B3C4D5E,4C6B4D3773324874";

// Builds the record a pass would hold for a given line without calling makeFactoryRecord. The
// serial, device MAC and OEMID are the first three comma fields, and the path is the named daily
// file inside the unupload folder of programDir. QStringList::value gives an empty string for a
// missing field, so a short line still yields a record.
FactoryRecord recordOf(const QString &programDir, const QByteArray &line, const QString &fileName)
{
    FactoryRecord record;
    record.line = QString::fromUtf8(line);
    const QStringList fields = record.line.split(QLatin1Char(','));
    record.serial = fields.value(0);
    record.devMac = fields.value(1);
    record.oemid = fields.value(2);
    record.path = recordDirs(programDir).unupload + QLatin1Char('/') + fileName;
    return record;
}

} // namespace

void FactoryRecordsTest::checkCodeOfAbc()
{
    // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72 gives the characters LkM7s2Ht.
    QCOMPARE(checkCodeOf("abc"), QStringLiteral("4C6B4D3773324874"));
    QCOMPARE(QByteArray::fromHex(checkCodeOf("abc").toLatin1()), QByteArray("LkM7s2Ht"));
}

// Each row pairs a time of day with the salt checkCodeSalt must return for it; only the time is
// passed, no date.
void FactoryRecordsTest::salt_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("salt");
    QTest::newRow("midnight") << QTime(0, 0, 0) << 0;
    QTest::newRow("last second of the day") << QTime(23, 59, 59) << 930941;
    // One hour, one minute and one second: the expected salt is written as the sum of three terms,
    // so a change to any one of them fails this row.
    QTest::newRow("one of each") << QTime(1, 1, 1) << 31883 + 28021 + 9227;
}

void FactoryRecordsTest::salt()
{
    QFETCH(QTime, time);
    QFETCH(int, salt);
    QCOMPARE(checkCodeSalt(time), salt);
}

void FactoryRecordsTest::checkCodeDependsOnEveryInput()
{
    // The time 23:59:59 has the salt 930941 (see salt_data), which is why that number ends the
    // string whose check code is expected below. burnTime writes the time with dashes instead of
    // colons.
    const QDateTime time(QDate(2021, 5, 11), QTime(23, 59, 59));
    const CheckCode code =
        makeCheckCode(QStringLiteral("SER1"), QStringLiteral("00:1A:2B:3C:4D:5E"), QStringLiteral("VEL01"), time);
    QCOMPARE(code.burnTime, QStringLiteral("2021-05-11 23-59-59"));
    // Colons of the PC MAC do not count; the salt is written in decimal.
    QCOMPARE(code.code, checkCodeOf("SER1001A2B3C4D5EVEL01930941"));
    // Only the serial differs from the call above, so a different code shows the serial takes part
    // in the hash.
    QVERIFY(code.code !=
            makeCheckCode(QStringLiteral("SER2"), QStringLiteral("001A2B3C4D5E"), QStringLiteral("VEL01"), time).code);
    // All inputs empty: the code of the salt alone.
    QCOMPARE(makeCheckCode({}, {}, {}, QDateTime(QDate(2021, 1, 1), QTime(0, 0, 0))).code, checkCodeOf("0"));
}

void FactoryRecordsTest::prepareDirs()
{
    QTemporaryDir dir;
    // A fresh temporary directory gets the root and both the unupload and upload subfolders.
    QVERIFY(prepareRecordDirs(dir.path()));
    const RecordDirs dirs = recordDirs(dir.path());
    QVERIFY(QFileInfo(dirs.unupload).isDir());
    QVERIFY(QFileInfo(dirs.upload).isDir());

    // Only the root: nothing is created, and the preparation still reports success.
    QTemporaryDir partial;
    QVERIFY(QDir(partial.path()).mkdir(QStringLiteral("oemidupload")));
    // An existing root is taken as done, so true comes back without the subfolders being made;
    // appendFactoryRecord then fails with ENOENT, as missingSubfolderFails shows.
    QVERIFY(prepareRecordDirs(partial.path()));
    QVERIFY(!QFileInfo::exists(recordDirs(partial.path()).unupload));

    // A file where the root should be: creation fails.
    QTemporaryDir blocked;
    // A plain file named x stands where the root folder would have to be created, so no folder can
    // be made under that path.
    QFile file(blocked.filePath(QStringLiteral("x")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!prepareRecordDirs(blocked.filePath(QStringLiteral("x"))));
}

void FactoryRecordsTest::appendsLines()
{
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    // Only cloudId and the MAC text at NET_OFF_MAC are set. The MAC is written lower case with
    // colons and appears in the line as 001241a01001.
    DEV_INFO record;
    std::strcpy(record.cloudId, "7f3a91c2e05d4b18");
    std::strcpy(reinterpret_cast<char *>(record.netBlock + NET_OFF_MAC), "00:12:41:a0:10:01");
    // File date just before midnight, record time just after: separate readings.
    const QDateTime before(QDate(2021, 5, 11), QTime(23, 59, 59));
    const QDateTime after(QDate(2021, 5, 12), QTime(0, 0, 0));
    // The file name takes its date from the fourth argument (2021-05-11), and the line takes its
    // burn time from the fifth (2021-05-12 00-00-00). So a record burnt just after midnight still
    // lands in the previous day's file.
    const AppendResult first = appendFactoryRecord(dir.path(), record, QStringLiteral("VEL01"), before, after);
    QVERIFY(first.written);
    QCOMPARE(first.path, recordDirs(dir.path()).unupload + QStringLiteral("/001A2B3C4D5E2021-05-11.log"));
    // Worked check code: at 00:00:00 the salt is 0, so the hashed string is the serial, the PC MAC
    // without colons, the OEMID and the digit 0 run together. The fifth field and the file-name
    // prefix are the same MAC.
    const QString expected = QStringLiteral("7f3a91c2e05d4b18,001241a01001,VEL01,2021-05-12 00-00-00,001A2B3C4D5E,") +
                             checkCodeOf("7f3a91c2e05d4b18001A2B3C4D5EVEL010");
    QCOMPARE(first.line, expected);
    // The same record again (a pass that ended before it could clear its journal entry) is
    // not added twice; another record is.
    QVERIFY(appendFactoryRecord(dir.path(), record, QStringLiteral("VEL01"), before, after).written);
    // Changing only the OEMID makes a distinct line, which is appended after the first.
    const AppendResult second = appendFactoryRecord(dir.path(), record, QStringLiteral("VEL02"), before, after);
    QVERIFY(second.written);

    QFile file(first.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line ends with a single '\n'. The bytes are compared as Latin-1, which equals UTF-8
    // here because every character is ASCII.
    QCOMPARE(file.readAll(), (expected + QLatin1Char('\n') + second.line + QLatin1Char('\n')).toLatin1());
}

void FactoryRecordsTest::missingSubfolderFails()
{
    QTemporaryDir dir;
    // Only the root exists. appendFactoryRecord does not create the missing unupload folder; it
    // reports ENOENT in fileError and writes nothing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("oemidupload")));
    DEV_INFO record;
    const QDateTime now = QDateTime::currentDateTime();
    const AppendResult result = appendFactoryRecord(dir.path(), record, QStringLiteral("VEL01"), now, now);
    QVERIFY(!result.written);
    QCOMPARE(result.fileError, ENOENT);
}

// An empty program directory is no place for records: they would go to the root of the file
// system ("/oemidupload").
void FactoryRecordsTest::emptyProgramDirIsRefused()
{
    // The prior state of /oemidupload is taken first, so the final check asserts only that these
    // calls created nothing there, whatever the machine already had.
    const bool rootHadRecords = QFileInfo::exists(QStringLiteral("/oemidupload"));
    DEV_INFO record{};
    const QDateTime now = QDateTime(QDate(2021, 5, 12), QTime(8, 0, 0));
    QVERIFY(!prepareRecordDirs(QString()));
    // Both appendFactoryRecord and savePendingRecord report ENOENT for an empty directory, the
    // same code as for a missing folder.
    const AppendResult appended = appendFactoryRecord(QString(), record, QStringLiteral("VEL01"), now, now);
    QVERIFY(!appended.written);
    QCOMPARE(appended.fileError, ENOENT);
    int error = 0;
    QVERIFY(
        !savePendingRecord(QString(), makeFactoryRecord(QString(), record, QStringLiteral("VEL01"), now, now), &error));
    QCOMPARE(error, ENOENT);
    QCOMPARE(QFileInfo::exists(QStringLiteral("/oemidupload")), rootHadRecords);
}

void FactoryRecordsTest::recordRule_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("fault"); // empty: the line keeps the rule

    // clang-format off
    QTest::newRow("a record")                  << kLine << "";
    QTest::newRow("OEMID outside ASCII")       << QByteArray("S,m,V\xc3\xa9,t,p,c") << "";
    QTest::newRow("empty OEMID")               << QByteArray("S,m,,t,p,c") << "";
    // The explicit length keeps the embedded NUL, where the char-pointer constructor would stop.
    QTest::newRow("NUL in the serial")         << QByteArray("S\0X,m,V,t,p,c", 14) << "control character";
    QTest::newRow("U+2028 in the OEMID")       << QByteArray("S,m,V\xe2\x80\xa8,t,p,c") << "control character";
    QTest::newRow("C1 control in the MAC")     << QByteArray("S,m\xc2\x85,V,t,p,c") << "control character";
    // The joined text splits into eleven fields, so the expected fault is the field count. The
    // lone-CR row below keeps six fields and expects the control-character fault instead.
    QTest::newRow("two records joined by CR")  << kLine + "\r" + kLine << "more than six fields";
    QTest::newRow("lone CR inside a field")    << QByteArray("S,m,V\rX,t,p,c") << "control character";
    QTest::newRow("a seventh field")           << kLine + ",extra" << "more than six fields";
    QTest::newRow("five fields")               << QByteArray("S,m,V,t,p") << "fewer than six fields";
    QTest::newRow("Latin-1 byte, not UTF-8")   << QByteArray("S,m,V\xe9,t,p,c") << "not valid UTF-8";
    QTest::newRow("overlong UTF-8 slash")      << QByteArray("S,m,V\xc0\xaf,t,p,c") << "not valid UTF-8";
    // clang-format on
}

void FactoryRecordsTest::recordRule()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, fault);
    // recordLineFault returns null for a line that keeps the rule, else a text naming the fault.
    // Only the expected words must appear in that text, so the message may say more.
    const char *found = recordLineFault(line);
    if (fault.isEmpty())
        QVERIFY2(!found, found);
    else
        QVERIFY2(found && QString::fromLatin1(found).contains(fault), found ? found : "keeps the rule");
}

void FactoryRecordsTest::freshCommitAfterAnotherPass()
{
    // Another pass over the device settled this pass's entry while this pass verified its
    // write: the record is in the file once.
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    // All records in this test share one daily file, so duplicates and order show directly in its
    // content.
    const FactoryRecord record = recordOf(dir.path(), kLine, QStringLiteral("001A2B3C4D5E2021-05-11.log"));
    QVERIFY(savePendingRecord(dir.path(), record));
    // The Recovered commit stands for the other pass writing the line. The Fresh commit that
    // follows still reports written but must not add a second copy.
    QVERIFY(commitPendingRecord(dir.path(), record, Commit::Recovered).written);
    QVERIFY(commitPendingRecord(dir.path(), record, Commit::Fresh).written);
    QCOMPARE(readAll(record.path), kLine + '\n');
    // An entry of its own: appended after the lines there.
    const FactoryRecord other =
        recordOf(dir.path(), QByteArray(kLine).replace("VEL01", "VEL02").replace("7f3a", "8f3a"),
                 QStringLiteral("001A2B3C4D5E2021-05-11.log"));
    QVERIFY(savePendingRecord(dir.path(), other));
    QVERIFY(commitPendingRecord(dir.path(), other, Commit::Fresh).written);
    QCOMPARE(readAll(record.path), kLine + '\n' + other.line.toUtf8() + '\n');
    // No pending entry remains, so both commits cleared their journal entries.
    QVERIFY(reviewPendingRecords(dir.path()).isEmpty());
}

void FactoryRecordsTest::unreadablePendingEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fault");
    // A well-formed second line of an entry: a bare daily file name ending in '\n'.
    const QByteArray daily = "001A2B3C4D5E2021-05-11.log\n";
    // clang-format off
    QTest::newRow("truncated")            << kLine.left(40) << "truncated";
    // The explicit length keeps the NUL bytes of this binary header.
    QTest::newRow("garbage")              << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "truncated";
    // The second line must be a daily record file name, so the lock file, failed.log and any path
    // with folders are refused.
    QTest::newRow("names the lock file")  << kLine + "\n.lock\n" << "names no daily record file";
    QTest::newRow("names failed.log")     << kLine + "\nfailed.log\n" << "names no daily record file";
    QTest::newRow("names a path")         << kLine + "\n../upload/001A2B3C4D5E2021-05-11.log\n" << "names no daily record file";
    QTest::newRow("a seventh field")      << kLine + ",x\n" + daily << "more than six fields";
    // Only the device MAC is changed, so the entry is well formed but belongs to a device other
    // than the one looking it up.
    QTest::newRow("another device's")     << QByteArray(kLine).replace("001241a01001", "001241a01002") + "\n" + daily << "another device";
    QTest::newRow("line end missing")     << kLine + "\n001A2B3C4D5E2021-05-11.log" << "truncated";
    // clang-format on
}

void FactoryRecordsTest::unreadablePendingEntry()
{
    // The entry a pass finds for its device cannot be read: moved aside, never removed, and no
    // record goes anywhere but a daily file.
    QFETCH(QByteArray, content);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    const RecordDirs dirs = recordDirs(dir.path());
    // The lock file gets known content, so the test can show that handling the unreadable entry
    // leaves it untouched.
    const QByteArray lock = "held by nobody";
    QVERIFY(writeAll(dirs.unupload + QStringLiteral("/.lock"), lock));
    const FactoryRecord identity = recordOf(dir.path(), kLine, QStringLiteral("001A2B3C4D5E2021-05-11.log"));
    QVERIFY(QDir().mkpath(dirs.pending));
    // The content is written straight to the device's entry path, bypassing savePendingRecord, so
    // any bytes can be tried.
    const QString entry = pendingEntryPath(dir.path(), identity);
    QVERIFY(writeAll(entry, content));

    // Loading fails and the entry is moved into the unreadable folder under the same file name.
    // The original path is gone and no .log file appears.
    QVERIFY(!loadPendingRecord(dir.path(), identity));
    QVERIFY(!QFile::exists(entry));
    const QString aside = unreadablePendingDir(dir.path()) + QLatin1Char('/') + QFileInfo(entry).fileName();
    QCOMPARE(readAll(aside), content);
    QCOMPARE(readAll(dirs.unupload + QStringLiteral("/.lock")), lock);
    QCOMPARE(QDir(dirs.unupload).entryList({QStringLiteral("*.log")}, QDir::Files), QStringList());

    // The moved entry is still listed, flagged unreadable with the fault found on load, and the
    // report tells where it now lies.
    const QList<PendingEntry> entries = reviewPendingRecords(dir.path());
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.first().unreadable);
    QVERIFY2(QString::fromLatin1(entries.first().fault).contains(fault), entries.first().fault);
    const QStringList report = pendingReport(entries, QDateTime::currentDateTime());
    QCOMPARE(report.size(), 1);
    QVERIFY2(report.first().startsWith(QStringLiteral("Unreadable pending record of device ")),
             qPrintable(report.first()));
    QVERIFY2(report.first().contains(aside), qPrintable(report.first()));
}

void FactoryRecordsTest::settleByHand_data()
{
    QTest::addColumn<bool>("settle");
    QTest::addColumn<QString>("which"); // how the operator names the entry
    // Named in upper case with colons, the MAC still finds the entry recorded as 001241a01001.
    QTest::newRow("settle, MAC with colons") << true << "00:12:41:A0:10:01";
    QTest::newRow("drop, MAC as recorded") << false << "001241a01001";
}

void FactoryRecordsTest::settleByHand()
{
    // A PC died after the device write; the device was shipped and never comes back.
    QFETCH(bool, settle);
    QFETCH(QString, which);
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    const FactoryRecord record = recordOf(dir.path(), kLine, QStringLiteral("001A2B3C4D5E2021-05-11.log"));
    QVERIFY(savePendingRecord(dir.path(), record));
    const QString entryPath = pendingEntryPath(dir.path(), record);
    // The entry's bytes are kept to check that the settlement log holds them whole.
    const QByteArray entry = readAll(entryPath);
    const QDateTime now = QDateTime::currentDateTime();
    {
        // The file is opened only to set its modification time 26 hours back. Leaving the block
        // closes it before the review runs.
        QFile file(entryPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(-26 * 3600), QFileDevice::FileModificationTime));
    }
    // An unreadable one beside it, which can only be dropped.
    QVERIFY(QDir().mkpath(unreadablePendingDir(dir.path())));
    QVERIFY(writeAll(unreadablePendingDir(dir.path()) + QStringLiteral("/x.pending"), "garbage"));

    // The readable entry comes first, then the unreadable one from the aside folder.
    QList<PendingEntry> entries = reviewPendingRecords(dir.path());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.first().devMac, QStringLiteral("001241a01001"));
    // An entry 26 hours old counts as overdue, and the report shows its age as 1 d 2 h.
    QVERIFY(isOverdue(entries.first(), now));
    QCOMPARE(pendingReport(entries, now).first(),
             QStringLiteral("Unsettled pending record of device 001241a01001, 1 d 2 h old: the device was written and "
                            "its record waits for it; settle it with quillonctl records settle|drop 001241a01001 "
                            "--reason TEXT"));

    QString message;
    // An unreadable entry, named by its file name, is refused for Settle; it can only be dropped.
    QVERIFY(!settlePendingEntry(dir.path(), QStringLiteral("x.pending"), Settlement::Settle, QStringLiteral("r"),
                                QStringLiteral("op"), now, &message));
    QVERIFY2(message.contains(QStringLiteral("cannot be settled")), qPrintable(message));
    // A MAC with no entry fails with a message naming that MAC.
    QVERIFY(!settlePendingEntry(dir.path(), QStringLiteral("001241a0ffff"), Settlement::Drop, QStringLiteral("r"),
                                QStringLiteral("op"), now, &message));
    QCOMPARE(message, QStringLiteral("No pending record of 001241a0ffff"));

    const QString reason = QStringLiteral("boxed before its pass ended\nline two");
    QVERIFY2(settlePendingEntry(dir.path(), which, settle ? Settlement::Settle : Settlement::Drop, reason,
                                QStringLiteral("anna@line3"), now, &message),
             qPrintable(message));
    QVERIFY(!QFile::exists(entryPath));
    // In both cases the entry is removed. Settle appends its line to the daily file; Drop leaves
    // that file without it.
    QCOMPARE(readAll(record.path), settle ? kLine + '\n' : QByteArray());
    const QByteArray log = readAll(settlementLogPath(dir.path()));
    QCOMPARE(log.count('\n'), 1);
    QVERIFY(
        log.startsWith(now.toString(Qt::ISODate).toUtf8() + (settle ? " anna@line3 settle " : " anna@line3 drop ")));
    QVERIFY2(log.contains("reason=\"boxed before its pass ended\\u000aline two\""), log.constData());
    QVERIFY2(log.contains(escapedRecordBytes(entry).toUtf8()), log.constData()); // nothing lost

    // Dropping the unreadable entry by file name succeeds and logs its raw content, leaving
    // nothing to review.
    QVERIFY(settlePendingEntry(dir.path(), QStringLiteral("x.pending"), Settlement::Drop, QStringLiteral("junk"),
                               QStringLiteral("op"), now, &message));
    QVERIFY(reviewPendingRecords(dir.path()).isEmpty());
    QVERIFY(readAll(settlementLogPath(dir.path())).contains("content=\"garbage\""));
}

QTEST_GUILESS_MAIN(FactoryRecordsTest)
#include "FactoryRecordsTest.moc"
