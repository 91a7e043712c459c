// Record folders, the daily file, the record line and the check code.

#include "oemid/FactoryRecords.h"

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
};

void FactoryRecordsTest::checkCodeOfAbc()
{
    // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72 gives the characters LkM7s2Ht.
    QCOMPARE(checkCodeOf("abc"), QStringLiteral("4C6B4D3773324874"));
    QCOMPARE(QByteArray::fromHex(checkCodeOf("abc").toLatin1()), QByteArray("LkM7s2Ht"));
}

void FactoryRecordsTest::salt_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("salt");
    QTest::newRow("midnight") << QTime(0, 0, 0) << 0;
    QTest::newRow("last second of the day") << QTime(23, 59, 59) << 930941;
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
    const QDateTime time(QDate(2021, 5, 11), QTime(23, 59, 59));
    const CheckCode code =
        makeCheckCode(QStringLiteral("SER1"), QStringLiteral("00:1A:2B:3C:4D:5E"), QStringLiteral("VEL01"), time);
    QCOMPARE(code.burnTime, QStringLiteral("2021-05-11 23-59-59"));
    // Colons of the PC MAC do not count; the salt is written in decimal.
    QCOMPARE(code.code, checkCodeOf("SER1001A2B3C4D5EVEL01930941"));
    QVERIFY(code.code !=
            makeCheckCode(QStringLiteral("SER2"), QStringLiteral("001A2B3C4D5E"), QStringLiteral("VEL01"), time).code);
    // All inputs empty: the code of the salt alone.
    QCOMPARE(makeCheckCode({}, {}, {}, QDateTime(QDate(2021, 1, 1), QTime(0, 0, 0))).code, checkCodeOf("0"));
}

void FactoryRecordsTest::prepareDirs()
{
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    const RecordDirs dirs = recordDirs(dir.path());
    QVERIFY(QFileInfo(dirs.unupload).isDir());
    QVERIFY(QFileInfo(dirs.upload).isDir());

    // Only the root: nothing is created, and the preparation still reports success.
    QTemporaryDir partial;
    QVERIFY(QDir(partial.path()).mkdir(QStringLiteral("oemidupload")));
    QVERIFY(prepareRecordDirs(partial.path()));
    QVERIFY(!QFileInfo::exists(recordDirs(partial.path()).unupload));

    // A file where the root should be: creation fails.
    QTemporaryDir blocked;
    QFile file(blocked.filePath(QStringLiteral("x")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!prepareRecordDirs(blocked.filePath(QStringLiteral("x"))));
}

void FactoryRecordsTest::appendsLines()
{
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    DEV_INFO record;
    std::strcpy(record.cloudId, "7f3a91c2e05d4b18");
    std::strcpy(reinterpret_cast<char *>(record.netBlock + NET_OFF_MAC), "00:12:41:a0:10:01");
    // File date just before midnight, record time just after: separate readings.
    const QDateTime before(QDate(2021, 5, 11), QTime(23, 59, 59));
    const QDateTime after(QDate(2021, 5, 12), QTime(0, 0, 0));
    const AppendResult first = appendFactoryRecord(dir.path(), record, QStringLiteral("VEL01"), before, after);
    QVERIFY(first.written);
    QCOMPARE(first.path, recordDirs(dir.path()).unupload + QStringLiteral("/001A2B3C4D5E2021-05-11.log"));
    const QString expected = QStringLiteral("7f3a91c2e05d4b18,001241a01001,VEL01,2021-05-12 00-00-00,001A2B3C4D5E,") +
                             checkCodeOf("7f3a91c2e05d4b18001A2B3C4D5EVEL010");
    QCOMPARE(first.line, expected);
    // The same record again (a pass that ended before it could clear its journal entry) is
    // not added twice; another record is.
    QVERIFY(appendFactoryRecord(dir.path(), record, QStringLiteral("VEL01"), before, after).written);
    const AppendResult second = appendFactoryRecord(dir.path(), record, QStringLiteral("VEL02"), before, after);
    QVERIFY(second.written);

    QFile file(first.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), (expected + QLatin1Char('\n') + second.line + QLatin1Char('\n')).toLatin1());
}

void FactoryRecordsTest::missingSubfolderFails()
{
    QTemporaryDir dir;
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
    const bool rootHadRecords = QFileInfo::exists(QStringLiteral("/oemidupload"));
    DEV_INFO record{};
    const QDateTime now = QDateTime(QDate(2021, 5, 12), QTime(8, 0, 0));
    QVERIFY(!prepareRecordDirs(QString()));
    const AppendResult appended = appendFactoryRecord(QString(), record, QStringLiteral("VEL01"), now, now);
    QVERIFY(!appended.written);
    QCOMPARE(appended.fileError, ENOENT);
    int error = 0;
    QVERIFY(
        !savePendingRecord(QString(), makeFactoryRecord(QString(), record, QStringLiteral("VEL01"), now, now), &error));
    QCOMPARE(error, ENOENT);
    QCOMPARE(QFileInfo::exists(QStringLiteral("/oemidupload")), rootHadRecords);
}

QTEST_GUILESS_MAIN(FactoryRecordsTest)
#include "FactoryRecordsTest.moc"
