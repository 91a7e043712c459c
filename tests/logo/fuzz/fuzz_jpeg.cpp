// libFuzzer target: the JPEG reader (libjpeg with the fatal-error handler), every format code.

#include "logo/LogoPicture.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int format = data[0] % 3;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // A small pixel limit keeps each run short: made-up rows of a truncated file cost time.
    const auto picture = quillon::logo::readJpegBytes(bytes, format, int64_t(1) << 20);
    if (picture && picture->pixels.size() > size_t(picture->stride) * size_t(picture->height))
        __builtin_trap();
    return 0;
}
