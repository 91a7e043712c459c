#include "device/ConfigImport.h"

#include "device/TabPolicy.h"

#include "Vantry.h"
#include "platform/FileChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace quillon::device {

namespace {
constexpr int kMaxConfigSize = 131072; // the device's import buffer
constexpr int kImportWaitMs = 10000;
} // namespace

bool importSucceeded(int result)
{
    return result >= 0 || result == SDK_ERR_NEED_REBOOT;
}

int ImportDevConfig(RowAccess &rows, const QString &configPath, int32_t lLoginID, int nIndex)
{
    // Only the upgrade tab imports configurations.
    const int statusColumn = tabPolicy(TabKind::Upgrade).statusColumn;
    if (configPath.isEmpty())
        return 0;
    // Only a regular file: a FIFO or a device node would hold the worker for ever.
    QFile file;
    if (!platform::openRegularFile(file, configPath, std::numeric_limits<qint64>::max())) {
        if (QFileInfo::exists(configPath))
            rows.SetCellText(nIndex, statusColumn,
                             QCoreApplication::translate("ConfigImport", "ImportConfigFailed: not a regular file"));
        return -1;
    }
    // Read one byte past the limit: a file that does not fit is refused whole, never cut.
    const QByteArray data = file.read(kMaxConfigSize + 1);
    if (data.isEmpty())
        return 0;
    if (data.size() > kMaxConfigSize) {
        rows.SetCellText(nIndex, statusColumn,
                         QCoreApplication::translate("ConfigImport", "ImportConfigFailed: file larger than 128 KiB"));
        return -1;
    }
    const int32_t result = SdkSetDevConfig(lLoginID, SDK_CMD_CONFIG_IMPORT, -1, data.constData(),
                                           static_cast<uint32_t>(data.size()), kImportWaitMs);
    const bool ok = importSucceeded(result);
    rows.SetCellText(nIndex, statusColumn,
                     ok ? QCoreApplication::translate("ConfigImport", "ImportConfigSuccess")
                        : QCoreApplication::translate("ConfigImport", "ImportConfigFailed"));
    return result;
}

} // namespace quillon::device
