// The upgrade tab's line mode (offscreen) while simulated devices appear one after another, as
// on a factory line: each device is upgraded and checked after its reboot without a button
// pressed. Prints, per device, the time from its appearance on the LAN to its verified end
// (median and maximum), the simulated work alone for comparison, and the GUI thread's
// event-loop latency over the run with the events that took longest.
//
// The line's own timing is the product's: a search every 5 s, workers 1 s apart, the check
// after the reboot searching every 2 s. The devices transfer, flash and reboot quickly so the
// whole run takes about a minute.
//
// Usage: bench_line_mode [devices=64] [spread_s=30]   (QT_QPA_PLATFORM=offscreen)

#include "device/SdkSession.h"
#include "run/LineMode.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "device/gui/DeviceTable.h"
#include "ui/CMessageBox.h"

#include "FleetFixture.h"
#include "ZipFixture.h"

#include "bench/support/GuiLatency.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    TimedApplication app(argc, argv);
    const int devices = std::max(1, argc > 1 ? std::atoi(argv[1]) : 64);
    const double spread = std::max(0.0, argc > 2 ? std::atof(argv[2]) : 30.0);

    QTemporaryDir dir;
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(dir.path()));
    {
        QFile config(dir.filePath(QStringLiteral("Config.ini")));
        if (!config.open(QIODevice::WriteOnly) || config.write("[UpgradeInfo]\nVerifySeconds=60\n") <= 0)
            return 1;
    }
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
    CMessageBox::setResponder([](const BoxRequest &request) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(request.text));
        return 0;
    });

    // The simulated LAN counts its devices' appearances from its first initialisation: held
    // here so the clock starts with it and the tab's sessions do not load the fleet again.
    const quillon::device::SdkSession sdk;
    QElapsedTimer clock;
    clock.start();

    UpgradeWidget tab;
    tab.show();
    tab.findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(program);
    auto *lineSwitch = tab.findChild<QCheckBox *>(QStringLiteral("lineMode"));

    QHash<QString, double> endedAt; // MAC -> seconds since the LAN was loaded
    int failed = 0;
    bool timedOut = false;
    const double limit = spread + 120.0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const double now = clock.nsecsElapsed() / 1e9;
        if (quillon::run::LineMode *line = tab.lineMode()) {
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
    lineSwitch->click();
    app.exec();
    app.setTiming(false);
    latency.stop();
    poll.stop();
    const double runSeconds = clock.nsecsElapsed() / 1e9;

    lineSwitch->click();
    QElapsedTimer wait;
    wait.start();
    while (tab.deviceTable()->runActive() && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::vector<double> spans;
    for (int i = 0; i < devices; ++i) {
        const auto it = endedAt.constFind(macOf(i));
        if (it != endedAt.constEnd())
            spans.push_back(it.value() - appears[static_cast<size_t>(i)]);
    }
    const double work = kPayloadBytes / kBytesPerSecond + kFlashSeconds + kRebootSeconds;
    std::printf("devices                          %d over %.0f s (%zu verified, %d failed%s)\n", devices, spread,
                spans.size(), failed, timedOut ? ", timed out" : "");
    std::printf("run                              %.1f s (poll resolution %lld ms)\n", runSeconds, kPollMs);
    std::printf("simulated work per device        %.2f s (transfer, flash, reboot)\n", work);
    std::printf("appearance to verified median    %.2f s\n", quantile(spans, 0.5));
    std::printf("appearance to verified max       %.2f s\n", quantile(spans, 1.0));
    latency.print("line mode: event-loop");
    app.printSlowest("line mode", 6);
    return static_cast<int>(spans.size()) == devices ? 0 : 1;
}
