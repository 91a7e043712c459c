// quillonctl line upgrade|logo-upgrade|provision ...: line mode without a window. Devices are
// plugged in and done: a search every --interval seconds gives the job to every device not yet
// done today, retries recoverable failures on later searches, and keeps the day's line log;
// Ctrl-C ends it with the summary and the report. A job is a value: which devices it takes and
// the engine they go through (the upgrade runner with the job's run, which with several
// programs gives each device its hardware's, or the OEMID pass); the shift around it is one
// for every job.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/LogoUpgradeCommand.h"
#include "tools/quillonctl/ProvisionCommand.h"
#include "tools/quillonctl/RunOutput.h"
#include "tools/quillonctl/UpgradeCommand.h"

#include "device/DeviceOutcome.h"
#include "device/RowStore.h"
#include "device/RunReport.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "oemid/SearchAndSet.h"
#include "platform/Interrupts.h"
#include "platform/Platform.h"
#include "run/LineEngine.h"
#include "run/LineLog.h"
#include "run/LineMode.h"
#include "run/MacWatcher.h"
#include "run/RunFeatures.h"
#include "upgrade/UpgradePolicy.h"
#include "upgrade/UpgradeRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <mutex>
#include <vector>

#include <unistd.h>

namespace quillon::ctl {
namespace {

constexpr char kName[] = "line";
// In live mode the block is redrawn every half second.
constexpr int kRedrawMs = 500;

// Hours are unpadded, while minutes and seconds are two digits. For example, 3725000 ms gives s =
// 3725, which prints "1:02:05".
QString summaryLine(const run::LineCounts &counts, qint64 elapsedMs)
{
    const qint64 s = elapsedMs / 1000;
    return QStringLiteral("Done %1 · Failed %2 · Retrying %3 · Working %4 · On the line %5 · %6:%7:%8")
        .arg(counts.done)
        .arg(counts.failed)
        .arg(counts.retrying)
        .arg(counts.working)
        .arg(counts.onLine)
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

using run::LineEngine;

using EngineMaker = std::function<std::unique_ptr<LineEngine>(device::RowStore &rows,
                                                              const std::shared_ptr<device::OutcomeObserver> &ended)>;

// The upgrade and logo jobs: one run of the tab's on the shift's runner, a device queued into
// it as it is taken.
class ShiftRunnerEngine : public run::RunnerEngine
{
public:
    // m_policy is declared before m_runner, so the runner is built on the engine's own copy of the
    // policy. The base class receives only a reference to m_runner.
    ShiftRunnerEngine(device::RowStore &rows, const upgrade::UpgradePolicy &policy, std::shared_ptr<upgrade::Run> run,
                      std::shared_ptr<run::Verifier> verifier)
        : RunnerEngine(m_runner, std::move(run), std::move(verifier)), m_policy(policy), m_runner(rows, m_policy)
    {
        // When the runner turns inactive, the engine's idle callback runs, if one is set.
        // LineShift uses it to end a stop.
        m_runner.setActivityHandler([this](bool active) {
            if (!active && idle)
                idle();
        });
    }

private:
    // A copy, so the runner's policy does not depend on the caller's reference staying valid.
    const upgrade::UpgradePolicy m_policy;
    // Last: destroyed first, its workers joined while what they report to is still there.
    upgrade::UpgradeRunner m_runner;
};

// runFor: the run over the shift's rows, each of its settings finished by `finish`: their
// outcomes go to the shift, and line mode retries on later searches, not within the run.
EngineMaker
onRunner(const upgrade::UpgradePolicy &policy,
         std::function<std::shared_ptr<upgrade::Run>(device::RowStore &rows, const run::SettingsFinish &finish)> runFor,
         std::shared_ptr<run::Verifier> verifier)
{
    // policy is captured by reference, so it must outlive the returned maker. runFor and verifier
    // are held by value.
    return [&policy, runFor = std::move(runFor),
            verifier](device::RowStore &rows,
                      const std::shared_ptr<device::OutcomeObserver> &ended) -> std::unique_ptr<LineEngine> {
        // Every run built here zeroes its own retries and sends its outcomes to the shift's
        // observer. A failed device therefore ends its run, and line mode decides on a retry.
        const run::SettingsFinish finish = [&ended, &verifier](upgrade::RunSettings &settings,
                                                               const run::RunFeatures &features) {
            run::RunFeatures shift = features;
            shift.retries = 0;
            settings.outcomes = ended;
            run::applyRunFeatures(settings, shift, verifier);
        };
        return std::make_unique<ShiftRunnerEngine>(rows, policy, runFor(rows, finish), verifier);
    };
}

// What the shift does to each device: the line log's job name, which devices it takes and the
// engine they go through.
struct LineJob
{
    QString name; // "upgrade", "logo-upgrade", "provision"
    QString what; // the work, for the first line: "upgrade with FILE"
    QString busy; // what a device is doing when a stop waits for it: "flashing"
    std::function<bool(const SDK_CONFIG_NET_COMMON_V2 &)> takes; // empty: every device
    run::RunFeatures features;                                   // retries and their backoff
    EngineMaker engine;
    std::function<void()> afterShift; // what the job says once the shift has ended
};

// The shift's devices in a table of at most kMaxRows rows: a device takes a free row while it
// works and gives it back when it ends, so a shift may do any number of devices.
class LineShift : public device::OutcomeObserver
{
public:
    // Members are built in declaration order, so m_loop and m_rows exist before m_line and
    // m_engine use them. The engine gets a non-owning shared_ptr whose deleter does nothing, so it
    // never deletes the shift.
    LineShift(run::LineLog &log, const run::LineSettings &lineSettings, const LineJob &job,
              std::shared_ptr<run::MacWatcher> watcher, const RunOutputOptions &output)
        : m_output(output), m_busy(job.busy),
          m_line(lineSettings, log, watcher,
                 [this](const SDK_CONFIG_NET_COMMON_V2 &record, int attempt) {
                     // Queued onto m_loop, so take always runs on the loop's thread, whatever
                     // thread line mode calls back from.
                     QMetaObject::invokeMethod(
                         &m_loop, [this, record, attempt] { take(record, attempt); }, Qt::QueuedConnection);
                 }),
          m_engine(job.engine(m_rows, std::shared_ptr<device::OutcomeObserver>(this, [](device::OutcomeObserver *) {})))
    {
        // A stop waits for the devices at work; the last one's end may come before the engine
        // is idle.
        m_engine->idle = [this] {
            // idle may fire on a worker thread, so the check is queued to the loop. The loop quits
            // only during a stop once no device is active.
            QMetaObject::invokeMethod(
                &m_loop,
                [this] {
                    if (m_stopping && !m_engine->active())
                        m_loop.quit();
                },
                Qt::QueuedConnection);
        };
        m_line.changed = [this] {
            // Line mode ended by itself with a fault, for example a line log it cannot write.
            // stop(0) leaves stopSignal at 0, which cmdLine turns into exit code 1.
            if (!m_line.running() && !m_line.fault().isEmpty())
                QMetaObject::invokeMethod(
                    &m_loop, [this] { stop(0); }, Qt::QueuedConnection);
        };
        // Elapsed time counts from the shift's construction, so it covers the whole exec.
        m_clock.start();
    }
    // The engine's last devices report to the members below it.
    ~LineShift() override { m_engine.reset(); }

    run::LineMode &line() { return m_line; }

    // Runs until stopped (Ctrl-C, SIGTERM, a line log that cannot be written) and every
    // device at work has ended, or until left with devices flashing.
    void exec()
    {
        // The first interrupt stops gently and waits for the devices. A second one lists the
        // devices still busy and quits the loop at once, leaving them at work.
        platform::InterruptNotifier interrupts;
        QObject::connect(&interrupts, &platform::InterruptNotifier::interrupted, &m_loop,
                         [this](int signalNumber, int count) {
                             if (count == 1) {
                                 stop(signalNumber);
                             } else {
                                 QStringList left;
                                 for (int row : m_engine->busyRows())
                                     left << m_labels.value(row);
                                 err() << "Left while " << m_busy << " (they finish on their own): "
                                       << (left.isEmpty() ? QStringLiteral("none") : left.join(", ")) << Qt::endl;
                                 m_loop.quit();
                             }
                         });
        // The timer exists on every path but runs only in live mode.
        QTimer redraw;
        if (m_output.live) {
            QObject::connect(&redraw, &QTimer::timeout, &m_loop, [this] { draw(); });
            redraw.start(kRedrawMs);
        }
        m_line.start();
        m_loop.exec();
        // Ensures no further search runs once the loop has ended, whichever way it quit.
        m_line.stop();
        // A final frame, so the last block shows the shift's end state.
        if (m_output.live)
            draw();
    }

    int stopSignal() const { return m_stopSignal; }
    QList<device::DeviceOutcome> outcomes() const
    {
        // deviceEnded appends from any thread, so reads take the same lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcomes;
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // OutcomeObserver: any thread.
    void deviceEnded(const device::DeviceOutcome &outcome) override
    {
        // Line mode learns of the end first, from the calling thread. The outcome is then stored
        // under the lock, and the printing and row release are queued to the loop.
        m_line.deviceEnded(outcome);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_outcomes.append(outcome);
        }
        QMetaObject::invokeMethod(
            &m_loop, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
    }

private:
    // Ignores takes once stopping. A row is a freed one reused first, otherwise a new row while
    // fewer than kMaxRows exist, otherwise none.
    void take(const SDK_CONFIG_NET_COMMON_V2 &found, int attempt)
    {
        if (m_stopping)
            return;
        int row = -1;
        if (!m_freeRows.isEmpty()) {
            row = m_freeRows.takeFirst();
        } else if (m_rows.rowCount() < device::kMaxRows) {
            row = m_rows.appendRecord(device::recordFromSearch(found));
        }
        const QString label =
            device::searchIp(found) + QStringLiteral(" [") + device::searchMac(found) + QLatin1Char(']');
        // With no row free, the device is reported to line mode as a login failure with
        // SDK_ERR_BUSY instead of being taken, and it stays under line mode's own rules for later
        // searches.
        if (row < 0) {
            err() << "quillonctl line: more than " << device::kMaxRows << " devices at work; " << label
                  << " waits for the next search" << Qt::endl;
            device::DeviceOutcome busy;
            busy.device.mac = device::searchMac(found);
            busy.kind = device::OutcomeKind::LoginFailed;
            busy.sdkCode = SDK_ERR_BUSY;
            m_line.deviceEnded(busy);
            return;
        }
        // The record is rebuilt with nIndex set to its row. It replaces the whole stored record,
        // since a reused row still holds the previous device's record.
        DEV_INFO record = device::recordFromSearch(found);
        record.nIndex = row;
        m_rows.UpdateRowRecord(row, [&record](DEV_INFO &stored) { stored = record; });
        m_labels.insert(row, label);
        if (m_output.json)
            printJsonLine({{"event", "taken"}, {"device", label}, {"attempt", attempt}});
        else if (!m_output.live)
            out() << label << ": taken up (attempt " << attempt << ")" << Qt::endl;
        m_engine->take(record);
    }

    void ended(const device::DeviceOutcome &outcome)
    {
        const QString label = m_labels.value(outcome.row);
        const run::FailureClass failure = run::classifyOutcome(outcome);
        QString state = QStringLiteral("done");
        // The state defaults to "done" when line mode no longer lists the MAC. The outcome's MAC
        // is lowercased for the comparison.
        for (const run::LineDevice &d : m_line.latest()) {
            if (d.mac == outcome.device.mac.toLower())
                state = QString::fromLatin1(run::lineStateName(d.state));
        }
        if (m_output.json) {
            printJsonLine({{"event", "ended"},
                           {"device", label},
                           {"mac", outcome.device.mac},
                           {"outcome", QString::fromLatin1(device::outcomeKindName(outcome.kind))},
                           {"state", state},
                           {"failure", QString::fromLatin1(run::failureClassName(failure))},
                           {"sdkCode", outcome.sdkCode},
                           {"text", outcome.statusText.trimmed()},
                           {"versionAfter", outcome.versionAfter}});
        } else if (!m_output.live) {
            out() << state.toUpper().leftJustified(9) << label << "  " << outcome.statusText.trimmed() << "  ["
                  << device::outcomeKindName(outcome.kind) << ']' << Qt::endl;
            out() << summaryLine(m_line.counts(), m_clock.elapsed()) << Qt::endl;
        }
        // The row goes back to the pool for the next take, and its label is dropped.
        m_freeRows.append(outcome.row);
        m_labels.remove(outcome.row);
        // During a stop, the last device to end quits the loop, unless the engine is still active.
        if (m_stopping && !m_engine->active())
            m_loop.quit();
    }

    // One block: the counts and the latest devices, drawn over the previous block.
    void draw()
    {
        // Moves the cursor up over the previous block, then clears and rewrites each line. The
        // block never shrinks: with 4 lines drawn and 2 now, the 2 spare lines are blanked and
        // m_drawn stays 4.
        QString frame;
        if (m_drawn > 0)
            frame += QStringLiteral("\x1b[%1A").arg(m_drawn);
        frame += QStringLiteral("\r\x1b[2K") + summaryLine(m_line.counts(), m_clock.elapsed()) + QLatin1Char('\n');
        int lines = 1;
        for (const run::LineDevice &d : m_line.latest()) {
            frame += QStringLiteral("\r\x1b[2K%1 %2 %3  %4\n")
                         .arg(QString::fromLatin1(run::lineStateName(d.state)).leftJustified(9), d.ip.leftJustified(15),
                              d.mac, d.last.statusText.trimmed());
            ++lines;
        }
        for (; lines < m_drawn; ++lines)
            frame += QStringLiteral("\r\x1b[2K\n");
        m_drawn = lines;
        out() << frame;
        out().flush();
    }

    void stop(int signalNumber)
    {
        // Only the first call counts, so the signal recorded is the first one.
        if (m_stopping)
            return;
        m_stopping = true;
        m_stopSignal = signalNumber;
        m_line.stop();
        if (!m_line.fault().isEmpty())
            err() << "quillonctl line: " << m_line.fault() << "; line mode stops, every outcome written so far is kept"
                  << Qt::endl;
        // Stopping the engine cancels the devices still waiting and returns the rows still at
        // work. Those are left to finish and are named below.
        const QList<int> busy = m_engine->stop();
        err() << "Stopping: no device is taken up any more; devices not yet " << m_busy << " are cancelled."
              << Qt::endl;
        if (!busy.isEmpty()) {
            QStringList names;
            for (int row : busy)
                names << m_labels.value(row);
            err() << "Waiting for " << names.size() << " device(s) " << m_busy
                  << ", never cut off: " << names.join(", ") << " (Ctrl-C again leaves them " << m_busy << ")"
                  << Qt::endl;
        }
        // With nothing active, there is no end to wait for, so the loop quits here.
        if (!m_engine->active())
            m_loop.quit();
    }

    const RunOutputOptions m_output;
    const QString m_busy;
    // Every queued call targets this loop, so it is declared before the members whose callbacks
    // post to it.
    QEventLoop m_loop;
    device::RowStore m_rows;
    run::LineMode m_line; // outlives the engine, whose last devices report to it
    std::unique_ptr<LineEngine> m_engine;
    QMap<int, QString> m_labels; // rows at work
    // Rows of ended devices, reused before a new row is appended.
    QList<int> m_freeRows;
    bool m_stopping = false;
    int m_stopSignal = 0;
    // The height of the last drawn block, which the next frame moves up over.
    int m_drawn = 0;
    QElapsedTimer m_clock;
    // Guards only m_outcomes. The other members are used on the loop's thread.
    mutable std::mutex m_mutex;
    QList<device::DeviceOutcome> m_outcomes;
};

} // namespace

// The job name must come first. Each job brings its own options plus --interval. Device selection
// and logo-output options are refused, because line mode takes every device a search shows.
int cmdLine(const QStringList &args)
{
    const QString name = QLatin1String(kName);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return usageError(name, QStringLiteral("name the job: line upgrade|logo-upgrade|provision ..."));
    const QString jobName = args.first();
    const QString command = QStringLiteral("line ") + jobName;
    QStringList values;
    QStringList flags;
    if (jobName == QLatin1String("upgrade")) {
        values = upgradeValueOptions();
        flags = upgradeFlagOptions();
    } else if (jobName == QLatin1String("logo-upgrade")) {
        values = logoValueOptions();
        flags = logoFlagOptions();
    } else if (jobName == QLatin1String("provision")) {
        values = runValueOptions() + QStringList{QStringLiteral("retries")};
        flags = runFlagOptions() + QStringList{QStringLiteral("allow-repeat"), QStringLiteral("h264")};
    } else {
        return usageError(
            name, QStringLiteral("unknown job '%1' (line mode runs: upgrade, logo-upgrade, provision)").arg(jobName));
    }
    const Arguments a(args.mid(1), values + QStringList{QStringLiteral("interval")}, flags);
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    if (a.has(QStringLiteral("ip")) || a.has(QStringLiteral("all")) || a.has(QStringLiteral("retry-failed")))
        return usageError(name, QStringLiteral("line mode takes every device that appears: no --ip, --all or "
                                               "--retry-failed"));
    if (a.has(QStringLiteral("programs-only")) || a.has(QStringLiteral("out")))
        return usageError(name, QStringLiteral("line mode gives the devices the logos: no --programs-only or --out"));
    double interval = run::kDefaultLineInterval.count();
    if (a.has(QStringLiteral("interval"))) {
        bool ok = false;
        interval = a.value(QStringLiteral("interval")).toDouble(&ok);
        // Rejects text that is not a number and values outside 0.05 to 3600 seconds, both bounds
        // included.
        if (!ok || interval < 0.05 || interval > 3600)
            return usageError(name, QStringLiteral("--interval wants seconds from 0.05 to 3600"));
    }
    run::LineSettings lineSettings;
    lineSettings.job = jobName;
    // For example, 2.5 s gives 2500 ms and 0.05 s gives 50 ms.
    lineSettings.interval = std::chrono::milliseconds(static_cast<long long>(interval * 1000));
    const std::shared_ptr<run::MacWatcher> watcher = run::sharedMacWatcher();
    // A verifier is built only when verifySeconds is above 0, on the shared MAC watcher with the
    // shift's search interval.
    const auto verifierFor = [&](const run::RunFeatures &features) {
        return features.verifySeconds > 0 ? std::make_shared<run::Verifier>(watcher, lineSettings.interval) : nullptr;
    };

    // The session lasts through the whole shift and the report.
    const device::SdkSession sdk;
    LineJob job;
    job.name = jobName;
    job.busy = QStringLiteral("flashing");
    if (jobName == QLatin1String("upgrade")) {
        // One program, or one per hardware: each device gets the program of its hardware.
        std::vector<run::ProgramRun> programs;
        // A result of 0 or more is the refusal's exit code. Otherwise programs holds at least one
        // prepared run.
        const int refused = prepareUpgradePrograms(a, command, &programs);
        if (refused >= 0)
            return refused;
        if (programs.size() == 1) {
            job.what = QStringLiteral("upgrade with ") + programs.front().settings.programPath;
        } else {
            QStringList hardwareNames;
            for (const run::ProgramRun &prepared : programs)
                hardwareNames << prepared.settings.installHardware;
            job.what = QStringLiteral("upgrade with a program per hardware (%1)").arg(hardwareNames.join(", "));
        }
        // The shift's retries, backoff and verify settings come from the first program's features.
        job.features = programs.front().features;
        job.engine = onRunner(
            upgrade::upgradeTabPolicy(),
            [programs](device::RowStore &, const run::SettingsFinish &finish) {
                // programs is captured by value, so the maker carries every prepared program into
                // the engine.
                return run::programsRun(programs, finish);
            },
            verifierFor(job.features));
    } else if (jobName == QLatin1String("logo-upgrade")) {
        LogoCommandSetup prepared;
        const int refused = prepareLogoCommand(a, command, &prepared);
        if (refused >= 0)
            return refused;
        if (!prepareLogoWorkspace(command, prepared))
            return 1;
        job.what = QStringLiteral("logo-upgrade with ") + a.value(QStringLiteral("boot"));
        // The logo tab lists recorders only.
        job.takes = [](const SDK_CONFIG_NET_COMMON_V2 &found) {
            return !device::isIpcSearchType(device::searchDeviceType(found));
        };
        job.features = prepared.features;
        job.engine = onRunner(
            upgrade::logoTabPolicy(),
            [input = prepared.input, features = job.features](device::RowStore &rows,
                                                              const run::SettingsFinish &finish) {
                upgrade::RunSettings settings = logo::logoRunSettings(rows, input);
                finish(settings, features);
                return std::make_shared<upgrade::Run>(settings);
            },
            verifierFor(job.features));
    } else {
        oemid::SearchAndSetOptions options;
        const int refused = prepareProvisionCommand(a, &options);
        if (refused >= 0)
            return refused;
        // The pass's boxes, in order, on the shift's thread.
        options.inform = [](const QString &title, const QString &text) {
            // Queued to the application object, so each message prints on the main thread in the
            // order given.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [title, text] { err() << title << ": " << text << Qt::endl; },
                Qt::QueuedConnection);
        };
        job.what = QStringLiteral("provision with OEMID ") + options.currentOemid;
        job.busy = QStringLiteral("being written");
        QString featureError;
        if (!runFeaturesFrom(a, QString(), &job.features, &featureError))
            return usageError(name, featureError);
        // Verification is switched off for provisioning: the pass engine is built without a
        // verifier.
        job.features.verifySeconds = 0;
        job.engine = [options](device::RowStore &rows, const std::shared_ptr<device::OutcomeObserver> &ended) {
            return std::unique_ptr<LineEngine>(std::make_unique<run::PassEngine>(rows, options, ended));
        };
        // programDir is copied in, so the report of pending records can run after the options are
        // gone.
        job.afterShift = [programDir = options.programDir] { reportPendingRecords(programDir); };
    }
    lineSettings.takes = job.takes;
    // The line retries on later searches with these counts. The runner jobs' runs themselves retry
    // nothing, because onRunner's finish sets their retries to 0.
    lineSettings.retries = job.features.retries;
    lineSettings.backoff = job.features.backoff;

    const QString reports = platform::programDir() + QStringLiteral("/reports");
    run::LineLog log(reports);
    QString error;
    QStringList notes;
    // Opening can fail, which ends the command with exit code 1. Notes are only printed.
    if (!log.open(&error, &notes)) {
        err() << "quillonctl line: " << error << Qt::endl;
        return 1;
    }
    for (const QString &note : notes)
        err() << "quillonctl line: " << note << Qt::endl;

    RunOutputOptions output = runOutputOptions(a);
    if (output.reportPath.isEmpty())
        output.reportPath =
            reports + QStringLiteral("/line-%1.csv").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmmss"));

    // The number of devices already done today for this job comes from the line log just opened.
    out() << "Line mode: " << job.what << ", searching every " << interval << " s; " << log.doneToday(jobName).size()
          << " device(s) already done today. Ctrl-C ends it." << Qt::endl;
    LineShift shift(log, lineSettings, job, watcher, output);
    // exec blocks until the shift is stopped, or left with devices still flashing.
    shift.exec();

    const run::LineCounts counts = shift.line().counts();
    const QList<device::DeviceOutcome> outcomes = shift.outcomes();
    // A signal stop gives stoppedExitCode for that signal. A stop with signal 0, from a line
    // fault, gives 1.
    int result = shift.stopSignal() != 0 ? run::stoppedExitCode(shift.stopSignal()) : 1;
    // The report is written from every outcome kept, whatever the stop. A write failure overrides
    // the result with 1.
    if (!device::writeReport(output.reportPath, outcomes, &error)) {
        err() << "quillonctl line: " << error << Qt::endl;
        result = 1;
    }
    if (output.json) {
        printJsonLine({{"event", "summary"},
                       {"done", counts.done},
                       {"failed", counts.failed},
                       {"retrying", counts.retrying},
                       {"working", counts.working},
                       {"outcomes", static_cast<int>(outcomes.size())},
                       {"report", output.reportPath},
                       {"lineLog", log.path()}});
    } else {
        out() << summaryLine(counts, shift.elapsedMs()) << Qt::endl;
        out() << "Report: " << output.reportPath << Qt::endl << "Line log: " << log.path() << Qt::endl;
    }
    // Runs last, after the report and summary, and only for jobs that set it (provision here).
    if (job.afterShift)
        job.afterShift();
    return result;
}

} // namespace quillon::ctl
