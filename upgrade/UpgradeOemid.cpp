#include "upgrade/UpgradeOemid.h"

#include "oemid/FactoryRecords.h"
#include "oemid/OemidSource.h"
#include "oemid/OemidWriter.h"
#include "platform/Platform.h"

namespace quillon::upgrade {

OemidSource readUpgradeOemidSource()
{
    oemid::OemidSource source;
    source.read(platform::programDir(), TabKind::Upgrade);
    OemidSource result;
    result.status = source.status();
    result.error = source.error().toLocal8Bit();
    result.oemid = source.currentOemid();
    return result;
}

std::function<bool(device::RowAccess &, DEV_INFO &)> makeOemidProvision(const OemidStep &step)
{
    const QString oemid = step.currentOemid;
    const bool allowRepeat = step.allowRepeat;
    const QString programDir = platform::programDir();
    // The record folders must exist before the first device of the run is recorded.
    oemid::prepareRecordDirs(programDir);
    return [oemid, allowRepeat, programDir](device::RowAccess &rows, DEV_INFO &job) {
        oemid::ProvisionContext ctx;
        ctx.rows = &rows;
        ctx.tab = TabKind::Upgrade;
        ctx.currentOemid = oemid;
        ctx.allowRepeat = allowRepeat;
        ctx.programDir = programDir;
        ctx.notes = true; // the final upgrade text appends them
        return oemid::provisionDevice(ctx, &job);
    };
}

} // namespace quillon::upgrade
