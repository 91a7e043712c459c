#pragma once

// Simulated fleets for the upgrade tests and benchmark: devices on 10.0.x.y with quick
// transfers, writing the fleet file and pointing the simulator at it (before SdkInit).

#include "device/SearchDevices.h"
#include "tests/support/SimFleet.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

struct SimDevice
{
    QString name;
    QString hardware = QStringLiteral("HW-A");
    QJsonObject behaviour; // merged over the quick defaults
    QJsonObject extra;     // other device members (users, ...)
};

inline QJsonObject quickBehaviour()
{
    return QJsonObject{{QStringLiteral("bytesPerSecond"), 0},
                       {QStringLiteral("flashSeconds"), 0.05},
                       {QStringLiteral("rebootSeconds"), 0}};
}

inline QString simIp(int i)
{
    return QStringLiteral("10.0.%1.%2").arg(i / 200).arg(10 + i % 200);
}

// Writes the fleet file and sets VANTRY_FLEET (and VANTRY_STATE "-": nothing persists).
inline bool writeFleet(const QString &path, const std::vector<SimDevice> &devices)
{
    QJsonArray list;
    for (size_t i = 0; i < devices.size(); ++i) {
        const SimDevice &d = devices[i];
        QJsonObject behaviour = quickBehaviour();
        for (auto it = d.behaviour.begin(); it != d.behaviour.end(); ++it)
            behaviour.insert(it.key(), it.value());
        QJsonObject device{{QStringLiteral("hostName"), d.name},
                           {QStringLiteral("ip"), simIp(static_cast<int>(i))},
                           {QStringLiteral("gateway"), QStringLiteral("10.0.%1.1").arg(i / 200)},
                           {QStringLiteral("mac"), QStringLiteral("00:12:41:c0:%1:%2")
                                                       .arg(i / 256, 2, 16, QLatin1Char('0'))
                                                       .arg(i % 256, 2, 16, QLatin1Char('0'))},
                           {QStringLiteral("type"), 4},
                           {QStringLiteral("softwareVersion"), QStringLiteral("V1.0")},
                           {QStringLiteral("buildDate"), QStringLiteral("2021-01-01")},
                           {QStringLiteral("hardware"), d.hardware},
                           {QStringLiteral("behaviour"), behaviour}};
        for (auto it = d.extra.begin(); it != d.extra.end(); ++it)
            device.insert(it.key(), it.value());
        list.append(device);
    }
    return useSimFleet(path, list);
}

// The records of every device found, in table order, with their row indexes.
inline std::vector<DEV_INFO> searchRecords()
{
    std::vector<DEV_INFO> records;
    for (const SDK_CONFIG_NET_COMMON_V2 &found : quillon::device::searchDevices(1000)) {
        DEV_INFO record = quillon::device::recordFromSearch(found);
        record.nIndex = static_cast<int32_t>(records.size());
        records.push_back(record);
    }
    return records;
}
