// libFuzzer target: the streaming GIF decoder, fed in pieces whose size the input chooses.

#include "logo/LogoPicture.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Qt messages are silenced so that the decoder's warnings on broken input do not flood the
// fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets a piece size of 1 to 64 and is then dropped, so the GIF is split at
    // varying points. For example, a first byte of 70 gives pieces of 7 bytes.
    const size_t piece = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    quillon::logo::GifDecoder decoder(int64_t(1) << 20);
    for (size_t at = 0; at < size; at += piece)
        decoder.feed(data + at, std::min(piece, size - at));
    const auto picture = decoder.finish();
    // A decoded picture with pixels must hold exactly stride times height of them.
    if (picture && !picture->pixels.empty() &&
        picture->pixels.size() != size_t(picture->stride) * size_t(picture->height))
        __builtin_trap();
    return 0;
}
