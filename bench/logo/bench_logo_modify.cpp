// Runs the logo tab (offscreen) against simulated devices and prints figures, never a
// verdict:
//   1. Modify on every device: the GUI thread's event-loop latency (how late a 10 ms timer
//      fires: median, 99th percentile and maximum) with the events that took longest, the span
//      until the last device has ended, and the peak memory;
//   2. GetLogoPrograms on every device: the time per package step (login, record 61, package)
//      and the event-loop latency while the packages are made;
//   3. the same package built by "quillonctl logo-package", taking turns with an in-process
//      build of the same package: median time of each.
// The demo pictures (boot, shutdown, video loss, blind) go into every package.
//
// Usage: bench_logo_modify [devices=128] [spacing_ms=10] [runs=7]   (QT_QPA_PLATFORM=offscreen)

#include "logo/gui/UpgradeLogoWidget.h"

#include "device/gui/DeviceTable.h"
#include "logo/LogoPackage.h"
#include "platform/FileManager.h"

#include "FleetFixture.h"

#include "bench/support/BenchWindow.h"
#include "bench/support/GuiLatency.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kFlashSeconds = 0.5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Waits on the event loop until the tab's run has ended for every device; false on time-out.
bool waitForRun(UpgradeLogoWidget &tab, int devices, int timeoutMs)
{
    QElapsedTimer wait;
    wait.start();
    while (tab.finishedCount() < devices && wait.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return tab.finishedCount() >= devices;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWindow();
    TimedApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 128;
    const int spacingMs = argc > 2 ? std::atoi(argv[2]) : 10;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;

    QTemporaryDir dir;
    // Measured to "Upgrade Success", without the check after the reboot.
    if (!useProgramDir(dir.path(), "[UpgradeInfo]\nVerifySeconds=0\n"))
        return 1;
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    std::vector<SimDevice> fleet(static_cast<size_t>(devices));
    for (int i = 0; i < devices; ++i) {
        fleet[static_cast<size_t>(i)].name = QStringLiteral("bench%1").arg(i);
        // Each device its own version, so GetLogoPrograms names a package per device.
        fleet[static_cast<size_t>(i)].extra = {{QStringLiteral("softwareVersion"), QStringLiteral("V1.%1").arg(i)}};
        fleet[static_cast<size_t>(i)].behaviour = {{QStringLiteral("flashSeconds"), kFlashSeconds}};
    }
    if (!writeFleet(dir.filePath(QStringLiteral("fleet.json")), fleet))
        return 1;
    reportUnexpectedBoxes();
    quillon::platform::setFileManagerOpener([](const QString &) { return true; });
    const QString demo = QStringLiteral(QUILLON_SOURCE_DIR "/logo/demo/");
    const quillon::logo::LogoPictures pictures{demo + QStringLiteral("boot.jpg"), demo + QStringLiteral("shutdown.jpg"),
                                               demo + QStringLiteral("videoLoss.gif"),
                                               demo + QStringLiteral("blind.gif")};

    UpgradeLogoWidget::setRunTiming({std::chrono::milliseconds(spacingMs), quillon::upgrade::kIpChangeWait});
    UpgradeLogoWidget tab;
    if (!searchAndSelectAll(tab, devices))
        return 1;
    tab.findChild<QLineEdit *>(QStringLiteral("lineEditBoot"))->setText(pictures.boot);
    tab.findChild<QLineEdit *>(QStringLiteral("lineEditClose"))->setText(pictures.close);
    tab.findChild<QLineEdit *>(QStringLiteral("lineEditLoss"))->setText(pictures.loss);
    tab.findChild<QLineEdit *>(QStringLiteral("lineEditBlind"))->setText(pictures.blind);
    const int timeoutMs = devices * (spacingMs + 2000) + 60000;

    LatencyProbe probe;
    probe.start();
    app.setTiming(true);
    QElapsedTimer clock;
    clock.start();
    tab.findChild<QPushButton *>(QStringLiteral("BtnModify"))->click();
    const double modifyPress = clock.nsecsElapsed() / 1e6;
    const bool modifyDone = waitForRun(tab, devices, timeoutMs);
    const double modifySpan = clock.nsecsElapsed() / 1e9;
    probe.stop();
    app.setTiming(false);
    const double modifyP50 = probe.quantileMs(0.5), modifyP99 = probe.quantileMs(0.99), modifyMax = probe.quantileMs(1);
    int upgraded = 0;
    for (int row = 0; row < devices; ++row)
        upgraded += tab.deviceTable()->cellText(row, 3) == QLatin1String("Upgrade Success");

    // The devices reboot after the upgrade: wait until they answer again.
    QElapsedTimer reboot;
    reboot.start();
    while (reboot.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.start();
    clock.restart();
    QElapsedTimer pressClock;
    pressClock.start();
    tab.findChild<QPushButton *>(QStringLiteral("btnGeneral"))->click();
    const double generalPress = pressClock.nsecsElapsed() / 1e6;
    const bool generalDone = waitForRun(tab, devices, timeoutMs);
    const double generalSpan = clock.nsecsElapsed() / 1e9;
    probe.stop();
    const double generalLatency = probe.quantileMs(1);
    const int packages = static_cast<int>(QDir(dir.filePath(QStringLiteral("LogoBin"))).entryList(QDir::Files).size());

    // One package, in process and by quillonctl logo-package, taking turns.
    const QString quillonctl = QStringLiteral(QUILLON_BIN_DIR "/quillonctl");
    QTemporaryDir ctlDir;
    std::vector<double> inProcess, command;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const quillon::logo::LogoWorkspace workspace(dir.path());
        QString package;
        quillon::logo::dealWithLogo(workspace, pictures, {}, false);
        quillon::logo::makeUpgradeBin(workspace, quillon::logo::UpgradeInfo::make("HW-A", "General", 0, 0, "cramfs"),
                                      quillon::logo::PackageMode::Modify, nullptr, package);
        inProcess.push_back(t.nsecsElapsed() / 1e6);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), ctlDir.path());
        p.setProcessEnvironment(env);
        t.restart();
        p.start(quillonctl,
                {QStringLiteral("logo-package"), QStringLiteral("--boot"), pictures.boot, QStringLiteral("--close"),
                 pictures.close, QStringLiteral("--loss"), pictures.loss, QStringLiteral("--blind"), pictures.blind,
                 QStringLiteral("--hardware"), QStringLiteral("HW-A"), QStringLiteral("--vendor"),
                 QStringLiteral("General"), QStringLiteral("--out"), ctlDir.filePath(QStringLiteral("out"))});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "quillonctl logo-package failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        command.push_back(t.nsecsElapsed() / 1e6);
    }

    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("devices                              %d, worker spacing %d ms, flash %.1f s\n", devices, spacingMs,
                kFlashSeconds);
    std::printf("Modify: upgraded                     %d of %d%s\n", upgraded, devices,
                modifyDone ? "" : " (timed out)");
    std::printf("Modify: press to last end            %.2f s\n", modifySpan);
    std::printf("Modify: event-loop latency median  %.2f ms\n", modifyP50);
    std::printf("Modify: event-loop latency p99     %.2f ms\n", modifyP99);
    std::printf("Modify: event-loop latency max     %.2f ms (the press itself %.1f ms)\n", modifyMax, modifyPress);
    std::printf("GetLogoPrograms: packages            %d of %d%s\n", packages, devices,
                generalDone ? "" : " (timed out)");
    std::printf("GetLogoPrograms: per package step    %.1f ms (login, record 61, package; %.2f s in all)\n",
                generalSpan * 1000 / devices, generalSpan);
    std::printf("GetLogoPrograms: worst latency       %.1f ms (the press itself %.1f ms)\n", generalLatency,
                generalPress);
    std::printf("package in process (median of %d)    %.1f ms\n", runs, median(inProcess));
    std::printf("quillonctl logo-package (median)     %.1f ms\n", median(command));
    std::printf("peak memory                          %.1f MiB\n", usage.ru_maxrss / 1024.0);
    app.printSlowest("Modify", 6);
    return modifyDone && generalDone ? 0 : 1;
}
