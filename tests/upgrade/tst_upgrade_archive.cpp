// The program archive: unpacking through zziplib (checked against unzip), entries that would
// land outside the scratch folder, a scratch folder that is, or becomes, a link, and the
// InstallDesc read, and the press's rule for a set of programs.

#include "platform/WorkFolder.h"
#include "upgrade/ProgramArchive.h"
#include "upgrade/UpgradeSetup.h"

#include "ZipFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>

using namespace quillon::upgrade;

// Most slots work with throw-away archives built by ZipFixture in a QTemporaryDir. Tests that go
// through prepareUpgrade point QUILLON_PROGRAM_DIR at a folder of their own and unset it right
// after.
class TestUpgradeArchive : public QObject
{
    Q_OBJECT

private slots:
    void extractsEveryEntry();
    void matchesUnzip();
    void skipsEntriesOutsideTarget_data();
    void skipsEntriesOutsideTarget();
    void refusesWhatIsNoArchive_data();
    void refusesWhatIsNoArchive();
    void zipBombRefusedBeforeAnythingIsWritten_data();
    void zipBombRefusedBeforeAnythingIsWritten();
    void sizesVerdict_data();
    void sizesVerdict();
    void scratchSymlinkIsNeitherFollowedNorEmptied();
    void scratchSwappedForALinkRedirectsNothing();
    void spacingFromConfig_data();
    void spacingFromConfig();
    void installHardware_data();
    void installHardware();
    void programField_data();
    void programField();
    void programSets_data();
    void programSets();
};

// The archive has a file, an explicit "sub/" folder entry and a 200000-byte file inside that
// folder. extractArchive must return 0 and recreate both files.
void TestUpgradeArchive::extractsEveryEntry()
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.bin"));
    QByteArray big(200000, 'x'); // several copy chunks
    // The pattern repeats every 251 bytes. That period fits no power-of-two chunk size, so a chunk
    // written at the wrong offset shows up as a mismatch.
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    QVERIFY(writeZip(zip, {{"InstallDesc", "{}"}, {"sub/", ""}, {"sub/a.img", big}}));
    const QString target = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));

    QCOMPARE(extractArchive(zip, target), 0);
    QFile a(target + QStringLiteral("/sub/a.img"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), big);
    QVERIFY(QFile::exists(target + QStringLiteral("/InstallDesc")));
}

void TestUpgradeArchive::matchesUnzip()
{
    // Skipped where no unzip executable is found. Otherwise both extractions of the same program
    // must give byte-identical files.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.bin"));
    QVERIFY(writeProgram(zip, "HI3520D_V300", 100000));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ours"))));
    QCOMPARE(extractArchive(zip, dir.filePath(QStringLiteral("ours"))), 0);
    // QProcess::execute returns unzip's exit code, and 0 means success. unzip creates the "theirs"
    // folder itself through -d.
    QCOMPARE(QProcess::execute(
                 unzip, {QStringLiteral("-q"), zip, QStringLiteral("-d"), dir.filePath(QStringLiteral("theirs"))}),
             0);
    for (const QString &name : {QStringLiteral("InstallDesc"), QStringLiteral("romfs-x.cramfs.img")}) {
        QFile ours(dir.filePath(QStringLiteral("ours/") + name));
        QFile theirs(dir.filePath(QStringLiteral("theirs/") + name));
        QVERIFY(ours.open(QIODevice::ReadOnly));
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(ours.readAll(), theirs.readAll());
    }
}

// `escapePath` is where the entry would land if it were followed. "sub/../../evil2.txt" from
// dir/scratch resolves to dir/evil2.txt. The absolute name is also checked at the root of the file
// system.
void TestUpgradeArchive::skipsEntriesOutsideTarget_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("escapePath"); // relative to the temporary folder

    QTest::newRow("climbs one level") << QByteArray("../evil.txt") << QStringLiteral("evil.txt");
    QTest::newRow("climbs from a sub-folder") << QByteArray("sub/../../evil2.txt") << QStringLiteral("evil2.txt");
    QTest::newRow("backslash climb") << QByteArray("..\\evil3.txt") << QStringLiteral("evil3.txt");
    QTest::newRow("absolute") << QByteArray("/ABSOLUTE/evil4.txt") << QStringLiteral("ABSOLUTE/evil4.txt");
}

void TestUpgradeArchive::skipsEntriesOutsideTarget()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, escapePath);
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.bin"));
    // The bad entry comes first, so the test also shows that unpacking continues past a skipped
    // entry.
    QVERIFY(writeZip(zip, {{name, "owned"}, {"InstallDesc", "{\"Hardware\":\"X\"}"}}));
    const QString target = dir.filePath(QStringLiteral("scratch"));
    QVERIFY(QDir().mkpath(target));

    // A skipped entry does not turn the result into a failure.
    QCOMPARE(extractArchive(zip, target), 0);
    QVERIFY(!QFile::exists(dir.filePath(escapePath)));
    QVERIFY(!QFile::exists(QLatin1Char('/') + escapePath));
    // The safe entries after it are still unpacked.
    QVERIFY(QFile::exists(target + QStringLiteral("/InstallDesc")));
}

// Four inputs that are not archives: plain text, an empty file, a six-byte start of a zip header,
// and a folder named like the program.
void TestUpgradeArchive::refusesWhatIsNoArchive_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isFolder");
    QTest::newRow("text file") << QByteArray("not a zip at all") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("truncated zip header") << QByteArray("PK\x03\x04\x14\x00", 6) << false;
    QTest::newRow("folder") << QByteArray() << true;
}

void TestUpgradeArchive::refusesWhatIsNoArchive()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isFolder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.bin"));
    if (isFolder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    // Each input returns -1, and so does a path where no file exists.
    QCOMPARE(extractArchive(path, dir.filePath(QStringLiteral("out"))), -1);
    QCOMPARE(extractArchive(dir.filePath(QStringLiteral("missing.bin")), dir.filePath(QStringLiteral("out"))), -1);
}

// Archives that would unpack past the bounds, made here: 600 MiB of zeros deflate to about
// 600 KiB, and ten thousand and one empty entries.
void TestUpgradeArchive::zipBombRefusedBeforeAnythingIsWritten_data()
{
    // `result` is the code expected from extractArchive. The first row is 600 << 20 = 629145600
    // bytes of zeros; the second row has kMaxEntries + 1 empty entries.
    QTest::addColumn<qint64>("zeros");
    QTest::addColumn<int>("emptyEntries");
    QTest::addColumn<int>("result");
    QTest::newRow("600 MiB of zeros") << (qint64(600) << 20) << 0 << int(ExtractTooLarge);
    QTest::newRow("10001 entries") << qint64(0) << kMaxEntries + 1 << int(ExtractTooLarge);
}

void TestUpgradeArchive::zipBombRefusedBeforeAnythingIsWritten()
{
    QFETCH(qint64, zeros);
    QFETCH(int, emptyEntries);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("bomb.bin"));
    // The archive is built with minizip directly so that the zeros can be streamed in 1 MiB chunks
    // and are never held in memory whole.
    zipFile zf = zipOpen64(QFile::encodeName(zip).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zf);
    // Value-initialized, so every time and attribute field is zero.
    zip_fileinfo info{};
    QCOMPARE(zipOpenNewFileInZip(zf, "InstallDesc", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1), ZIP_OK);
    // The InstallDesc text is 16 bytes. That is why `sizes.unpacked` is checked below as zeros +
    // 16.
    QCOMPARE(zipWriteInFileInZip(zf, "{\"Hardware\":\"X\"}", 16), ZIP_OK);
    QCOMPARE(zipCloseFileInZip(zf), ZIP_OK);
    if (zeros > 0) {
        QCOMPARE(zipOpenNewFileInZip(zf, "zeros.img", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9), ZIP_OK);
        const QByteArray chunk(1 << 20, '\0');
        // Writes 600 chunks of 1 MiB; `done` runs from 0 up to 599 MiB.
        for (qint64 done = 0; done < zeros; done += chunk.size())
            QCOMPARE(zipWriteInFileInZip(zf, chunk.constData(), unsigned(chunk.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zf), ZIP_OK);
    }
    // The empty entries are named "0", "1" and so on, opened and closed without data. Each counts
    // as one entry of size 0.
    for (int i = 0; i < emptyEntries; ++i) {
        QCOMPARE(zipOpenNewFileInZip(zf, QByteArray::number(i).constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, 1),
                 ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zf), ZIP_OK);
    }
    QCOMPARE(zipClose(zf, nullptr), ZIP_OK);
    // `2 << 20` is 2 MiB, and shift binds tighter than `<`. The archive stays small, so only the
    // declared unpacked size and the entry count can trigger the refusal.
    QVERIFY(QFileInfo(zip).size() < 2 << 20);

    const QString target = dir.filePath(QStringLiteral("Temp"));
    QVERIFY(QDir().mkpath(target));
    ExtractSizes sizes;
    // `sizes` is filled in even when the archive is refused.
    QCOMPARE(extractArchive(zip, target, &sizes), result);
    // The unpacked size is 629145600 + 16 in the first row and 16 in the second.
    QCOMPARE(sizes.unpacked, zeros + 16);
    // In the first row that is 1 + 1 + 0 = 2 entries; in the second, 1 + 0 + kMaxEntries + 1.
    QCOMPARE(sizes.entries, 1 + (zeros > 0 ? 1 : 0) + emptyEntries);
    // The target stays empty, hidden entries included, so the refusal came before any entry was
    // written.
    QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The free space as QStorageInfo gives it, injected: -1 where it cannot be read (a container,
// a chroot whose root is no mount point) is not "no free space".
void TestUpgradeArchive::sizesVerdict_data()
{
    // The rows set the boundaries. Unpacked size equal to the free space fits, one byte less free
    // gives ExtractNoSpace, and 0 free fails even for 16 bytes. With -1 free, only the size and
    // entry limits apply.
    QTest::addColumn<qint64>("unpacked");
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<int>("verdict");
    const qint64 mb = qint64(1) << 20;
    QTest::newRow("fits") << 10 * mb << 3 << 11 * mb << int(ExtractOk);
    QTest::newRow("exactly the free space") << 10 * mb << 3 << 10 * mb << int(ExtractOk);
    QTest::newRow("more than is free") << 10 * mb << 3 << 10 * mb - 1 << int(ExtractNoSpace);
    QTest::newRow("nothing free") << qint64(16) << 1 << qint64(0) << int(ExtractNoSpace);
    QTest::newRow("free space unknown") << 10 * mb << 3 << qint64(-1) << int(ExtractOk);
    // One byte past kMaxUnpackedSize is still refused when the free space is unknown.
    QTest::newRow("free space unknown, too large") << kMaxUnpackedSize + 1 << 3 << qint64(-1) << int(ExtractTooLarge);
    QTest::newRow("free space unknown, too many entries")
        << qint64(0) << kMaxEntries + 1 << qint64(-1) << int(ExtractTooLarge);
}

// sizesVerdict is tested on hand-made sizes, with no archive or file system involved.
void TestUpgradeArchive::sizesVerdict()
{
    QFETCH(qint64, unpacked);
    QFETCH(int, entries);
    QFETCH(qint64, available);
    QFETCH(int, verdict);
    ExtractSizes sizes;
    sizes.unpacked = unpacked;
    sizes.entries = entries;
    sizes.available = available;
    QCOMPARE(quillon::upgrade::sizesVerdict(sizes), verdict);
}

// A "Temp" that is a symbolic link: the press neither unpacks into the folder it points to
// nor empties it, and says so.
void TestUpgradeArchive::scratchSymlinkIsNeitherFollowedNorEmptied()
{
    // "precious" holds a.txt and sub/b.txt, each containing "keep". "program/Temp" is a symbolic
    // link to it.
    QTemporaryDir dir;
    const QString precious = dir.filePath(QStringLiteral("precious"));
    QVERIFY(QDir().mkpath(precious + QStringLiteral("/sub")));
    for (const QString &file : {QStringLiteral("/a.txt"), QStringLiteral("/sub/b.txt")}) {
        QFile f(precious + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QString programDir = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(QFile::link(precious, programDir + QStringLiteral("/Temp")));
    const QString program = dir.filePath(QStringLiteral("p.bin"));
    QVERIFY(writeProgram(program, "HW-A"));

    // Emptying a work folder that is a link must report failure. It must also leave the link's
    // target untouched, which is checked at the end.
    QVERIFY(!quillon::platform::emptyWorkFolder(programDir + QStringLiteral("/Temp")));
    // Unpacking into the link is refused with ExtractTargetNotFolder and is not followed.
    QCOMPARE(extractArchive(program, programDir + QStringLiteral("/Temp")), int(ExtractTargetNotFolder));

    // prepareUpgrade reads QUILLON_PROGRAM_DIR, so its Temp is the link. The variable is unset at
    // once so later tests do not inherit it.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(programDir));
    SetupInput input;
    input.programPath = program;
    const SetupResult setup = prepareUpgrade(input);
    qunsetenv("QUILLON_PROGRAM_DIR");
    QCOMPARE(setup.message, SetupMessage::ArchiveRefused);
    // The refusal text must name the cause; the text itself is printed when the check fails.
    QVERIFY2(setup.refusalText.contains(QStringLiteral("symbolic link")), qPrintable(setup.refusalText));
    // The link is still a link and has not been replaced by a real folder.
    QVERIFY(QFileInfo(programDir + QStringLiteral("/Temp")).isSymLink());
    // The target still lists exactly a.txt and sub, so nothing was added or removed.
    QCOMPARE(QDir(precious).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("a.txt"), QStringLiteral("sub")}));
    QVERIFY(QFile::exists(precious + QStringLiteral("/sub/b.txt")));
}

// Temp is swapped for a link to someone else's folder and back, over and over, while presses
// unpack programs into it and empty it: each press either works in the real folder or is
// refused, and nothing in the link's target is written, replaced or removed.
void TestUpgradeArchive::scratchSwappedForALinkRedirectsNothing()
{
    // Each victim file holds "victim's " followed by its name. That lets any replaced content be
    // spotted after the run.
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(victim + QStringLiteral("/sub")));
    // Files named like the program's entries, so a redirected write would replace them.
    const QStringList victimFiles = {QStringLiteral("InstallDesc"), QStringLiteral("sub/a.img"),
                                     QStringLiteral("mine.txt")};
    for (const QString &name : victimFiles) {
        QFile f(victim + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("victim's " + name.toUtf8());
    }
    const QString programDir = dir.filePath(QStringLiteral("program"));
    const QString temp = programDir + QStringLiteral("/Temp");
    const QString swapped = programDir + QStringLiteral("/Temp.swap");
    QVERIFY(QDir().mkpath(temp));
    // Temp.swap is a link to victim. Exchanging it with Temp makes Temp alternately the real
    // folder and the link.
    QVERIFY(QFile::link(victim, swapped));
    const QString program = dir.filePath(QStringLiteral("p.bin"));
    // sub/deeper has no counterpart in victim, so a folder created through the link would appear
    // in the final listing.
    QVERIFY(writeZip(
        program,
        {{"InstallDesc", installDescFor("HW-A")}, {"sub/a.img", QByteArray(100000, 'p')}, {"sub/deeper/b.img", "b"}}));
    // The swap is one step (the folder is never missing): a real folder and a link exchange names.
    if (::renameat2(AT_FDCWD, QFile::encodeName(temp).constData(), AT_FDCWD, QFile::encodeName(swapped).constData(),
                    RENAME_EXCHANGE) != 0)
        QSKIP("this file system cannot exchange two names");

    // Shared with the swapper thread; atomics because both threads touch them.
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // The swapper exchanges the two names as fast as it can until `stop` is set, and counts each
    // exchange that succeeds.
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(temp);
        const QByteArray b = QFile::encodeName(swapped);
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
            std::this_thread::yield();
        }
    });
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(programDir));
    bool unexpected = false;
    // Up to 300 rounds, ending at the first outcome the test does not accept.
    for (int i = 0; i < 300 && !unexpected; ++i) {
        SetupInput input;
        input.programPath = program;
        const SetupResult setup = prepareUpgrade(input);
        // Refused when Temp was the link at the moment it was opened; otherwise the program's own.
        unexpected = setup.message == SetupMessage::None ? setup.settings.installHardware != QLatin1String("HW-A")
                                                         : setup.message != SetupMessage::ArchiveRefused;
        // Each round also unpacks directly into Temp. Only success or ExtractTargetNotFolder is
        // accepted, depending on what Temp was when it was opened.
        ExtractSizes sizes;
        const int extracted = extractArchive(program, temp, &sizes);
        unexpected = unexpected || (extracted != ExtractOk && extracted != ExtractTargetNotFolder);
        // Clears Temp for the next round. The result is ignored because the call is refused
        // whenever Temp happens to be the link.
        quillon::platform::emptyWorkFolder(temp);
    }
    // The swapper is stopped and joined before anything is checked, so victim no longer changes
    // under the checks.
    stop = true;
    swapper.join();
    qunsetenv("QUILLON_PROGRAM_DIR");
    QVERIFY(!unexpected);
    // At least one exchange must have happened; otherwise the rounds never met a link and prove
    // nothing.
    QVERIFY(swaps.load() > 0);

    // Lists everything under victim recursively, hidden entries included, as sorted relative
    // paths. Anything created through the link, such as sub/deeper, would make the list differ
    // from the four original entries.
    QStringList found;
    QDirIterator it(victim, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(victim).relativeFilePath(it.next());
    found.sort();
    QCOMPARE(found, QStringList({QStringLiteral("InstallDesc"), QStringLiteral("mine.txt"), QStringLiteral("sub"),
                                 QStringLiteral("sub/a.img")}));
    // Contents are compared too, since a file replaced under the same name would pass the listing
    // check.
    for (const QString &name : victimFiles) {
        QFile f(victim + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "victim's " + name.toUtf8());
    }
}

// `keys` follows the "[UpgradeInfo]" line with CRLF endings. -1 means no spacing is set. A spacing
// of 0 is taken only together with MaxTransfers; more than 60000 ms or a non-number is ignored.
void TestUpgradeArchive::spacingFromConfig_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<int>("spacing"); // -1: unset, the runner's 1000 ms

    // clang-format off
    QTest::newRow("absent")                  << QByteArray("")                                  << -1;
    QTest::newRow("shorter")                 << QByteArray("StartSpacingMs=250\r\n")            << 250;
    QTest::newRow("none with a cap")         << QByteArray("StartSpacingMs=0\r\nMaxTransfers=64\r\n") << 0;
    QTest::newRow("none without a cap")      << QByteArray("StartSpacingMs=0\r\n")              << -1;
    QTest::newRow("longer than a minute")    << QByteArray("StartSpacingMs=60001\r\n")          << -1;
    QTest::newRow("no number")               << QByteArray("StartSpacingMs=fast\r\n")           << -1;
    // clang-format on
}

// The press takes [UpgradeInfo] StartSpacingMs only where it suits the run's transfer cap.
void TestUpgradeArchive::spacingFromConfig()
{
    QFETCH(QByteArray, keys);
    QFETCH(int, spacing);
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("Config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Closed so the text is on disk before prepareUpgrade reads it.
    config.write("[UpgradeInfo]\r\n" + keys);
    config.close();
    const QString program = dir.filePath(QStringLiteral("p.bin"));
    QVERIFY(writeProgram(program, "HW-A"));

    // The program folder is the temporary folder, so the press reads the Config.ini written above.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(dir.path()));
    SetupInput input;
    input.programPath = program;
    const SetupResult setup = prepareUpgrade(input);
    qunsetenv("QUILLON_PROGRAM_DIR");
    QCOMPARE(setup.message, SetupMessage::None);
    // workerSpacing is empty when unset; its count() is the spacing in milliseconds.
    QCOMPARE(setup.settings.workerSpacing ? int(setup.settings.workerSpacing->count()) : -1, spacing);
}

// Only an object root with a string Hardware member yields a name; everything else yields an empty
// string. Comments are tolerated. A 2000-deep nesting fails the whole text even though Hardware
// follows it. An 80-character name comes back as its first 63 characters.
void TestUpgradeArchive::installHardware_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("hardware");

    const QByteArray longName(80, 'H');
    QTest::newRow("plain") << QByteArray("{\"Hardware\":\"HI3520D_V300\"}") << QStringLiteral("HI3520D_V300");
    QTest::newRow("logo package template") << installDescFor("NVR_5832") << QStringLiteral("NVR_5832");
    QTest::newRow("comments allowed") << QByteArray(
                                             "// program for the line\n{ /* hw */ \"Hardware\" : \"IPC_X\" // end\n}")
                                      << QStringLiteral("IPC_X");
    QTest::newRow("no Hardware member") << QByteArray("{\"Vendor\":\"General\"}") << QString();
    QTest::newRow("Hardware not a string") << QByteArray("{\"Hardware\":[1,2]}") << QString();
    QTest::newRow("root not an object") << QByteArray("[\"Hardware\"]") << QString();
    QTest::newRow("not JSON") << QByteArray("Hardware=IPC") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("nested 2000 deep, then Hardware")
        << QByteArray("{\"x\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + ",\"Hardware\":\"X\"}") << QString();
    QTest::newRow("cut to 63") << QByteArray("{\"Hardware\":\"" + longName + "\"}") << QString(63, QLatin1Char('H'));
}

void TestUpgradeArchive::installHardware()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, hardware);
    // installHardwareFromText works on the text alone, with no archive involved.
    QCOMPARE(installHardwareFromText(text), hardware);
}

// programPaths splits the field and programField writes it back joined by "; ". Loose spacing and
// a trailing separator are dropped. A semicolon or space inside a name stays part of that name.
void TestUpgradeArchive::programField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("shown"); // the field as the picker writes these paths

    QTest::newRow("empty") << QString() << QStringList() << QString();
    QTest::newRow("one") << "/p/a.bin" << QStringList{"/p/a.bin"} << "/p/a.bin";
    QTest::newRow("two") << "/p/a.bin; /p/b.bin" << QStringList{"/p/a.bin", "/p/b.bin"} << "/p/a.bin; /p/b.bin";
    QTest::newRow("typed loosely") << " /p/a.bin ; /p/b.bin; " << QStringList{"/p/a.bin", "/p/b.bin"}
                                   << "/p/a.bin; /p/b.bin";
    QTest::newRow("a semicolon inside a name") << "/p/a;b.bin" << QStringList{"/p/a;b.bin"} << "/p/a;b.bin";
    QTest::newRow("a space inside a name")
        << "/p/my a.bin; /p/b.bin" << QStringList{"/p/my a.bin", "/p/b.bin"} << "/p/my a.bin; /p/b.bin";
}

void TestUpgradeArchive::programField()
{
    QFETCH(QString, field);
    QFETCH(QStringList, paths);
    QFETCH(QString, shown);
    // Both directions are checked: field to paths, and paths back to the text the picker writes.
    QCOMPARE(programPaths(field), paths);
    QCOMPARE(quillon::upgrade::programField(paths), shown);
}

// "%1", "%2" and "%3" in `text` are replaced by the programs' paths before comparing. `hardware`
// is only checked for accepted sets.
void TestUpgradeArchive::programSets_data()
{
    // Programs by name: "A", "A2" (both HW-A), "B" (HW-B), "none" (no Hardware), "nozip", "gone".
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("text");         // %1, %2: the first and second program's path
    QTest::addColumn<QStringList>("hardware"); // accepted: each program's, in order

    const int none = int(SetupMessage::None);
    // clang-format off
    QTest::newRow("no program")                 << QStringList{} << int(SetupMessage::NoProgram) << "Please Select a Program" << QStringList{};
    // A single program naming no Hardware is accepted, with an empty hardware name.
    QTest::newRow("one naming no Hardware runs") << QStringList{"none"} << none << "" << QStringList{""};
    QTest::newRow("a program per hardware")     << QStringList{"A", "B"} << none << "" << QStringList{"HW-A", "HW-B"};
    QTest::newRow("one of two names none")      << QStringList{"A", "none"} << int(SetupMessage::ProgramNamesNoHardware)
                                                << "%2 names no Hardware in its InstallDesc: with more than one program each must name its own" << QStringList{};
    // A and A2 are both for HW-A, so the message names the first and third paths.
    QTest::newRow("two for one hardware")       << QStringList{"A", "B", "A2"} << int(SetupMessage::ProgramsShareHardware)
                                                << "%1 and %3 are both for hardware HW-A: give one program per hardware" << QStringList{};
    QTest::newRow("one of two is no archive")   << QStringList{"A", "nozip"} << int(SetupMessage::UnzipFailed) << "UnZip Program Fail" << QStringList{};
    // "gone" is listed but no file is written for it.
    QTest::newRow("one of two is gone")         << QStringList{"gone", "A"} << int(SetupMessage::ProgramMissing)
                                                << "The program file %1 does not exist" << QStringList{};
    // clang-format on
}

void TestUpgradeArchive::programSets()
{
    QFETCH(QStringList, programs);
    QFETCH(int, message);
    QFETCH(QString, text);
    QFETCH(QStringList, hardware);
    const int none = int(SetupMessage::None);

    QTemporaryDir dir;
    // Points the press's Temp into this test's own folder, which is also checked at the end.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(dir.path()));
    QStringList paths;
    for (const QString &name : programs) {
        const QString path = dir.filePath(name + QStringLiteral(".bin"));
        // "none" gets an InstallDesc without Hardware. "nozip" gets a file that is not an archive.
        // Every other name except "gone" gets a program for HW-B if it is "B", else HW-A.
        if (name == QLatin1String("none")) {
            QVERIFY(writeZip(path, {{"InstallDesc", "{\"Vendor\":\"General\"}"}, {"romfs-x.cramfs.img", "x"}}));
        } else if (name == QLatin1String("nozip")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("MZ not a zip") > 0);
        } else if (name != QLatin1String("gone")) {
            QVERIFY(writeProgram(path, name == QLatin1String("B") ? "HW-B" : "HW-A"));
        }
        paths << path;
    }
    SetupInput input;
    // The password given once must reach every program's settings as defaultPassword.
    input.password = QStringLiteral("pw");
    const ProgramsSetup setup = prepareUpgrades(input, paths);
    qunsetenv("QUILLON_PROGRAM_DIR");

    QCOMPARE(int(setup.message), message);
    QString expected = text;
    // `"%%1".arg(i + 1)` gives "%1", "%2" and so on. For i = 0 the first placeholder becomes
    // paths[0].
    for (int i = 0; i < paths.size(); ++i)
        expected.replace(QStringLiteral("%%1").arg(i + 1), paths.at(i));
    QCOMPARE(setupMessageText(setup.message, setup.refusalText), expected);
    // No Temp folder is left behind after preparing, whether the set was accepted or refused.
    QVERIFY(!QDir(dir.filePath(QStringLiteral("Temp"))).exists());
    // A refused set is reported as an error and returns no programs at all, not just the valid
    // ones.
    if (message != none) {
        QVERIFY(setupMessageIsError(setup.message));
        QVERIFY(setup.programs.empty());
        return;
    }

    // Each program prepared alone, and the run gives each hardware its own.
    QCOMPARE(int(setup.programs.size()), paths.size());
    std::vector<RunSettings> settings;
    for (size_t i = 0; i < setup.programs.size(); ++i) {
        QCOMPARE(setup.programs[i].settings.programPath, paths.at(int(i)));
        QCOMPARE(setup.programs[i].settings.installHardware, hardware.at(int(i)));
        QCOMPARE(setup.programs[i].settings.defaultPassword, QStringLiteral("pw"));
        settings.push_back(setup.programs[i].settings);
    }
    // With one program the run has no runForHardware and uses that program directly. With several,
    // runForHardware maps each hardware to a run of its own program and gives null for any other
    // hardware.
    const std::shared_ptr<Run> run = programsRun(settings);
    if (paths.size() == 1) {
        QVERIFY(!run->settings().runForHardware);
        QCOMPARE(run->programPath(), paths.first());
        return;
    }
    QVERIFY(run->settings().runForHardware);
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(run->settings().runForHardware(hardware.at(i))->programPath(), paths.at(i));
    QVERIFY(!run->settings().runForHardware(QStringLiteral("HW-C")));
}

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestUpgradeArchive)
#include "tst_upgrade_archive.moc"
