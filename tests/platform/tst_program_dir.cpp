// Where the program keeps its files: beside a writable binary (the portable layout), else in
// the user's data folder; QUILLON_PROGRAM_DIR overrides both. Read-only resources are found
// beside the binary or in the installed share folder, whatever the program directory is.

#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

using quillon::platform::ProgramDirFacts;

class TestProgramDir : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rule_data();
    void rule();
    void dataFolderMadeWhenChosen();
    void namedFoldersTakenAsTheyAre();
    void writableFolders_data();
    void writableFolders();
    void factsFromEnvironment();
    void homeFromPasswordDatabase();
    void resourcesIndependentOfProgramDir();

private:
    // A fresh temporary folder for each test function, made in init; the next init's assignment
    // drops the previous one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // HOME and XDG_DATA_HOME are saved in init so that cleanup can put them back after a test
    // changes them.
    QByteArray m_savedHome;
    QByteArray m_savedXdg;
};

void TestProgramDir::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_savedHome = qgetenv("HOME");
    m_savedXdg = qgetenv("XDG_DATA_HOME");
}

void TestProgramDir::cleanup()
{
    qunsetenv("QUILLON_PROGRAM_DIR");
    qputenv("HOME", m_savedHome);
    // A null saved value means XDG_DATA_HOME was unset, so it is unset again rather than set to an
    // empty value.
    if (m_savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_savedXdg);
}

void TestProgramDir::rule_data()
{
    QTest::addColumn<QString>("overrideDir");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("expected");

    const QString none;
    // Columns are override, binary folder writable, installed, XDG_DATA_HOME and expected; rule()
    // fixes the binary folder at /opt/q/bin and home at /home/op.
    QTest::newRow("writable binary folder: portable") << none << true << false << none << "/opt/q/bin";
    QTest::newRow("portable ignores XDG_DATA_HOME") << none << true << false << "/x"
                                                    << "/opt/q/bin";
    // A read-only binary folder falls back to the data folder: /home/op + /.local/share/Quillon.
    QTest::newRow("read-only binary folder: home") << none << false << false << none << "/home/op/.local/share/Quillon";
    QTest::newRow("read-only, XDG_DATA_HOME") << none << false << false << "/data/op"
                                              << "/data/op/Quillon";
    // Only an absolute XDG_DATA_HOME counts, so "data" leaves the home-based folder in use.
    QTest::newRow("relative XDG_DATA_HOME ignored") << none << false << false << "data"
                                                    << "/home/op/.local/share/Quillon";
    // An installed binary uses the data folder even when its folder is writable.
    QTest::newRow("installed, root may write: home") << none << true << true << none << "/home/op/.local/share/Quillon";
    // The override is taken with its trailing slash dropped: "/line/q/" gives "/line/q".
    QTest::newRow("override beats portable") << "/line/q/" << true << false << none << "/line/q";
    QTest::newRow("override beats data folder") << "/line/q" << false << true << "/data/op"
                                                << "/line/q";
}

void TestProgramDir::rule()
{
    QFETCH(QString, overrideDir);
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, expected);

    ProgramDirFacts facts;
    facts.overrideDir = overrideDir;
    facts.binaryDir = QStringLiteral("/opt/q/bin");
    facts.binaryDirWritable = writable;
    facts.installed = installed;
    facts.xdgDataHome = xdgDataHome;
    facts.home = QStringLiteral("/home/op");
    // chooseProgramDir only computes the path from the facts; it touches no folder.
    QCOMPARE(quillon::platform::chooseProgramDir(facts), expected);
}

void TestProgramDir::dataFolderMadeWhenChosen()
{
    ProgramDirFacts facts;
    // With no override and binaryDirWritable left at its default, the data folder under home is
    // chosen, and makeProgramDir creates its whole chain, home included.
    facts.binaryDir = m_dir->filePath(QStringLiteral("bin"));
    facts.home = m_dir->filePath(QStringLiteral("home"));
    const QString dir = quillon::platform::makeProgramDir(facts);
    QCOMPARE(dir, m_dir->filePath(QStringLiteral("home/.local/share/Quillon")));
    QVERIFY(QFileInfo(dir).isDir());
}

// A folder the operator named, or the binary's own, is never made by the lookup: a typo in
// QUILLON_PROGRAM_DIR shows up as a missing folder, not as a new empty one.
void TestProgramDir::namedFoldersTakenAsTheyAre()
{
    ProgramDirFacts facts;
    facts.overrideDir = m_dir->filePath(QStringLiteral("typo"));
    facts.home = m_dir->filePath(QStringLiteral("home"));
    QCOMPARE(quillon::platform::makeProgramDir(facts), facts.overrideDir);
    facts.overrideDir.clear();
    facts.binaryDir = m_dir->filePath(QStringLiteral("bin"));
    facts.binaryDirWritable = true;
    QCOMPARE(quillon::platform::makeProgramDir(facts), facts.binaryDir);
    // Neither typo, bin nor home was created by the two calls.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestProgramDir::writableFolders_data()
{
    QTest::addColumn<QString>("name"); // empty: no such folder
    QTest::addColumn<bool>("ownerWrites");
    QTest::addColumn<bool>("expected");

    QTest::newRow("writable") << "rw" << true << true;
    QTest::newRow("read-only") << "ro" << false << false;
    QTest::newRow("missing") << "" << false << false;
}

void TestProgramDir::writableFolders()
{
    QFETCH(QString, name);
    QFETCH(bool, ownerWrites);
    QFETCH(bool, expected);

    // The missing row gets the name "missing", which is never created.
    const QString dir = m_dir->filePath(name.isEmpty() ? QStringLiteral("missing") : name);
    if (!name.isEmpty()) {
        QVERIFY(QDir().mkdir(dir));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner |
                                               (ownerWrites ? QFile::WriteOwner : QFile::Permissions())));
    }
    // The root user writes past the permission bits, so a read-only folder cannot be checked then.
    if (!expected && !name.isEmpty() && ::geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    QCOMPARE(quillon::platform::folderWritable(dir), expected);
    // Write permission is given back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestProgramDir::factsFromEnvironment()
{
    qputenv("QUILLON_PROGRAM_DIR", m_dir->filePath(QStringLiteral("line")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", m_dir->filePath(QStringLiteral("home")).toLocal8Bit());
    const ProgramDirFacts facts = quillon::platform::programDirFacts();
    QCOMPARE(facts.overrideDir, m_dir->filePath(QStringLiteral("line")));
    QCOMPARE(facts.xdgDataHome, m_dir->filePath(QStringLiteral("data")));
    QCOMPARE(facts.home, m_dir->filePath(QStringLiteral("home")));
    QCOMPARE(facts.binaryDir, QCoreApplication::applicationDirPath());
    QCOMPARE(facts.binaryDirWritable, quillon::platform::folderWritable(QCoreApplication::applicationDirPath()));
    // programDir returns the override as it is, without making the folder.
    QCOMPARE(quillon::platform::programDir(), m_dir->filePath(QStringLiteral("line")));
    // The lookup made nothing: neither the named folder nor a data folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A job started without HOME (a service, cron) still finds the user's home.
void TestProgramDir::homeFromPasswordDatabase()
{
    // cleanup restores HOME afterwards.
    qunsetenv("HOME");
    const QString home = quillon::platform::programDirFacts().home;
    QVERIFY(!home.isEmpty());
    QVERIFY(QDir::isAbsolutePath(home));
}

void TestProgramDir::resourcesIndependentOfProgramDir()
{
    const QString before = quillon::platform::resourcePath(QStringLiteral("samples"));
    qputenv("QUILLON_PROGRAM_DIR", m_dir->path().toLocal8Bit());
    QCOMPARE(quillon::platform::resourcePath(QStringLiteral("samples")), before);
    // The resource path did not move into the override folder, so it does not follow the program
    // directory.
    QVERIFY(!before.startsWith(m_dir->path()));
    // Not installed here (a build tree): resources are looked for beside the binary.
    QCOMPARE(before, QCoreApplication::applicationDirPath() + QStringLiteral("/samples"));
}

QTEST_GUILESS_MAIN(TestProgramDir)
#include "tst_program_dir.moc"
