// libFuzzer target: the upgrade program archive (zziplib's directory walk, the size check,
// the unpacking with its entry-name check) and the InstallDesc read of what it unpacked.

#include "FuzzFiles.h"
#include "platform/FileChecks.h"
#include "platform/WorkFolder.h"
#include "upgrade/ProgramArchive.h"

#include <cstddef>
#include <cstdint>

using namespace quillon::upgrade;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = fuzzing::inputFile("program.bin", data, size);
    const QString target = fuzzing::scratch().filePath(QStringLiteral("Temp"));
    QDir().mkpath(target);
    // A small bound keeps every run short; the size check is what is exercised.
    ExtractSizes sizes;
    if (extractArchive(archive, target, &sizes, qint64(1) << 20) == ExtractOk) {
        if (const auto desc = quillon::platform::readRegularFile(target + QStringLiteral("/InstallDesc"), 1 << 20))
            (void)installHardwareFromText(*desc);
    }
    // Whatever was unpacked stays below the target folder.
    if (QFileInfo::exists(fuzzing::scratch().filePath(QStringLiteral("escaped"))))
        __builtin_trap();
    quillon::platform::emptyWorkFolder(target);
    return 0;
}
