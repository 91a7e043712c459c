/*
 * Shared machinery of quillonctl's run commands: it reads the run options, searches the LAN for
 * devices and selects the ones to run, then drives one UpgradeRunner while RunView shows the
 * progress. takeRunDevices fills a RowStore from the search and narrows it with selectRunDevices.
 * runOnRunner queues the run and waits on the view. RunView is registered as the store's cell
 * listener and as the outcome observer; it turns status-column writes into plain lines, JSON
 * events or a frame redrawn in place. Texts may be written from any thread, so the view's maps sit
 * behind one mutex, while outcomes go to the ledger.
 */
#include "tools/quillonctl/RunOutput.h"

#include "config/Settings.h"
#include "device/DeviceSession.h"
#include "device/LoginErrors.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "platform/Interrupts.h"

#include "Vantry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace quillon::ctl {
namespace {

// Interval of the live view's redraw timer in wait().
constexpr int kRedrawMs = 200;

void printJson(const QJsonObject &object)
{
    printJsonLine(object);
}

// A progress text is "<stage> <figure>" with a figure of 0..100 ("Send Progress: 37").
bool splitProgress(const QString &text, QString *stage, int *figure)
{
    // The figure is the last space-separated word. "Send Progress: 37" gives stage "Send
    // Progress:" and 37. "Done" (no space) is rejected, and so are a text whose only space comes
    // first, "x 120" (over 100) and "x -5".
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    if (space <= 0)
        return false;
    const QString number = text.mid(space + 1);
    bool ok = false;
    const int value = number.toInt(&ok);
    // The first-character digit check rejects a signed figure such as "+5" that toInt would
    // accept.
    if (!ok || !number.at(0).isDigit() || value > 100)
        return false;
    *stage = text.left(space);
    *figure = value;
    return true;
}

// Falls back to 100 columns when the ioctl fails, for instance when standard output is no
// terminal, or when it reports 20 columns or fewer.
int terminalColumns()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 100;
}

} // namespace

void printJsonLine(const QJsonObject &object)
{
    out() << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << Qt::endl;
}

QString hardwareOf(const SDK_CONFIG_NET_COMMON_V2 &found, const QString &password)
{
    // Logs in with the given password (passwordAlways set). NoLogin yields the login error in the
    // tab's wording; any other session that is not ok is reported as another device at the
    // address. Otherwise the hardware text is read from record.deviceInfo.
    DEV_INFO record = device::recordFromSearch(found);
    device::SessionRule rule;
    rule.password = password.toLocal8Bit();
    rule.passwordAlways = true;
    const device::DeviceSession session(nullptr, record, rule);
    if (session.state() == device::DeviceSession::State::NoLogin)
        return QStringLiteral("(login: %1)")
            .arg(device::loginErrorText(session.loginError(), device::LoginTextForm::Tab));
    if (!session.ok())
        return QStringLiteral("(another device answers at this address)");
    return device::readText(record.deviceInfo, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE);
}

QStringList runValueOptions()
{
    return {QStringLiteral("report"), QStringLiteral("retry-failed")};
}

QStringList runFlagOptions()
{
    return {QStringLiteral("json")};
}

RunOutputOptions runOutputOptions(const Arguments &arguments)
{
    RunOutputOptions options;
    options.reportPath = arguments.value(QStringLiteral("report"));
    options.retryReport = arguments.value(QStringLiteral("retry-failed"));
    options.json = arguments.has(QStringLiteral("json"));
    options.verbose = verbose();
    // The live view needs standard output to be a terminal and excludes --json.
    options.live = !options.json && ::isatty(STDOUT_FILENO) == 1;
    return options;
}

bool wantedAddresses(const Arguments &arguments, QStringList *wanted, QString *error)
{
    run::AddressRequest request;
    // Both the presence of --ip and its value are passed on; run::requestedAddresses decides what
    // they mean together with --all and --retry-failed.
    request.all = arguments.has(QStringLiteral("all"));
    request.ip = arguments.has(QStringLiteral("ip"));
    request.ipList = arguments.value(QStringLiteral("ip"));
    request.retryFailed = arguments.has(QStringLiteral("retry-failed"));
    return run::requestedAddresses(request, wanted, error);
}

run::ListedDevice listedFound(int row, const SDK_CONFIG_NET_COMMON_V2 &found)
{
    return {row, device::searchIp(found), device::searchMac(found)};
}

int selectRunDevices(const QString &command, const QList<run::ListedDevice> &listed, const QStringList &wanted,
                     const RunOutputOptions &output, const QString &deviceNoun, const QString &noDeviceText,
                     run::Selection *selection)
{
    QString detail;
    // The checks run in this order. A wanted address that matches nothing is reported first, then
    // an empty search, then an unreadable retry report; each of these exits 1. An empty selection
    // exits 0, and -1 means there are rows to run.
    const run::SelectionFault fault = run::selectDevices(listed, wanted, output.retryReport, selection, &detail);
    if (fault == run::SelectionFault::NoDeviceAt) {
        err() << "quillonctl " << command << ": no " << deviceNoun << " found at " << detail << Qt::endl;
        return 1;
    }
    if (listed.isEmpty()) {
        err() << "quillonctl " << command << ": " << noDeviceText << Qt::endl;
        return 1;
    }
    if (fault == run::SelectionFault::ReportUnreadable) {
        err() << "quillonctl " << command << ": " << detail << Qt::endl;
        return 1;
    }
    // An empty selection here is reported as no failure in the retry report, which is not an
    // error.
    if (selection->rows.isEmpty()) {
        out() << "No device of this LAN failed in " << output.retryReport << Qt::endl;
        return 0;
    }
    return -1;
}

int takeRunDevices(const RunDeviceChoice &choice, const QStringList &wanted, const RunOutputOptions &output,
                   RunDevices *devices)
{
    device::RowStore &rows = devices->rows;
    QList<run::ListedDevice> listed;
    // Each found device the tab's filter accepts is appended as a row; with no filter set, every
    // found device is. rowCount() is read before appending, so it is the new row's index for its
    // texts. A negative row from appendRecord leaves the device out of the listing.
    for (const SDK_CONFIG_NET_COMMON_V2 &found : device::searchDevices(device::kSearchWaitMs)) {
        if (choice.listed && !choice.listed(found))
            continue;
        const int row =
            rows.appendRecord(device::recordFromSearch(found),
                              device::rowTextsFromSearch(device::tabPolicy(choice.tab), rows.rowCount(), found));
        if (row >= 0)
            listed << listedFound(row, found);
    }
    return selectRunDevices(choice.command, listed, wanted, output, choice.deviceNoun, choice.noDeviceText,
                            &devices->selection);
}

QStringList runFeatureValueOptions()
{
    return {QStringLiteral("verify-seconds"), QStringLiteral("retries")};
}

QStringList runFeatureFlagOptions()
{
    return {QStringLiteral("skip-current")};
}

bool runFeaturesFrom(const Arguments &arguments, const QString &programVersion, run::RunFeatures *features,
                     QString *error)
{
    // Defaults come from the settings; an option replaces its default only when given. For
    // example, "--retries 150" fails with "--retries wants a number from 0 to 100". A bad
    // --verify-seconds is reported first, and --retries is then not parsed.
    const config::Settings settings;
    features->verifySeconds = settings.verifySeconds();
    features->retries = settings.retries();
    const auto number = [&](const char *name, int high, int *value) {
        const QString option = QLatin1String(name);
        if (!arguments.has(option))
            return true;
        bool ok = false;
        const int n = arguments.value(option).toInt(&ok);
        if (!ok || n < 0 || n > high) {
            *error = QStringLiteral("--%1 wants a number from 0 to %2").arg(option).arg(high);
            return false;
        }
        *value = n;
        return true;
    };
    if (!number("verify-seconds", 86400, &features->verifySeconds) || !number("retries", 100, &features->retries))
        return false;
    features->skipCurrent = arguments.has(QStringLiteral("skip-current"));
    features->programVersion = programVersion;
    return true;
}

bool runOnRunner(RunView &view, device::RowStore &rows, const upgrade::UpgradePolicy &policy,
                 const std::function<bool(upgrade::UpgradeRunner &)> &queue,
                 const std::shared_ptr<run::Verifier> &verifier)
{
    // The runner lives only for this call. The view's counts callback captures it, which is why
    // setCounts({}) must clear that callback before the runner goes.
    upgrade::UpgradeRunner runner(rows, policy);
    view.setCounts([&runner] { return runner.counts(); });
    platform::InterruptNotifier interrupts;
    QObject::connect(&interrupts, &platform::InterruptNotifier::interrupted, &interrupts,
                     [&](int signalNumber, int count) {
                         if (count == 1) {
                             view.stopping(signalNumber, run::stopRun(runner, verifier.get()));
                         } else {
                             view.leave(runner.flashingRows());
                         }
                     });
    const bool queued = queue(runner);
    if (queued) {
        view.wait();
        // Workers are joined unless a stop signal came and at least two interrupts were counted.
        // In that case the operator chose to leave flashing devices, and this returns without
        // waiting for them.
        if (view.stopSignal() == 0 || interrupts.count() < 2)
            runner.waitForWorkers();
    }
    view.setCounts({});
    return queued;
}

RunView::RunView(device::RowStore &store, int ipColumn, int statusColumn, const RunOutputOptions &options,
                 const run::Selection &selection)
    : m_store(store), m_ipColumn(ipColumn), m_statusColumn(statusColumn), m_options(options), m_labels(selection.labels)
{
    // The ledger tracks the MACs of the taken rows. Only rows present in m_labels are shown, and
    // all others are ignored by both callbacks.
    m_ledger.start(selection.macByRow);
    m_store.setListener(this);
}

RunView::~RunView()
{
    // Unregisters so the store no longer calls into a destroyed view.
    m_store.setListener(nullptr);
}

// Every text in the order written, from whichever thread writes it.
void RunView::cellTextWritten(int row, int column, const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_labels.contains(row))
        return;
    if (column == m_ipColumn) {
        m_labels[row] = text; // moved by the IP change: unique from now on
    } else if (column == m_statusColumn) {
        m_status[row] = text;
        // With --json every status text becomes an event. Plain output prints a text when
        // --verbose is set or newStep sees a change. The live view only stores the text for the
        // next redraw.
        if (m_options.json)
            printJson({{"event", "status"}, {"device", m_labels.value(row)}, {"text", text}});
        else if (!m_options.live && (m_options.verbose || newStep(row, text)))
            out() << m_labels.value(row) << ": " << text << Qt::endl;
    }
}

void RunView::deviceEnded(const device::DeviceOutcome &outcome)
{
    // The ledger is updated before the mutex is taken, and only outside it, so an outcome for a
    // row that is not taken still reaches the ledger.
    m_ledger.deviceEnded(outcome);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_labels.contains(outcome.row))
        return;
    if (m_options.json) {
        printJson({{"event", "ended"},
                   {"device", m_labels.value(outcome.row)},
                   {"mac", outcome.device.mac},
                   {"outcome", QString::fromLatin1(device::outcomeKindName(outcome.kind))},
                   {"sdkCode", outcome.sdkCode},
                   {"text", outcome.statusText.trimmed()}});
    }
    // The quit is queued onto m_loop rather than called directly, since this may run on a worker
    // thread. If the ledger completes before wait(), wait() skips exec() instead.
    if (m_ledger.complete())
        QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

// Plain lines show a device's stage changes and its progress in steps of 10 %: a run of many
// devices stays readable in a log.
bool RunView::newStep(int row, const QString &text)
{
    QString stage = text;
    int figure = 0;
    // "Send Progress: 37" is step 3; a later "Send Progress: 39" stays in step 3 and is not
    // printed, while 41 is step 4 and is printed. A text without a figure has step -1, so it
    // prints only when its stage text changes.
    const int step = splitProgress(text, &stage, &figure) ? figure / 10 : -1;
    PrintedStep &last = m_printed[row];
    if (last.stage == stage && last.step == step)
        return false;
    last = {stage, step};
    return true;
}

QString outcomeMark(const device::DeviceOutcome *outcome)
{
    // The cases are checked in order: success gives OK, cancelled gives STOP, any other
    // non-failure gives SKIP, and a failure or a null outcome gives FAIL.
    if (outcome && outcome->succeeded())
        return QStringLiteral("OK");
    if (outcome && outcome->kind == device::OutcomeKind::Cancelled)
        return QStringLiteral("STOP");
    if (outcome && !outcome->failed())
        return QStringLiteral("SKIP");
    return QStringLiteral("FAIL");
}

QString RunView::lineFor(int row, const QMap<int, device::DeviceOutcome> &ended) const
{
    const auto outcome = ended.constFind(row);
    const bool done = outcome != ended.cend();
    // The mark is padded to 6 characters and the label to 16. A device that has not ended gets a
    // blank mark and its latest status text.
    const QString mark = done ? outcomeMark(&*outcome).leftJustified(6) : QStringLiteral("      ");
    const QString text = done ? outcome->statusText : m_status.value(row);
    return mark + m_labels.value(row).leftJustified(16) + QStringLiteral("  ") + text.trimmed();
}

// One line per device and the summary, drawn over the previous drawing.
void RunView::redraw()
{
    const QMap<int, device::DeviceOutcome> ended = m_ledger.outcomes();
    const QString summary = m_ledger.summary();
    std::lock_guard<std::mutex> lock(m_mutex);
    const int columns = terminalColumns() - 1;
    QString frame;
    // The cursor moves up by the lines drawn last, and each line is cleared before it is written.
    // Newlines become "\\n" and every line is cut to the width less one, so no line wraps and the
    // count stays right. For example, 3 devices draw 4 lines, and the next frame moves up 4.
    if (m_drawnLines > 0)
        frame += QStringLiteral("\x1b[%1A").arg(m_drawnLines);
    int lines = 0;
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it, ++lines)
        frame +=
            QStringLiteral("\r\x1b[2K") +
            escapeControls(lineFor(it.key(), ended)).replace(QLatin1Char('\n'), QLatin1String("\\n")).left(columns) +
            QLatin1Char('\n');
    frame += QStringLiteral("\r\x1b[2K") + summary.left(columns) + QLatin1Char('\n');
    m_drawnLines = lines + 1;
    writeTerminalDrawing(frame);
}

void RunView::wait()
{
    // In the live view the timer redraws inside the loop, and a last redraw after it shows the
    // final state. When every device has already ended, the loop is not entered at all.
    QTimer redrawTimer;
    if (m_options.live) {
        QObject::connect(&redrawTimer, &QTimer::timeout, &m_loop, [this] { redraw(); });
        redrawTimer.start(kRedrawMs);
        redraw();
    }
    if (!m_ledger.complete())
        m_loop.exec();
    if (m_options.live)
        redraw();
}

void RunView::stopping(int signalNumber, const QList<int> &flashingRows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept for stopSignal(), which runOnRunner consults, and for finish()'s exit code.
    m_stopSignal = signalNumber;
    QStringList names;
    for (int row : flashingRows)
        names << m_labels.value(row);
    err() << "Stopping: devices not yet flashing are cancelled; no check after the upgrade waits (not verified)."
          << Qt::endl;
    if (!names.isEmpty())
        err() << "Waiting for " << names.size() << " device(s) flashing, never cut off: " << names.join(", ")
              << " (Ctrl-C again leaves them flashing)" << Qt::endl;
}

void RunView::leave(const QList<int> &flashingRows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList names;
    for (int row : flashingRows)
        names << m_labels.value(row);
    // Every device without an end is left as it stands: cancelled, with its last text.
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
        const int row = it.key();
        // Each row without an end gets a made-up Cancelled outcome at the Transfer stage with its
        // last status text. Its identity is taken from the record column when that record can be
        // read, so the report still lists it.
        if (m_ledger.hasEnded(row))
            continue;
        device::DeviceOutcome left;
        left.row = row;
        left.kind = device::OutcomeKind::Cancelled;
        left.stage = device::RunStage::Transfer;
        left.statusText = m_status.value(row);
        left.ended = QDateTime::currentDateTimeUtc();
        const std::optional<DEV_INFO> record = [&]() -> std::optional<DEV_INFO> {
            DEV_INFO r;
            if (m_store.ReadRowRecord(row, device::kRecordColumn, &r))
                return r;
            return std::nullopt;
        }();
        if (record)
            left.device = device::identityOf(*record);
        m_ledger.deviceEnded(left);
    }
    err() << "Left while flashing (they finish on their own): "
          << (names.isEmpty() ? QStringLiteral("none") : names.join(", ")) << Qt::endl;
    // Ends wait() even though the ledger is incomplete.
    QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

int RunView::stopSignal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopSignal;
}

int RunView::finish(const QString &doneWord)
{
    const QMap<int, device::DeviceOutcome> ended = m_ledger.outcomes();
    const device::RunTally tally = m_ledger.tally();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The plain listing is printed only without the live view and without --json; the live view's
    // last frame already shows the same rows. A device that did not end gets FAIL and its last
    // status text, and any ended device that did not succeed also gets its outcome kind in
    // brackets.
    if (!m_options.live && !m_options.json) {
        out() << Qt::endl;
        for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
            const auto outcome = ended.constFind(it.key());
            const bool done = outcome != ended.cend();
            out() << outcomeMark(done ? &*outcome : nullptr).leftJustified(6) << it.value() << "  "
                  << (done ? outcome->statusText.trimmed() : m_status.value(it.key()).trimmed());
            if (done && !outcome->succeeded())
                out() << "  [" << device::outcomeKindName(outcome->kind) << ']';
            out() << Qt::endl;
        }
    }
    QString reportError;
    // The report is written only with --report. A failed write prints its error, drops the
    // "Report:" line and is passed to the exit code.
    const bool reported =
        m_options.reportPath.isEmpty() || device::writeReport(m_options.reportPath, ended.values(), &reportError);
    if (!reported)
        err() << "quillonctl: " << reportError << Qt::endl;
    // The total counts the rows taken, whether or not they ended.
    const int total = static_cast<int>(m_labels.size());
    if (m_options.json) {
        QJsonObject summary{{"event", "summary"},
                            {"devices", total},
                            {"succeeded", tally.succeeded},
                            {"failed", m_ledger.failedCount()},
                            {"elapsedMs", tally.elapsedMs}};
        if (!m_options.reportPath.isEmpty())
            summary.insert(QStringLiteral("report"), m_options.reportPath);
        printJson(summary);
    } else {
        out() << tally.succeeded << " of " << total << " devices " << doneWord << Qt::endl;
        if (!m_options.reportPath.isEmpty() && reported)
            out() << "Report: " << m_options.reportPath << Qt::endl;
    }
    return m_ledger.exitCode(reported, m_stopSignal);
}

} // namespace quillon::ctl
