// Devices upgraded over one shared link (the PC's network port), with and without a cap on
// the transfers at once: prints when the first and the last device ended. Without a cap every
// transfer crawls at its share of the link and all of them end late, together; with one, the
// first devices are done (and back in their boxes) early while the total stays about the same.
//
// Usage: bench_transfer_cap [devices=64] [megabytes=2] [link_MBps=32] [flash_s=2]
// Workers start without the one-second spacing, so the link alone sets the pace.

#include "device/DeviceOutcome.h"
#include "device/SdkSession.h"
#include "sim/VantrySimStats.h"
#include "upgrade/UpgradeRun.h"

#include "FleetFixture.h"
#include "ZipFixture.h"
#include "tests/support/RecordingRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace quillon;

namespace {

class EndTimes : public device::OutcomeObserver
{
public:
    explicit EndTimes(const QElapsedTimer &clock) : m_clock(clock) {}
    void deviceEnded(const device::DeviceOutcome &outcome) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 now = m_clock.elapsed();
        m_first = m_count == 0 ? now : std::min(m_first, now);
        m_last = std::max(m_last, now);
        m_failed += outcome.succeeded() ? 0 : 1;
        ++m_count;
        m_changed.notify_all();
    }
    void waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }
    int failed() const { return m_failed; }

private:
    const QElapsedTimer &m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_failed = 0;
    qint64 m_first = 0;
    qint64 m_last = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 64;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 2;
    const int linkMBps = argc > 3 ? std::atoi(argv[3]) : 32;
    const double flashSeconds = argc > 4 ? std::atof(argv[4]) : 2.0;

    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < devices; ++i) {
        list.append(QJsonObject{
            {"ip", simIp(i)},
            {"mac", QStringLiteral("00:12:41:d0:%1:%2")
                        .arg(i / 256, 2, 16, QLatin1Char('0'))
                        .arg(i % 256, 2, 16, QLatin1Char('0'))},
            {"hardware", "HW-A"},
            {"behaviour", QJsonObject{{"bytesPerSecond", 0}, {"flashSeconds", flashSeconds}, {"rebootSeconds", 0}}}});
    }
    const QJsonObject fleet{
        {"searchDelayMs", 0}, {"linkBytesPerSecond", static_cast<qint64>(linkMBps) * 1024 * 1024}, {"devices", list}};
    QFile fleetFile(dir.filePath(QStringLiteral("fleet.json")));
    if (!fleetFile.open(QIODevice::WriteOnly) || fleetFile.write(QJsonDocument(fleet).toJson()) <= 0)
        return 1;
    fleetFile.close();
    qputenv("VANTRY_FLEET", QFile::encodeName(fleetFile.fileName()));
    qputenv("VANTRY_STATE", "-");
    const QString program = dir.filePath(QStringLiteral("HW-A.bin"));
    // Random bytes: a packed firmware image does not compress, so the file keeps its size.
    QByteArray payload(megabytes * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(payload.data()), payload.size() / 4);
    if (!writeZip(program, {{"InstallDesc", installDescFor("HW-A")}, {"romfs-x.cramfs.img", payload}}))
        return 1;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    const quillon::device::SdkSession sdk;
    const std::vector<DEV_INFO> records = searchRecords();
    std::printf("%d devices, %d MiB program each, shared link %d MiB/s, flashing %.1f s\n", devices, megabytes,
                linkMBps, flashSeconds);
    std::printf("%-10s %14s %14s %14s %8s\n", "cap", "first end (s)", "last end (s)", "most at once", "failed");
    for (const int cap : {0, 4, 8, 16}) {
        RecordingRows rows;
        QList<DEV_INFO> jobs;
        for (const DEV_INFO &record : records) {
            rows.setRecord(record.nIndex, record);
            jobs.append(record);
        }
        QElapsedTimer clock;
        const auto ends = std::make_shared<EndTimes>(clock);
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
                    ends->first() / 1000.0, ends->last() / 1000.0, VantrySimTransferPeak(1), ends->failed());
        std::fflush(stdout);
    }
    return 0;
}
