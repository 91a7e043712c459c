// Soak of the run engine: many rounds of one upgrade run over a fleet in which most devices
// fail after their login (wrong hardware, refused or failed program, an OEMID step that says
// no), each round retrying every device. Prints the SDK sessions still open after the rounds:
// with every failure path ending its session the figure stays flat (0) however many rounds run.
//
// Usage: bench_session_soak [rounds=300] [devices=64]

#include "device/SdkSession.h"
#include "sim/VantrySimStats.h"
#include "upgrade/UpgradeRun.h"

#include "bench/support/BenchFleet.h"
#include "tests/support/OutcomeLog.h"
#include "tests/support/RecordingRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace quillon;

namespace {

// Device i's part in the soak (one in eight succeeds and reboots).
QJsonObject deviceFor(int i)
{
    QJsonObject behaviour;
    QString hardware = QStringLiteral("HW-A");
    switch (i % 8) {
    case 0:
        break; // upgraded
    case 1:
    case 2:
        hardware = QStringLiteral("HW-B"); // hardware mismatch
        break;
    case 3:
        behaviour.insert(QStringLiteral("upgrade"), QStringLiteral("fail"));
        break;
    case 4:
        behaviour.insert(QStringLiteral("upgrade"), -11805); // refused: invalid packet
        break;
    case 5:
        behaviour.insert(QStringLiteral("upgrade"), -11810); // refused: version
        break;
    default:
        break; // the OEMID step below refuses odd rows of these
    }
    return benchDevice(i, hardware, behaviour);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 64;

    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < devices; ++i)
        list.append(deviceFor(i));
    if (!writeBenchFleet(dir.filePath(QStringLiteral("fleet.json")), list))
        return 1;
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    if (!writeProgram(program, "HW-A", 4096))
        return 1;
    printWarningsOnly();

    const quillon::device::SdkSession sdk;
    const std::vector<DEV_INFO> records = searchRecords();
    std::printf("%d devices, %d rounds; sessions open after each reported round\n", static_cast<int>(records.size()),
                rounds);
    std::printf("%8s %10s %10s %14s\n", "round", "succeeded", "failed", "open sessions");
    QElapsedTimer clock;
    clock.start();
    RecordingRows rows;
    for (const DEV_INFO &record : records)
        rows.setRecord(record.nIndex, record);
    int lastOpen = 0;
    for (int round = 1; round <= rounds; ++round) {
        QList<DEV_INFO> jobs;
        for (const DEV_INFO &record : records) {
            DEV_INFO job;
            rows.ReadRowRecord(record.nIndex, 0, &job);
            jobs.append(job);
        }
        const auto ends = std::make_shared<OutcomeLog>();
        upgrade::RunSettings settings;
        settings.programPath = program;
        settings.installHardware = QStringLiteral("HW-A");
        settings.oemidWriteEnabled = true;
        // Stands in for an OEMID source that refuses some devices after their login.
        settings.provision = [](device::RowAccess &, DEV_INFO &job, QString *note) {
            const bool refuse = job.nIndex % 8 >= 6 && job.nIndex % 2 == 1;
            *note = refuse ? QStringLiteral("OEMID Repeat(X)") : QStringLiteral("Set OEMID Success(X)");
            return !refuse;
        };
        settings.outcomes = ends;
        upgrade::UpgradeRunner runner(rows, upgrade::upgradeTabPolicy(),
                                      upgrade::RunTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        runner.queueRun(std::make_shared<upgrade::Run>(settings), jobs);
        ends->waitFor(static_cast<int>(jobs.size()), std::chrono::seconds(600));
        runner.waitForWorkers();
        // The last end code's logout follows its outcome on the SDK's thread: let it land.
        QElapsedTimer settle;
        settle.start();
        while (VantrySimOpenSessions() > 0 && settle.elapsed() < 2000)
            QThread::msleep(5);
        lastOpen = VantrySimOpenSessions();
        if (round == 1 || round % 50 == 0 || round == rounds) {
            int succeeded = 0;
            for (const device::DeviceOutcome &outcome : ends->all())
                succeeded += outcome.succeeded() ? 1 : 0;
            std::printf("%8d %10d %10d %14d\n", round, succeeded, ends->count() - succeeded, lastOpen);
            std::fflush(stdout);
        }
    }
    std::printf("%.1f s; sessions open at the end: %d\n", clock.elapsed() / 1000.0, lastOpen);
    return 0;
}
