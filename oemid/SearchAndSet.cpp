#include "oemid/SearchAndSet.h"

#include "device/IpChange.h"
#include "oemid/OemidPolicy.h"

namespace quillon::oemid {

device::DeviceOutcome searchAndSetRow(device::RowAccess &rows, int row, const SearchAndSetOptions &options)
{
    using device::OutcomeKind;
    using device::RunStage;
    const TabKind tab = TabKind::Oemid;
    device::DeviceOutcome outcome;
    outcome.tab = tab;
    outcome.row = row;
    outcome.started = QDateTime::currentDateTimeUtc();
    DEV_INFO job;
    if (!rows.ReadRowRecord(row, 0, &job)) {
        outcome.ended = QDateTime::currentDateTimeUtc();
        return outcome;
    }
    outcome.device = device::identityOf(job);
    // Each ending names its kind and the text the row shows last.
    auto end = [&](OutcomeKind kind, const QString &text) {
        outcome.kind = kind;
        if (!text.isEmpty())
            outcome.statusText = text;
        outcome.ended = QDateTime::currentDateTimeUtc();
        return outcome;
    };
    auto describe = [&rows, row](const QString &text) {
        rows.SetCellText(row, oemidResultColumn(tab), text);
        return text;
    };

    if (options.modifyIp) {
        outcome.stage = RunStage::IpChange;
        if (device::ModifyIP(rows, tab, row, 1, options.ipStartIndex) < 1)
            return end(OutcomeKind::IpChangeFailed, {}); // the IP change wrote its own failure text
        outcome.statusText = describe(tabText(tab, "set IP success"));
        if (!rows.ReadRowRecord(row, 0, &job))
            return end(OutcomeKind::Skipped, {});
        outcome.device.ip = device::identityOf(job).ip;
    }

    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = tab;
    ctx.currentOemid = options.currentOemid;
    ctx.allowRepeat = options.allowRepeat;
    ctx.programDir = options.programDir;
    ctx.inform = options.inform;
    ctx.now = options.now;
    ctx.resultText = &outcome.oemidText;
    int32_t loginError = 0;
    ctx.loginError = &loginError;
    bool otherDevice = false;
    ctx.otherDevice = &otherDevice;

    outcome.stage = RunStage::Login;
    bool loggedIn = false;
    const QString value = readDeviceOemid(ctx, &job, &loggedIn);
    if (loggedIn)
        device::takeLoginInfo(&outcome.device, job);
    if (otherDevice)
        return end(OutcomeKind::LoginFailed,
                   describe(tabText(tab, "Another device answered at this address; OEMID not written")));
    if (value == QLatin1String("err"))
        return end(loggedIn ? OutcomeKind::OemidStepFailed : OutcomeKind::LoginFailed,
                   describe(tabText(tab, "OEMID ERROR")));
    if (!loggedIn) {
        outcome.sdkCode = loginError;
        return end(OutcomeKind::LoginFailed, describe(tabText(tab, "dev login failed")));
    }
    OutcomeKind kind = OutcomeKind::Success;
    if (options.setOemid) {
        outcome.stage = RunStage::Oemid;
        if (value == QLatin1String("000") || options.allowRepeat) {
            if (writeDeviceOemid(ctx, job) != 1)
                kind = OutcomeKind::OemidStepFailed;
            outcome.statusText = outcome.oemidText;
        } else {
            kind = OutcomeKind::OemidStepFailed;
            outcome.statusText = describe(tabText(tab, "OEMID Repeat") + QLatin1Char('(') + value + QLatin1Char(')'));
            outcome.oemidText = outcome.statusText;
        }
    }
    if (options.setConfig) {
        outcome.stage = RunStage::ConfigImport;
        QString text;
        if (!switchToH264(rows, tab, job, &text) && kind == OutcomeKind::Success)
            kind = OutcomeKind::ConfigImportFailed;
        outcome.statusText = text;
    }
    if (kind == OutcomeKind::Success)
        outcome.stage = RunStage::Done;
    return end(kind, {});
}

} // namespace quillon::oemid
