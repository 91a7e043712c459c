// Devices upgraded over one shared link (the PC's network port), with and without a cap on
// the transfers at once: prints when the first and the last device ended. Without a cap every
// transfer crawls at its share of the link and all of them end late, together; with one, the
// first devices are done (and back in their boxes) early while the total stays about the same.
//
// Usage: bench_transfer_cap [devices=64] [megabytes=2] [link_MBps=32] [flash_s=2]
// Workers start without the one-second spacing, so the link alone sets the pace.

#include "device/SdkSession.h"
#include "sim/VantrySimStats.h"
#include "upgrade/UpgradeRun.h"

#include "bench/support/BenchFleet.h"
#include "tests/support/RecordingRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace quillon;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 64;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 2;
    const int linkMBps = argc > 3 ? std::atoi(argv[3]) : 32;
    const double flashSeconds = argc > 4 ? std::atof(argv[4]) : 2.0;

    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < devices; ++i)
        list.append(benchDevice(i, QStringLiteral("HW-A"), {{QStringLiteral("flashSeconds"), flashSeconds}}));
    if (!writeBenchFleet(dir.filePath(QStringLiteral("fleet.json")), list, static_cast<qint64>(linkMBps) * 1024 * 1024))
        return 1;
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    if (!writeRandomProgram(program, "HW-A", megabytes * 1024 * 1024))
        return 1;
    printWarningsOnly();

    const quillon::device::SdkSession sdk;
    const std::vector<DEV_INFO> records = searchRecords();
    std::printf("%d devices, %d MiB program each, shared link %d MiB/s, flashing %.1f s\n", devices, megabytes,
                linkMBps, flashSeconds);
    std::printf("%-10s %14s %14s %14s %8s\n", "cap", "first end (s)", "last end (s)", "most at once", "failed");
    for (const int cap : {0, 4, 8, 16}) {
        RecordingRows rows;
        const QList<DEV_INFO> jobs = rowsAndJobs(rows, records);
        QElapsedTimer clock;
        const auto ends = std::make_shared<EndCounter>(clock);
        upgrade::RunSettings settings;
        settings.programPath = program;
        settings.installHardware = QStringLiteral("HW-A");
        settings.maxTransfers = cap;
        settings.outcomes = ends;
        upgrade::UpgradeRunner runner(rows, upgrade::upgradeTabPolicy(),
                                      upgrade::RunTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        VantrySimTransferPeak(1);
        clock.start();
        runner.queueRun(std::make_shared<upgrade::Run>(settings), jobs);
        ends->waitFor(static_cast<int>(jobs.size()));
        runner.waitForWorkers();
        std::printf("%-10s %14.1f %14.1f %14d %8d\n", cap == 0 ? "none" : qPrintable(QString::number(cap)),
                    ends->firstMs() / 1000.0, ends->lastMs() / 1000.0, VantrySimTransferPeak(1), ends->failed());
        std::fflush(stdout);
    }
    return 0;
}
