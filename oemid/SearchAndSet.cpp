/*
 * Builds one row's DeviceOutcome from its steps: it reads the row's record, then, as the options
 * ask, changes the device's IP, logs in and reads the OEMID, writes the OEMID and switches the
 * config. Each step sets the outcome's stage before it runs, and StepRows writes each step's text
 * into the row's result cells and into the outcome. The local end lambda closes every return made
 * after the record is read. cancelSearchAndSetRow builds the same kind of outcome but does no
 * device step, and marks the row Cancelled.
 */
#include "oemid/SearchAndSet.h"

#include "device/IpChange.h"
#include "device/StepRows.h"
#include "oemid/OemidPolicy.h"

namespace quillon::oemid {

device::DeviceOutcome searchAndSetRow(device::RowAccess &tableRows, int row, const SearchAndSetOptions &options)
{
    using device::OutcomeKind;
    using device::RunStage;
    const TabKind tab = TabKind::Oemid;
    device::DeviceOutcome outcome;
    outcome.tab = tab;
    outcome.row = row;
    outcome.started = QDateTime::currentDateTimeUtc();
    // Every text the steps write into the row's result cells is the outcome's last text.
    device::StepRows rows(tableRows, outcome, device::resultColumns(tab));
    DEV_INFO job;
    // A row whose record cannot be read returns at once with only tab, row and times set; no
    // ending is written through rows.end.
    if (!rows.ReadRowRecord(row, 0, &job)) {
        outcome.ended = QDateTime::currentDateTimeUtc();
        return outcome;
    }
    outcome.device = device::identityOf(job);
    // Each ending names its kind and SDK code, and the row's text when it writes one: the
    // outcome's text is the row's last.
    auto end = [&](OutcomeKind kind, int32_t sdkCode = 0, const QString &text = {}) {
        rows.end(kind, sdkCode, text);
        outcome.ended = QDateTime::currentDateTimeUtc();
        return outcome;
    };

    if (options.modifyIp) {
        outcome.stage = RunStage::IpChange;
        int32_t refused = 0;
        // A result below 1 is a failed IP change, and `refused` carries its SDK code into the
        // outcome; 1 is the change type and ipStartIndex the configured start.
        if (device::ModifyIP(rows, tab, row, 1, options.ipStartIndex, &refused) < 1)
            return end(OutcomeKind::IpChangeFailed, refused); // the IP change wrote its own failure text
        rows.setText(tabText(tab, "set IP success"));
        // The record is read again because the IP change rewrote the row; only the new IP replaces
        // the identity read before, and a failed reread ends the row Skipped.
        if (!rows.ReadRowRecord(row, 0, &job))
            return end(OutcomeKind::Skipped);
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
    // The OEMID steps write their result text straight into outcome.oemidText through this
    // pointer; ctx lives only within this call, as outcome does.
    ctx.resultText = &outcome.oemidText;

    outcome.stage = RunStage::Login;
    const OemidRead read = readDeviceOemid(ctx, &job);
    // Login details are taken whenever the device answered, even when it then turns out to be
    // another device or its OEMID reads in error.
    if (read.reached())
        device::takeLoginInfo(&outcome.device, job);
    if (read.kind == OemidRead::Kind::OtherDevice)
        return end(OutcomeKind::LoginFailed, 0,
                   tabText(tab, "Another device answered at this address; OEMID not written"));
    if (!read.reached())
        return end(OutcomeKind::LoginFailed, read.code, tabText(tab, "dev login failed"));
    if (isReadError(tab, read))
        return end(OutcomeKind::OemidStepFailed, 0, tabText(tab, "OEMID ERROR"));
    OutcomeKind kind = OutcomeKind::Success;
    if (options.setOemid) {
        outcome.stage = RunStage::Oemid;
        // A write goes ahead only when no OEMID was read or repeats are allowed; otherwise the row
        // shows the repeat text and the step counts as failed without touching the device.
        if (read.kind == OemidRead::Kind::None || options.allowRepeat) {
            if (writeDeviceOemid(ctx, job) != 1)
                kind = OutcomeKind::OemidStepFailed;
        } else {
            kind = OutcomeKind::OemidStepFailed;
            outcome.oemidText = repeatText(tab, read);
            rows.setText(outcome.oemidText);
        }
    }
    if (options.setConfig) {
        outcome.stage = RunStage::ConfigImport;
        // The config switch still runs after a failed OEMID step, but it only changes the kind
        // when nothing failed before, so the first failure is the one reported.
        if (!switchToH264(rows, tab, job) && kind == OutcomeKind::Success)
            kind = OutcomeKind::ConfigImportFailed;
    }
    // On failure the stage stays at the last step tried, e.g. Oemid when the write failed and no
    // config switch was asked.
    if (kind == OutcomeKind::Success)
        outcome.stage = RunStage::Done;
    // No text is passed, so the row keeps the last text a step wrote; outcome.sdkCode keeps
    // whatever code the steps stored.
    return end(kind, outcome.sdkCode);
}

device::DeviceOutcome cancelSearchAndSetRow(device::RowAccess &tableRows, int row)
{
    const TabKind tab = TabKind::Oemid;
    device::DeviceOutcome outcome;
    outcome.tab = tab;
    outcome.row = row;
    outcome.started = QDateTime::currentDateTimeUtc();
    DEV_INFO job;
    // Unlike searchAndSetRow, a missing record does not stop the cancel: the row still ends
    // Cancelled, only without a device identity.
    if (tableRows.ReadRowRecord(row, 0, &job))
        outcome.device = device::identityOf(job);
    device::StepRows rows(tableRows, outcome, device::resultColumns(tab));
    rows.end(device::OutcomeKind::Cancelled, 0, tabText(tab, "Cancelled"));
    outcome.ended = QDateTime::currentDateTimeUtc();
    return outcome;
}

} // namespace quillon::oemid
