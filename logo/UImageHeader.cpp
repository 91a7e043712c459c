#include "logo/UImageHeader.h"
#include "logo/FileWrite.h"

#include "logo/ByteWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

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

QByteArray makeUImage(const QByteArray &payload, uint32_t load, uint32_t entry, uint32_t time)
{
    QByteArray image;
    image.reserve(uimage::kHeaderSize + payload.size());
    ByteWriter out(image);
    out.putBe32(uimage::kMagic);
    out.putBe32(0); // header CRC, filled in last
    out.putBe32(time);
    out.putBe32(uint32_t(payload.size()));
    out.putBe32(load);
    out.putBe32(entry);
    out.putBe32(crcOf(payload.constData(), payload.size()));
    out.putByte(uimage::kOsLinux);
    out.putByte(uimage::kArchArm);
    out.putByte(uimage::kTypeKernel);
    out.putByte(uimage::kCompGzip);
    out.putFixedText("Linux", uimage::kNameSize);
    out.patchBe32(kHeaderCrcOffset, crcOf(image.constData(), uimage::kHeaderSize));
    out.putBytes(payload);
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
    QFile input(fsImagePath);
    if (!input.open(QIODevice::ReadOnly))
        return failed(text("cannot open %1: %2").arg(fsImagePath, input.errorString()));
    if (input.size() > uimage::kMaxPayload)
        return failed(text("%1 is larger than an image may be").arg(fsImagePath));
    const QByteArray payload = input.readAll();
    if (payload.size() != input.size())
        return failed(text("cannot read %1: %2").arg(fsImagePath, input.errorString()));
    // The header time is the filesystem image's modification time, so whoever sets that
    // (the package sets it from its inputs) makes the header reproducible.
    const uint32_t time = uint32_t(QFileInfo(fsImagePath).lastModified().toSecsSinceEpoch() & 0xFFFFFFFF);
    const QByteArray image = makeUImage(payload, load, entry, time);
    QString why;
    if (!writeWholeFile(outputFile, image, &why))
        return failed(why);
    return 0;
}

} // namespace quillon::logo
