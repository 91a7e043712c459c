// libFuzzer target: a daily line log as line mode reads it back at its start.

#include "run/LineLog.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList notes;
    const QList<quillon::run::LineEntry> entries = quillon::run::parseLineLog(bytes, &notes);
    // Every entry read comes from a whole line and names a device; written again, it reads back.
    for (const quillon::run::LineEntry &entry : entries) {
        if (entry.mac.isEmpty())
            __builtin_trap();
        const QList<quillon::run::LineEntry> again =
            quillon::run::parseLineLog(quillon::run::lineEntryJson(entry), nullptr);
        if (again.size() != 1 || again.first().mac != entry.mac || again.first().done != entry.done)
            __builtin_trap();
    }
    if (entries.size() > bytes.count('\n'))
        __builtin_trap();
    return 0;
}
