/*
 * Bridges the OEMID reader and writer into the upgrade run: a source read beside the program
 * becomes a plain status, error and OEMID, and a step becomes a hook the run calls for each
 * device.
 */
#include "upgrade/UpgradeOemid.h"

#include "oemid/FactoryRecords.h"
#include "oemid/OemidSource.h"
#include "oemid/OemidWriter.h"
#include "platform/Platform.h"

namespace quillon::upgrade {

OemidSource readUpgradeOemidSource(TabKind tab)
{
    oemid::OemidSource source;
    source.read(platform::programDir(), tab);
    return sourceState(source);
}

OemidSource sourceState(const oemid::OemidSource &source)
{
    OemidSource result;
    result.status = source.status();
    result.error = source.error().toLocal8Bit();
    result.oemid = source.currentOemid();
    return result;
}

std::function<bool(device::RowAccess &, DEV_INFO &, QString *)> makeOemidProvision(const OemidStep &step)
{
    const QString programDir = platform::programDir();
    // The record folders must exist before the first device of the run is recorded.
    oemid::prepareRecordDirs(programDir);
    // The hook captures the step and program folder by value, so it stays valid after the step
    // passed here is gone, and it builds a fresh context for every device it provisions.
    return [step, programDir](device::RowAccess &rows, DEV_INFO &job, QString *note) {
        oemid::ProvisionContext ctx;
        ctx.rows = &rows;
        ctx.tab = step.tab;
        ctx.currentOemid = step.currentOemid;
        ctx.allowRepeat = step.allowRepeat;
        ctx.programDir = programDir;
        ctx.resultText = note;
        return oemid::provisionDevice(ctx, &job);
    };
}

} // namespace quillon::upgrade
