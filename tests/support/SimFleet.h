#pragma once

// Points the simulated LAN at a fleet of the test's own: writes the fleet file and sets
// VANTRY_FLEET and VANTRY_STATE. Takes effect at the next SdkInit that brings the library's
// initialisation count from 0 to 1. A state path of "-" keeps the devices' changes in memory,
// so tests running side by side never see each other's changes.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

inline bool useSimFleet(const QString &path, const QJsonArray &devices, int searchDelayMs = 0,
                        const QString &statePath = QStringLiteral("-"))
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("searchDelayMs"), searchDelayMs},
                                                      {QStringLiteral("devices"), devices}})
                                .toJson();
    if (file.write(json) != json.size())
        return false;
    file.close();
    qputenv("VANTRY_FLEET", QFile::encodeName(path));
    qputenv("VANTRY_STATE", QFile::encodeName(statePath));
    return true;
}
