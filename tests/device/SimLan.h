#pragma once

// A simulated LAN for one test: the fleet file in a temporary folder, no state file, short
// waits. The SDK is initialised for the fixture's lifetime (the library counts initialisations).

#include "tests/support/SimFleet.h"

#include "Vantry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

class SimLan
{
public:
    explicit SimLan(const QJsonArray &devices, int searchDelayMs = 0)
    {
        useSimFleet(m_dir.filePath(QStringLiteral("fleet.json")), devices, searchDelayMs);
        SdkInit(nullptr, nullptr);
        SdkSetConnectTime(50, 1);
    }
    ~SimLan() { SdkCleanup(); }

    SimLan(const SimLan &) = delete;
    SimLan &operator=(const SimLan &) = delete;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // One fleet entry; extra members (and "behaviour") are merged in.
    static QJsonObject device(const QString &ip, const QString &mac, const QJsonObject &extra = {})
    {
        QJsonObject d{{"ip", ip}, {"mac", mac}, {"softwareVersion", "V1.0"}, {"buildDate", "2021-08-17"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            d.insert(it.key(), it.value());
        return d;
    }

private:
    QTemporaryDir m_dir;
};
