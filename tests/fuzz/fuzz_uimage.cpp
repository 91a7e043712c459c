// libFuzzer target: the U-Boot image header reader. The size and both CRCs are mended first
// (unless the first byte says not to), so every header field is reached.

#include "logo/ByteWriter.h"
#include "logo/UImageHeader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

using namespace quillon::logo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool mend = data[0] & 1;
    QByteArray image(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (mend && image.size() >= uimage::kHeaderSize) {
        const qsizetype payload = image.size() - uimage::kHeaderSize;
        ByteWriter out(image);
        out.patchBe32(0, uimage::kMagic);
        out.patchBe32(12, uint32_t(payload));
        out.patchBe32(24, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(image.constData() + uimage::kHeaderSize),
                                         uInt(payload))));
        out.patchBe32(4, 0);
        out.patchBe32(4, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(image.constData()), uimage::kHeaderSize)));
    }
    QString error;
    const auto header = readUImage(image, &error);
    if (!header && error.isEmpty())
        __builtin_trap();
    // What is read back is what makeUImage writes for that payload and those fields.
    if (header && makeUImage(image.mid(uimage::kHeaderSize), header->load, header->entry, header->time).mid(8, 20) !=
                      image.mid(8, 20))
        __builtin_trap();
    return 0;
}
