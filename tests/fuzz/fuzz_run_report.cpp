// libFuzzer target: the run report read back for a retry (--retry-failed), CSV with quoted
// fields or JSON. A report the reader accepts names failed devices by their MAC only.

#include "FuzzFiles.h"
#include "device/RunReport.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace quillon::device;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QSet<QString> macs;
    QString error;
    if (!failedMacsInReportText(bytes, QStringLiteral("report.csv"), &macs, &error) && error.isEmpty())
        __builtin_trap(); // a refusal always says why
    // The file path reads the same bytes the same way.
    QSet<QString> fromFile;
    QString fileError;
    const bool read = failedMacsInReport(fuzzing::inputFile("report.csv", data, size), &fromFile, &fileError);
    if (read != error.isEmpty() || (read && fromFile != macs))
        __builtin_trap();
    return 0;
}
