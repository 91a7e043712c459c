// The logo picture check: its order and messages, the JPEG reader and the GIF decoder, on
// small pictures made by the test.

#include "PictureFactory.h"
#include "logo/LogoCheck.h"
#include "logo/LogoPicture.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <random>

#ifdef QUILLON_HAVE_GIFLIB
#include <gif_lib.h>
#endif

using namespace quillon::logo;
using namespace quillon::logo::testing;

// Registering PictureFault lets the data functions use it as a column type, so QTEST can compare a
// decoder's fault against the row's expected value.
Q_DECLARE_METATYPE(quillon::logo::PictureFault)

namespace {
// Compared verbatim with QCOMPARE, so the missing space after the comma and the trailing space
// must match the text checkBootLogo produces exactly.
const char kTooBig[] = "Logo cannot be used,please check whether the picture meets the requirements ";

// Pixel (x, y) of a decoded 15-bit picture.
uint16_t pixelAt(const DecodedPicture &picture, int x, int y)
{
    uint16_t value;
    // Each pixel is two bytes at y * stride + x * 2, so pixel (1, 2) of a picture with stride 8
    // starts at byte 18. The size_t casts keep the product from overflowing int on tall pictures,
    // and memcpy reads the value whatever its alignment.
    std::memcpy(&value, picture.pixels.data() + size_t(y) * size_t(picture.stride) + size_t(x) * 2, 2);
    return value;
}

uint16_t rgb555(int r, int g, int b)
{
    // Keeps the top five bits of each 8-bit channel, with red in bits 10 to 14, green in 5 to 9
    // and blue in 0 to 4. For example, rgb555(255, 0, 0) gives 31 << 10, which is 0x7C00. Expected
    // values built with this only match if the decoders truncate the same way.
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Where the marker after position at starts: an 0xFF byte that is neither stuffed (0xFF 0x00)
// nor a restart marker.
qsizetype nextMarker(const QByteArray &jpeg, qsizetype at)
{
    // The loop stops one byte short of the end so that i + 1 is always a valid index.
    for (qsizetype i = at; i + 1 < jpeg.size(); ++i) {
        const uchar next = uchar(jpeg.at(i + 1));
        // 0xFF 0x00 is stuffed scan data, and 0xFF 0xFF is a fill byte, so the search moves on to
        // the last 0xFF before the code. Restart markers 0xD0 to 0xD7 sit inside a scan's data, so
        // they do not end it.
        if (uchar(jpeg.at(i)) == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            return i;
    }
    // Returns -1 when no marker follows.
    return -1;
}

// Start of the scan-th scan's SOS marker (from 0), or -1.
qsizetype scanStart(const QByteArray &jpeg, int scan)
{
    // Starting at -1 makes the first search begin at byte 0. Each later search begins just past
    // the previous hit, so scan 1 finds the second FF DA.
    qsizetype at = -1;
    for (int i = 0; i <= scan; ++i) {
        at = jpeg.indexOf("\xFF\xDA", at + 1);
        if (at < 0)
            return -1;
    }
    // Returns -1 when there are fewer than scan + 1 SOS markers.
    return at;
}

// The JPEG with its scan-th scan (header and data) repeated times more right after itself,
// where the same tables still hold: the scan bomb that makes libjpeg decode it over and over.
QByteArray repeatScan(const QByteArray &jpeg, int scan, int times)
{
    const qsizetype start = scanStart(jpeg, scan);
    // The big-endian length after the marker counts its own two bytes but not the marker. A
    // three-component SOS with length 12 therefore ends 14 bytes after start.
    const qsizetype headerEnd = start + 2 + (uchar(jpeg.at(start + 2)) << 8 | uchar(jpeg.at(start + 3)));
    // Searching from the end of the header skips the entropy-coded data up to the next real
    // marker.
    const qsizetype end = nextMarker(jpeg, headerEnd);
    const QByteArray segment = jpeg.mid(start, end - start);
    // The copies go straight after the original scan and before any following table segment. The
    // file ends up holding times + 1 copies of that scan.
    return jpeg.left(end) + segment.repeated(times) + jpeg.mid(end);
}
} // namespace

class LogoPicturesTest : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole test object, so fixtures written in a data function still
    // exist when its rows run. File names must not clash across tests.
    QTemporaryDir m_dir;
    // Calls qFatal instead of QVERIFY because QVERIFY returns void and cannot be used in a
    // function that returns the path. A write failure therefore stops the whole run.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        if (!writeFile(path, bytes))
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }
    // The fixed seed makes every run write the same bytes. The rows use 1 component for greyscale
    // and 4 for CMYK.
    QString jpeg(const QString &name, int width, int height, int components = 3)
    {
        JpegParams params;
        params.width = width;
        params.height = height;
        params.components = components;
        params.seed = 0;
        return file(name, makeJpeg(params));
    }
    // Writes the same one-frame GIF as the decoder tests' plain case, which decodes to 4 x 4.
    QString gif(const QString &name)
    {
        GifParams params;
        params.frames.push_back(diagonalFrame(4, 4, 4));
        return file(name, makeGif(params));
    }

private slots:
    // QTest runs each private slot as a test. A slot ending in _data supplies the rows for the
    // slot of the same name.
    void checkOrderAndMessages_data();
    void checkOrderAndMessages();
    void passMessageDependsOnType();
    void jpegReader_data();
    void jpegReader();
    void jpegTooLargeIsRefusedBeforeDecoding();
    void gifDecoder_data();
    void gifDecoder();
    void gifInterlacedRowsLandInPlace();
    void gifAnimatedDecodesEveryFrame();
    void gifHugeScreenKeepsNoPixels();
    void gifStreamingInPiecesGivesTheSamePicture();
    void gifRealLzwAgreesWithGiflib();
};

void LogoPicturesTest::checkOrderAndMessages_data()
{
    // Every fixture below is written into this directory, so there is nothing to test without it.
    QVERIFY(m_dir.isValid());
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("blind");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");

    const QString good = jpeg(QStringLiteral("good.jpg"), 64, 48);
    const QString goodGif = gif(QStringLiteral("good.gif"));
    JpegParams noisy;
    noisy.width = 200;
    noisy.height = 150;
    noisy.quality = 100;
    const QByteArray big = makeJpeg(noisy);
    // The noise picture has to start smaller than the target so padJpegTo can grow it to exactly
    // 120000 and 120001 bytes, which sit on either side of the limit.
    QVERIFY2(big.size() < 120000 - 4, "noise picture must be below the limit before padding");
    const QString exact = file(QStringLiteral("exact.jpg"), padJpegTo(big, 120000));
    const QString over = file(QStringLiteral("over.jpg"), padJpegTo(big, 120001));
    // This file is not a JPEG, yet it gets the size message, which shows the size is checked
    // before any decoding.
    const QString overNotJpeg = file(QStringLiteral("over.txt"), QByteArray(120001, 'x'));
    // The explicit length of 16 keeps the embedded NUL bytes. The .gif name shows that the bytes,
    // not the extension, decide the format.
    const QString png = file(QStringLiteral("png.gif"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString text = file(QStringLiteral("text.jpg"), "not a picture");
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    // Pictures a viewer would show in part: cut off, or asking for endless scans.
    const QByteArray goodBytes = makeJpeg({64, 48, 3, 90, false, 0});
    // Half of a valid baseline JPEG, for the "cut off" message.
    const QString cutJpeg = file(QStringLiteral("cut.jpg"), goodBytes.left(goodBytes.size() / 2));
    // Scan 0 is repeated 600 times, so the file holds more scans than the 500 that the message
    // names.
    const QString bomb = file(QStringLiteral("bomb.jpg"), repeatScan(makeJpeg({64, 48, 3, 90, true, 0}), 0, 600));
    GifParams gifParams;
    gifParams.frames.push_back(diagonalFrame(40, 30, 4));
    const QByteArray gifBytes = makeGif(gifParams);
    const QString halfGif = file(QStringLiteral("half.gif"), gifBytes.left(gifBytes.size() / 2));
    // The first 13 + 12 bytes are the GIF header, the screen descriptor and the four-entry colour
    // table, with no frame after them.
    const QString headerGif = file(QStringLiteral("header.gif"), gifBytes.left(13 + 12));
    // The detail strings are added after a newline to the base message for the picture that
    // failed.
    const QString cut = QStringLiteral("\nThe picture is cut off: the file ends before it does.");
    const QString scans = QStringLiteral("\nThe picture has more than 500 scans.");

    // clang-format off
    QTest::newRow("no boot logo")                  << QString() << QString() << QString() << QString() << false << "Please select logo first";
    QTest::newRow("120000 bytes pass the size")    << exact << QString() << QString() << QString() << true << "Logo meets requirements";
    QTest::newRow("120001 bytes fail the size")    << over << QString() << QString() << QString() << false << "Logo size cannot be greater than 120kb";
    QTest::newRow("size checked before decoding")  << overNotJpeg << QString() << QString() << QString() << false << "Logo size cannot be greater than 120kb";
    QTest::newRow("boot not a JPEG")               << text << QString() << QString() << QString() << false << "Boot logo is abnormal";
    QTest::newRow("boot missing")                  << missing << QString() << QString() << QString() << false << "Boot logo is abnormal";
    // Widths are rounded down to even, so 801 is checked as 800 and passes, 802 goes over the
    // 800-pixel limit, and 1 becomes 0 and fails.
    QTest::newRow("801 wide rounds down to 800")   << jpeg("w801.jpg", 801, 16) << QString() << QString() << QString() << true << "Logo meets requirements";
    QTest::newRow("802 wide is too wide")          << jpeg("w802.jpg", 802, 16) << QString() << QString() << QString() << false << kTooBig;
    QTest::newRow("800 x 601 is too high")         << jpeg("h601.jpg", 800, 601) << QString() << QString() << QString() << false << kTooBig;
    QTest::newRow("1 wide rounds down to 0")       << jpeg("w1.jpg", 1, 16) << QString() << QString() << QString() << false << kTooBig;
    QTest::newRow("greyscale boot logo passes")    << jpeg("grey.jpg", 64, 48, 1) << QString() << QString() << QString() << true << "Logo meets requirements";
    QTest::newRow("CMYK boot logo passes")         << jpeg("cmyk.jpg", 64, 48, 4) << QString() << QString() << QString() << true << "Logo meets requirements";
    // These rows show which picture the "abnormal" messages name: "Channel" for the loss column
    // and "Blind" for the blind column.
    QTest::newRow("PNG named .gif as loss logo")   << good << QString() << png << QString() << false << "Channel logo is abnormal";
    QTest::newRow("PNG named .gif as blind logo")  << good << QString() << QString() << png << false << "Blind logo is abnormal";
    // Read together, rows 172 to 174 give the order boot, loss, shutdown, blind: the first failing
    // picture in that order decides the message.
    QTest::newRow("boot checked before the rest")  << text << text << png << png << false << "Boot logo is abnormal";
    QTest::newRow("loss checked before shutdown")  << good << text << png << QString() << false << "Channel logo is abnormal";
    QTest::newRow("shutdown not a JPEG")           << good << text << goodGif << png << false << "Shutdown logo is abnormal";
    // The shutdown picture is not held to the boot logo's 800 x 600 bound, since 1920 x 1080
    // passes.
    QTest::newRow("1920 x 1080 shutdown passes")   << good << jpeg("fullhd.jpg", 1920, 1080) << QString() << QString() << true << "Logo meets requirements";
    // Empty columns are skipped, and these rows fill all four columns with good pictures.
    QTest::newRow("all four pictures pass")        << good << good << goodGif << goodGif << true << "Logo meets requirements";
    // A truncated JPEG or GIF gets the picture's abnormal message followed by the cut-off detail.
    QTest::newRow("half a boot logo")              << cutJpeg << QString() << QString() << QString() << false << "Boot logo is abnormal" + cut;
    QTest::newRow("half a loss logo")              << good << QString() << halfGif << QString() << false << "Channel logo is abnormal" + cut;
    QTest::newRow("header-only blind logo")        << good << QString() << QString() << headerGif << false << "Blind logo is abnormal" + cut;
    QTest::newRow("scan bomb as shutdown logo")    << good << bomb << QString() << QString() << false << "Shutdown logo is abnormal" + scans;
    // clang-format on
}

void LogoPicturesTest::checkOrderAndMessages()
{
    QFETCH(QString, boot);
    QFETCH(QString, close);
    QFETCH(QString, loss);
    QFETCH(QString, blind);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    // The braces fill the boot, shutdown, loss and blind pictures in that order. The second
    // argument is the type; type 0 gives a message on success too.
    const LogoCheckResult result = checkBootLogo({boot, close, loss, blind}, 0);
    QCOMPARE(result.message, message);
    QCOMPARE(result.ok, ok);
}

void LogoPicturesTest::passMessageDependsOnType()
{
    // Only the boot and loss pictures are given; the empty ones are skipped.
    const LogoPictures pictures{jpeg(QStringLiteral("t.jpg"), 32, 32), {}, gif(QStringLiteral("t.gif")), {}};
    // With type 1 a pass leaves the message empty.
    const LogoCheckResult silent = checkBootLogo(pictures, 1);
    QVERIFY(silent.ok);
    QVERIFY(silent.message.isEmpty());
    // A failure under type 1 still reports the same message as under type 0.
    const LogoCheckResult failing = checkBootLogo({m_dir.filePath(QStringLiteral("none.jpg")), {}, {}, {}}, 1);
    QCOMPARE(failing.message, QStringLiteral("Boot logo is abnormal"));
}

void LogoPicturesTest::jpegReader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<PictureFault>("fault");

    JpegParams params;
    // The odd width of 33 exercises the rounding down to 32.
    params.width = 33;
    params.height = 20;
    const QByteArray colour = makeJpeg(params);
    params.progressive = true;
    const QByteArray progressive = makeJpeg(params);
    // Corrupt: a 12-bit precision in the frame header is a fatal error for an 8-bit library.
    QByteArray precision = colour;
    const qsizetype sof = precision.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    // Offset 4 from the SOF0 marker skips the marker and the two length bytes, landing on the
    // sample precision.
    precision[sof + 4] = char(12);
    // A Huffman table that claims more codes than exist is fatal too.
    QByteArray huffman = colour;
    const qsizetype dht = huffman.indexOf("\xFF\xC4");
    QVERIFY(dht > 0);
    for (int i = 0; i < 16; ++i)
        huffman[dht + 5 + i] = char(0xFF);
    const qsizetype sos = scanStart(colour, 0);
    // Cuts the file right after the first SOS header, so the scan has no data at all.
    const QByteArray headerOnly = colour.left(sos + 2 + (uchar(colour.at(sos + 2)) << 8 | uchar(colour.at(sos + 3))));
    // A scan repeated within the limit over a large picture: every repeat decodes all of its
    // 65,536 luma blocks, and the work bound stops it long before the scan limit does.
    JpegParams large;
    // 2048 / 8 = 256 blocks per side, which gives 256 x 256 = 65,536 luma blocks per scan.
    large.width = 2048;
    large.height = 2048;
    large.seed = 0;
    large.progressive = true;
    // Scan 1 is repeated 200 times, which stays under the 500-scan limit, so only the work bound
    // can reject this file.
    const QByteArray overworked = repeatScan(makeJpeg(large), 1, 200);

    const auto ok = PictureFault::None;
    const auto cut = PictureFault::EndsEarly;
    // clang-format off
    QTest::newRow("colour, odd width rounded down")  << colour << true << 32 << 20 << ok;
    QTest::newRow("progressive")                     << progressive << true << 32 << 20 << ok;
    QTest::newRow("scan repeated 100 times")         << repeatScan(progressive, 0, 100) << true << 32 << 20 << ok;
    QTest::newRow("cut in the scan data")            << colour.left(colour.size() - 40) << false << 0 << 0 << cut;
    QTest::newRow("cut before the end marker")       << colour.left(colour.size() - 2) << false << 0 << 0 << cut;
    QTest::newRow("progressive cut between scans")   << progressive.left(scanStart(progressive, 4)) << false << 0 << 0 << cut;
    QTest::newRow("headers only, up to the scan")    << headerOnly << false << 0 << 0 << cut;
    QTest::newRow("cut in the headers")              << colour.left(100) << false << 0 << 0 << cut;
    // An empty input is reported as ending early, not as the wrong format.
    QTest::newRow("empty")                           << QByteArray() << false << 0 << 0 << cut;
    QTest::newRow("only SOI")                        << QByteArray("\xFF\xD8", 2) << false << 0 << 0 << cut;
    // Only the signature is given, and it is not a JPEG one, so this row expects the wrong-format
    // fault.
    QTest::newRow("not a JPEG")                      << QByteArray("GIF89a") << false << 0 << 0 << PictureFault::WrongFormat;
    QTest::newRow("bad precision")                   << precision << false << 0 << 0 << PictureFault::Damaged;
    QTest::newRow("bad Huffman table")               << huffman << false << 0 << 0 << PictureFault::Damaged;
    // 600 repeats give 601 copies of the scan, which is past the 500-scan limit.
    QTest::newRow("scan repeated 600 times")         << repeatScan(progressive, 0, 600) << false << 0 << 0 << PictureFault::TooManyScans;
    QTest::newRow("scans decode 32 times over")      << overworked << false << 0 << 0 << PictureFault::TooMuchWork;
    // clang-format on
}

void LogoPicturesTest::jpegReader()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, decodes);
    PictureFault fault = PictureFault::None, countedFault = PictureFault::None;
    // The arguments are the pixel format, the cap on pixels kept, the mode, and an out-parameter
    // that receives the fault.
    const auto picture = readJpegBytes(data, PixelRgb555, kMaxKeptPixels, DecodeMode::KeepPixels, &fault);
    // The check's mode keeps no pixels and must reach the same verdict and dimensions.
    const auto counted = readJpegBytes(data, PixelRgb555, kMaxKeptPixels, DecodeMode::CountOnly, &countedFault);
    QCOMPARE(bool(picture), decodes);
    QCOMPARE(bool(counted), decodes);
    QTEST(fault, "fault");
    QTEST(countedFault, "fault");
    if (!picture)
        return;
    QTEST(int(picture->width), "width");
    QTEST(int(picture->height), "height");
    // The stride comes from the file's 33-pixel width (66 bytes), not from the rounded width.
    // Every decoding row here is 33 wide.
    QCOMPARE(picture->stride, 33 * 2);
    // The pixel buffer holds exactly one stride for each row.
    QCOMPARE(picture->pixels.size(), size_t(picture->stride) * size_t(picture->height));
    QCOMPARE(counted->width, picture->width);
    QCOMPARE(counted->height, picture->height);
    QCOMPARE(counted->stride, picture->stride);
    QVERIFY(counted->pixels.empty());
}

void LogoPicturesTest::jpegTooLargeIsRefusedBeforeDecoding()
{
    // A small picture whose frame header claims 65500 x 65500: refused without decoding
    // billions of made-up pixels.
    JpegParams params;
    // The default parameters give a small picture whose frame header is then rewritten.
    QByteArray data = makeJpeg(params);
    const qsizetype sof = data.indexOf("\xFF\xC0");
    // The frame header stores height at offset 5 and width at offset 7 from the marker, each as
    // two big-endian bytes. 0xFFDC is 65500.
    data[sof + 5] = char(0xFF);
    data[sof + 6] = char(0xDC);
    data[sof + 7] = char(0xFF);
    data[sof + 8] = char(0xDC);
    PictureFault fault = PictureFault::None;
    QVERIFY(!readJpegBytes(data, PixelRgb555, kMaxKeptPixels, DecodeMode::KeepPixels, &fault));
    QCOMPARE(fault, PictureFault::TooLarge);
}

void LogoPicturesTest::gifDecoder_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<PictureFault>("fault");

    GifParams plain;
    plain.frames.push_back(diagonalFrame(4, 4, 4));
    const QByteArray gif89 = makeGif(plain);

    GifParams v87 = plain;
    v87.version87 = true;
    // The screen is set to 2 x 2, but a version 87a file takes its size from the 4 x 4 frame.
    v87.width = 2; // an 87a file takes its first frame's size
    v87.height = 2;

    GifParams larger = plain;
    // The screen is only 2 x 3, yet the result is 4 x 4: a frame larger than the screen sets the
    // size.
    larger.width = 2;
    larger.height = 3;

    GifParams zeroFrame = plain;
    // A frame size of zero falls back to the screen size. Row 386 shows that a zero screen then
    // fails as damaged.
    zeroFrame.frames[0].width = 0; // takes the screen size
    zeroFrame.frames[0].height = 0;

    GifParams zeroEverything = zeroFrame;
    zeroEverything.width = 0;
    zeroEverything.height = 0;

    GifParams endEarly = plain;
    // Cutting the 16 pixels down to 12 lets the end code arrive after three rows of four.
    endEarly.frames[0].pixels.resize(12); // three rows of four, then the end code

    GifParams noEnd = plain;
    noEnd.frames[0].pixels.resize(12);
    // The same short frame without an end code also counts as ending early.
    noEnd.frames[0].endCode = false;

    GifParams bigCodes = plain;
    // 12 is the largest minimum code size accepted; 13 is damaged.
    bigCodes.frames[0].minCodeSize = 13;

    GifParams noTable = plain;
    // Without a global table, the frame needs its own table, otherwise the file is damaged (rows
    // 398 and 399).
    noTable.globalTable.clear();

    GifParams localTable = noTable;
    // Twelve bytes form four RGB entries, the same number of colours as the global table.
    localTable.frames[0].localTable = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    GifParams extras = plain;
    extras.loop = true;
    extras.comment = true;
    // Transparent index 2 and a delay of 10; these extensions must not stop the decode.
    extras.frames[0].transparent = 2;
    extras.frames[0].delay = 10;

    GifParams wideCodes = plain;
    // A minimum code size of 12 makes 4096 the clear code and 4097 the end code, with codes 13
    // bits wide.
    wideCodes.frames[0].minCodeSize = 12; // 13-bit codes, every code below 4096 a literal
    // The same frame with a code past the 4096-entry table right after the clear code.
    QByteArray beyondTable = makeGif(wideCodes);
    {
        // Finds the minimum code size byte, searching past the 13-byte header, the 12-byte table
        // and the 10-byte image descriptor.
        const qsizetype lzw = beyondTable.indexOf(char(12), 13 + 12 + 10);
        QVERIFY(lzw > 0);
        // Codes are packed starting from the lowest bit. The 13-bit clear code sits in bits 0 to
        // 12 and 5000 in bits 13 to 25, so both fit in four bytes. After a clear, 5000 is past
        // both the next free code and the 4096-entry table.
        const uint32_t codes = 4096u | 5000u << 13; // clear, then 5000 (26 bits)
        // A four-byte sub-block, then a zero-length terminator and the ';' trailer.
        const QByteArray block("\x04" + QByteArray(1, char(codes & 0xFF)) + char(codes >> 8 & 0xFF) +
                               char(codes >> 16 & 0xFF) + char(codes >> 24 & 0xFF) + '\0' + ';');
        // Keeps everything up to and including the code size byte, then replaces the original
        // frame data.
        beyondTable = beyondTable.left(lzw + 1) + block;
    }

    QByteArray badAnimation = makeGif(plain);
    // A NETSCAPE2.0 application block inserted before the frame, 19 bytes: introducer, label,
    // length 11, the name, a 3-byte sub-block whose first byte is 5, and a terminator. This
    // sub-block id is rejected as damaged.
    badAnimation.insert(13 + 12, QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x05\x00\x00\x00", 19));
    QByteArray otherApplication = makeGif(plain);
    // The same layout under another 11-byte application name; it is skipped and the frame decodes.
    otherApplication.insert(13 + 12, QByteArray("\x21\xFF\x0BXMP DataXMP\x03\x05\x00\x00\x00", 19));
    QByteArray junkBeforeFrame = makeGif(plain);
    // A byte that starts no GIF block, placed where the first frame should be.
    junkBeforeFrame.insert(13 + 12, '\x55');
    QByteArray junkAfterFrame = makeGif(plain);
    // Drops the ';' trailer and appends junk. Once a complete frame has been read, the junk ends
    // the file and the decode succeeds.
    junkAfterFrame.chop(1);
    junkAfterFrame.append("\x55garbage");

    const auto ok = PictureFault::None;
    const auto cut = PictureFault::EndsEarly;
    const auto bad = PictureFault::Damaged;
    // clang-format off
    QTest::newRow("89a")                              << gif89 << true << 4 << 4 << ok;
    QTest::newRow("87a takes the first frame's size") << makeGif(v87) << true << 4 << 4 << ok;
    QTest::newRow("frame larger than the screen")     << makeGif(larger) << true << 4 << 4 << ok;
    QTest::newRow("zero frame takes the screen")      << makeGif(zeroFrame) << true << 4 << 4 << ok;
    QTest::newRow("zero frame and screen fails")      << makeGif(zeroEverything) << false << 0 << 0 << bad;
    // 13 bytes hold the header and screen descriptor but not the colour table they announce, and
    // 12 bytes stop inside the descriptor; both end early.
    QTest::newRow("cut after 13 bytes fails")         << gif89.left(13) << false << 0 << 0 << cut;
    QTest::newRow("cut after 12 bytes fails")         << gif89.left(12) << false << 0 << 0 << cut;
    QTest::newRow("cut in the frame data fails")      << gif89.left(gif89.size() - 4) << false << 0 << 0 << cut;
    QTest::newRow("cut before the trailer fails")     << gif89.left(gif89.size() - 1) << false << 0 << 0 << cut;
    QTest::newRow("empty fails")                      << QByteArray() << false << 0 << 0 << cut;
    QTest::newRow("PNG signature fails")              << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 18) << false << 0 << 0 << PictureFault::WrongFormat;
    QTest::newRow("end code before the last row")     << makeGif(endEarly) << false << 0 << 0 << cut;
    QTest::newRow("rows missing without end code")    << makeGif(noEnd) << false << 0 << 0 << cut;
    QTest::newRow("minimum code size above 12")       << makeGif(bigCodes) << false << 0 << 0 << bad;
    QTest::newRow("minimum code size 12")             << makeGif(wideCodes) << true << 4 << 4 << ok;
    QTest::newRow("code beyond the table fails")      << beyondTable << false << 0 << 0 << bad;
    QTest::newRow("no colour table at all")           << makeGif(noTable) << false << 0 << 0 << bad;
    QTest::newRow("local colour table only")          << makeGif(localTable) << true << 4 << 4 << ok;
    QTest::newRow("loop, comment, graphic control")   << makeGif(extras) << true << 4 << 4 << ok;
    QTest::newRow("unknown animation sub-block")      << badAnimation << false << 0 << 0 << bad;
    QTest::newRow("other application skipped")        << otherApplication << true << 4 << 4 << ok;
    QTest::newRow("junk before any frame fails")      << junkBeforeFrame << false << 0 << 0 << bad;
    QTest::newRow("junk after a frame ends the file") << junkAfterFrame << true << 4 << 4 << ok;
    // clang-format on
}

void LogoPicturesTest::gifDecoder()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, decodes);
    PictureFault fault = PictureFault::None, countedFault = PictureFault::None;
    // With no pixel format argument, as for JPEG; the other arguments match readJpegBytes.
    const auto picture = decodeGifBytes(data, kMaxKeptPixels, DecodeMode::KeepPixels, &fault);
    // The check's mode keeps no pixels and must reach the same verdict and dimensions.
    const auto counted = decodeGifBytes(data, kMaxKeptPixels, DecodeMode::CountOnly, &countedFault);
    QCOMPARE(bool(picture), decodes);
    QCOMPARE(bool(counted), decodes);
    QTEST(fault, "fault");
    QTEST(countedFault, "fault");
    if (!picture)
        return;
    QTEST(int(picture->width), "width");
    QTEST(int(picture->height), "height");
    // Rows are padded to a multiple of four bytes: width 4 gives 8, and width 3 gives (6 + 3) & ~3
    // = 8.
    QCOMPARE(picture->stride, (2 * picture->width + 3) & ~3);
    QCOMPARE(counted->width, picture->width);
    QCOMPARE(counted->height, picture->height);
    // Count-only mode must walk the same number of frames as the mode that keeps pixels.
    QCOMPARE(counted->framesDecoded, picture->framesDecoded);
    QVERIFY(counted->pixels.empty());
}

void LogoPicturesTest::gifInterlacedRowsLandInPlace()
{
    // Row y has colour y % 4; the stream holds the rows in pass order.
    const int width = 3, height = 11;
    GifParams params;
    params.width = width;
    params.height = height;
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.interlaced = true;
    // The four interlace passes start at rows 0, 4, 2 and 1, stepping by 8, 8, 4 and 2. For 11
    // rows the stream order is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            for (int x = 0; x < width; ++x)
                frame.pixels.push_back(uint8_t(y % 4));
    params.frames.push_back(frame);
    const auto picture = decodeGifBytes(makeGif(params));
    QVERIFY(picture);
    // The colour the decoder gives for table entries 0 to 3, in 15-bit form.
    const uint16_t colours[] = {rgb555(0, 0, 0), rgb555(255, 0, 0), rgb555(0, 255, 0), rgb555(0, 0, 255)};
    for (int y = 0; y < height; ++y)
        QCOMPARE(pixelAt(*picture, 1, y), colours[y % 4]);
}

void LogoPicturesTest::gifAnimatedDecodesEveryFrame()
{
    GifParams params;
    params.loop = true;
    params.frames.push_back(diagonalFrame(4, 4, 4));
    // A 2 x 2 frame placed at (2, 2) in the 4 x 4 screen, with every pixel set to entry 3.
    GifFrame second = diagonalFrame(2, 2, 4);
    second.left = 2;
    second.top = 2;
    second.delay = 20;
    second.pixels = {3, 3, 3, 3};
    params.frames.push_back(second);
    const QByteArray data = makeGif(params);
    const auto picture = decodeGifBytes(data);
    QVERIFY(picture);
    QCOMPARE(picture->framesDecoded, 2);
    // (0, 0) keeps the first frame's entry 0, while (3, 3) takes the second frame's blue. The
    // result is the screen after both frames are drawn.
    QCOMPARE(pixelAt(*picture, 0, 0), rgb555(0, 0, 0));
    QCOMPARE(pixelAt(*picture, 3, 3), rgb555(0, 0, 255));

    // A broken second frame fails the file: every frame is decoded.
    GifParams broken = params;
    // Two of the second frame's four pixels; this must fail the whole file.
    broken.frames[1].pixels.resize(2);
    QVERIFY(!decodeGifBytes(makeGif(broken)));
}

void LogoPicturesTest::gifHugeScreenKeepsNoPixels()
{
    // 65535 x 65535 with one tiny frame: the check passes on the dimensions without the
    // decoder asking for eight gigabytes.
    GifParams params;
    // At two bytes per pixel the full screen would need about 8.6 billion bytes, far above
    // kMaxKeptPixels. The decoder keeps the size but no pixel buffer.
    params.width = 65535;
    params.height = 65535;
    params.frames.push_back(diagonalFrame(4, 4, 4));
    const auto picture = decodeGifBytes(makeGif(params));
    QVERIFY(picture);
    QCOMPARE(picture->width, 65535);
    QCOMPARE(picture->height, 65535);
    QVERIFY(picture->pixels.empty());
}

void LogoPicturesTest::gifStreamingInPiecesGivesTheSamePicture()
{
    GifParams params;
    params.loop = true;
    params.comment = true;
    // A 40 x 30 frame with a 48-byte local table, which is 16 entries, every byte 0x40.
    GifFrame frame = diagonalFrame(40, 30, 16);
    frame.localTable.assign(48, 0x40);
    params.frames.push_back(frame);
    const QByteArray data = makeGif(params);
    const auto whole = decodeGifBytes(data);
    QVERIFY(whole);
    // Pieces of 1 byte split every field, 7 bytes fall at uneven offsets, and 256 bytes is longer
    // than any sub-block. Each must give the same pixels as the whole buffer.
    for (size_t piece : {size_t(1), size_t(7), size_t(256)}) {
        GifDecoder decoder;
        for (qsizetype at = 0; at < data.size(); at += qsizetype(piece)) {
            // The last piece is shorter when the size does not divide evenly.
            const size_t n = std::min(piece, size_t(data.size() - at));
            // feed returns false as soon as the bytes seen so far cannot form a valid GIF.
            QVERIFY(decoder.feed(reinterpret_cast<const uint8_t *>(data.constData() + at), n));
        }
        // The picture is only produced once all the bytes have been fed.
        const auto streamed = decoder.finish();
        QVERIFY(streamed);
        QCOMPARE(streamed->pixels, whole->pixels);
    }
}

void LogoPicturesTest::gifRealLzwAgreesWithGiflib()
{
#ifndef QUILLON_HAVE_GIFLIB
    QSKIP("giflib (libgif-dev) is not installed");
#else
    // giflib's encoder uses the whole table: code sizes grow to 12 bits, long strings repeat
    // and the table fills up, all of which the literal-only fixtures never reach.
    const int width = 301, height = 157;
    const QString path = m_dir.filePath(QStringLiteral("giflib.gif"));
    int error = 0;
    // With false, giflib creates or overwrites the file instead of failing when it already exists.
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    QVERIFY(gif);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    // An 8-bit colour resolution with background entry 0; the 256-entry map becomes the global
    // table.
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    std::mt19937 random(5);
    std::vector<GifPixelType> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = GifPixelType(y < 60 ? (x / 9 + y / 5) & 0xFF : random() % 256);
    // One full-screen frame, not interlaced, with no local table, so the global map applies.
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y)
        EGifPutLine(gif, pixels.data() + size_t(y) * width, width);
    GifFreeMapObject(map);
    // Closing writes the trailer and flushes the file; anything other than GIF_OK leaves it unfit
    // to decode.
    QCOMPARE(EGifCloseFile(gif, &error), GIF_OK);

    const auto picture = decodeGif(path);
    QVERIFY(picture);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const GifColorType &c = colours[pixels[size_t(y) * width + x]];
            // QFAIL stops at the first differing pixel and names its coordinates in the message.
            if (pixelAt(*picture, x, y) != rgb555(c.Red, c.Green, c.Blue))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
        }
    }
#endif
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(LogoPicturesTest)
#include "tst_logo_pictures.moc"
