// The cramfs writer: layout, order, sharing and limits, read back by our reader and checked
// by util-linux fsck.cramfs where it is installed.

#include "logo/ByteWriter.h"
#include "logo/CramfsWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon::logo;

namespace {

// Expected hex of the first 76 bytes (the superblock and the root inode) for an empty folder,
// compared in emptyFolderGoldenImage.
#define GOLDEN_EMPTY                                                                                                   \
    "453dcd28001000000300000000000000436f6d7072657373656420524f4d46534a89ebfd000000000000000001000000436f6d7072657373" \
    "6564000000000000ed41000000000000c0040000"
// Checked against util-linux mkfs.cramfs on the same tree: the bytes agree except the CRC,
// the permission bits (forced to 0777 here) and the zlib level marker (level 9 here).
#define GOLDEN_SMALL                                                                                                   \
    "453dcd28001000000300000000000000436f6d7072657373656420524f4d465381572a20000000000200000006000000436f6d70"         \
    "726573736564000000000000ed41000030000000c0040000ff41000014000000c107000064697241ff4100001400000001090000"         \
    "64697242ff410000000000000100000064697243ff81000005000000420a000066696c6541000000ff81000003000000820b0000"         \
    "66696c6542000000b500000078da4b4c4c4ce40200055d018f000000c700000078da4b4ae2020001f700cf00"

// Creates any missing parent folders first. A failed QVERIFY2 returns only from put, so the
// calling test records the failure but keeps running.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), qPrintable(path));
}

// The image's root keeps the folder's own permissions; fix them so golden bytes hold.
void fixRootMode(const QString &dir)
{
    // Sets 0755, which is the 040755 root mode the golden bytes expect, whatever mode the folder
    // was created with.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Linear congruential generator that takes bits 16 to 23 of each state as a byte. The output
// depends only on size and seed, so equal seeds give identical files. For example, seed 0 first
// becomes 12345, which gives byte 0.
QByteArray pseudoRandom(qsizetype size, uint32_t seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

// Linear search by path; it returns null when nothing matches, and the pointer stays valid only
// while entries is unchanged.
const CramfsEntry *find(const QList<CramfsEntry> &entries, const QByteArray &path)
{
    for (const CramfsEntry &e : entries) {
        if (e.path == path)
            return &e;
    }
    return nullptr;
}

// /usr/sbin and /sbin are checked before the PATH search because they may not be on PATH; an empty
// string means the tool was not found.
QString sbinTool(const QString &name)
{
    for (const QString &dir : {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(name);
}

QString fsckTool()
{
    return sbinTool(QStringLiteral("fsck.cramfs"));
}

} // namespace

// QTest runs these slots in their declaration order, which the note on the last two depends on.
class LogoCramfsTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyFolderGoldenImage();
    void smallTreeGoldenImage();
    void blockBoundaries_data();
    void blockBoundaries();
    void identicalFilesStoredOnce();
    void logoTreeOrder();
    void skippedNames();
    void leftOutEntriesAreNamed();
    void nameThatIsNotUtf8IsRefused();
    void longNamesCutAtCharacterBoundary();
    void oversizedFileIsClamped();
    void imagesAreIndependentAndThreadCountFree();
    void unwritableOutputFails();
    // These start other programs, so they come last and build before they start one: under
    // ThreadSanitizer a thread started after a child process ends the test process.
    void byteIdenticalToMkfsCramfs();
    void fsckExtractsEveryFile();
};

void LogoCramfsTest::emptyFolderGoldenImage()
{
    QTemporaryDir dir;
    fixRootMode(dir.path());
    CramfsBuilder builder;
    const QByteArray image = builder.buildImage(dir.path());
    // Even an empty tree fills one whole 4096-byte unit; the bytes after offset 76 are zero, as
    // checked below.
    QCOMPARE(image.size(), 4096);
    QCOMPARE(readLe32At(image, 0), 0x28CD3D45u); // magic
    QCOMPARE(readLe32At(image, 4), 4096u);       // size
    QCOMPARE(readLe32At(image, 8), 3u);          // flags
    QCOMPARE(image.mid(16, 16), QByteArray("Compressed ROMFS"));
    QCOMPARE(readLe32At(image, 40), 0u); // blocks
    QCOMPARE(readLe32At(image, 44), 1u); // files: the root
    QCOMPARE(image.mid(48, 16), QByteArray("Compressed\0\0\0\0\0\0", 16));
    QCOMPARE(readLe32At(image, 64), 040755u);   // root mode, uid 0
    QCOMPARE(readLe32At(image, 68), 0u);        // root size 0, gid 0
    // The offset field stores offset / 4 in its upper 26 bits. 76 is the 64-byte superblock plus
    // the 12-byte root inode.
    QCOMPARE(readLe32At(image, 72) >> 6, 19u);  // root offset 76 / 4
    QCOMPARE(readLe32At(image, 72) & 0x3F, 0u); // no name
    QCOMPARE(image.mid(76), QByteArray(4096 - 76, '\0'));
    // CRC over the image with the field zero (zlib crc32, initial 0).
    QByteArray zeroed = image;
    // Only the copy is patched, so the stored CRC can be read from image while it is recomputed
    // over bytes whose CRC field is zero.
    ByteWriter(zeroed).patchLe32(32, 0);
    QCOMPARE(readLe32At(image, 32), uint32_t(crc32(0, reinterpret_cast<const Bytef *>(zeroed.constData()), 4096)));
    QCOMPARE(image.left(76).toHex(), QByteArray(GOLDEN_EMPTY));
}

void LogoCramfsTest::smallTreeGoldenImage()
{
    // Two folders, two files: every field of the directory area pinned.
    QTemporaryDir dir;
    fixRootMode(dir.path());
    put(dir.filePath(QStringLiteral("dirA/fileA")), "aaaa\n");
    put(dir.filePath(QStringLiteral("dirB/fileB")), "bb\n");
    QDir(dir.path()).mkdir(QStringLiteral("dirC"));
    CramfsBuilder builder;
    const QByteArray image = builder.buildImage(dir.path());
    // 6 entries are the root, three folders and two files. 2 blocks means one per non-empty file.
    QCOMPARE(builder.fileCount(), 6u);
    QCOMPARE(builder.blockCount(), 2u);
    // A folder's size is the sum of its children's 12-byte inodes plus their names padded to 4
    // bytes. For example, fileA's 5 bytes pad to 8, which gives 20. The empty dirC has size 0.
    QCOMPARE(builder.listing(), QByteArray("root:\n"
                                           "f 0777        20     0:0   dirA\n"
                                           "f 0777        20     0:0   dirB\n"
                                           "f 0777         0     0:0   dirC\n"
                                           "dirA:\n"
                                           "f 0777         5     0:0   fileA\n"
                                           "dirB:\n"
                                           "f 0777         3     0:0   fileB\n"));
    QCOMPARE(image.left(200).toHex(), QByteArray(GOLDEN_SMALL));
    QCOMPARE(image.mid(200), QByteArray(4096 - 200, '\0'));
}

void LogoCramfsTest::blockBoundaries_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    // The expected block count is size rounded up to 4096-byte blocks.
    QTest::newRow("empty file has no data") << 0 << 0;
    QTest::newRow("1 byte, one block") << 1 << 1;
    QTest::newRow("4096 bytes, one block") << 4096 << 1;
    QTest::newRow("4097 bytes, two blocks") << 4097 << 2;
    QTest::newRow("8192 bytes, two blocks") << 8192 << 2;
}

void LogoCramfsTest::blockBoundaries()
{
    QFETCH(int, size);
    QFETCH(int, blocks);
    QTemporaryDir dir;
    const QByteArray content = pseudoRandom(size, 7);
    put(dir.filePath(QStringLiteral("f")), content);
    CramfsBuilder builder;
    const QByteArray image = builder.buildImage(dir.path());
    QCOMPARE(builder.blockCount(), uint32_t(blocks));
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(image, &entries, &error), qPrintable(error));
    const CramfsEntry *f = find(entries, "f");
    QVERIFY(f);
    QCOMPARE(f->size, uint32_t(size));
    QCOMPARE(f->content, content);
    // An empty file has neither a block table nor data, so its offset is 0.
    if (size == 0) {
        QCOMPARE(f->offset, 0u);
        return;
    }
    // The table is followed directly by the blocks; every pointer ends one block.
    QCOMPARE(f->offset % 4, 0u);
    const uint32_t lastEnd = readLe32At(image, f->offset + 4 * (blocks - 1));
    QVERIFY(lastEnd > f->offset + 4u * uint32_t(blocks));
    // The image ends at that pointer rounded up to 4 and then to 4096. For example, 4201 becomes
    // 4204 and then 8192.
    QCOMPARE(uint32_t(image.size()), ((lastEnd + 3) / 4 * 4 + 4095) & ~4095u);
}

void LogoCramfsTest::identicalFilesStoredOnce()
{
    // The same GIF chosen as video-loss and blind logo.
    QTemporaryDir dir;
    const QByteArray gif = pseudoRandom(5000, 3);
    put(dir.filePath(QStringLiteral("VideoBlank/blind.gif")), gif);
    put(dir.filePath(QStringLiteral("VideoLoss/videoLoss.gif")), gif);
    put(dir.filePath(QStringLiteral("other.bin")), pseudoRandom(5000, 4)); // same size, other bytes
    CramfsBuilder builder;
    const QByteArray image = builder.buildImage(dir.path());
    // Each 5000-byte file needs 2 blocks. The two identical files share theirs, so 4 blocks are
    // written instead of 6.
    QCOMPARE(builder.blockCount(), 4u);
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(image, &entries, &error), qPrintable(error));
    const CramfsEntry *blind = find(entries, "VideoBlank/blind.gif");
    const CramfsEntry *loss = find(entries, "VideoLoss/videoLoss.gif");
    const CramfsEntry *other = find(entries, "other.bin");
    QVERIFY(blind && loss && other);
    QCOMPARE(loss->offset, blind->offset);
    // other.bin has the same size but different bytes, so sharing must not be decided by size
    // alone.
    QVERIFY(other->offset != blind->offset);
    QCOMPARE(loss->content, gif);
}

void LogoCramfsTest::logoTreeOrder()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("h264dvr.jpg")), "boot");
    put(dir.filePath(QStringLiteral("Colse/close.jpg")), "close");
    put(dir.filePath(QStringLiteral("VideoLoss/videoLoss.gif")), "loss");
    put(dir.filePath(QStringLiteral("VideoBlank/blind.gif")), "blind");
    put(dir.filePath(QStringLiteral("AppDowloadLink.custom")), "link");
    CramfsBuilder builder;
    const QByteArray image = builder.buildImage(dir.path());
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(image, &entries, &error), qPrintable(error));
    // Root entries in byte order, then the directories' entries in Colse, VideoBlank, VideoLoss order.
    QCOMPARE(builder.listing(), QByteArray("root:\n"
                                           "f 0777         4     0:0   AppDowloadLink.custom\n"
                                           "f 0777        24     0:0   Colse\n"
                                           "f 0777        24     0:0   VideoBlank\n"
                                           "f 0777        28     0:0   VideoLoss\n"
                                           "f 0777         4     0:0   h264dvr.jpg\n"
                                           "Colse:\n"
                                           "f 0777         5     0:0   close.jpg\n"
                                           "VideoBlank:\n"
                                           "f 0777         5     0:0   blind.gif\n"
                                           "VideoLoss:\n"
                                           "f 0777         4     0:0   videoLoss.gif\n"));
    // find results are dereferenced without a check, which relies on readCramfsImage having listed
    // these folders.
    const uint32_t dirs[] = {find(entries, "Colse")->offset, find(entries, "VideoBlank")->offset,
                             find(entries, "VideoLoss")->offset};
    QVERIFY(dirs[0] < dirs[1] && dirs[1] < dirs[2]);
    // Data in tree order: link file, close.jpg, blind.gif, videoLoss.gif, h264dvr.jpg.
    const QByteArray order[] = {"AppDowloadLink.custom", "Colse/close.jpg", "VideoBlank/blind.gif",
                                "VideoLoss/videoLoss.gif", "h264dvr.jpg"};
    for (int i = 1; i < 5; ++i)
        QVERIFY2(find(entries, order[i - 1])->offset < find(entries, order[i])->offset, order[i].constData());
    // Every folder's entries come before the first file's data.
    QVERIFY(dirs[2] < find(entries, order[0])->offset);
}

void LogoCramfsTest::skippedNames()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("Thumbs.db")), "explorer");
    put(dir.filePath(QStringLiteral(".svn/entries")), "svn");
    put(dir.filePath(QStringLiteral("thumbs.db")), "kept: the skip is case-sensitive");
    put(dir.filePath(QStringLiteral("keep.jpg")), "kept");
    CramfsBuilder builder;
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(builder.buildImage(dir.path()), &entries, &error), qPrintable(error));
    QStringList paths;
    for (const CramfsEntry &e : entries)
        paths << QString::fromUtf8(e.path);
    QCOMPARE(paths, QStringList({QStringLiteral("keep.jpg"), QStringLiteral("thumbs.db")}));
    // The count of 3 is the root and the two kept files, so the .svn folder is left out as a
    // whole, not just emptied.
    QCOMPARE(builder.fileCount(), 3u);
}

// Links and special files cannot be stored: each one left out is named.
void LogoCramfsTest::leftOutEntriesAreNamed()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("keep.jpg")), "kept");
    // The symbolic link and the FIFO below are the two entries that cannot be stored; only
    // keep.jpg is read back, and the warnings list them in this order.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("keep.jpg")), dir.filePath(QStringLiteral("link.jpg"))));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    CramfsBuilder builder;
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(builder.buildImage(dir.path()), &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(builder.warnings(),
             QStringList({QStringLiteral("symbolic link left out: ") + dir.filePath(QStringLiteral("link.jpg")),
                          QStringLiteral("special file (FIFO, device or socket) left out: ") +
                              dir.filePath(QStringLiteral("pipe"))}));
}

// A name the device would read as different text is refused, and the message shows its bytes.
void LogoCramfsTest::nameThatIsNotUtf8IsRefused()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("keep.jpg")), "kept");
    // The path is built from raw bytes because a QString name would be encoded as UTF-8. The lone
    // byte 0xE9 is not valid UTF-8.
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xE9.jpg";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const auto removeIt = qScopeGuard([&] { ::unlink(latin1.constData()); }); // QTemporaryDir cannot name it
    CramfsBuilder builder;
    // build reports failure with -1 and must not leave a partial output file behind.
    QCOMPARE(builder.build(dir.path(), dir.filePath(QStringLiteral("out.img"))), -1);
    // The message shows the bad byte escaped as \xE9 and the rest of the path as text.
    QCOMPARE(builder.errorString(), QStringLiteral("file name is not UTF-8: %1/caf\\xE9.jpg").arg(dir.path()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.img"))));
}

void LogoCramfsTest::longNamesCutAtCharacterBoundary()
{
    QTemporaryDir dir;
    // 251 + 2 + 1 = 254 bytes: a cut at 252 would split the "é", so 251 bytes stay.
    const QString split = QString(251, QLatin1Char('a')) + QStringLiteral("\u00e9b");
    // 250 + 2 + 2 = 254 bytes: the cut at 252 falls after the "é".
    const QString whole = QString(250, QLatin1Char('c')) + QStringLiteral("\u00e9bb");
    put(dir.filePath(split), "1");
    put(dir.filePath(whole), "2");
    CramfsBuilder builder;
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(builder.buildImage(dir.path()), &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    // Entries come back in byte order, so the name of a's sorts before the c name.
    QCOMPARE(entries.at(0).path, QByteArray(251, 'a'));
    QCOMPARE(entries.at(1).path, QByteArray(250, 'c') + "\xC3\xA9");
    // Cutting a name produces at least one warning.
    QVERIFY(!builder.warnings().isEmpty());
}

void LogoCramfsTest::oversizedFileIsClamped()
{
    QTemporaryDir dir;
    // 10 bytes past 0x1000000, beyond the 0xFFFFFF that a 24-bit inode size field can hold.
    QByteArray content(0x1000000 + 10, 'z');
    // An 'L' at the last kept index shows that the cut falls exactly after byte 0xFFFFFF - 1 and
    // not earlier.
    content[0xFFFFFF - 1] = 'L'; // last byte kept
    put(dir.filePath(QStringLiteral("huge")), content);
    CramfsBuilder builder;
    QList<CramfsEntry> entries;
    QString error;
    QVERIFY2(readCramfsImage(builder.buildImage(dir.path()), &entries, &error), qPrintable(error));
    QCOMPARE(entries.at(0).size, 0xFFFFFFu);
    QCOMPARE(entries.at(0).content, content.left(0xFFFFFF));
    QVERIFY(!builder.warnings().isEmpty());
}

void LogoCramfsTest::imagesAreIndependentAndThreadCountFree()
{
    QTemporaryDir a, b;
    for (int i = 0; i < 6; ++i)
        put(a.filePath(QStringLiteral("f%1").arg(i)), pseudoRandom(9000 + i, uint32_t(i)));
    put(b.filePath(QStringLiteral("only")), pseudoRandom(100, 9));

    CramfsBuilder builder;
    const QByteArray first = builder.buildImage(a.path());
    // 7 entries are the root plus six files. Each file of 9000 to 9005 bytes needs 3 blocks, which
    // gives 18.
    QCOMPARE(builder.fileCount(), 7u);
    QCOMPARE(builder.blockCount(), 18u);
    // Building another tree with the same builder resets both counters.
    builder.buildImage(b.path());
    QCOMPARE(builder.fileCount(), 2u);
    QCOMPARE(builder.blockCount(), 1u);
    // Rebuilding the first tree gives identical bytes, so nothing is carried over from the build
    // in between.
    QCOMPARE(builder.buildImage(a.path()), first);

    // The thread count must never change the output bytes.
    for (int threads : {1, 2, 5}) {
        CramfsOptions options;
        options.threads = threads;
        CramfsBuilder other(options);
        QCOMPARE(other.buildImage(a.path()), first);
    }
}

void LogoCramfsTest::unwritableOutputFails()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("src/f")), "x");
    CramfsBuilder builder;
    // The output folder does not exist, so writing fails and an error text is set.
    QCOMPARE(builder.build(dir.filePath(QStringLiteral("src")), dir.filePath(QStringLiteral("no/such/dir/out.img"))),
             -1);
    QVERIFY(!builder.errorString().isEmpty());
    // The source folder does not exist, so the build fails before any output file is created.
    QCOMPARE(builder.build(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("out.img"))), -1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.img"))));
}

void LogoCramfsTest::fsckExtractsEveryFile()
{
    const QString fsck = fsckTool();
    if (fsck.isEmpty())
        QSKIP("fsck.cramfs (util-linux-extra) is not installed");
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    put(src + QStringLiteral("/h264dvr.jpg"), pseudoRandom(30000, 1));
    put(src + QStringLiteral("/Colse/close.jpg"), pseudoRandom(4097, 2));
    // Both GIFs use seed 3 and so have identical content, which puts shared data through fsck's
    // extraction.
    put(src + QStringLiteral("/VideoLoss/videoLoss.gif"), pseudoRandom(4096, 3));
    put(src + QStringLiteral("/VideoBlank/blind.gif"), pseudoRandom(4096, 3));
    put(src + QStringLiteral("/AppDowloadLink.custom"), "{}\n");
    put(src + QStringLiteral("/empty"), QByteArray());
    const QString image = dir.filePath(QStringLiteral("logo.cramfs"));
    CramfsBuilder builder;
    QCOMPARE(builder.build(src, image), 0);
    const QString out = dir.filePath(QStringLiteral("out"));
    QProcess p;
    p.start(fsck, {QStringLiteral("-v"), QStringLiteral("--extract=") + out, image});
    QVERIFY(p.waitForFinished(30000));
    // A nonzero exit code shows fsck's error text as the failure message.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    for (const QString &name :
         {QStringLiteral("h264dvr.jpg"), QStringLiteral("Colse/close.jpg"), QStringLiteral("VideoLoss/videoLoss.gif"),
          QStringLiteral("VideoBlank/blind.gif"), QStringLiteral("AppDowloadLink.custom"), QStringLiteral("empty")}) {
        QFile a(src + QLatin1Char('/') + name), b(out + QLatin1Char('/') + name);
        QVERIFY2(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly), qPrintable(name));
        // Each extracted file must match its source byte for byte, including the zero-length one.
        QCOMPARE(b.readAll(), a.readAll());
    }
}

void LogoCramfsTest::byteIdenticalToMkfsCramfs()
{
    // util-linux mkfs.cramfs, its blocks compressed at level 9, writes the same bytes: the
    // layout, block tables, sharing and CRC all agree. Every permission is 0777, as the
    // writer forces them.
    const QString mkfs = sbinTool(QStringLiteral("mkfs.cramfs"));
    if (mkfs.isEmpty())
        QSKIP("mkfs.cramfs (util-linux-extra) is not installed");
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    put(src + QStringLiteral("/h264dvr.jpg"), pseudoRandom(30000, 1));
    put(src + QStringLiteral("/Colse/close.jpg"), pseudoRandom(4097, 2));
    put(src + QStringLiteral("/VideoLoss/videoLoss.gif"), pseudoRandom(4096, 3));
    put(src + QStringLiteral("/VideoBlank/blind.gif"), pseudoRandom(4096, 3));
    put(src + QStringLiteral("/AppDowloadLink.custom"), "{}\n");
    put(src + QStringLiteral("/empty"), QByteArray());
    // Several pieces of work per file and more files than threads: the parallel path.
    QByteArray text;
    // About 150000 bytes of repeating, compressible lines, which span many blocks.
    while (text.size() < 150000)
        text += "the quick brown fox jumps over the lazy dog " + QByteArray::number(text.size() % 977) + '\n';
    put(src + QStringLiteral("/big/text.txt"), text);
    // 90000 zero bytes followed by 100 random ones.
    put(src + QStringLiteral("/big/sparse.bin"), QByteArray(90000, '\0') + pseudoRandom(100, 4));
    for (int i = 0; i < 12; ++i)
        put(src + QStringLiteral("/many/f%1").arg(i), pseudoRandom(5000 + 700 * i, uint32_t(10 + i)));
    // A second copy of text, so that sharing happens inside the parallel path too.
    put(src + QStringLiteral("/many/copy"), text);
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    QDirIterator it(src, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), all);
    // The root alone goes back to 0755, because the writer keeps the folder's own mode for it.
    fixRootMode(src);

    QList<QByteArray> ours;
    for (int threads : {1, 2, 3}) {
        CramfsOptions options;
        options.threads = threads;
        CramfsBuilder builder(options);
        const QString path = dir.filePath(QStringLiteral("ours%1.cramfs").arg(threads));
        QCOMPARE(builder.build(src, path), 0);
        QFile image(path);
        QVERIFY(image.open(QIODevice::ReadOnly));
        ours.append(image.readAll());
        // The in-memory image must equal the file written by build.
        QCOMPARE(builder.buildImage(src), ours.last());
    }

    const QString theirs = dir.filePath(QStringLiteral("theirs.cramfs"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The preloaded library's compress() replaces zlib's, so mkfs.cramfs compresses at level 9, as
    // this writer does.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_ZLIB_BEST));
    p.setProcessEnvironment(env);
    p.start(mkfs, {src, theirs});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QFile peer(theirs);
    QVERIFY(peer.open(QIODevice::ReadOnly));
    const QByteArray expected = peer.readAll();

    for (const QByteArray &bytes : ours) {
        // The size and the first 76 bytes are compared first, so a mismatch shows a readable diff
        // before the full comparison.
        QCOMPARE(bytes.size(), expected.size());
        QCOMPARE(bytes.left(76).toHex(), expected.left(76).toHex());
        QVERIFY(bytes == expected);
    }
}

// No GUI application object is needed. The moc include is required because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(LogoCramfsTest)
#include "tst_logo_cramfs.moc"
