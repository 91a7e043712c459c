// libFuzzer target: the factory-record server's reply, as the upload judges it.

#include "oemid/RecordUpload.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    const int verdict = quillon::oemid::replyVerdict(reply);
    if (verdict != 1 && verdict != 0 && verdict != -3)
        __builtin_trap();
    return 0;
}
