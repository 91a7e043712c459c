// libFuzzer target: the cramfs image reader. The size field and the CRC are mended first
// (unless the first byte says not to), so the fuzzer gets past them into the directories and
// the blocks.

#include "logo/ByteWriter.h"
#include "logo/CramfsWriter.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

using namespace quillon::logo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const bool mend = data[0] & 1;
    QByteArray image(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (mend && image.size() >= cramfs::kSuperblockSize) {
        image.resize((image.size() + cramfs::kBlockSize - 1) / cramfs::kBlockSize * cramfs::kBlockSize, '\0');
        ByteWriter out(image);
        out.patchLe32(0, cramfs::kMagic);
        out.patchLe32(4, uint32_t(image.size()));
        out.patchLe32(8, cramfs::kFlags);
        out.patchLe32(cramfs::kCrcOffset, 0);
        out.patchLe32(cramfs::kCrcOffset,
                      uint32_t(crc32(0, reinterpret_cast<const Bytef *>(image.constData()), uInt(image.size()))));
    }
    QList<CramfsEntry> entries;
    QString error;
    if (!readCramfsImage(image, &entries, &error) && error.isEmpty())
        __builtin_trap();
    return 0;
}
