// The copy routine of the working files: bytes, time and permissions (never wider than the
// source's), a target replaced rather than written through, a FIFO refused at once, and no
// partial copy when it fails.

#include "platform/FileCopy.h"
#include "tests/support/FileBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quillon::platform;

class FileCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void copiesBytesTimeAndPermissions_data();
    void copiesBytesTimeAndPermissions();
    void fifoSourceIsRefusedWithoutWaiting();
    void replacesTheTargetWithoutWritingThroughIt();
    void failureLeavesNoCopy();
};

void FileCopyTest::copiesBytesTimeAndPermissions_data()
{
    QTest::addColumn<QString>("sourceDir");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("copyMode");
    QTest::newRow("empty") << QString() << 0 << 0644 << 0644;
    QTest::newRow("larger than one buffer") << QString() << 600001 << 0444 << 0644;
    // Others may not read the copy of a file they may not read: it stays the owner's.
    QTest::newRow("private source") << QString() << 10 << 0400 << 0600;
    QTest::newRow("group only") << QString() << 10 << 0640 << 0640;
    // Another file system where there is one: the kernel may refuse to copy across.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        QTest::newRow("across file systems") << QStringLiteral("/dev/shm") << 70000 << 0644 << 0644;
}

void FileCopyTest::copiesBytesTimeAndPermissions()
{
    QFETCH(QString, sourceDir);
    QFETCH(int, size);
    QFETCH(int, sourceMode);
    QFETCH(int, copyMode);
    QTemporaryDir dir;
    QTemporaryDir otherDir(sourceDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/copy-XXXXXX")
                                               : sourceDir + QStringLiteral("/copy-XXXXXX"));
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + (i >> 11));
    const QString from = otherDir.filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeAll(from, bytes));
    const QDateTime time(QDate(2021, 6, 1), QTime(12, 0, 5), Qt::UTC);
    {
        QFile file(from);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QCOMPARE(::chmod(QFile::encodeName(from).constData(), mode_t(sourceMode)), 0);
    const QString to = dir.filePath(QStringLiteral("h264dvr.jpg"));
    QString error;
    QVERIFY2(copyFile(from, to, &error), qPrintable(error));
    QCOMPARE(readAll(to), bytes);
    QCOMPARE(QFileInfo(to).lastModified().toUTC(), time);
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(to).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), copyMode);
}

// A FIFO chosen as a picture is refused at once: the copy never waits for a writer.
void FileCopyTest::fifoSourceIsRefusedWithoutWaiting()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("picture.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString error;
    QVERIFY(!copyFile(fifo, dir.filePath(QStringLiteral("h264dvr.jpg")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("h264dvr.jpg"))));
}

void FileCopyTest::replacesTheTargetWithoutWritingThroughIt()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("new.gif"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString to = dir.filePath(QStringLiteral("videoLoss.gif"));
    QVERIFY(writeAll(from, "new"));
    QVERIFY(writeAll(elsewhere, "keep me"));
    QVERIFY(QFile::link(elsewhere, to));
    QVERIFY(copyFile(from, to));
    QCOMPARE(readAll(to), QByteArray("new"));
    QVERIFY(!QFileInfo(to).isSymLink());
    QCOMPARE(readAll(elsewhere), QByteArray("keep me"));
    // A longer file replaced by a shorter one keeps none of its old bytes.
    QVERIFY(writeAll(to, "a much longer old picture"));
    QVERIFY(copyFile(from, to));
    QCOMPARE(readAll(to), QByteArray("new"));
}

void FileCopyTest::failureLeavesNoCopy()
{
    QTemporaryDir dir;
    const QString to = dir.filePath(QStringLiteral("copy"));
    QString error;
    QVERIFY(!copyFile(dir.filePath(QStringLiteral("missing")), to, &error));
    QVERIFY(error.contains(QStringLiteral("missing")));
    QVERIFY(!QFile::exists(to));
    // A folder is not a file to copy.
    QVERIFY(!copyFile(dir.path(), to, &error));
    QVERIFY(!QFile::exists(to));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("f")), "x"));
    QVERIFY(!copyFile(dir.filePath(QStringLiteral("f")), dir.filePath(QStringLiteral("no/such/folder/copy")), &error));
}

QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_file_copy.moc"
