// The upgrade tab's line mode (offscreen) while simulated devices appear one after another, as
// on a factory line: each device is upgraded and checked after its reboot without a button
// pressed. Its peer is the core's line mode without the window (the engine quillonctl line
// uses) on the same devices. Rounds take turns (window, core, window, core ...), each in a
// process of its own so the simulated LAN starts afresh; prints, per side, the medians over
// the rounds of the time from a device's appearance on the LAN to its verified end (median and
// maximum per round), the simulated work alone, and the window's event-loop latency (medians
// over its rounds) with the events that took longest in its last round.
//
// The line's own timing is the product's: a search every 5 s, workers 1 s apart, the check
// after the reboot searching every 2 s. The devices transfer, flash and reboot quickly so a
// round takes about a minute.
//
// Usage: bench_line_mode [devices=64] [spread_s=30] [rounds=3]   (QT_QPA_PLATFORM=offscreen)
//        bench_line_mode --round window|core DEVICES SPREAD   (one round; what the above runs)

#include "device/RowStore.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "platform/Platform.h"
#include "run/LineEngine.h"
#include "run/LineLog.h"
#include "run/LineMode.h"
#include "run/RunFeatures.h"
#include "upgrade/UpgradePolicy.h"
#include "upgrade/UpgradeSetup.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "device/gui/DeviceTable.h"

#include "FleetFixture.h"
#include "ZipFixture.h"

#include "bench/support/BenchWindow.h"
#include "bench/support/GuiLatency.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr int kPayloadBytes = 256 << 10;
constexpr double kBytesPerSecond = 1 << 20;
constexpr double kFlashSeconds = 1.0;
constexpr double kRebootSeconds = 3.0;
constexpr qint64 kPollMs = 20;

QString macOf(int i)
{
    return QStringLiteral("00:12:41:c0:%1:%2")
        .arg(i / 256, 2, 16, QLatin1Char('0'))
        .arg(i % 256, 2, 16, QLatin1Char('0'));
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

// The core's line mode without the window, as quillonctl line runs it: a row per device taken
// up, queued into one run on the runner.
class CoreLine : public quillon::device::OutcomeObserver
{
public:
    bool start(const QString &program, QString *error)
    {
        quillon::upgrade::SetupInput input;
        input.programPath = program;
        const quillon::upgrade::SetupResult setup = quillon::upgrade::prepareUpgrade(input);
        if (setup.message != quillon::upgrade::SetupMessage::None) {
            *error = quillon::upgrade::setupMessageText(setup.message, setup.refusalText);
            return false;
        }
        if (!m_log.open(error, nullptr))
            return false;
        quillon::run::RunFeatures features = quillon::run::configuredRunFeatures(setup.programVersion);
        m_verifier = quillon::run::makeVerifier(features);
        quillon::upgrade::RunSettings settings = setup.settings;
        settings.outcomes = std::shared_ptr<OutcomeObserver>(this, [](OutcomeObserver *) {});
        quillon::run::applyRunFeatures(settings, features, m_verifier);
        m_engine = std::make_unique<quillon::run::RunnerEngine>(
            m_runner, std::make_shared<quillon::upgrade::Run>(settings), m_verifier);
        quillon::run::LineSettings lineSettings;
        lineSettings.job = QStringLiteral("upgrade");
        m_line = std::make_unique<quillon::run::LineMode>(
            lineSettings, m_log, quillon::run::sharedMacWatcher(), [this](const SDK_CONFIG_NET_COMMON_V2 &found, int) {
                QMetaObject::invokeMethod(
                    qApp, [this, found] { take(found); }, Qt::QueuedConnection);
            });
        m_line->start();
        return true;
    }
    ~CoreLine() override
    {
        if (m_line)
            m_line->stop();
        if (m_engine)
            m_engine->stop();
    }
    quillon::run::LineMode *line() const { return m_line.get(); }
    void deviceEnded(const quillon::device::DeviceOutcome &outcome) override { m_line->deviceEnded(outcome); }

private:
    void take(const SDK_CONFIG_NET_COMMON_V2 &found)
    {
        DEV_INFO record = quillon::device::recordFromSearch(found);
        record.nIndex = m_rows.appendRecord(record);
        m_rows.UpdateRowRecord(record.nIndex, [&record](DEV_INFO &stored) { stored = record; });
        m_engine->take(record);
    }

    // The log and line mode outlive the runner and its checks, whose last devices report to them.
    quillon::run::LineLog m_log{quillon::platform::programDir() + QStringLiteral("/reports")};
    std::unique_ptr<quillon::run::LineMode> m_line;
    quillon::device::RowStore m_rows;
    quillon::upgrade::UpgradeRunner m_runner{m_rows, quillon::upgrade::upgradeTabPolicy()};
    std::shared_ptr<quillon::run::Verifier> m_verifier;
    std::unique_ptr<quillon::run::RunnerEngine> m_engine;
};

// One figure of each round, as a round prints it ("NAME VALUE").
using Figures = std::map<std::string, double>;

Figures parseFigures(const QByteArray &output)
{
    Figures figures;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && !line.startsWith('#'))
            figures[words[0].toStdString()] = words[1].toDouble();
    }
    return figures;
}

double medianOf(const std::vector<Figures> &rounds, const std::string &name)
{
    std::vector<double> values;
    for (const Figures &round : rounds) {
        const auto it = round.find(name);
        if (it != round.end())
            values.push_back(it->second);
    }
    return quantile(values, 0.5);
}

int runRound(TimedApplication &app, bool window, int devices, double spread);
} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWindow();
    TimedApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--round")
        return runRound(app, std::string(argv[2]) == "window", std::max(1, std::atoi(argv[3])),
                        std::max(0.0, std::atof(argv[4])));
    const int devices = std::max(1, argc > 1 ? std::atoi(argv[1]) : 64);
    const double spread = std::max(0.0, argc > 2 ? std::atof(argv[2]) : 30.0);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);

    std::vector<Figures> window;
    std::vector<Figures> core;
    QByteArray slowest; // the window's last round's longest events
    int failedRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool inWindow : {true, false}) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            one.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--round"), inWindow ? QStringLiteral("window") : QStringLiteral("core"),
                       QString::number(devices), QString::number(spread)});
            one.waitForFinished(-1);
            const QByteArray output = one.readAllStandardOutput();
            failedRounds += one.exitCode() != 0;
            (inWindow ? window : core).push_back(parseFigures(output));
            if (inWindow)
                slowest = output;
            const Figures &last = (inWindow ? window : core).back();
            std::printf("# round %d %-6s: %g verified, %g failed, appearance to verified median %.2f s, max %.2f s\n",
                        round + 1, inWindow ? "window" : "core", last.count("verified") ? last.at("verified") : 0.0,
                        last.count("failed") ? last.at("failed") : 0.0, last.count("median") ? last.at("median") : 0.0,
                        last.count("max") ? last.at("max") : 0.0);
        }
    }
    const double work = kPayloadBytes / kBytesPerSecond + kFlashSeconds + kRebootSeconds;
    std::printf("devices                          %d over %.0f s, %d rounds each side, taking turns\n", devices, spread,
                rounds);
    std::printf("simulated work per device        %.2f s (transfer, flash, reboot)\n", work);
    std::printf("appearance to verified median    %.2f s (core line mode %.2f s)\n", medianOf(window, "median"),
                medianOf(core, "median"));
    std::printf("appearance to verified max       %.2f s (core line mode %.2f s)\n", medianOf(window, "max"),
                medianOf(core, "max"));
    std::printf("line mode: event-loop latency median  %.2f ms\n", medianOf(window, "latency_median"));
    std::printf("line mode: event-loop latency p99     %.2f ms\n", medianOf(window, "latency_p99"));
    std::printf("line mode: event-loop latency max     %.2f ms (medians over %d rounds)\n",
                medianOf(window, "latency_max"), rounds);
    for (const QByteArray &line : slowest.split('\n')) {
        if (line.startsWith('#'))
            std::printf("%s\n", line.constData());
    }
    return failedRounds == 0 ? 0 : 1;
}

namespace {

int runRound(TimedApplication &app, bool window, int devices, double spread)
{
    QTemporaryDir dir;
    if (!useProgramDir(dir.path(), "[UpgradeInfo]\nVerifySeconds=60\n"))
        return 1;
    std::vector<SimDevice> fleet(static_cast<size_t>(devices));
    std::vector<double> appears(static_cast<size_t>(devices));
    for (int i = 0; i < devices; ++i) {
        const size_t at = static_cast<size_t>(i);
        appears[at] = devices > 1 ? spread * i / (devices - 1) : 0.0;
        fleet[at].name = QStringLiteral("line%1").arg(i);
        fleet[at].behaviour = {{QStringLiteral("bytesPerSecond"), kBytesPerSecond},
                               {QStringLiteral("flashSeconds"), kFlashSeconds},
                               {QStringLiteral("rebootSeconds"), kRebootSeconds},
                               {QStringLiteral("appearsAfterSeconds"), appears[at]}};
    }
    if (!writeFleet(dir.filePath(QStringLiteral("fleet.json")), fleet))
        return 1;
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    if (!writeProgram(program, "HW-A", kPayloadBytes))
        return 1;
    reportUnexpectedBoxes();

    // The simulated LAN counts its devices' appearances from its first initialisation: held
    // here so the clock starts with it and the tab's sessions do not load the fleet again.
    const quillon::device::SdkSession sdk;
    QElapsedTimer clock;
    clock.start();

    std::unique_ptr<UpgradeWidget> tab;
    std::unique_ptr<CoreLine> coreLine;
    QCheckBox *lineSwitch = nullptr;
    if (window) {
        tab = std::make_unique<UpgradeWidget>();
        tab->show();
        tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(program);
        lineSwitch = tab->findChild<QCheckBox *>(QStringLiteral("lineMode"));
    } else {
        coreLine = std::make_unique<CoreLine>();
    }
    const auto lineMode = [&]() -> quillon::run::LineMode * { return tab ? tab->lineMode() : coreLine->line(); };

    QHash<QString, double> endedAt; // MAC -> seconds since the LAN was loaded
    int failed = 0;
    bool timedOut = false;
    const double limit = spread + 120.0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const double now = clock.nsecsElapsed() / 1e9;
        if (quillon::run::LineMode *line = lineMode()) {
            failed = 0;
            for (const quillon::run::LineDevice &device : line->devices()) {
                if (device.state == quillon::run::LineState::Done && !endedAt.contains(device.mac.toLower()))
                    endedAt.insert(device.mac.toLower(), now);
                failed += device.state == quillon::run::LineState::Failed;
            }
        }
        timedOut = now > limit;
        if (endedAt.size() + failed >= devices || timedOut)
            app.quit();
    });

    LatencyProbe latency;
    latency.start();
    poll.start(static_cast<int>(kPollMs));
    app.setTiming(true);
    QString error;
    if (lineSwitch) {
        lineSwitch->click();
    } else if (!coreLine->start(program, &error)) {
        std::fprintf(stderr, "core line mode: %s\n", qPrintable(error));
        return 1;
    }
    app.exec();
    app.setTiming(false);
    latency.stop();
    poll.stop();
    const double runSeconds = clock.nsecsElapsed() / 1e9;

    if (lineSwitch) {
        lineSwitch->click();
        QElapsedTimer wait;
        wait.start();
        while (tab->deviceTable()->runActive() && wait.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::vector<double> spans;
    for (int i = 0; i < devices; ++i) {
        const auto it = endedAt.constFind(macOf(i));
        if (it != endedAt.constEnd())
            spans.push_back(it.value() - appears[static_cast<size_t>(i)]);
    }
    // One figure a line, for the rounds' medians.
    std::printf("verified %zu\nfailed %d\ntimed_out %d\nrun_s %.1f\n", spans.size(), failed, timedOut ? 1 : 0,
                runSeconds);
    std::printf("median %.3f\nmax %.3f\n", quantile(spans, 0.5), quantile(spans, 1.0));
    if (window) {
        std::printf("latency_median %.3f\nlatency_p99 %.3f\nlatency_max %.3f\n", latency.quantileMs(0.5),
                    latency.quantileMs(0.99), latency.quantileMs(1.0));
        app.printSlowest("line mode", 6);
    }
    return static_cast<int>(spans.size()) == devices ? 0 : 1;
}

} // namespace
