// A site of thousands of devices in the whole window (offscreen): the upgrade tab's search
// fills its table from a simulated LAN while a 10 ms timer measures how late the GUI thread
// is (median, 99th percentile, maximum while the rows arrive), round after round; then the
// window's resident memory with the full table. Prints each round, the medians over the
// rounds and the events that held the GUI thread longest.
//
// Usage: bench_search_fill [devices=4096] [rounds=5]   (QT_QPA_PLATFORM=offscreen)

#include "app/gui/CTarnwick.h"
#include "device/gui/DeviceTable.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "FleetFixture.h"

#include "bench/support/BenchWindow.h"
#include "bench/support/GuiLatency.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A line of /proc/self/status in MB of 10^6 bytes ("VmRSS", "VmHWM").
double statusMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
    }
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWindow();
    TimedApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 4096;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    useProgramDir(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    if (!writeFleet(dir.filePath(QStringLiteral("fleet.json")), std::vector<SimDevice>(static_cast<size_t>(devices))))
        return 1;
    reportUnexpectedBoxes();

    CTarnwick window;
    window.show();
    auto *tab = window.findChild<UpgradeWidget *>();
    if (!tab)
        return 1;
    window.tabWidget()->setCurrentWidget(tab);
    auto *table = tab->deviceTable();
    auto *search = tab->findChild<QPushButton *>(QStringLiteral("SearchButton"));
    bool stopped = false;
    QObject::connect(table, &quillon::device::DeviceTable::searchStopped, &app, [&stopped] { stopped = true; });

    std::vector<double> p99s;
    std::vector<double> maxes;
    std::vector<double> fills;
    for (int round = 0; round < rounds; ++round) {
        LatencyProbe latency;
        QElapsedTimer clock;
        stopped = false;
        app.resetTiming();
        app.setTiming(true);
        latency.start();
        clock.start();
        search->click();
        while ((!stopped || table->rowCount() < devices) && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double fillSeconds = clock.nsecsElapsed() / 1e9;
        latency.stop();
        app.setTiming(false);
        if (table->rowCount() != devices) {
            std::fprintf(stderr, "search listed %d of %d devices\n", table->rowCount(), devices);
            return 1;
        }
        p99s.push_back(latency.quantileMs(0.99));
        maxes.push_back(latency.quantileMs(1.0));
        fills.push_back(fillSeconds);
        std::printf("# round %d: filled in %.2f s, latency median %.2f ms, p99 %.2f ms, max %.2f ms\n", round + 1,
                    fillSeconds, latency.quantileMs(0.5), latency.quantileMs(0.99), latency.quantileMs(1.0));
        if (round == rounds - 1)
            app.printSlowest("search", 6);
    }
    // Let the view lay out and paint the full table before the memory is read.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::printf("devices                        %d (%d rounds)\n", devices, rounds);
    std::printf("search to full table           %.2f s (median)\n", median(fills));
    std::printf("fill latency p99               %.2f ms (median)\n", median(p99s));
    std::printf("fill latency max               %.2f ms (median)\n", median(maxes));
    std::printf("window resident                %.1f MB (peak %.1f MB)\n", statusMB("VmRSS:"), statusMB("VmHWM:"));
    return 0;
}
