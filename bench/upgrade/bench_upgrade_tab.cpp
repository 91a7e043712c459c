// Upgrades 256 simulated devices at once through the real upgrade tab (offscreen) and prints
// the run's span from the first worker to the last end, its overhead beyond the worker
// spacing and the simulated transfer and flash times, the GUI thread's event-loop latency
// (how late a 10 ms timer fires: median, 99th percentile and maximum over the run) with the
// events that took longest, and the peak memory.
//
// Usage: bench_upgrade_tab [devices=256] [spacing_ms=1000]   (QT_QPA_PLATFORM=offscreen)

#include "device/TabPolicy.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "device/gui/DeviceTable.h"

#include "FleetFixture.h"
#include "ZipFixture.h"

#include "bench/support/BenchWindow.h"
#include "bench/support/GuiLatency.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Upgrade).statusColumn;
constexpr int kPayloadBytes = 1 << 20;
constexpr double kBytesPerSecond = 4.0 * (1 << 20);
constexpr double kFlashSeconds = 2.0;
} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWindow();
    TimedApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 256;
    const int spacingMs = argc > 2 ? std::atoi(argv[2]) : 1000;

    QTemporaryDir dir;
    // Measured to "Upgrade Success", without the check after the reboot.
    if (!useProgramDir(dir.path(), "[UpgradeInfo]\nVerifySeconds=0\n"))
        return 1;
    std::vector<SimDevice> fleet(static_cast<size_t>(devices));
    for (int i = 0; i < devices; ++i) {
        fleet[static_cast<size_t>(i)].name = QStringLiteral("bench%1").arg(i);
        fleet[static_cast<size_t>(i)].behaviour = {{QStringLiteral("bytesPerSecond"), kBytesPerSecond},
                                                   {QStringLiteral("flashSeconds"), kFlashSeconds}};
    }
    if (!writeFleet(dir.filePath(QStringLiteral("fleet.json")), fleet))
        return 1;
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    if (!writeProgram(program, "HW-A", kPayloadBytes))
        return 1;
    reportUnexpectedBoxes();

    UpgradeWidget::setRunTiming({std::chrono::milliseconds(spacingMs), quillon::upgrade::kIpChangeWait});
    UpgradeWidget tab;
    if (!searchAndSelectAll(tab, devices))
        return 1;
    tab.findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(program);

    QElapsedTimer clock;
    LatencyProbe latency;
    qint64 endedAt = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        int ended = 0;
        for (int row = 0; row < devices; ++row) {
            const QString text = tab.deviceTable()->cellText(row, kStatus);
            if (text.startsWith(QLatin1String("Upgrade S")) || text.startsWith(QLatin1String("Upgrade Fail")) ||
                text.startsWith(QLatin1String("Invalid")) || text.contains(QLatin1String("error")))
                ++ended;
        }
        if (ended == devices) {
            endedAt = clock.nsecsElapsed();
            app.quit();
        }
    });

    clock.start();
    latency.start();
    poll.start(100);
    app.setTiming(true);
    tab.findChild<QPushButton *>(QStringLiteral("upgradeBtn"))->click();
    app.exec();
    app.setTiming(false);
    latency.stop();

    // The ideal span: the last worker starts (n-1) spacings after the first, then its file is
    // sent and the device flashes; logins and the rest are overhead.
    const double sendSeconds = kPayloadBytes / kBytesPerSecond;
    const double ideal = (devices - 1) * spacingMs / 1000.0 + sendSeconds + kFlashSeconds;
    const double span = endedAt / 1e9;
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    int success = 0;
    for (int row = 0; row < devices; ++row)
        success += tab.deviceTable()->cellText(row, kStatus).startsWith(QLatin1String("Upgrade Success"));
    std::printf("devices                      %d (%d upgraded)\n", devices, success);
    std::printf("worker spacing               %d ms\n", spacingMs);
    std::printf("first worker to last end     %.2f s (ideal %.2f s, poll resolution 0.1 s)\n", span, ideal);
    std::printf("overhead                     %.2f %%\n", (span - ideal) / ideal * 100.0);
    latency.print("event-loop");
    app.printSlowest("run", 6);
    std::printf("peak memory                  %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return success == devices ? 0 : 1;
}
