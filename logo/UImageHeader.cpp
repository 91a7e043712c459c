#include "logo/UImageHeader.h"

#include "logo/ByteWriter.h"
#include "platform/FileChecks.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace quillon::logo {

namespace {
constexpr int kHeaderCrcOffset = 4;

uint32_t crcOf(const char *data, qsizetype size)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data), uInt(size)));
}

// Diagnostics for the trace and quillonctl; the operator sees the caller's status text.
QString text(const char *message)
{
    return QString::fromUtf8(message);
}
} // namespace

namespace {
// The 64 header bytes for a payload of this size and CRC: the header CRC goes in last, over
// the header with its own field zero.
QByteArray makeHeader(qint64 payloadSize, uint32_t payloadCrc, uint32_t load, uint32_t entry, uint32_t time)
{
    QByteArray header;
    header.reserve(uimage::kHeaderSize);
    ByteWriter out(header);
    out.putBe32(uimage::kMagic);
    out.putBe32(0); // header CRC, filled in last
    out.putBe32(time);
    out.putBe32(uint32_t(payloadSize));
    out.putBe32(load);
    out.putBe32(entry);
    out.putBe32(payloadCrc);
    out.putByte(uimage::kOsLinux);
    out.putByte(uimage::kArchArm);
    out.putByte(uimage::kTypeKernel);
    out.putByte(uimage::kCompGzip);
    out.putFixedText("Linux", uimage::kNameSize);
    out.patchBe32(kHeaderCrcOffset, crcOf(header.constData(), uimage::kHeaderSize));
    return header;
}
} // namespace

QByteArray makeUImage(const QByteArray &payload, uint32_t load, uint32_t entry, uint32_t time)
{
    QByteArray image = makeHeader(payload.size(), crcOf(payload.constData(), payload.size()), load, entry, time);
    image.append(payload);
    return image;
}

std::optional<UImageHeader> readUImage(const QByteArray &image, QString *error)
{
    auto failed = [error](const QString &why) -> std::optional<UImageHeader> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (image.size() < uimage::kHeaderSize)
        return failed(QStringLiteral("shorter than an image header"));
    UImageHeader h;
    h.magic = readBe32At(image, 0);
    h.headerCrc = readBe32At(image, 4);
    h.time = readBe32At(image, 8);
    h.dataSize = readBe32At(image, 12);
    h.load = readBe32At(image, 16);
    h.entry = readBe32At(image, 20);
    h.dataCrc = readBe32At(image, 24);
    h.os = uint8_t(image.at(28));
    h.arch = uint8_t(image.at(29));
    h.type = uint8_t(image.at(30));
    h.comp = uint8_t(image.at(31));
    h.name = image.mid(32, uimage::kNameSize);
    const qsizetype nul = h.name.indexOf('\0');
    if (nul >= 0)
        h.name.truncate(nul);
    if (h.magic != uimage::kMagic)
        return failed(QStringLiteral("bad magic"));
    QByteArray header = image.left(uimage::kHeaderSize);
    ByteWriter(header).patchBe32(kHeaderCrcOffset, 0);
    if (crcOf(header.constData(), header.size()) != h.headerCrc)
        return failed(QStringLiteral("header CRC mismatch"));
    if (qint64(h.dataSize) != image.size() - uimage::kHeaderSize)
        return failed(QStringLiteral("data size differs from the payload"));
    if (crcOf(image.constData() + uimage::kHeaderSize, h.dataSize) != h.dataCrc)
        return failed(QStringLiteral("data CRC mismatch"));
    return h;
}

int writeUImage(const QString &fsImagePath, const QString &outputFile, uint32_t load, uint32_t entry, QString *error)
{
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    const QString refusal = platform::outputPathRefusal(outputFile);
    if (!refusal.isEmpty())
        return failed(refusal);
    // Only a regular file is wrapped: a FIFO or /dev/zero would be read for ever.
    QFile input;
    QString why;
    if (!platform::openRegularFile(input, fsImagePath, uimage::kMaxPayload, &why))
        return failed(why);
    const qint64 size = input.size();
    // The header time is the filesystem image's modification time, so whoever sets that
    // (the package sets it from its inputs) makes the header reproducible.
    const uint32_t time = uint32_t(QFileInfo(fsImagePath).lastModified().toSecsSinceEpoch() & 0xFFFFFFFF);

    // One pass: the payload is copied behind a zero header while its CRC is taken, then the
    // header goes in front. Written through a ".part" file renamed into place, without a sync.
    const QString partial = outputFile + QStringLiteral(".part");
    // A new file of our own: whatever sits under the ".part" name (a link too) goes first.
    QFile::remove(partial);
    QFile output(partial);
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(text("cannot write %1: %2").arg(outputFile, output.errorString()));
    auto abandon = [&](const QString &why) {
        output.close();
        QFile::remove(partial);
        return failed(why);
    };
    if (output.write(QByteArray(uimage::kHeaderSize, '\0')) != uimage::kHeaderSize)
        return abandon(text("cannot write %1: %2").arg(outputFile, output.errorString()));
    std::vector<char> piece(256 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 copied = 0; copied < size;) {
        const qint64 n = input.read(piece.data(), std::min<qint64>(qint64(piece.size()), size - copied));
        if (n <= 0)
            return abandon(text("cannot read %1: %2").arg(fsImagePath, input.errorString()));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(piece.data()), uInt(n));
        if (output.write(piece.data(), n) != n)
            return abandon(text("cannot write %1: %2").arg(outputFile, output.errorString()));
        copied += n;
    }
    const QByteArray header = makeHeader(size, uint32_t(crc), load, entry, time);
    if (!output.seek(0) || output.write(header) != header.size() || !output.flush())
        return abandon(text("cannot write %1: %2").arg(outputFile, output.errorString()));
    output.close();
    QFile::remove(outputFile);
    if (!QFile::rename(partial, outputFile)) {
        QFile::remove(partial);
        return failed(text("cannot write %1").arg(outputFile));
    }
    return 0;
}

} // namespace quillon::logo
