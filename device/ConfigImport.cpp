#include "device/ConfigImport.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QFile>

namespace quillon::device {

namespace {
constexpr int kStatusColumn = 3;
constexpr int kMaxConfigSize = 131072; // the device's import buffer
constexpr int kImportWaitMs = 10000;
} // namespace

bool importSucceeded(int result)
{
    return result >= 0 || result == SDK_ERR_NEED_REBOOT;
}

int ImportDevConfig(RowAccess &rows, const QString &configPath, int32_t lLoginID, int nIndex)
{
    if (configPath.isEmpty())
        return 0;
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Read one byte past the limit: a file that does not fit is refused whole, never cut.
    const QByteArray data = file.read(kMaxConfigSize + 1);
    if (data.isEmpty())
        return 0;
    if (data.size() > kMaxConfigSize) {
        rows.SetCellText(nIndex, kStatusColumn,
                         QCoreApplication::translate("ConfigImport", "ImportConfigFailed: file larger than 128 KiB"));
        return -1;
    }
    const int32_t result = SdkSetDevConfig(lLoginID, SDK_CMD_CONFIG_IMPORT, -1, data.constData(),
                                           static_cast<uint32_t>(data.size()), kImportWaitMs);
    const bool ok = importSucceeded(result);
    rows.SetCellText(nIndex, kStatusColumn,
                     ok ? QCoreApplication::translate("ConfigImport", "ImportConfigSuccess")
                        : QCoreApplication::translate("ConfigImport", "ImportConfigFailed"));
    return result;
}

} // namespace quillon::device
