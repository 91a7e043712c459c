// The logo package: InstallDesc, image header, logo area, working folders, archive and
// squashfs, checked by byte and against dumpimage, unzip, Python's zipfile and unsquashfs.

#include "PictureFactory.h"
#include "ProcessRun.h"
#include "device/DevInfo.h"
#include "logo/AppLinkFile.h"
#include "logo/CramfsWriter.h"
#include "logo/LogoCheck.h"
#include "logo/LogoPackage.h"
#include "logo/UImageHeader.h"
#include "platform/JsonRead.h"
#include "tests/support/FileBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <minizip/unzip.h>

#include <sys/stat.h>

using namespace quillon::logo;
using namespace quillon::logo::testing;

namespace {

struct ZipMember
{
    // The name and content bytes of one archive member, plus its DOS-format date and time field as
    // stored in the archive.
    QByteArray name;
    QByteArray data;
    uLong dosDate;
};

// The archive's members through minizip's reader.
QList<ZipMember> unzipAll(const QString &path)
{
    // An archive that minizip cannot open gives an empty list, which the callers' size checks then
    // report.
    QList<ZipMember> members;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return members;
    // Walks the members in central-directory order until unzGoToNextFile reports there is no next
    // member, so the list order is the archive's own order.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info info;
        char name[256];
        // The name buffer holds 255 characters plus the terminator. The return codes of this call
        // and of the read below are not checked; the tests compare the results instead.
        unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // The buffer is sized from the stored uncompressed size, so one unzReadCurrentFile call
        // fills it.
        QByteArray data(qsizetype(info.uncompressed_size), '\0');
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, data.data(), unsigned(data.size()));
        unzCloseCurrentFile(zip);
        members.append({name, data, info.dosDate});
    }
    unzClose(zip);
    return members;
}

// The exact bytes expected for HI3520D_V300 and General, tabs and uneven indentation included, so
// any change in whitespace breaks installDescIsByteExact. There are six top-level keys and twelve
// SupportFlashType entries, the counts installDescKeepsNamesWhole checks.
const char kInstallDesc[] = "{\n"
                            "\t\"UpgradeCommand\" : [\n"
                            "\t{\n"
                            "\t\t\"Command\" : \"Burn\",\n"
                            "\t\t\"FileName\" : \"logo-x.cramfs.img\"\n"
                            "\t}\n"
                            "\t],\n"
                            "\t\"Hardware\" : \"HI3520D_V300\",\n"
                            "\t\"SupportFlashType\": [\n"
                            "\t  {\n\t\t\"FlashID\": \"0x00EF4017\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00EF4018\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00C22017\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00C22018\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00C22019\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00C84017\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00C84018\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x001C7017\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x001C7018\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00207017\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"0x00207018\"\n\t  },\n"
                            "\t  \t\t\t\t\t{\n\t\t\"FlashID\": \"SkipCheck\"\n\t  }\n"
                            "\t],\n"
                            "\t\"Vendor\" : \"General\",\n"
                            "\t\"HardWareVersion\" : -1,\n"
                            "\t\"CompatibleVersion\" : -1\n"
                            "}\n";

} // namespace

class LogoPackageTest : public QObject
{
    Q_OBJECT

private:
    // Holds the four test pictures for the whole class; initTestCase makes them once and every
    // test reads them.
    QTemporaryDir m_pictures;
    QString m_boot, m_close, m_gif, m_gif2;
    // A fixed UTC modification time for every input. Headers and copies can then be checked
    // against a known time instead of the clock.
    const QDateTime m_inputTime = QDateTime(QDate(2021, 6, 1), QTime(12, 0), Qt::UTC);

    QString picture(const QString &name, const QByteArray &bytes)
    {
        // Writes the bytes, then reopens the file only to set its modification time, since
        // setFileTime needs an open device. Returns the path.
        const QString path = m_pictures.filePath(name);
        writeFile(path, bytes);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(m_inputTime, QFileDevice::FileModificationTime);
        return path;
    }
    // The order boot, shutdown, video loss, blind follows LogoPictures' fields; the slot numbers
    // in the data tables use the same order.
    LogoPictures allPictures() const { return {m_boot, m_close, m_gif, m_gif2}; }

private slots:
    void initTestCase();
    void installDescIsByteExact();
    void installDescKeepsNamesWhole_data();
    void installDescKeepsNamesWhole();
    void upgradeInfoRecordFields();
    void logoAreaFallback_data();
    void logoAreaFallback();
    void squashfsOnlyForTheExactText_data();
    void squashfsOnlyForTheExactText();
    void headerFieldsAndCrcs();
    void headerAcceptedByDumpimage();
    void headerImageIsByteIdenticalToMkimage();
    void appLinkFileText_data();
    void appLinkFileText();
    void appLinkRule_data();
    void appLinkRule();
    void dealWithLogoPreparesTheTree();
    void pictureFromTheLogoTreeStays_data();
    void pictureFromTheLogoTreeStays();
    void linkedWorkingFolderIsRefused_data();
    void linkedWorkingFolderIsRefused();
    void fifoPictureIsRefusedAtOnce_data();
    void fifoPictureIsRefusedAtOnce();
    void modifyPackageEndToEnd();
    void packageNames_data();
    void packageNames();
    void imageMustBeStrictlySmallerThanTheArea();
    void archiveErrorFails();
    void packageIsReproducible();
    void squashfsPackage();
};

void LogoPackageTest::initTestCase()
{
    QVERIFY(m_pictures.isValid());
    // The two JPEGs differ in size and colours, so a copy that went to the wrong slot shows up in
    // byte comparisons.
    m_boot = picture(QStringLiteral("boot.jpg"), makeDemoJpeg(320, 240, 0x203060, 0xF0C020, 85));
    m_close = picture(QStringLiteral("close.jpg"), makeDemoJpeg(160, 120, 0x101010, 0x40A0F0, 85));
    GifParams params;
    params.frames.push_back(diagonalFrame(16, 16, 4));
    m_gif = picture(QStringLiteral("loss.gif"), makeGif(params));
    // params is reused: m_gif2 has the 16x16 frame plus an 8x8 one, so the two GIFs differ in
    // content.
    params.frames.push_back(diagonalFrame(8, 8, 4));
    m_gif2 = picture(QStringLiteral("blind.gif"), makeGif(params));
}

void LogoPackageTest::installDescIsByteExact()
{
    // The generated text is checked once directly and once through the file MakeInstallFile
    // writes, with the areas left at zero and cramfs as the file system.
    QCOMPARE(installDescText("HI3520D_V300", "General"), QByteArray(kInstallDesc));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("InstallDesc"));
    // MakeInstallFile returns 0 on success and -1 when the file cannot be created, here because
    // its parent folders do not exist.
    QCOMPARE(MakeInstallFile(path, UpgradeInfo::make("HI3520D_V300", "General", 0, 0, "cramfs")), 0);
    QCOMPARE(readAll(path), QByteArray(kInstallDesc));
    QCOMPARE(MakeInstallFile(dir.filePath(QStringLiteral("no/dir/InstallDesc")), UpgradeInfo()), -1);
}

void LogoPackageTest::installDescKeepsNamesWhole_data()
{
    QTest::addColumn<QByteArray>("hardware");
    QTest::addColumn<QByteArray>("vendor");
    // Each row is a name with a character that is special in JSON: a quote, a trailing backslash,
    // a line feed and tab, or multi-byte UTF-8. The row "forged quote" tries to close the string
    // and add a second Hardware key.
    QTest::newRow("forged quote overriding Hardware")
        << QByteArray("X\",\n\t\"Hardware\" : \"HI3520D_V300") << QByteArray("General");
    QTest::newRow("quote in the vendor") << QByteArray("HI3520D_V300") << QByteArray("Gen\"eral");
    QTest::newRow("backslash at the end") << QByteArray("HW\\") << QByteArray("V");
    QTest::newRow("line feed and tab") << QByteArray("HW\n1\t") << QByteArray("V");
    QTest::newRow("UTF-8 text") << QByteArray("\xE6\x91\x84\xE5\x83\x8F") << QByteArray("V/1");
}

void LogoPackageTest::installDescKeepsNamesWhole()
{
    QFETCH(QByteArray, hardware);
    QFETCH(QByteArray, vendor);
    const QByteArray text = installDescText(hardware, vendor);
    Json::Value root;
    std::string error;
    // A strict parse must accept the text. The names must then come back byte for byte, which
    // holds only if every special character was escaped.
    QVERIFY2(quillon::json::parse(text.constData(), text.constData() + text.size(), root, &error,
                                  quillon::json::Dialect::Strict),
             error.c_str());
    QCOMPARE(QByteArray::fromStdString(root["Hardware"].asString()), hardware);
    QCOMPARE(QByteArray::fromStdString(root["Vendor"].asString()), vendor);
    // Six members and twelve flash entries: a name that broke out of its string would add or
    // replace keys and change these counts or the Hardware value.
    QCOMPARE(root.getMemberNames().size(), size_t(6));
    QCOMPARE(root["SupportFlashType"].size(), 12u);
}

void LogoPackageTest::upgradeInfoRecordFields()
{
    // A record as the device sends it: fields at their offsets, little-endian addresses.
    UpgradeInfo::Record record{};
    // Builds a device record by hand: fields at their fixed offsets, every other byte zero.
    std::memcpy(record.data() + UPINFO_OFF_HARDWARE, "HW-1", 4);
    std::memcpy(record.data() + UPINFO_OFF_VENDOR, "VendorX", 7);
    std::memcpy(record.data() + UPINFO_OFF_FS_TYPE, "squashfs", 8);
    // Little-endian byte order: 00 00 9E 34 reads as 0x349E0000, and 00 00 A0 34 as 0x34A00000.
    const unsigned char start[4] = {0x00, 0x00, 0x9E, 0x34}, end[4] = {0x00, 0x00, 0xA0, 0x34};
    std::memcpy(record.data() + UPINFO_OFF_LOGO_START, start, 4);
    std::memcpy(record.data() + UPINFO_OFF_LOGO_END, end, 4);
    const UpgradeInfo info = UpgradeInfo::fromBytes(record.data(), record.size());
    QCOMPARE(info.hardware(), QByteArray("HW-1"));
    QCOMPARE(info.vendor(), QByteArray("VendorX"));
    QCOMPARE(info.logoStart(), 0x349E0000u);
    QCOMPARE(info.logoEnd(), 0x34A00000u);
    QVERIFY(info.usesSquashfs());
    // make must produce the very record fromBytes read, so the two conversions round-trip.
    QCOMPARE(UpgradeInfo::make("HW-1", "VendorX", 0x349E0000, 0x34A00000, "squashfs").bytes(), record);
}

void LogoPackageTest::logoAreaFallback_data()
{
    QTest::addColumn<QByteArray>("hardware");
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("end");
    QTest::addColumn<uint>("areaStart");
    QTest::addColumn<uint>("areaEnd");
    // clang-format off
    QTest::newRow("record area wins")            << QByteArray("HI3511-AB1.0") << 0x1000u << 0x9000u << 0x1000u << 0x9000u;
    // With start and end both zero, the range comes from the hardware name. The three HI3511 names
    // get 0x34770000 to 0x34780000 (0x10000, 64 KiB); every other name gets 0x349E0000 to
    // 0x34A00000 (0x20000, 128 KiB). One zero value is enough to fall back, and the name match is
    // case-sensitive.
    QTest::newRow("HI3511-AB1.0 gets 64 KiB")    << QByteArray("HI3511-AB1.0") << 0u << 0u << 0x34770000u << 0x34780000u;
    QTest::newRow("HI3511-BB1.0 gets 64 KiB")    << QByteArray("HI3511-BB1.0") << 0u << 0u << 0x34770000u << 0x34780000u;
    QTest::newRow("HI3511-IPC gets 64 KiB")      << QByteArray("HI3511-IPC")   << 0u << 0u << 0x34770000u << 0x34780000u;
    QTest::newRow("others get 128 KiB")          << QByteArray("HI3520D")      << 0u << 0u << 0x349E0000u << 0x34A00000u;
    QTest::newRow("one zero value: fallback")    << QByteArray("HI3520D")      << 0x1000u << 0u << 0x349E0000u << 0x34A00000u;
    QTest::newRow("name match is exact")         << QByteArray("hi3511-ipc")   << 0u << 0u << 0x349E0000u << 0x34A00000u;
    // clang-format on
}

void LogoPackageTest::logoAreaFallback()
{
    QFETCH(QByteArray, hardware);
    QFETCH(uint, start);
    QFETCH(uint, end);
    // logoAreaFor is fed a record made with the row's name and addresses; the file-system text
    // does not matter here.
    const LogoArea area = logoAreaFor(UpgradeInfo::make(hardware, "v", start, end, "cramfs"));
    QTEST(uint(area.start), "areaStart");
    QTEST(uint(area.end), "areaEnd");
}

void LogoPackageTest::squashfsOnlyForTheExactText_data()
{
    QTest::addColumn<QByteArray>("fsType");
    QTest::addColumn<bool>("squashfs");
    // Only the exact lower-case text counts as squashfs. Case, trailing blanks, cramfs or an empty
    // field all leave cramfs in use.
    QTest::newRow("squashfs") << QByteArray("squashfs") << true;
    QTest::newRow("letter case differs") << QByteArray("Squashfs") << false;
    QTest::newRow("trailing blank") << QByteArray("squashfs ") << false;
    QTest::newRow("cramfs") << QByteArray("cramfs") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void LogoPackageTest::squashfsOnlyForTheExactText()
{
    QFETCH(QByteArray, fsType);
    QTEST(UpgradeInfo::make("h", "v", 0, 0, fsType).usesSquashfs(), "squashfs");
}

void LogoPackageTest::headerFieldsAndCrcs()
{
    const QByteArray payload = "0123456789";
    // The image is a 64-byte header followed by the ten payload bytes unchanged, which makes 74
    // bytes.
    const QByteArray image = makeUImage(payload, 0x349E0000, 0x34A00000, 0x60B62140);
    QCOMPARE(image.size(), 64 + 10);
    // Big-endian fields; data CRC of the payload; header CRC with its own field zero.
    QCOMPARE(image.left(64).toHex(), QByteArray("27051956"
                                                "5af2aa9a"
                                                "60b62140"
                                                "0000000a"
                                                "349e0000"
                                                "34a00000"
                                                "a684c7c6"
                                                "05020201"
                                                "4c696e7578000000000000000000000000000000000000000000000000000000"));
    // The image the writer made must parse back with the load address and the name field cut at
    // its first NUL.
    const auto header = readUImage(image);
    QVERIFY(header);
    QCOMPARE(header->load, 0x349E0000u);
    QCOMPARE(header->name, QByteArray("Linux"));
    QByteArray damaged = image;
    // Offset 70 is payload byte 6 (64 + 6), so the header CRC still holds and only the data CRC
    // check can fail, with that exact message.
    damaged[70] = 'x';
    QString error;
    QVERIFY(!readUImage(damaged, &error));
    QCOMPARE(error, QStringLiteral("data CRC mismatch"));
}

void LogoPackageTest::headerAcceptedByDumpimage()
{
    const QString dumpimage = QStandardPaths::findExecutable(QStringLiteral("dumpimage"));
    if (dumpimage.isEmpty())
        QSKIP("dumpimage (u-boot-tools) is not installed");
    QTemporaryDir dir;
    const QString fs = dir.filePath(QStringLiteral("fs"));
    // A 5000-byte payload, which dumpimage reports as its data size below.
    writeFile(fs, QByteArray(5000, 'q'));
    QFile f(fs);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(m_inputTime, QFileDevice::FileModificationTime);
    f.close();
    const QString img = dir.filePath(QStringLiteral("img"));
    // writeUImage returns 0 on success. The header's time must be the input file's modification
    // time, as the comparison below shows.
    QCOMPARE(writeUImage(fs, img, 0x34770000, 0x34780000), 0);
    const auto header = readUImage(readAll(img));
    QVERIFY(header);
    QCOMPARE(qint64(header->time), m_inputTime.toSecsSinceEpoch());
    const ProcessRun r = runProgram(dumpimage, {QStringLiteral("-l"), img});
    QVERIFY2(r.exitCode == 0, r.out.constData());
    QVERIFY2(r.out.contains("Load Address: 34770000"), r.out.constData());
    QVERIFY2(r.out.contains("Entry Point:  34780000"), r.out.constData());
    QVERIFY2(r.out.contains("ARM Linux Kernel Image (gzip compressed)"), r.out.constData());
    QVERIFY2(r.out.contains("Data Size:    5000 Bytes"), r.out.constData());

    // A missing input file makes writeUImage return -1.
    QCOMPARE(writeUImage(dir.filePath(QStringLiteral("missing")), img, 0, 0), -1);
}

void LogoPackageTest::headerImageIsByteIdenticalToMkimage()
{
    const QString mkimage = QStandardPaths::findExecutable(QStringLiteral("mkimage"));
    if (mkimage.isEmpty())
        QSKIP("mkimage (u-boot-tools) is not installed");
    QTemporaryDir dir;
    // Larger than the writer's copy buffer, so the payload is streamed in several pieces.
    const QString fs = dir.filePath(QStringLiteral("fs"));
    // 600001 bytes of a pattern mixing i * 131 with i >> 7. A piece written twice, skipped or out
    // of order changes the bytes, so the full comparison below catches it.
    QByteArray payload(600001, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 131) ^ (i >> 7));
    writeFile(fs, payload);
    QFile f(fs);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(m_inputTime, QFileDevice::FileModificationTime);
    f.close();
    const QString ours = dir.filePath(QStringLiteral("ours.img"));
    QCOMPARE(writeUImage(fs, ours, 0x349E0000, 0x34A00000), 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // mkimage takes its header time from SOURCE_DATE_EPOCH when it is set. Setting it to the
    // input's modification time lets both headers match byte for byte.
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::number(m_inputTime.toSecsSinceEpoch()));
    p.setProcessEnvironment(env);
    const QString theirs = dir.filePath(QStringLiteral("theirs.img"));
    p.start(mkimage,
            {QStringLiteral("-A"), QStringLiteral("arm"), QStringLiteral("-O"), QStringLiteral("linux"),
             QStringLiteral("-T"), QStringLiteral("kernel"), QStringLiteral("-C"), QStringLiteral("gzip"),
             QStringLiteral("-a"), QStringLiteral("0x349E0000"), QStringLiteral("-e"), QStringLiteral("0x34A00000"),
             QStringLiteral("-n"), QStringLiteral("Linux"), QStringLiteral("-d"), fs, theirs});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QByteArray image = readAll(ours);
    QCOMPARE(image.size(), 64 + payload.size());
    // The headers are compared in hex first, so a mismatch shows which field differs before the
    // full-image comparison.
    QCOMPARE(image.left(64).toHex(), readAll(theirs).left(64).toHex());
    QCOMPARE(image, readAll(theirs));
    // The writer may use a .part file while writing; none may be left once the image is done.
    QVERIFY(!QFile::exists(ours + QStringLiteral(".part")));
}

void LogoPackageTest::appLinkFileText_data()
{
    QTest::addColumn<QString>("android");
    QTest::addColumn<QString>("ios");
    QTest::addColumn<bool>("iosShown");
    QTest::addColumn<QByteArray>("text");
    // The rows cover Android only, both links with iOS shown, and iOS text with iOS hidden. An iOS
    // id is written as a full store link; a hidden or empty link is left out entirely, while its
    // Enable flag stays.
    QTest::newRow("Android only, iOS hidden")
        << "https://play.example/app" << QString() << false
        << QByteArray("{\n   \"AndroidEnable\" : true,\n   \"AndroidLink\" : \"https://play.example/app\",\n"
                      "   \"IOSEnable\" : false,\n   \"OtherEnable\" : false,\n   \"SNEnable\" : true\n}\n");
    QTest::newRow("both, iOS shown")
        << "a"
        << "id123" << true
        << QByteArray("{\n   \"AndroidEnable\" : true,\n   \"AndroidLink\" : \"a\",\n   \"IOSEnable\" : true,\n"
                      "   \"IOSLink\" : \"https://apps.apple.com/app/id123\",\n   \"OtherEnable\" : false,\n"
                      "   \"SNEnable\" : true\n}\n");
    QTest::newRow("iOS text while hidden does not reach the file")
        << QString() << "id123" << false
        << QByteArray("{\n   \"AndroidEnable\" : true,\n   \"IOSEnable\" : false,\n   \"OtherEnable\" : false,\n"
                      "   \"SNEnable\" : true\n}\n");
}

void LogoPackageTest::appLinkFileText()
{
    QFETCH(QString, android);
    QFETCH(QString, ios);
    QFETCH(bool, iosShown);
    QFETCH(QByteArray, text);
    QCOMPARE(quillon::logo::appLinkFileText({android, ios, iosShown}), text);
    QTemporaryDir dir;
    // makeAppLinkFile returns 1 on success and -1 when the folder is missing, unlike
    // MakeInstallFile's 0 for success.
    QCOMPARE(makeAppLinkFile(dir.filePath(QStringLiteral("link")), {android, ios, iosShown}), 1);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("link"))), text);
    QCOMPARE(makeAppLinkFile(dir.filePath(QStringLiteral("no/dir/link")), {android, ios, iosShown}), -1);
}

void LogoPackageTest::appLinkRule_data()
{
    QTest::addColumn<QString>("android");
    QTest::addColumn<QString>("ios");
    QTest::addColumn<bool>("iosShown");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("goesIn");
    // clang-format off
    QTest::newRow("Android link, supported")        << "a" << QString() << false << true  << true;
    QTest::newRow("Android link, old device")       << "a" << QString() << false << false << false;
    QTest::newRow("iOS link shown, supported")      << QString() << "i" << true  << true  << true;
    QTest::newRow("iOS link hidden")                << QString() << "i" << false << true  << false;
    QTest::newRow("no links")                       << QString() << QString() << true << true << false;
    // clang-format on
}

void LogoPackageTest::appLinkRule()
{
    QFETCH(QString, android);
    QFETCH(QString, ios);
    QFETCH(bool, iosShown);
    QFETCH(bool, supported);
    QTEST(appLinkGoesIn({android, ios, iosShown}, supported), "goesIn");
    // Support starts with builds dated 2020-01-13; one day earlier is refused and later dates are
    // accepted.
    QVERIFY(!buildDateSupportsAppLink(2020, 1, 12));
    QVERIFY(buildDateSupportsAppLink(2020, 1, 13));
    QVERIFY(buildDateSupportsAppLink(2021, 1, 1));
}

void LogoPackageTest::dealWithLogoPreparesTheTree()
{
    QTemporaryDir root;
    const LogoWorkspace ws(root.path());
    // Leftovers of an earlier run.
    QDir().mkpath(ws.binDir());
    // Leftovers from an earlier run: a stale package in the bin folder that dealWithLogo must
    // clear.
    writeFile(ws.binDir() + QStringLiteral("/old_Logo.bin"), "old");
    // The last argument says the device supports the app link, so the link file is written into
    // the tree.
    QVERIFY(dealWithLogo(ws, allPictures(), {QStringLiteral("a"), {}, false}, true));
    QVERIFY(!QFile::exists(ws.binDir() + QStringLiteral("/old_Logo.bin")));
    QCOMPARE(readAll(ws.logoDir() + QStringLiteral("/h264dvr.jpg")), readAll(m_boot));
    // The shutdown logo goes in the Colse folder, spelled as the tree expects; each logo gets its
    // fixed file name inside its own folder.
    QCOMPARE(readAll(ws.logoDir() + QStringLiteral("/Colse/close.jpg")), readAll(m_close));
    QCOMPARE(readAll(ws.logoDir() + QStringLiteral("/VideoLoss/videoLoss.gif")), readAll(m_gif));
    QCOMPARE(readAll(ws.logoDir() + QStringLiteral("/VideoBlank/blind.gif")), readAll(m_gif2));
    QVERIFY(QFile::exists(ws.appLinkPath()));
    // Copies keep their source's modification time, which is what makes the packed image
    // independent of when it is built.
    QCOMPARE(QFileInfo(ws.logoDir() + QStringLiteral("/h264dvr.jpg")).lastModified(), m_inputTime);

    // Next run: no shutdown logo, no link support: both copies go.
    QVERIFY(dealWithLogo(ws, {m_boot, {}, m_gif, {}}, {QStringLiteral("a"), {}, false}, false));
    QVERIFY(!QFile::exists(ws.logoDir() + QStringLiteral("/Colse/close.jpg")));
    QVERIFY(!QFile::exists(ws.logoDir() + QStringLiteral("/VideoBlank/blind.gif")));
    QVERIFY(!QFile::exists(ws.appLinkPath()));
    QVERIFY(QFile::exists(ws.logoDir() + QStringLiteral("/VideoLoss/videoLoss.gif")));
}

// A picture chosen from the program's own Logo tree is the copy's own source: it must not be
// deleted before it is copied onto itself, nor when its folder is emptied.
void LogoPackageTest::pictureFromTheLogoTreeStays_data()
{
    // Rows pick a slot, the tree path chosen as that slot's picture, and the copy's target path.
    // In the last row the chosen file sits beside the target in the same folder, so emptying that
    // folder must spare it.
    QTest::addColumn<int>("slot");       // 0 boot, 1 shutdown, 2 video loss, 3 blind
    QTest::addColumn<QString>("chosen"); // below the Logo folder
    QTest::addColumn<QString>("target"); // below the Logo folder
    QTest::newRow("boot logo is the copy") << 0 << "h264dvr.jpg"
                                           << "h264dvr.jpg";
    QTest::newRow("shutdown logo is the copy") << 1 << "Colse/close.jpg"
                                               << "Colse/close.jpg";
    QTest::newRow("video-loss logo is the copy") << 2 << "VideoLoss/videoLoss.gif"
                                                 << "VideoLoss/videoLoss.gif";
    QTest::newRow("blind logo is the copy") << 3 << "VideoBlank/blind.gif"
                                            << "VideoBlank/blind.gif";
    QTest::newRow("shutdown logo beside the copy") << 1 << "Colse/mine.jpg"
                                                   << "Colse/close.jpg";
}

void LogoPackageTest::pictureFromTheLogoTreeStays()
{
    QFETCH(int, slot);
    QFETCH(QString, chosen);
    QFETCH(QString, target);
    QTemporaryDir root;
    const LogoWorkspace ws(root.path());
    // A first run builds the tree, so the chosen path already exists for the rows where it is the
    // copy itself.
    QVERIFY(dealWithLogo(ws, allPictures(), {}, false));
    const QString inTree = ws.logoDir() + QLatin1Char('/') + chosen;
    const QString original = QList<QString>{m_boot, m_close, m_gif, m_gif2}.at(slot);
    // Only the "beside the copy" row needs the picture put into the tree by hand.
    if (!QFile::exists(inTree))
        QVERIFY(QFile::copy(original, inTree));

    LogoPictures pictures = allPictures();
    QList<QString *> chosenSlots{&pictures.boot, &pictures.close, &pictures.loss, &pictures.blind};
    *chosenSlots.at(slot) = inTree;
    QString error;
    // The second run takes the picture from inside the tree. It must succeed and leave the right
    // content both at the target and at the chosen path.
    QVERIFY2(dealWithLogo(ws, pictures, {}, false, &error), qPrintable(error));
    QCOMPARE(readAll(ws.logoDir() + QLatin1Char('/') + target), readAll(original));
    QCOMPARE(readAll(inTree), readAll(original));
}

// A working folder that is a link to someone else's folder: the run is refused with a message
// naming it, and nothing in the folder it points to is emptied, written or packed.
void LogoPackageTest::linkedWorkingFolderIsRefused_data()
{
    // Eight rows make a working folder a link before the tree is prepared. Four more make it a
    // link after dealWithLogo, so the refusal must come from makeUpgradeBin.
    QTest::addColumn<QString>("folder");      // below the program folder
    QTest::addColumn<bool>("whilePackaging"); // made a link after the tree was prepared
    for (const char *folder :
         {"Image", "LogoTmp", "LogoBin", "LogoBinTmp", "Logo", "Logo/Colse", "Logo/VideoBlank", "Logo/VideoLoss"})
        QTest::newRow(folder) << QString::fromLatin1(folder) << false;
    for (const char *folder : {"Image", "LogoTmp", "LogoBinTmp", "Logo"})
        QTest::newRow(qPrintable(QStringLiteral("%1 while packaging").arg(QLatin1String(folder))))
            << QString::fromLatin1(folder) << true;
}

void LogoPackageTest::linkedWorkingFolderIsRefused()
{
    QFETCH(QString, folder);
    QFETCH(bool, whilePackaging);
    QTemporaryDir root;
    const LogoWorkspace ws(root.path() + QStringLiteral("/program"));
    const QString shared = root.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared + QStringLiteral("/sub")));
    writeFile(shared + QStringLiteral("/keep.bin"), "someone else's");
    writeFile(shared + QStringLiteral("/sub/keep.jpg"), "someone else's too");
    // Sets the shared folder to 0700, so a later change of permissions through the link can be
    // detected.
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The mask 0x7077 keeps the owner, group and other bits of Qt's permission flags and drops the
    // separate User bits. The shared folder must still hold exactly its two entries, the same
    // bytes and mode 0700.
    const auto sharedIntact = [&] {
        return QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList({QStringLiteral("keep.bin"), QStringLiteral("sub")}) &&
               QDir(shared + QStringLiteral("/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) ==
                   QStringList(QStringLiteral("keep.jpg")) &&
               readAll(shared + QStringLiteral("/keep.bin")) == "someone else's" &&
               (QFileInfo(shared).permissions() & 0x7077) == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString linked = ws.programDir() + QLatin1Char('/') + folder;
    // Creates the parent of the linked path, such as Logo for Logo/Colse, so that only the last
    // component becomes a link.
    QVERIFY(QDir().mkpath(QFileInfo(linked).absolutePath()));
    QString error;
    if (whilePackaging) {
        QVERIFY(dealWithLogo(ws, allPictures(), {}, false));
        // The real folder the first run made is removed and replaced by a link to the shared
        // folder, while packaging is still to come.
        QVERIFY(QDir(linked).removeRecursively());
        QVERIFY(QFile::link(shared, linked));
        const UpgradeInfo info = UpgradeInfo::make("HI3520D_V300", "General", 0, 0, "cramfs");
        QString package;
        // Any result other than PackageOk is accepted; the message and the untouched shared folder
        // are what is checked.
        QVERIFY(makeUpgradeBin(ws, info, PackageMode::Modify, nullptr, package, &error) != PackageOk);
    } else {
        QVERIFY(QFile::link(shared, linked));
        QVERIFY(!dealWithLogo(ws, allPictures(), {}, false, &error));
    }
    // The message must name the linked path and say it is a symbolic link.
    QVERIFY2(error.contains(linked) && error.contains(QStringLiteral("symbolic link")), qPrintable(error));
    QVERIFY(QFileInfo(linked).isSymLink());
    QVERIFY(sharedIntact());
}

// A FIFO chosen as a picture (or restored from Config.ini at start) fails its check and its
// copy at once instead of waiting for a writer.
void LogoPackageTest::fifoPictureIsRefusedAtOnce_data()
{
    // Slot numbers map to the LogoSlot values in the order boot, shutdown, video loss, blind.
    QTest::addColumn<int>("slot"); // 0 boot, 1 shutdown, 2 video loss, 3 blind
    QTest::newRow("boot logo") << 0;
    QTest::newRow("shutdown logo") << 1;
    QTest::newRow("video-loss logo") << 2;
    QTest::newRow("blind logo") << 3;
}

void LogoPackageTest::fifoPictureIsRefusedAtOnce()
{
    QFETCH(int, slot);
    QTemporaryDir root;
    const QString fifo = root.filePath(QStringLiteral("picture"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const LogoSlot pictureSlots[] = {LogoSlot::Boot, LogoSlot::Close, LogoSlot::Loss, LogoSlot::Blind};
    // checkPicture must fail on the FIFO for every slot instead of blocking while it waits for a
    // writer.
    QVERIFY(!checkPicture(pictureSlots[slot], fifo).ok);
    LogoPictures pictures = allPictures();
    QList<QString *> chosenSlots{&pictures.boot, &pictures.close, &pictures.loss, &pictures.blind};
    *chosenSlots.at(slot) = fifo;
    const LogoWorkspace ws(root.filePath(QStringLiteral("program")));
    QVERIFY(QDir().mkpath(ws.programDir()));
    QString error;
    // dealWithLogo must fail too, naming the FIFO, even though the other three pictures are valid.
    QVERIFY(!dealWithLogo(ws, pictures, {}, false, &error));
    QVERIFY2(error.contains(fifo), qPrintable(error));
}

void LogoPackageTest::modifyPackageEndToEnd()
{
    QTemporaryDir root;
    const LogoWorkspace ws(root.path());
    // Supported link, so the tree holds the four pictures plus the app-link file.
    QVERIFY(dealWithLogo(ws, allPictures(), {QStringLiteral("https://play.example/x"), {}, false}, true));
    // A stray file in the Logo folder must not reach the image, as the entry list below shows.
    writeFile(ws.logoDir() + QStringLiteral("/Thumbs.db"), "explorer left this");
    const UpgradeInfo info = UpgradeInfo::make("HI3520D_V300", "General", 0, 0, "cramfs");
    QString package, error;
    // The error-reporting form returns PackageOk as an int. In Modify mode the package lands in
    // LogoBinTmp under the hardware name.
    QCOMPARE(makeUpgradeBin(ws, info, PackageMode::Modify, nullptr, package, &error), int(PackageOk));
    QCOMPARE(package, root.path() + QStringLiteral("/LogoBinTmp/HI3520D_V300_Logo.bin"));
    // The work folders are emptied after a package.
    QVERIFY(QDir(ws.imageDir()).isEmpty());
    QVERIFY(QDir(ws.tmpDir()).isEmpty());

    const QList<ZipMember> members = unzipAll(package);
    // Exactly two members, InstallDesc first and then the image, in the order minizip walks them.
    QCOMPARE(members.size(), 2);
    QCOMPARE(members.at(0).name, QByteArray("InstallDesc"));
    QCOMPARE(members.at(1).name, QByteArray("logo-x.cramfs.img"));
    QCOMPARE(members.at(0).data, installDescText("HI3520D_V300", "General"));
    const auto header = readUImage(members.at(1).data, &error);
    QVERIFY2(header, qPrintable(error));
    QCOMPARE(header->load, 0x349E0000u);
    QCOMPARE(header->entry, 0x34A00000u);
    // The header time is the pictures' fixed modification time, not the time of the build.
    QCOMPARE(qint64(header->time), m_inputTime.toSecsSinceEpoch());
    QList<CramfsEntry> entries;
    // The cramfs file system starts right after the 64-byte header. The sorted path list must hold
    // the tree without Thumbs.db.
    QVERIFY2(readCramfsImage(members.at(1).data.mid(64), &entries, &error), qPrintable(error));
    QStringList paths;
    for (const CramfsEntry &e : entries)
        paths << QString::fromUtf8(e.path);
    QCOMPARE(paths, QStringList({"AppDowloadLink.custom", "Colse", "Colse/close.jpg", "VideoBlank",
                                 "VideoBlank/blind.gif", "VideoLoss", "VideoLoss/videoLoss.gif", "h264dvr.jpg"}));

    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    const ProcessRun test = runProgram(unzip, {QStringLiteral("-t"), package});
    QVERIFY2(test.exitCode == 0 && test.out.contains("No errors detected"), test.out.constData());
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    // Python's zipfile tests every CRC, then requires each member to be deflated with no extra
    // field and no comment, and prints names and sizes.
    const ProcessRun zipfile =
        runProgram(python, {QStringLiteral("-c"),
                            QStringLiteral("import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1])\n"
                                           "assert z.testzip() is None\n"
                                           "for i in z.infolist():\n"
                                           "    assert i.compress_type == zipfile.ZIP_DEFLATED, i\n"
                                           "    assert not i.extra and not i.comment, i\n"
                                           "    print(i.filename, i.file_size)\n"),
                            package});
    QVERIFY2(zipfile.exitCode == 0, zipfile.out.constData());
    // The sizes printed must equal the sizes minizip read, so both readers see the same members.
    QCOMPARE(zipfile.out, QByteArray("InstallDesc %1\nlogo-x.cramfs.img %2\n")
                              .replace("%1", QByteArray::number(members.at(0).data.size()))
                              .replace("%2", QByteArray::number(members.at(1).data.size())));
}

void LogoPackageTest::packageNames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<QString>("name");
    // Modify names the package after the hardware in LogoBinTmp. General puts it in LogoBin and
    // adds version and build date. Without a device both are empty, hence the three underscores in
    // HW___Logo.bin.
    QTest::newRow("modify") << int(PackageMode::Modify) << true << "/LogoBinTmp/HW_Logo.bin";
    QTest::newRow("general with device") << int(PackageMode::General) << true
                                         << "/LogoBin/HW_V4.02.R11_2020-01-13_Logo.bin";
    QTest::newRow("general without device") << int(PackageMode::General) << false << "/LogoBin/HW___Logo.bin";
}

void LogoPackageTest::packageNames()
{
    QFETCH(int, mode);
    QFETCH(bool, withDevice);
    QFETCH(QString, name);
    DEV_INFO device;
    // Writes the version text and the little-endian build year, month and day into the device
    // record at their offsets.
    quillon::device::writeText(reinterpret_cast<char *>(device.deviceInfo + DEVINFO_OFF_SOFTWARE_VERSION),
                               DEVINFO_LEN_SOFTWARE_VERSION, "V4.02.R11");
    quillon::device::writeLe32(device.deviceInfo, DEVINFO_OFF_BUILD_YEAR, 2020);
    quillon::device::writeLe32(device.deviceInfo, DEVINFO_OFF_BUILD_MONTH, 1);
    quillon::device::writeLe32(device.deviceInfo, DEVINFO_OFF_BUILD_DAY, 13);
    // /prog never needs to exist: packageName only builds a path.
    const LogoWorkspace ws(QStringLiteral("/prog"));
    QCOMPARE(packageName(ws, UpgradeInfo::make("HW", "v", 0, 0, ""), PackageMode(mode), withDevice ? &device : nullptr),
             QStringLiteral("/prog") + name);
}

void LogoPackageTest::imageMustBeStrictlySmallerThanTheArea()
{
    QTemporaryDir root;
    const LogoWorkspace ws(root.path());
    // Only the boot logo is used, which keeps the image small.
    QVERIFY(dealWithLogo(ws, {m_boot, {}, {}, {}}, {}, false));
    QString package, error;
    // A 16 MiB area lets the first package succeed, so the image's size can be measured.
    QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0x1000, 0x1000000, ""), PackageMode::Modify, nullptr,
                            package, &error),
             int(PackageOk));
    const QList<ZipMember> members = unzipAll(package);
    QCOMPARE(members.size(), 2);
    // The size of the whole image member, 64-byte header included.
    const uint32_t size = uint32_t(members.at(1).data.size());

    // An area exactly as big as the image fails, and one byte more passes: with an image of 2000
    // bytes, an end at 0x1000 + 2000 fails and an end at 0x1000 + 2001 succeeds. An end below the
    // start fails as well.
    QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0x1000, 0x1000 + size, ""), PackageMode::Modify, nullptr,
                            package, &error),
             int(PackageImageFailed));
    QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0x1000, 0x1000 + size + 1, ""), PackageMode::Modify,
                            nullptr, package, &error),
             int(PackageOk));
    // An area that ends before it starts holds nothing.
    QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0x2000, 0x1000, ""), PackageMode::Modify, nullptr, package,
                            &error),
             int(PackageImageFailed));
}

void LogoPackageTest::archiveErrorFails()
{
    // The package name is taken by a folder: the archive cannot be written, and the step
    // must say so instead of reporting a package that does not exist.
    QTemporaryDir root;
    // The folder at the package name has a child, so the archive can neither replace nor remove
    // it.
    const LogoWorkspace ws(root.path());
    QVERIFY(dealWithLogo(ws, {m_boot, {}, {}, {}}, {}, false));
    QDir().mkpath(ws.binTmpDir() + QStringLiteral("/HW_Logo.bin/inside"));
    QString package, error;
    QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0, 0, ""), PackageMode::Modify, nullptr, package, &error),
             int(PackageArchiveFailed));
    // On failure the package path stays empty and there is a message, so no caller is given a file
    // that does not exist.
    QVERIFY(package.isEmpty());
    QVERIFY(!error.isEmpty());
}

void LogoPackageTest::packageIsReproducible()
{
    QByteArray first;
    // Two builds from equal inputs, each in a fresh temporary folder; the second package must
    // equal the first byte for byte.
    for (int i = 0; i < 2; ++i) {
        QTemporaryDir root;
        const LogoWorkspace ws(root.path());
        QVERIFY(dealWithLogo(ws, allPictures(), {QStringLiteral("x"), QStringLiteral("y"), true}, true));
        QString package;
        QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0, 0, ""), PackageMode::Modify, nullptr, package),
                 int(PackageOk));
        const QByteArray bytes = readAll(package);
        QVERIFY(!bytes.isEmpty());
        if (i == 0)
            first = bytes;
        else
            QCOMPARE(bytes, first);
        // Waiting past a second boundary shows that no clock-derived time enters the package;
        // archive dates and the header come from the inputs.
        if (i == 0)
            QTest::qWait(1100); // a later wall-clock second must not change the bytes
    }
}

void LogoPackageTest::squashfsPackage()
{
    // Without mksquashfs a squashfs package cannot be built, so the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("mksquashfs")).isEmpty())
        QSKIP("mksquashfs (squashfs-tools) is not installed");
    QTemporaryDir root;
    const LogoWorkspace ws(root.path());
    QVERIFY(dealWithLogo(ws, allPictures(), {}, false));
    QString package, error;
    QCOMPARE(makeUpgradeBin(ws, UpgradeInfo::make("HW", "V", 0, 0, "squashfs"), PackageMode::Modify, nullptr, package,
                            &error),
             int(PackageOk));
    const QList<ZipMember> members = unzipAll(package);
    QCOMPARE(members.size(), 2);
    // The member keeps the cramfs name even when it holds squashfs.
    QCOMPARE(members.at(1).name, QByteArray("logo-x.cramfs.img"));
    const QByteArray image = members.at(1).data;
    QVERIFY(readUImage(image));
    // Standard squashfs images begin with the magic "hsqs", so the payload right after the header
    // must start with it.
    QCOMPARE(image.mid(64, 4), QByteArray("hsqs"));
    const QString unsquashfs = QStandardPaths::findExecutable(QStringLiteral("unsquashfs"));
    if (unsquashfs.isEmpty())
        QSKIP("unsquashfs is not installed");
    const QString fs = root.filePath(QStringLiteral("fs.squashfs"));
    // The payload alone is written out, because unsquashfs cannot read the image with its 64-byte
    // header in front.
    writeFile(fs, image.mid(64));
    const ProcessRun list = runProgram(unsquashfs, {QStringLiteral("-l"), fs});
    QVERIFY2(list.exitCode == 0, list.out.constData());
    // unsquashfs -l lists paths under squashfs-root; each of the four picture copies must appear
    // there.
    for (const char *path : {"squashfs-root/h264dvr.jpg", "squashfs-root/Colse/close.jpg",
                             "squashfs-root/VideoLoss/videoLoss.gif", "squashfs-root/VideoBlank/blind.gif"})
        QVERIFY2(list.out.contains(path), list.out.constData());
}

QTEST_GUILESS_MAIN(LogoPackageTest)
#include "tst_logo_package.moc"
