#include "oemid/SearchAndSet.h"

#include "device/IpChange.h"
#include "oemid/OemidPolicy.h"

namespace quillon::oemid {
namespace {
constexpr int kDescribeColumn = 2;
}

void searchAndSetRow(device::RowAccess &rows, int row, const SearchAndSetOptions &options)
{
    const TabKind tab = TabKind::Oemid;
    if (options.modifyIp) {
        if (device::ModifyIP(rows, tab, row, 1, options.ipStartIndex) < 1)
            return; // the IP change wrote its own failure text
        rows.SetCellText(row, kDescribeColumn, tabText(tab, "set IP success"));
    }
    DEV_INFO job;
    if (!rows.ReadRowRecord(row, 0, &job))
        return;

    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = tab;
    ctx.currentOemid = options.currentOemid;
    ctx.allowRepeat = options.allowRepeat;
    ctx.programDir = options.programDir;
    ctx.inform = options.inform;
    ctx.now = options.now;

    bool loggedIn = false;
    const QString value = readDeviceOemid(ctx, &job, &loggedIn);
    if (value == QLatin1String("err")) {
        rows.SetCellText(row, kDescribeColumn, tabText(tab, "OEMID ERROR"));
        return;
    }
    if (!loggedIn) {
        rows.SetCellText(row, kDescribeColumn, tabText(tab, "dev login failed"));
        return;
    }
    if (options.setOemid) {
        if (value == QLatin1String("000") || options.allowRepeat)
            writeDeviceOemid(ctx, job);
        else
            rows.SetCellText(row, kDescribeColumn,
                             tabText(tab, "OEMID Repeat") + QLatin1Char('(') + value + QLatin1Char(')'));
    }
    if (options.setConfig)
        switchToH264(rows, tab, job);
}

} // namespace quillon::oemid
