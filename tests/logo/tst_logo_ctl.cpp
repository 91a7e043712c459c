// quillonctl's logo commands end to end on the demo pictures, with the package checked by
// fsck.cramfs, dumpimage and unzip.

#include "logo/LogoPackage.h"
#include "logo/UImageHeader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "PictureFactory.h"
#include "ProcessRun.h"

#include <sys/resource.h>
#include <sys/stat.h>

// AddressSanitizer (gcc and clang spell it differently).
#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_TEST_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_TEST_ASAN
#endif
#endif

using namespace quillon::logo;
using quillon::logo::testing::writeFile;

namespace {

using Run = ProcessRun;

QString demo(const char *name)
{
    // Joins the source tree's demo folder with a picture name; QUILLON_SOURCE_DIR is a string
    // literal, so the folder part is put together at compile time.
    return QStringLiteral(QUILLON_SOURCE_DIR "/logo/demo/") + QLatin1String(name);
}

QString tool(const QString &name)
{
    // The sbin folders are searched before PATH because fsck.cramfs and similar tools may sit
    // there while the PATH of an ordinary user leaves them out; the first executable match wins.
    for (const QString &dir : {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}) {
        if (QFileInfo(dir + QLatin1Char('/') + name).isExecutable())
            return dir + QLatin1Char('/') + name;
    }
    // An empty result means the tool was found nowhere, and each caller turns that into a QSKIP
    // rather than a failure.
    return QStandardPaths::findExecutable(name);
}

} // namespace

class LogoCtlTest : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves every test function in the run. Each quillonctl started through
    // ctl gets it as QUILLON_PROGRAM_DIR, so the tests can look for the working folders the tool
    // leaves there, as demoPackageAcceptedByPeers does with LogoBinTmp and Logo.
    QTemporaryDir m_programDir;

    Run ctl(const QStringList &arguments)
    {
        // The whole system environment is kept and only QUILLON_PROGRAM_DIR is added or replaced,
        // so PATH and locale settings still reach the tool.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), m_programDir.path());
        return runProgram(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), arguments, false, env);
    }
    // Runs a third-party checker with runProgram's default settings and no extra environment.
    Run external(const QString &program, const QStringList &arguments) { return runProgram(program, arguments); }

private slots:
    void checkLogo();
    void hugePicturesAreNotReadWhole_data();
    void hugePicturesAreNotReadWhole();
    void usageErrors_data();
    void usageErrors();
    void demoPackageAcceptedByPeers();
    void generalPackageName();
    void mkcramfsAndMkimage();
    void oddOutputsAreLeftAlone_data();
    void oddOutputsAreLeftAlone();
    void oddImagesAreNotWrapped_data();
    void oddImagesAreNotWrapped();
};

void LogoCtlTest::checkLogo()
{
    // With all four logos given and valid, the tool must print exactly its success line on
    // standard output and exit with 0.
    const Run pass = ctl({"check-logo", "--boot", demo("boot.jpg"), "--close", demo("shutdown.jpg"), "--loss",
                          demo("videoLoss.gif"), "--blind", demo("blind.gif")});
    QCOMPARE(pass.exitCode, 0);
    QCOMPARE(pass.out, QByteArray("Logo meets requirements\n"));
    // Giving the boot JPEG as the video-loss logo must fail that logo's check: exit code 1 and the
    // channel message, alone, on standard error.
    const Run fail = ctl({"check-logo", "--boot", demo("boot.jpg"), "--loss", demo("boot.jpg")});
    QCOMPARE(fail.exitCode, 1);
    QCOMPARE(fail.err, QByteArray("Channel logo is abnormal\n"));
}

void LogoCtlTest::hugePicturesAreNotReadWhole_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("message");
    // Each row pairs a non-boot logo option with the exact message the tool must end its standard
    // error with when the huge file is given for that option.
    QTest::newRow("video-loss logo") << "--loss" << QByteArray("Channel logo is abnormal\n");
    QTest::newRow("shutdown logo") << "--close" << QByteArray("Shutdown logo is abnormal\n");
    QTest::newRow("blind logo") << "--blind" << QByteArray("Blind logo is abnormal\n");
}

// Only the boot logo has a size limit: a huge file chosen as another logo must get its message
// without being read into memory. The file (sparse, 3 GiB) is larger than the address space
// the tool is given.
void LogoCtlTest::hugePicturesAreNotReadWhole()
{
#ifdef QUILLON_TEST_ASAN
    QSKIP("AddressSanitizer reserves more address space than the limit this test sets");
#endif
    QFETCH(QString, option);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing a freshly created empty file leaves a hole, so 3 << 30 = 3221225472 bytes cost
        // almost no disk space while still reporting that size.
        QVERIFY(file.resize(qint64(3) << 30));
    }
    QProcess p;
    // The modifier runs in the child between fork and exec, so the limits bind quillonctl alone
    // and never the test process.
    p.setChildProcessModifier([] {
        // The soft and hard address-space limit is 1 << 30 bytes, one third of the file. Reading
        // the file whole would need more memory than that. The core limit of 0 keeps a crash from
        // writing a core file.
        const rlimit space{rlim_t(1) << 30, rlim_t(1) << 30};
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_AS, &space);
        setrlimit(RLIMIT_CORE, &noCore);
    });
    p.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"),
            {QStringLiteral("check-logo"), QStringLiteral("--boot"), demo("boot.jpg"), option, huge});
    // Allows 60 seconds; a tool that hangs fails here instead of blocking the whole suite.
    QVERIFY(p.waitForFinished(60000));
    // An allocation failure that crashes the tool would show up as CrashExit, so the test insists
    // on a normal exit with the check's own exit code 1.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    // Only the end of standard error is compared, because the boot-logo check or other text may
    // come first.
    QVERIFY(p.readAllStandardError().endsWith(message));
}

void LogoCtlTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row is a malformed command line: a missing required option, a missing address, a
    // non-hex address, an unknown --fs, an --area without the start:end form, or mkcramfs with one
    // argument.
    QTest::newRow("check-logo without --boot") << QStringList{"check-logo"};
    QTest::newRow("mkimage without addresses") << QStringList{"mkimage", "a", "b"};
    QTest::newRow("mkimage bad address") << QStringList{"mkimage", "a", "b", "--load", "0xZZ", "--entry", "1"};
    QTest::newRow("logo-package bad --fs")
        << QStringList{"logo-package", "--boot", "b", "--hardware", "h", "--vendor", "v", "--out", "o", "--fs", "ext4"};
    QTest::newRow("logo-package bad --area")
        << QStringList{"logo-package", "--boot", "b", "--hardware", "h", "--vendor", "v", "--out", "o", "--area", "12"};
    QTest::newRow("mkcramfs one argument") << QStringList{"mkcramfs", "src"};
}

void LogoCtlTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    // Exit code 2 is kept for usage errors. Failed checks and run-time errors exit with 1, as the
    // other tests expect.
    QCOMPARE(ctl(arguments).exitCode, 2);
}

void LogoCtlTest::demoPackageAcceptedByPeers()
{
    QTemporaryDir out;
    // Builds a full package from the four demo pictures with an Android link, for hardware
    // HI3520D_V300 and vendor General.
    const Run r = ctl({"logo-package", "--boot", demo("boot.jpg"), "--close", demo("shutdown.jpg"), "--loss",
                       demo("videoLoss.gif"), "--blind", demo("blind.gif"), "--android", "https://play.example/a",
                       "--hardware", "HI3520D_V300", "--vendor", "General", "--out", out.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QString package = out.filePath(QStringLiteral("HI3520D_V300_Logo.bin"));
    // The tool prints the package path as its only output line; trimmed drops the newline, and
    // encodeName gives the same local-8-bit bytes the tool writes.
    QCOMPARE(r.out.trimmed(), QFile::encodeName(package));
    // The same steps as the program: its working folders are in the program directory.
    QVERIFY(QFile::exists(m_programDir.filePath(QStringLiteral("LogoBinTmp/HI3520D_V300_Logo.bin"))));
    // The app-link file in the Logo working folder shows the --android link was written into the
    // tree before packing.
    QVERIFY(QFile::exists(m_programDir.filePath(QStringLiteral("Logo/AppDowloadLink.custom"))));

    const QString unzip = tool(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    QTemporaryDir x;
    // unzip -t checks every member's CRC before anything is extracted, so a broken archive fails
    // here rather than during the extraction.
    QCOMPARE(external(unzip, {"-t", package}).exitCode, 0);
    QCOMPARE(external(unzip, {"-q", package, "-d", x.path()}).exitCode, 0);
    QFile desc(x.filePath(QStringLiteral("InstallDesc")));
    QVERIFY(desc.open(QIODevice::ReadOnly));
    // The extracted InstallDesc must equal the text the library generates for the same hardware
    // and vendor.
    QCOMPARE(desc.readAll(), installDescText("HI3520D_V300", "General"));

    const QString img = x.filePath(QStringLiteral("logo-x.cramfs.img"));
    const QString dumpimage = tool(QStringLiteral("dumpimage"));
    if (dumpimage.isEmpty())
        QSKIP("dumpimage is not installed");
    const Run listed = external(dumpimage, {"-l", img});
    QVERIFY2(listed.exitCode == 0, listed.out.constData());
    // No --area was given, so the load address comes from the fallback for hardware outside the
    // HI3511 names; that range starts at 0x349E0000.
    QVERIFY2(listed.out.contains("Load Address: 349e0000"), listed.out.constData());
    const QString fs = x.filePath(QStringLiteral("fs.cramfs"));
    // dumpimage -p 0 writes the payload of the kernel-type image, the cramfs file system, to fs so
    // fsck.cramfs can read it on its own.
    QCOMPARE(external(dumpimage, {"-T", "kernel", "-p", "0", "-o", fs, img}).exitCode, 0);
    const QString fsck = tool(QStringLiteral("fsck.cramfs"));
    if (fsck.isEmpty())
        QSKIP("fsck.cramfs is not installed");
    const QString tree = x.filePath(QStringLiteral("tree"));
    // --extract both checks the file system and unpacks it. The boot logo must then come out
    // byte-identical to the demo picture under the name h264dvr.jpg.
    const Run checked = external(fsck, {"--extract=" + tree, fs});
    QVERIFY2(checked.exitCode == 0, checked.out.constData());
    QFile boot(tree + QStringLiteral("/h264dvr.jpg")), source(demo("boot.jpg"));
    QVERIFY(boot.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    QCOMPARE(boot.readAll(), source.readAll());
    // The video-loss logo must sit in its own VideoLoss subfolder of the tree.
    QVERIFY(QFile::exists(tree + QStringLiteral("/VideoLoss/videoLoss.gif")));
}

void LogoCtlTest::generalPackageName()
{
    QTemporaryDir out;
    // --general together with --version and --build-date puts both values into the package name.
    // The --area given here is the start:end hex form that the usage row with a bare 12 lacks.
    const Run r =
        ctl({"logo-package", "--boot", demo("boot.jpg"), "--hardware", "HW", "--vendor", "V", "--general", "--version",
             "V4.02", "--build-date", "2020-01-13", "--area", "0x34770000:0x34780000", "--out", out.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("HW_V4.02_2020-01-13_Logo.bin"))));
    // A bad boot logo stops before anything is built.
    const Run bad = ctl(
        {"logo-package", "--boot", demo("videoLoss.gif"), "--hardware", "HW", "--vendor", "V", "--out", out.path()});
    // The video-loss GIF given as boot logo fails the boot check. Exit code 1 and the message
    // ending standard error show the tool stopped at that check.
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.err.endsWith("Boot logo is abnormal\n"), bad.err.constData());
}

void LogoCtlTest::mkcramfsAndMkimage()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("src/sub")));
    QFile f(dir.filePath(QStringLiteral("src/sub/a.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("hello\n");
    f.close();
    // Packs src, which holds one subfolder with a six-byte file, into the cramfs file fs.
    const Run made = ctl({"mkcramfs", dir.filePath(QStringLiteral("src")), dir.filePath(QStringLiteral("fs"))});
    QCOMPARE(made.exitCode, 0);
    // The tool lists the tree it packs on standard output, folder by folder, with type, mode,
    // size, owner and name; the six-byte a.txt shows up as size 6. Only the start is compared.
    QVERIFY(made.out.startsWith("root:\nf 0777        20     0:0   sub\nsub:\nf 0777         6     0:0   a.txt\n"));
    const Run image = ctl({"mkimage", dir.filePath(QStringLiteral("fs")), dir.filePath(QStringLiteral("img")), "--load",
                           "0x1000", "--entry", "8192"});
    QCOMPARE(image.exitCode, 0);
    QFile img(dir.filePath(QStringLiteral("img")));
    QVERIFY(img.open(QIODevice::ReadOnly));
    // readUImage parses the 64-byte header from the written file and yields nothing when it is
    // malformed, so the QVERIFY catches a bad header.
    const auto header = readUImage(img.readAll());
    QVERIFY(header);
    QCOMPARE(header->load, 0x1000u);
    QCOMPARE(header->entry, 8192u);
    // A missing source folder gives 1, not 2: the arguments are well formed and the failure
    // happens while running.
    QCOMPARE(ctl({"mkcramfs", dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("fs2"))}).exitCode,
             1);
}

// An output path that holds a device node, a FIFO, a link or a folder is left as it is: the
// FIFO stands in for /dev/full, which only root could have replaced.
void LogoCtlTest::oddOutputsAreLeftAlone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    // Three commands times three kinds gives nine rows. Device nodes are covered for mkimage's
    // input in oddImagesAreNotWrapped.
    for (const char *command : {"mkcramfs", "mkimage", "logo-package"}) {
        for (const char *kind : {"FIFO", "symbolic link", "folder"})
            QTest::addRow("%s to a %s", command, kind) << QString::fromLatin1(command) << QString::fromLatin1(kind);
    }
}

void LogoCtlTest::oddOutputsAreLeftAlone()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("src")));
    writeFile(dir.filePath(QStringLiteral("src/a.txt")), "hello\n");
    writeFile(dir.filePath(QStringLiteral("fs")), QByteArray(4096, 'f'));
    writeFile(dir.filePath(QStringLiteral("precious")), "not to be touched");
    // logo-package picks its own file name, HW_Logo.bin, inside the --out folder, so the obstacle
    // is placed at that name. The other two commands take the output path directly.
    const QString output = command == QLatin1String("logo-package") ? dir.filePath(QStringLiteral("HW_Logo.bin"))
                                                                    : dir.filePath(QStringLiteral("out"));
    if (kind == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    else if (kind == QLatin1String("symbolic link"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("precious")), output));
    else
        QVERIFY(QDir().mkpath(output));

    QStringList arguments{command};
    // mkimage gets the 4096-byte fs file as its input and zero addresses. logo-package gets the
    // demo boot logo and writes into the temporary folder.
    if (command == QLatin1String("mkcramfs"))
        arguments << dir.filePath(QStringLiteral("src")) << output;
    else if (command == QLatin1String("mkimage"))
        arguments << dir.filePath(QStringLiteral("fs")) << output << "--load"
                  << "0"
                  << "--entry"
                  << "0";
    else
        arguments << "--boot" << demo("boot.jpg") << "--hardware"
                  << "HW"
                  << "--vendor"
                  << "V"
                  << "--out" << dir.path();
    const Run r = ctl(arguments);
    // Each command must refuse with exit code 1 and say what kind of file is in the way, in the
    // form "<path> is a <kind>, not a regular file".
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QFile::encodeName(output) + " is a " + kind.toLatin1() + ", not a regular file"),
             r.err.constData());
    // The obstacle must still be what it was: a link stays a link, and a folder stays a folder.
    const QFileInfo after(output);
    QCOMPARE(after.isSymLink(), kind == QLatin1String("symbolic link"));
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    // The link points at precious, so its unchanged content shows that nothing was written through
    // the link.
    QFile precious(dir.filePath(QStringLiteral("precious")));
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("not to be touched"));
}

// Only a regular file of at most an image's size is wrapped: /dev/zero or a FIFO would be
// read until memory runs out or for ever.
void LogoCtlTest::oddImagesAreNotWrapped_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("message");
    // Each row is an input mkimage must refuse before reading it, with the exact reason it must
    // report. /dev/zero is used where it is; the other two inputs are made in the temporary
    // folder.
    QTest::newRow("/dev/zero") << "/dev/zero" << QByteArray("/dev/zero is a device node, not a regular file");
    QTest::newRow("FIFO") << "fifo" << QByteArray("fifo is a FIFO, not a regular file");
    QTest::newRow("sparse 1 GiB file") << "huge" << QByteArray("huge is larger than 33554368 bytes");
}

void LogoCtlTest::oddImagesAreNotWrapped()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QString path = input;
    // The FIFO gets no writer, so a tool that opened and read it would block until the test timed
    // out.
    if (input == QLatin1String("fifo")) {
        path = dir.filePath(input);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (input == QLatin1String("huge")) {
        path = dir.filePath(input);
        QFile huge(path);
        // 1 << 30 bytes, as a sparse file, is far over the size limit the message names, yet costs
        // no disk space.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
    }
    const Run r = ctl({"mkimage", path, dir.filePath(QStringLiteral("img")), "--load", "0", "--entry", "0"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    // No img file may be left behind after a refusal, not even an empty one.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("img"))));
}

QTEST_GUILESS_MAIN(LogoCtlTest)
#include "tst_logo_ctl.moc"
