// The OEMID source database read from real SQLCipher files made here.

#include "oemid/OemidSource.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// SQLCipher's header declares sqlite3_key only when SQLITE_HAS_CODEC is defined before it is
// included, so the define has to stay above the include.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

using quillon::TabKind;
using quillon::oemid::OemidSource;

namespace {

// Makes an encrypted database with the given key and runs the statements in it.
bool makeDatabase(const QString &path, const QByteArray &key, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    // sqlite3_open creates the file when it does not exist, which is how each test gets a fresh
    // license.db inside its own temporary folder.
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // The key has to be set before the first statement so that the schema and rows are written
    // encrypted; the && skips the statements when keying fails, and sqlite3_exec runs the
    // semicolon-separated text in order and stops at the first failing statement.
    bool ok = sqlite3_key(db, key.constData(), static_cast<int>(key.size())) == SQLITE_OK &&
              sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The rows that expect a successful read are keyed with this value, as is the command-line file in
// fileMadeBySqlcipherTool; the "wrong key" row uses a different key to get SQLite's "not a
// database" error.
const QByteArray kKey("rdx-vlt");
// The two-column schema the reader accepts; most rows append their inserts to it, and the "three
// columns" row builds its own table to show that a third column is refused.
const QByteArray kTable("create table productinfo(id integer, oemid text);");

} // namespace

class OemidSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void missingFile_data();
    void missingFile();
    void notARegularFile_data();
    void notARegularFile();
    void fileMadeBySqlcipherTool();
    void refusalTexts_data();
    void refusalTexts();
};

// Each row gives the key and SQL that build the file, then the expected status, value and error
// fragment; the statuses seen are ok, novalue, nodata and others, and every status but ok leaves
// the value at "000".
void OemidSourceTest::reads_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("oemid");
    QTest::addColumn<QString>("error"); // a part of the error text

    // clang-format off
    QTest::newRow("normal")                  << kKey << kTable + "insert into productinfo values(1,'VEL01');" << "ok" << "VEL01" << "";
    // Spaces and the tab on both sides are trimmed, so '  ABC\t ' reads as ABC.
    QTest::newRow("blanks around the value") << kKey << kTable + "insert into productinfo values(1,'  ABC\t ');" << "ok" << "ABC" << "";
    // The empty string and the NULL are passed over and the third row's ABC is taken, so the first
    // row holding a non-blank value wins.
    QTest::newRow("first rows empty")        << kKey << kTable + "insert into productinfo values(1,'');insert into productinfo values(2,NULL);insert into productinfo values(3,'ABC');" << "ok" << "ABC" << "";
    QTest::newRow("blank row before a value") << kKey << kTable + "insert into productinfo values(1,'   ');insert into productinfo values(2,'XYZ');" << "ok" << "XYZ" << "";
    // Rows that exist but hold only blanks give novalue with no error text, which keeps them apart
    // from the "empty table" row's nodata.
    QTest::newRow("only blanks")             << kKey << kTable + "insert into productinfo values(1,'');insert into productinfo values(2,'  ');" << "novalue" << "000" << "";
    QTest::newRow("empty table")             << kKey << kTable << "nodata" << "000" << "No Data";
    QTest::newRow("wrong key")               << QByteArray("other") << kTable + "insert into productinfo values(1,'VEL01');" << "others" << "000" << "not a database";
    QTest::newRow("no such table")           << kKey << QByteArray("create table other(a);") << "others" << "000" << "no such table";
    QTest::newRow("three columns")           << kKey << QByteArray("create table productinfo(id, oemid, extra);insert into productinfo values(1,'VEL01','x');") << "others" << "000" << "3 columns";
    // The limit is counted in bytes: 31 bytes pass, and the 32-byte row below is refused with the
    // length named in its message.
    QTest::newRow("OEMID of 31 bytes")       << kKey << kTable + "insert into productinfo values(1,'" + QByteArray(31, 'A') + "');" << "ok" << QString(31, QLatin1Char('A')) << "";
    QTest::newRow("OEMID of 32 bytes")       << kKey << kTable + "insert into productinfo values(1,'" + QByteArray(32, 'A') + "');" << "others" << "000" << "longer than 31 bytes";
    // Two bytes that are no UTF-8 (written as a blob cast to text): refused, never sent as U+FFFD.
    QTest::newRow("OEMID not UTF-8")         << kKey << kTable + "insert into productinfo values(1,cast(x'56ff454cfe' as text));" << "others" << "000" << "not valid UTF-8";
    // A valid multi-byte UTF-8 sequence is accepted and compared as the decoded text, unlike the
    // invalid bytes in the row above.
    QTest::newRow("OEMID in UTF-8")          << kKey << kTable + "insert into productinfo values(1,'V\xc3\xa9L');" << "ok" << QString::fromUtf8("V\xc3\xa9L") << "";
    // clang-format on
}

// Builds license.db in a fresh temporary folder, checks that findlicense sees it, reads it for the
// OEMID tab and compares status, value, error text and refusal with the row.
void OemidSourceTest::reads()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, sql);
    QFETCH(QString, status);
    QFETCH(QString, oemid);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(makeDatabase(dir.filePath(QStringLiteral("license.db")), key, sql));
    QVERIFY(OemidSource::findlicense(dir.path()));
    OemidSource source;
    source.read(dir.path(), TabKind::Oemid);
    QCOMPARE(source.status(), status);
    QCOMPARE(source.currentOemid(), oemid);
    // Rows without an error fragment must not end in others, and rows with one must find it inside
    // error(); QVERIFY2 prints the whole error text when it is missing.
    if (error.isEmpty())
        QVERIFY(source.status() != QLatin1String("others"));
    else
        QVERIFY2(source.error().contains(error), qPrintable(source.error()));
    // Every status other than ok makes the OEMID tab refuse.
    QCOMPARE(source.refusal(TabKind::Oemid).refused, status != QLatin1String("ok"));
}

void OemidSourceTest::missingFile_data()
{
    QTest::addColumn<TabKind>("tab");
    QTest::addColumn<QString>("label");
    // Only the OEMID tab shows the bare "000"; the other two tabs prefix it with "OEMID:".
    QTest::newRow("OEMID tab shows the bare value") << TabKind::Oemid << "000";
    QTest::newRow("upgrade tab") << TabKind::Upgrade << "OEMID:000";
    QTest::newRow("logo tab") << TabKind::Logo << "OEMID:000";
}

void OemidSourceTest::missingFile()
{
    QFETCH(TabKind, tab);
    QFETCH(QString, label);
    QTemporaryDir dir;
    // An empty temporary folder holds no license.db, so findlicense must report false.
    QVERIFY(!OemidSource::findlicense(dir.path()));
    OemidSource source;
    source.read(dir.path(), tab);
    QCOMPARE(source.status(), QStringLiteral("nofile"));
    QCOMPARE(source.labelText(tab), label);
    const OemidSource::Refusal refusal = source.refusal(tab);
    QVERIFY(refusal.refused);
    QCOMPARE(refusal.text, QStringLiteral("No liscen file"));
    // The refusal text is the same on every tab, while the title is "warning" on the OEMID tab and
    // "Tips" on the others.
    QCOMPARE(refusal.title, tab == TabKind::Oemid ? QStringLiteral("warning") : QStringLiteral("Tips"));
    // Reading a missing file must not create it, as a plain sqlite3_open of the path would.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("license.db"))));
}

// A FIFO or a folder under the name: refused at once with the reason, never handed to SQLite
// (which would wait on the FIFO for ever, and the tab and the window's start with it).
void OemidSourceTest::notARegularFile_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO without a writer") << true;
    QTest::newRow("folder") << false;
}

void OemidSourceTest::notARegularFile()
{
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("license.db"));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    OemidSource source;
    source.read(dir.path(), TabKind::Oemid);
    QCOMPARE(source.status(), QStringLiteral("others"));
    // The error text has to name the kind of object found under the name, FIFO or folder.
    QVERIFY2(source.error().contains(fifo ? QStringLiteral("FIFO") : QStringLiteral("folder")),
             qPrintable(source.error()));
    QVERIFY(source.refusal(TabKind::Oemid).refused);
}

// A file made by the sqlcipher command-line tool, not by the library code of this test.
void OemidSourceTest::fileMadeBySqlcipherTool()
{
    // The test is skipped, not failed, where no sqlcipher executable is found on the search path.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (tool.isEmpty())
        QSKIP("sqlcipher tool not installed");
    QTemporaryDir dir;
    QProcess process;
    process.start(tool, {dir.filePath(QStringLiteral("license.db"))});
    process.write("PRAGMA key = 'rdx-vlt';\ncreate table productinfo(id integer, oemid text);\n"
                  "insert into productinfo values(7, 'FROMTOOL');\n.quit\n");
    // Closing stdin gives the tool end of input, so it exits even if it never acts on .quit.
    process.closeWriteChannel();
    // Waits up to 20 seconds; a timeout or a non-zero exit fails the test before the file is read.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    OemidSource source;
    // The Upgrade tab is used here, so the label checked below carries the "OEMID:" prefix.
    source.read(dir.path(), TabKind::Upgrade);
    QCOMPARE(source.status(), QStringLiteral("ok"));
    QCOMPARE(source.currentOemid(), QStringLiteral("FROMTOOL"));
    // rows() exposes each table row with its id, so the 7 inserted by the tool must come back.
    QCOMPARE(source.rows().size(), 1);
    QCOMPARE(source.rows().first().id, 7);
    QCOMPARE(source.labelText(TabKind::Upgrade), QStringLiteral("OEMID:FROMTOOL"));
}

// An empty table and a table of blank values end in different statuses (nodata and novalue in
// reads_data) yet both refuse with the same title and text and with the warning icon.
void OemidSourceTest::refusalTexts_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty table") << kTable << "error"
                                 << "OEMID no value";
    QTest::newRow("blank values") << kTable + "insert into productinfo values(1,' ');"
                                  << "error"
                                  << "OEMID no value";
}

void OemidSourceTest::refusalTexts()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(makeDatabase(dir.filePath(QStringLiteral("license.db")), kKey, sql));
    OemidSource source;
    source.read(dir.path(), TabKind::Oemid);
    const OemidSource::Refusal refusal = source.refusal(TabKind::Oemid);
    QVERIFY(refusal.refused);
    QVERIFY(refusal.warningIcon);
    QCOMPARE(refusal.title, title);
    QCOMPARE(refusal.text, text);
}

// Runs the tests under a QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(OemidSourceTest)
#include "OemidSourceTest.moc"
