// A whole site upgraded over one shared link (the PC's network port): workers start without
// spacing, a transfer cap paces them, and the run should take the link's own time, the floor
// (all bytes sent / link rate), plus little. Prints each round and the median beside the floor.
//
// Usage: bench_site_upgrade [devices=4096] [kilobytes=256] [link_MBps=64] [cap=64] [rounds=3]

#include "device/SdkSession.h"
#include "upgrade/UpgradeRun.h"

#include "bench/support/BenchFleet.h"
#include "tests/support/RecordingRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillon;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 4096;
    const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 256;
    const int linkMBps = argc > 3 ? std::atoi(argv[3]) : 64;
    const int cap = argc > 4 ? std::atoi(argv[4]) : 64;
    // Rounds is held to at least one, so `spans` is never empty when its middle entry is read
    // below.
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;

    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < devices; ++i)
        list.append(benchDevice(i));
    // MiB/s to bytes per second, e.g. 64 gives 67,108,864. The fleet file gets the same rate as
    // its shared link.
    const double linkBytesPerSecond = static_cast<double>(linkMBps) * 1024 * 1024;
    if (!writeBenchFleet(dir.filePath(QStringLiteral("fleet.json")), list, static_cast<qint64>(linkBytesPerSecond)))
        return 1;
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    if (!writeRandomProgram(program, "HW-A", kilobytes * 1024))
        return 1;
    printWarningsOnly();

    const device::SdkSession sdk;
    const std::vector<DEV_INFO> records = searchRecords();
    // The floor assumes every device transfers, so a partial search stops the benchmark rather
    // than skew the ratio.
    if (static_cast<int>(records.size()) != devices) {
        std::fprintf(stderr, "search found %zu of %d devices\n", records.size(), devices);
        return 1;
    }
    // The program's size on disk, not the requested kilobytes, sets the floor: e.g. 262,144 bytes
    // × 4096 devices / 67,108,864 B/s = 16 s.
    const double floorSeconds = static_cast<double>(QFileInfo(program).size()) * devices / linkBytesPerSecond;
    std::printf("# %d devices, %.0f KiB program, shared link %d MiB/s, cap %d, spacing 0: floor %.2f s\n", devices,
                QFileInfo(program).size() / 1024.0, linkMBps, cap, floorSeconds);
    std::vector<double> spans;
    for (int round = 0; round < rounds; ++round) {
        // Fresh rows and jobs each round, so rounds do not share row state.
        RecordingRows rows;
        const QList<DEV_INFO> jobs = rowsAndJobs(rows, records);
        const auto ends = std::make_shared<EndCounter>();
        upgrade::RunSettings settings;
        settings.programPath = program;
        settings.installHardware = QStringLiteral("HW-A");
        settings.maxTransfers = cap;
        // Zero spacing leaves only the transfer cap and the link rate to pace the workers.
        settings.workerSpacing = std::chrono::milliseconds(0);
        settings.outcomes = ends;
        upgrade::UpgradeRunner runner(rows, upgrade::upgradeTabPolicy());
        QElapsedTimer clock;
        // Started just before queueing, so fleet and program set-up stay out of the span.
        clock.start();
        runner.queueRun(std::make_shared<upgrade::Run>(settings), jobs);
        ends->waitFor(static_cast<int>(jobs.size()));
        // Read when the last outcome arrives, before waiting for the workers, so their wind-down
        // is not counted.
        const double span = clock.nsecsElapsed() / 1e9;
        runner.waitForWorkers();
        spans.push_back(span);
        std::printf("# round %d: %.2f s (%.3f x floor), %d failed\n", round + 1, span, span / floorSeconds,
                    ends->failed());
        std::fflush(stdout);
    }
    // The median is the middle entry after sorting: index 1 of 3 rounds, and the upper middle
    // (index 2) of 4.
    std::sort(spans.begin(), spans.end());
    std::printf("run time %.2f s floor %.2f s\n", spans[spans.size() / 2], floorSeconds);
    return 0;
}
