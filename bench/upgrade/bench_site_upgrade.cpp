// A whole site upgraded over one shared link (the PC's network port): workers start without
// spacing, a transfer cap paces them, and the run should take the link's own time, the floor
// (all bytes sent / link rate), plus little. Prints each round and the median beside the floor.
//
// Usage: bench_site_upgrade [devices=4096] [kilobytes=256] [link_MBps=64] [cap=64] [rounds=3]

#include "device/DeviceOutcome.h"
#include "device/SdkSession.h"
#include "upgrade/UpgradeRun.h"

#include "FleetFixture.h"
#include "ZipFixture.h"
#include "tests/support/RecordingRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace quillon;

namespace {

class EndCount : public device::OutcomeObserver
{
public:
    void deviceEnded(const device::DeviceOutcome &outcome) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed += outcome.succeeded() ? 0 : 1;
        ++m_count;
        m_changed.notify_all();
    }
    void waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }
    int failed() const { return m_failed; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_failed = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 4096;
    const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 256;
    const int linkMBps = argc > 3 ? std::atoi(argv[3]) : 64;
    const int cap = argc > 4 ? std::atoi(argv[4]) : 64;
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;

    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < devices; ++i) {
        list.append(
            QJsonObject{{"ip", simIp(i)},
                        {"mac", QStringLiteral("00:12:41:e0:%1:%2")
                                    .arg(i / 256, 2, 16, QLatin1Char('0'))
                                    .arg(i % 256, 2, 16, QLatin1Char('0'))},
                        {"hardware", "HW-A"},
                        {"behaviour", QJsonObject{{"bytesPerSecond", 0}, {"flashSeconds", 0}, {"rebootSeconds", 0}}}});
    }
    const double linkBytesPerSecond = static_cast<double>(linkMBps) * 1024 * 1024;
    const QJsonObject fleet{
        {"searchDelayMs", 0}, {"linkBytesPerSecond", static_cast<qint64>(linkBytesPerSecond)}, {"devices", list}};
    QFile fleetFile(dir.filePath(QStringLiteral("fleet.json")));
    if (!fleetFile.open(QIODevice::WriteOnly) || fleetFile.write(QJsonDocument(fleet).toJson()) <= 0)
        return 1;
    fleetFile.close();
    qputenv("VANTRY_FLEET", QFile::encodeName(fleetFile.fileName()));
    qputenv("VANTRY_STATE", "-");
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    // Random bytes: a packed firmware image does not compress, so the file keeps its size.
    QByteArray payload(kilobytes * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(payload.data()), payload.size() / 4);
    if (!writeZip(program, {{"InstallDesc", installDescFor("HW-A")}, {"romfs-x.cramfs.img", payload}}))
        return 1;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    const device::SdkSession sdk;
    const std::vector<DEV_INFO> records = searchRecords();
    if (static_cast<int>(records.size()) != devices) {
        std::fprintf(stderr, "search found %zu of %d devices\n", records.size(), devices);
        return 1;
    }
    const double floorSeconds = static_cast<double>(QFileInfo(program).size()) * devices / linkBytesPerSecond;
    std::printf("# %d devices, %.0f KiB program, shared link %d MiB/s, cap %d, spacing 0: floor %.2f s\n", devices,
                QFileInfo(program).size() / 1024.0, linkMBps, cap, floorSeconds);
    std::vector<double> spans;
    for (int round = 0; round < rounds; ++round) {
        RecordingRows rows;
        QList<DEV_INFO> jobs;
        for (const DEV_INFO &record : records) {
            rows.setRecord(record.nIndex, record);
            jobs.append(record);
        }
        const auto ends = std::make_shared<EndCount>();
        upgrade::RunSettings settings;
        settings.programPath = program;
        settings.installHardware = QStringLiteral("HW-A");
        settings.maxTransfers = cap;
        settings.workerSpacing = std::chrono::milliseconds(0);
        settings.outcomes = ends;
        upgrade::UpgradeRunner runner(rows, upgrade::upgradeTabPolicy());
        QElapsedTimer clock;
        clock.start();
        runner.queueRun(std::make_shared<upgrade::Run>(settings), jobs);
        ends->waitFor(static_cast<int>(jobs.size()));
        const double span = clock.nsecsElapsed() / 1e9;
        runner.waitForWorkers();
        spans.push_back(span);
        std::printf("# round %d: %.2f s (%.3f x floor), %d failed\n", round + 1, span, span / floorSeconds,
                    ends->failed());
        std::fflush(stdout);
    }
    std::sort(spans.begin(), spans.end());
    std::printf("run time %.2f s floor %.2f s\n", spans[spans.size() / 2], floorSeconds);
    return 0;
}
