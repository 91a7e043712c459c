// libFuzzer target: reading "Hardware" from an InstallDesc text (jsoncpp with comments).

#include "upgrade/ProgramArchive.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString hardware =
        quillon::upgrade::installHardwareFromText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (hardware.size() > 63)
        __builtin_trap();
    return 0;
}
