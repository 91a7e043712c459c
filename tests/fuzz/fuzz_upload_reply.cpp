// libFuzzer target: the factory-record server's reply, as the upload reads it: whether the
// bytes so far are a whole reply, and what a reply says of the record.

#include "oemid/HttpsClient.h"
#include "oemid/RecordUpload.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    // Prefixes too, as the reply arrives piece by piece.
    for (qsizetype n = 0; n <= reply.size(); n += 1 + n / 8)
        (void)quillon::oemid::HttpsClient::replyComplete(reply.left(n));
    const int verdict = quillon::oemid::replyVerdict(reply);
    if (verdict != 1 && verdict != 0 && verdict != -3)
        __builtin_trap();
    return 0;
}
