// The rule for the program's working folders and own files: a folder that is a symbolic link
// is refused by name, emptying never reaches through a link, own files are never opened
// through a link nor block on a FIFO, and work through an open folder stays in that folder
// when its path is swapped for a link.

#include "platform/FileChecks.h"
#include "platform/FileLock.h"
#include "platform/WorkFolder.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quillon::platform;

namespace {

// A folder of someone else's with a file and a subfolder: what a link may point to.
struct Victim
{
    // Builds shared/ with a.txt and sub/b.txt; intact() then requires exactly those entries,
    // hidden ones included, with their contents unchanged.
    explicit Victim(const QTemporaryDir &dir) : path(dir.filePath(QStringLiteral("shared")))
    {
        QDir().mkpath(path + QStringLiteral("/sub"));
        writeAll(path + QStringLiteral("/a.txt"), "keep");
        writeAll(path + QStringLiteral("/sub/b.txt"), "keep too");
    }
    bool intact() const
    {
        // Hidden entries are listed too, so a stray dotfile left in the victim's folder also
        // counts as damage.
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList({QStringLiteral("a.txt"), QStringLiteral("sub")}) &&
               readAll(path + QStringLiteral("/a.txt")) == "keep" &&
               readAll(path + QStringLiteral("/sub/b.txt")) == "keep too";
    }
    QString path;
};

} // namespace

class WorkFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void linkedFolderIsRefusedByName_data();
    void linkedFolderIsRefusedByName();
    void emptyingRemovesLinksNotTheirTargets();
    void keptFileStays();
    void ownFilesAreNeverOpenedThroughALink_data();
    void ownFilesAreNeverOpenedThroughALink();
    void readerRefusesLinksAndFifos_data();
    void readerRefusesLinksAndFifos();
    void handleStaysWithTheFolderWhenItsPathIsSwapped();
};

void WorkFolderTest::linkedFolderIsRefusedByName_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("link to a folder") << QStringLiteral("link");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("file") << QStringLiteral("file");
}

void WorkFolderTest::linkedFolderIsRefusedByName()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const Victim victim(dir);
    // Each row puts a different kind of non-folder under this name.
    const QString work = dir.filePath(QStringLiteral("LogoBin"));
    if (what == QLatin1String("link"))
        QVERIFY(QFile::link(victim.path, work));
    else if (what == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), work));
    else
        QVERIFY(writeAll(work, "x"));

    // The refusal is a message naming the path; an empty message means the folder is accepted.
    QVERIFY(!workFolderRefusal(work).isEmpty());
    QVERIFY2(workFolderRefusal(work).contains(work), qPrintable(workFolderRefusal(work)));
    QString error;
    QVERIFY(!makeWorkFolder(work, &error));
    QVERIFY(error.contains(work));
    error.clear();
    // Emptying refuses the same name, so a linked folder's target is never emptied.
    QVERIFY(!emptyWorkFolder(work, &error));
    QVERIFY(error.contains(work));
    FolderHandle handle;
    // A FolderHandle will not open the name either.
    QVERIFY(!handle.open(work));
    QVERIFY(victim.intact());
    // Making the folder did not create the dangling link's target.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("gone"))));

    // A real folder, or none yet, is fine.
    const QString fresh = dir.filePath(QStringLiteral("Image"));
    QVERIFY(workFolderRefusal(fresh).isEmpty());
    QVERIFY(makeWorkFolder(fresh));
    // Making a folder that already exists succeeds again.
    QVERIFY(makeWorkFolder(fresh));
    QVERIFY(workFolderRefusal(fresh).isEmpty());
}

void WorkFolderTest::emptyingRemovesLinksNotTheirTargets()
{
    QTemporaryDir dir;
    const Victim victim(dir);
    const QString work = dir.filePath(QStringLiteral("Temp"));
    // The tree holds nested folders, a hidden file, links to a folder and to a file, and a FIFO;
    // emptying must remove each entry itself, without following a link or blocking on the FIFO.
    QVERIFY(QDir().mkpath(work + QStringLiteral("/a/b")));
    QVERIFY(writeAll(work + QStringLiteral("/x"), "x"));
    QVERIFY(writeAll(work + QStringLiteral("/a/b/.hidden"), "x"));
    QVERIFY(QFile::link(victim.path, work + QStringLiteral("/a/to-folder")));
    QVERIFY(QFile::link(victim.path + QStringLiteral("/a.txt"), work + QStringLiteral("/to-file")));
    QCOMPARE(::mkfifo(QFile::encodeName(work + QStringLiteral("/fifo")).constData(), 0600), 0);

    QString error;
    QVERIFY2(emptyWorkFolder(work, &error), qPrintable(error));
    QVERIFY(QFileInfo(work).isDir());
    QVERIFY(QDir(work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(victim.intact());
    // A folder that does not exist cannot be emptied and gives false.
    QVERIFY(!emptyWorkFolder(dir.filePath(QStringLiteral("missing"))));
}

void WorkFolderTest::keptFileStays()
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("Colse"));
    QVERIFY(makeWorkFolder(work));
    QVERIFY(writeAll(work + QStringLiteral("/chosen.jpg"), "picture"));
    QVERIFY(writeAll(work + QStringLiteral("/old.jpg"), "old"));
    // The third argument names a file that emptying leaves in place.
    QVERIFY(emptyWorkFolder(work, nullptr, work + QStringLiteral("/chosen.jpg")));
    QCOMPARE(QDir(work).entryList(QDir::Files), QStringList(QStringLiteral("chosen.jpg")));
}

void WorkFolderTest::ownFilesAreNeverOpenedThroughALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("append file") << QStringLiteral("append");
    QTest::newRow("lock file") << QStringLiteral("lock");
    QTest::newRow("durable file's temporary") << QStringLiteral("durable");
}

void WorkFolderTest::ownFilesAreNeverOpenedThroughALink()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret"));
    const QString absent = dir.filePath(QStringLiteral("absent"));
    QVERIFY(writeAll(secret, "private\n"));
    QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    const QString name = dir.filePath(QStringLiteral("own.log"));
    if (kind == QLatin1String("append")) {
        // The log name is a link to another file; opening must fail, with ELOOP as the error, and
        // leave the secret untouched.
        QVERIFY(QFile::link(secret, name));
        DurableAppendFile file;
        QVERIFY(!file.open(name));
        QCOMPARE(file.error(), ELOOP);
        QCOMPARE(readAll(secret), QByteArray("private\n"));
        // A FIFO under the name is refused at once as well.
        QVERIFY(QFile::remove(name));
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        // A FIFO under the name makes open fail rather than wait for a writer.
        QVERIFY(!file.open(name));
    } else if (kind == QLatin1String("lock")) {
        // The lock name is a dangling link; the lock is not taken and the link's target is not
        // created.
        QVERIFY(QFile::link(absent, name));
        const FileLock lock(name);
        QVERIFY(!lock.held());
        QVERIFY(!QFile::exists(absent));
    } else {
        // The temporary name beside the file is a link to the secret; the durable write still
        // succeeds, puts its bytes only under name and leaves the secret as it was.
        QVERIFY(QFile::link(secret, name + QStringLiteral(".part")));
        QVERIFY(writeFileDurably(name, "entry\n"));
        QCOMPARE(readAll(name), QByteArray("entry\n"));
        QCOMPARE(readAll(secret), QByteArray("private\n"));
    }
}

void WorkFolderTest::readerRefusesLinksAndFifos_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("followed");
    QTest::newRow("link, followed") << QStringLiteral("link") << true;
    QTest::newRow("link, refused") << QStringLiteral("link") << false;
    QTest::newRow("FIFO") << QStringLiteral("fifo") << true;
    QTest::newRow("FIFO, links refused") << QStringLiteral("fifo") << false;
}

void WorkFolderTest::readerRefusesLinksAndFifos()
{
    QFETCH(QString, kind);
    QFETCH(bool, followed);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeAll(target, "content"));
    const QString path = dir.filePath(QStringLiteral("input"));
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QString error;
    const std::optional<QByteArray> read =
        readRegularFile(path, 1 << 20, &error, followed ? Links::Follow : Links::Refuse);
    // Only a link that is followed yields the content; a refused link and a FIFO, in either mode,
    // give no bytes and an error naming the path.
    if (kind == QLatin1String("link") && followed) {
        QCOMPARE(read.value_or(QByteArray()), QByteArray("content"));
        return;
    }
    QVERIFY(!read);
    QVERIFY2(error.contains(path), qPrintable(error));
}

// The folder's path is renamed away and a link to someone else's folder put in its place:
// what is done through the handle still lands in the folder itself.
void WorkFolderTest::handleStaysWithTheFolderWhenItsPathIsSwapped()
{
    QTemporaryDir dir;
    const Victim victim(dir);
    const QString work = dir.filePath(QStringLiteral("Temp"));
    const QString moved = dir.filePath(QStringLiteral("Temp.moved"));
    QVERIFY(makeWorkFolder(work));
    FolderHandle handle;
    QVERIFY(handle.open(work));
    QVERIFY(QFile::rename(work, moved));
    QVERIFY(QFile::link(victim.path, work));

    // The true argument lets the subfolder be made; it is made in the moved folder, not in the
    // victim's own sub.
    const FolderHandle sub = handle.subfolder("sub", true);
    QVERIFY(sub.isOpen());
    {
        QFile file;
        QVERIFY(sub.createFile(file, "b.txt"));
        QCOMPARE(file.write("new"), qint64(3));
    }
    {
        QFile file;
        QVERIFY(handle.createFile(file, "a.txt"));
    }
    // The new a.txt is read through the handle as empty, not as the victim's "keep"; value_or
    // gives "x" if the read fails, which fails the compare.
    QCOMPARE(handle.readFile("a.txt", 100).value_or(QByteArray("x")), QByteArray());
    QVERIFY(victim.intact());
    QCOMPARE(readAll(moved + QStringLiteral("/sub/b.txt")), QByteArray("new"));
    // Emptying through the handle clears the moved folder and still leaves the victim whole.
    QVERIFY(handle.empty());
    QVERIFY(victim.intact());
    QVERIFY(QDir(moved).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(WorkFolderTest)
#include "tst_work_folder.moc"
