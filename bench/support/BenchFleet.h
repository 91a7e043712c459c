#pragma once

// The simulated LAN and the program folder for the benchmarks that run the upgrade engine:
// - benchDevice, writeBenchFleet: a fleet whose devices transfer, flash and reboot at once
//   unless the benchmark says otherwise, on one shared link when it names its rate;
// - writeRandomProgram: a program of a given size that does not shrink in the zip;
// - rowsAndJobs: the devices found as the rows and the jobs of a run;
// - printWarningsOnly: no debug lines, the rest on stderr beside the figures on stdout;
// - EndCounter: counts the devices' ends and the failed ones, times the first and the last,
//   and lets the benchmark wait for all of them.
// Header-only; benchmarks only.

#include "device/DeviceOutcome.h"

#include "FleetFixture.h"
#include "ZipFixture.h"
#include "tests/support/RecordingRows.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

// Device i of a benchmark's fleet: its address and MAC follow from i; `behaviour` goes over
// the instant transfer, flash and reboot.
inline QJsonObject benchDevice(int i, const QString &hardware = QStringLiteral("HW-A"),
                               const QJsonObject &behaviour = {})
{
    QJsonObject merged{{QStringLiteral("bytesPerSecond"), 0},
                       {QStringLiteral("flashSeconds"), 0},
                       {QStringLiteral("rebootSeconds"), 0}};
    for (auto it = behaviour.begin(); it != behaviour.end(); ++it)
        merged.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("ip"), simIp(i)},
                       {QStringLiteral("mac"), QStringLiteral("00:12:41:e0:%1:%2")
                                                   .arg(i / 256, 2, 16, QLatin1Char('0'))
                                                   .arg(i % 256, 2, 16, QLatin1Char('0'))},
                       {QStringLiteral("hardware"), hardware},
                       {QStringLiteral("behaviour"), merged}};
}

// Writes the fleet, answering searches at once, and points the simulated LAN at it (before
// SdkInit) with the devices' changes kept in memory. A link rate above 0 puts every transfer
// on one link of that many bytes a second, as the PC's one network port does.
inline bool writeBenchFleet(const QString &path, const QJsonArray &devices, qint64 linkBytesPerSecond = 0)
{
    QJsonObject fleet{{QStringLiteral("searchDelayMs"), 0}, {QStringLiteral("devices"), devices}};
    if (linkBytesPerSecond > 0)
        fleet.insert(QStringLiteral("linkBytesPerSecond"), linkBytesPerSecond);
    QFile file(path);
    const QByteArray json = QJsonDocument(fleet).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return false;
    file.close();
    qputenv("VANTRY_FLEET", QFile::encodeName(path));
    qputenv("VANTRY_STATE", "-");
    return true;
}

// A program for `hardware` whose image is `bytes` random bytes: a packed firmware image does
// not compress, so the file keeps its size. The same bytes every run.
inline bool writeRandomProgram(const QString &path, const QByteArray &hardware, int bytes)
{
    QByteArray payload(bytes, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(payload.data()), payload.size() / 4);
    return writeZip(path, {{"InstallDesc", installDescFor(hardware)}, {"romfs-x.cramfs.img", payload}});
}

// The devices found, each a row of `rows` and a job of the run, in table order.
inline QList<DEV_INFO> rowsAndJobs(RecordingRows &rows, const std::vector<DEV_INFO> &records)
{
    QList<DEV_INFO> jobs;
    for (const DEV_INFO &record : records) {
        rows.setRecord(record.nIndex, record);
        jobs.append(record);
    }
    return jobs;
}

// The engine's debug lines dropped (one a device and step); warnings and worse on stderr.
inline void printWarningsOnly()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

// Counts the devices' ends, from any worker thread. Given a clock, also keeps when the first
// and the last device ended on it (ms).
class EndCounter : public quillon::device::OutcomeObserver
{
public:
    EndCounter() = default;
    explicit EndCounter(const QElapsedTimer &clock) : m_clock(&clock) {}

    void deviceEnded(const quillon::device::DeviceOutcome &outcome) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_clock) {
            const qint64 now = m_clock->elapsed();
            m_first = m_count == 0 ? now : std::min(m_first, now);
            m_last = std::max(m_last, now);
        }
        m_failed += outcome.succeeded() ? 0 : 1;
        ++m_count;
        m_changed.notify_all();
    }

    void waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }

    int failed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failed;
    }
    qint64 firstMs() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_first;
    }
    qint64 lastMs() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

private:
    const QElapsedTimer *m_clock = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_failed = 0;
    qint64 m_first = 0;
    qint64 m_last = 0;
};
