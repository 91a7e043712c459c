/*
 * Runs the OEMID commands: reading the OEMID source, computing a check code, running DES over hex
 * input, building the write document, a provisioning pass over the searched devices, and uploading
 * factory records. Provision builds its options through the same preparation as the tab and fills
 * a row table from one LAN search. It selects rows, then runs SearchAndSetPass with a callback
 * that feeds each device's outcome to a RunLedger and prints it. A stop flag set by the interrupt
 * notifier is shared with the pass. After the pass the command logs out the handles, writes the
 * optional report and takes its exit code from the ledger.
 */
#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/ProvisionCommand.h"
#include "tools/quillonctl/RunOutput.h"

#include "config/Settings.h"
#include "device/RowStore.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "oemid/FactoryRecords.h"
#include "oemid/OemidPolicy.h"
#include "oemid/OemidSource.h"
#include "oemid/OemidWriter.h"
#include "oemid/PendingRecords.h"
#include "oemid/RecordUpload.h"
#include "oemid/SearchAndSet.h"
#include "oemid/SearchAndSetPass.h"
#include "oemid/cipher/OemidCipher.h"
#include "platform/Interrupts.h"
#include "platform/Platform.h"
#include "run/Prepare.h"
#include "run/RunLedger.h"
#include "upgrade/UpgradeOemid.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QScopeGuard>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace quillon::ctl {
namespace {

// Sends upload progress to standard error and skips a count of zero done. Messages go to standard
// output, except those titled "load".
class ConsoleObserver : public oemid::UploadObserver
{
public:
    void progress(int done, int total) override
    {
        if (done > 0)
            err() << "progress " << done << "/" << total << Qt::endl;
    }
    void inform(const QString &title, const QString &text) override
    {
        if (title != QLatin1String("load"))
            out() << title << ": " << text << Qt::endl;
    }
};

// Accepts only non-empty, even-length, all-hex text. For example, "0a1B" gives the bytes 0x0a
// 0x1b, while "abc" is refused for its odd length.
std::optional<QByteArray> hexArgument(const QString &text)
{
    const QByteArray raw = text.toLatin1();
    if (raw.isEmpty() || raw.size() % 2 != 0)
        return std::nullopt;
    for (char c : raw) {
        // The cast to unsigned char keeps a Latin-1 byte above 0x7f from reaching isxdigit as a
        // negative value.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(raw);
}

} // namespace

// The database defaults to license.db in the program folder. Status, current OEMID and error are
// printed one per line, and the exit code is 0 only when the status reads "ok".
int cmdOemidSource(const QStringList &args)
{
    const Arguments a(args, {"db"}, {});
    if (!a.ok() || !a.positional().isEmpty())
        return usageError(QStringLiteral("oemid-source"), a.ok() ? QStringLiteral("takes no words") : a.error());
    const QString path = a.value("db", platform::programDir() + QStringLiteral("/license.db"));
    oemid::OemidSource source;
    source.readFile(path, TabKind::Oemid);
    out() << source.status() << Qt::endl << source.currentOemid() << Qt::endl << source.error() << Qt::endl;
    return source.status() == QLatin1String("ok") ? 0 : 1;
}

int cmdCheckcode(const QStringList &args)
{
    const Arguments a(args, {"serial", "pc-mac", "oemid", "time"}, {});
    if (!a.ok())
        return usageError(QStringLiteral("checkcode"), a.error());
    // The time must match the pattern exactly, with seconds; any other shape is a usage error.
    const QDateTime time = QDateTime::fromString(a.value("time"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        return usageError(QStringLiteral("checkcode"), QStringLiteral("--time wants \"YYYY-MM-DD HH:MM:SS\""));
    const oemid::CheckCode code = oemid::makeCheckCode(a.value("serial"), a.value("pc-mac"), a.value("oemid"), time);
    out() << code.burnTime << ',' << code.code << Qt::endl;
    return 0;
}

// Data need not be a whole number of blocks. The output buffer is rounded up to a multiple of 8
// and zero-filled before the cipher writes into it: 5 data bytes give (5+7)/8*8 = 8 output bytes,
// and 16 give 16.
int cmdDes(const QStringList &args)
{
    const Arguments a(args, {"key", "data"}, {"decrypt"});
    if (!a.ok())
        return usageError(QStringLiteral("des"), a.error());
    const std::optional<QByteArray> key = hexArgument(a.value("key"));
    const std::optional<QByteArray> data = hexArgument(a.value("data"));
    if (!key || key->size() > 16)
        return usageError(QStringLiteral("des"), QStringLiteral("--key wants 1 to 16 bytes in hexadecimal"));
    if (!data)
        return usageError(QStringLiteral("des"), QStringLiteral("--data wants bytes in hexadecimal"));
    QByteArray output((data->size() + 7) / 8 * 8, '\0');
    // One cipher function is chosen by --decrypt, and both take the same arguments.
    const auto run = a.has("decrypt") ? cipher::desDecrypt : cipher::desEncrypt;
    run(reinterpret_cast<unsigned char *>(output.data()), reinterpret_cast<const unsigned char *>(data->constData()),
        static_cast<size_t>(data->size()), reinterpret_cast<const unsigned char *>(key->constData()),
        static_cast<size_t>(key->size()));
    out() << output.toHex().toUpper() << Qt::endl;
    return 0;
}

int cmdOemidDoc(const QStringList &args)
{
    const Arguments a(args, {"serial", "mac", "oemid"}, {});
    if (!a.ok())
        return usageError(QStringLiteral("oemid-doc"), a.error());
    const oemid::WriteDocument doc =
        oemid::buildWriteDocument(a.value("mac"), a.value("oemid"), a.value("serial").toLocal8Bit());
    // The plain text is printed before the size check, so a document that is too long still shows
    // what it would contain.
    out() << doc.plain.trimmed() << Qt::endl;
    if (!doc.ok) {
        err() << "quillonctl oemid-doc: the document does not fit 127 Base64 characters" << Qt::endl;
        return 1;
    }
    out() << doc.key.toHex().toUpper() << Qt::endl << doc.document.trimmed() << Qt::endl;
    return 0;
}

// Returns -1 when the pass may start and options has been filled; otherwise it returns 1 after
// printing the refusal. Setting the OEMID is forced on here. Whether the record folders are ready
// is passed into prepareOemidPass, which decides what happens if they are not.
int prepareProvisionCommand(const Arguments &a, oemid::SearchAndSetOptions *options)
{
    run::OemidPassInput input;
    input.programDir = platform::programDir();
    input.setOemid = true;
    input.allowRepeat = a.has("allow-repeat");
    input.setConfig = a.has("h264");
    input.recordFoldersReady = oemid::prepareRecordDirs(input.programDir);
    input.source = upgrade::readUpgradeOemidSource(TabKind::Oemid);
    const config::Settings settings;
    input.modifyIp = settings.modifyIp();
    input.ipStartIndex = settings.ipStartIndex();
    const run::OemidPassPlan plan = run::prepareOemidPass(input);
    if (plan.refusal.refused()) {
        // The source's refusal names its box title, as the tab's box does.
        if (plan.refusal.message == run::PrepareMessage::OemidRefused)
            err() << run::refusalTitle(TabKind::Oemid, plan.refusal) << ": ";
        err() << run::refusalText(TabKind::Oemid, plan.refusal) << Qt::endl;
        return 1;
    }
    *options = plan.options;
    return -1;
}

// Each line of the pending-records review, judged against the current time, goes to standard
// error.
void reportPendingRecords(const QString &programDir)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &line : oemid::pendingReport(oemid::reviewPendingRecords(programDir), now))
        err() << line << Qt::endl;
}

int cmdProvision(const QStringList &args)
{
    const Arguments a(args, runValueOptions(), QStringList{"allow-repeat", "h264"} + runFlagOptions());
    if (!a.ok() || !a.positional().isEmpty())
        return usageError(QStringLiteral("provision"), a.ok() ? QStringLiteral("takes no words") : a.error());
    const RunOutputOptions output = runOutputOptions(a);
    const QString programDir = platform::programDir();
    // Entries of writes never settled, this pass's own included, are named when it ends.
    const auto reportPending = qScopeGuard([&programDir] { reportPendingRecords(programDir); });
    oemid::SearchAndSetOptions options;
    const int refused = prepareProvisionCommand(a, &options);
    if (refused >= 0)
        return refused;

    // Ctrl-C or a kill stops the pass between devices: the device being written is finished
    // with its record, the rest end cancelled, and the report is still written.
    std::atomic<bool> stop{false};
    platform::InterruptNotifier interrupts;
    // Only the first signal prints the notice; later ones just set stop again.
    QObject::connect(&interrupts, &platform::InterruptNotifier::interrupted, &interrupts, [&stop](int, int count) {
        if (count == 1)
            err() << "Stopping: devices not yet begun are cancelled; the device being written is finished." << Qt::endl;
        stop = true;
    });
    const device::SdkSession sdk;
    // The OEMID tab's table, without a window: the pass runs on this thread.
    device::RowStore rows;
    // At most kMaxRows results become rows, in search order. Row i is found[i], which the later
    // found[row] lookups rely on.
    const std::vector<SDK_CONFIG_NET_COMMON_V2> found = device::searchDevices(device::kSearchWaitMs);
    const device::TabPolicy &policy = device::tabPolicy(TabKind::Oemid);
    for (size_t i = 0; i < found.size() && static_cast<int>(i) < device::kMaxRows; ++i)
        rows.appendRecord(device::recordFromSearch(found[i]),
                          device::rowTextsFromSearch(policy, static_cast<int>(i), found[i]));
    options.inform = [](const QString &title, const QString &text) { err() << title << ": " << text << Qt::endl; };

    QList<run::ListedDevice> listed;
    for (int row = 0; row < rows.rowCount(); ++row)
        listed << listedFound(row, found[static_cast<size_t>(row)]);
    run::Selection selection;
    QString retryError;
    // An empty address list is passed here, so the selection is decided by the listed devices and
    // the retry report alone.
    if (run::selectDevices(listed, {}, output.retryReport, &selection, &retryError) != run::SelectionFault::None) {
        err() << "quillonctl provision: " << retryError << Qt::endl;
        return 1;
    }
    const QList<int> &taken = selection.rows;
    run::RunLedger ledger;
    // The ledger starts from the selected rows' MAC addresses and is filled by deviceEnded as each
    // device finishes.
    ledger.start(selection.macByRow);
    // Called by the pass once per device that ends. It records the outcome, then prints either a
    // JSON line or the row's tab-separated cells, with the outcome kind in brackets for any device
    // that did not succeed.
    const auto printEnded = [&](const device::DeviceOutcome &outcome) {
        const int row = outcome.row;
        ledger.deviceEnded(outcome);
        if (output.json) {
            printJsonLine({{"event", "ended"},
                           {"device", device::searchIp(found[static_cast<size_t>(row)])},
                           {"mac", outcome.device.mac},
                           {"outcome", QString::fromLatin1(device::outcomeKindName(outcome.kind))},
                           {"sdkCode", outcome.sdkCode},
                           {"text", outcome.statusText.trimmed()}});
        } else {
            const QStringList cells = rows.rowTexts(row);
            // NO., IP, MAC, Destribe, Status
            out() << cells.value(device::kNumberColumn) << '\t' << cells.value(policy.ipColumn) << '\t'
                  << cells.value(policy.macColumn) << '\t' << cells.value(oemid::oemidResultColumn(TabKind::Oemid))
                  << '\t' << cells.value(policy.statusColumn);
            if (!outcome.succeeded())
                out() << "\t[" << device::outcomeKindName(outcome.kind) << ']';
            out() << Qt::endl;
        }
        // A signal that came while the device was at work is seen before the next begins.
        QCoreApplication::processEvents();
    };
    QCoreApplication::processEvents(); // a signal during the search
    oemid::SearchAndSetPass pass;
    // begin takes the selected rows before run works through them, checking stop between devices.
    pass.begin(taken);
    pass.run(rows, options, stop, printEnded);
    const int total = static_cast<int>(taken.size());
    // clear empties the table and hands back the session handles, and each one is logged out.
    for (const int32_t handle : rows.clear())
        SdkLogout(handle);
    const device::RunTally tally = ledger.tally();
    QString reportError;
    // With no --report path, reported counts as true and no file is written.
    const bool reported =
        output.reportPath.isEmpty() || device::writeReport(output.reportPath, ledger.outcomes().values(), &reportError);
    if (!reported)
        err() << "quillonctl provision: " << reportError << Qt::endl;
    if (output.json) {
        QJsonObject summary{
            {"event", "summary"}, {"devices", total}, {"succeeded", tally.succeeded}, {"failed", ledger.failedCount()}};
        if (tally.cancelled > 0)
            summary.insert(QStringLiteral("cancelled"), tally.cancelled);
        if (!output.reportPath.isEmpty())
            summary.insert(QStringLiteral("report"), output.reportPath);
        printJsonLine(summary);
    } else {
        out() << tally.succeeded << " of " << total << " devices done" << Qt::endl;
        if (tally.cancelled > 0)
            out() << tally.cancelled << " cancelled" << Qt::endl;
        if (!output.reportPath.isEmpty() && reported)
            out() << "Report: " << output.reportPath << Qt::endl;
    }
    // The ledger combines the devices' outcomes, whether the report was written, and the first
    // signal received into the exit code.
    return ledger.exitCode(reported, interrupts.firstSignal());
}

// Uploads the factory records from the program folder to the server named in the configuration,
// printing progress and messages through ConsoleObserver.
int cmdUpload(const QStringList &args)
{
    const Arguments a(args, {}, {});
    if (!a.ok() || !a.positional().isEmpty())
        return usageError(QStringLiteral("upload"), a.ok() ? QStringLiteral("takes no words") : a.error());
    oemid::UploadOptions options;
    options.programDir = platform::programDir();
    options.tab = TabKind::Oemid;
    options.server = oemid::uploadServer(platform::configPath());
    ConsoleObserver observer;
    const oemid::UploadResult result = oemid::uploadFactoryRecords(options, observer);
    if (!result.summary.isEmpty())
        out() << result.summary << Qt::endl;
    // Records left behind fail the command as failed records do: files that could not be
    // taken, lines put aside, and pending records a day old or more (their devices may have
    // left the line without a record).
    const bool complete =
        result.failedCount == 0 && result.keptFiles == 0 && result.quarantined.isEmpty() && result.overduePending == 0;
    if (result.overduePending > 0)
        err() << "quillonctl upload: " << result.overduePending
              << " pending records are more than a day old: settle them (quillonctl records)" << Qt::endl;
    // An empty record folder is work done: a line's timer may call this when nothing is new.
    const bool done =
        result.outcome == oemid::UploadResult::Filed || result.outcome == oemid::UploadResult::NothingToUpload;
    // Both conditions are needed for success. For example, a Filed upload that still kept one file
    // exits with 1, and so does an upload that hit a failure, even if nothing was left behind.
    return done && complete ? 0 : 1;
}

} // namespace quillon::ctl
