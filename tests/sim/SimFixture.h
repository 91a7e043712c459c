#pragma once

// Helpers for the simulator's contract tests: fleet files written into a temporary folder,
// search and login through the C interface, and upgrade files built with minizip and zlib.

#include "Vantry.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace simtest {

// A device that answers everything at once: tests set only what they look at.
inline QJsonObject fastDevice(const QString &ip, const QString &mac, QJsonObject extra = {})
{
    QJsonObject behaviour{{"bytesPerSecond", 0}, {"flashSeconds", 0}, {"rebootSeconds", 0}};
    if (extra.contains("behaviour")) {
        const QJsonObject given = extra.value("behaviour").toObject();
        for (auto it = given.begin(); it != given.end(); ++it)
            behaviour.insert(it.key(), it.value());
    }
    QJsonObject device{{"ip", ip}, {"mac", mac}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        device.insert(it.key(), it.value());
    device.insert("behaviour", behaviour);
    return device;
}

inline QByteArray fleetJson(const QJsonArray &devices, int searchDelayMs = 0)
{
    return QJsonDocument(QJsonObject{{"searchDelayMs", searchDelayMs}, {"devices", devices}}).toJson();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    const bool ok =
        std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), f) == static_cast<size_t>(data.size());
    return std::fclose(f) == 0 && ok;
}

// Points the library at a fleet and a private state file; takes effect at the next SdkInit
// that brings the initialisation count from 0 to 1.
inline void useFleet(const QTemporaryDir &dir, const QByteArray &fleet, const QString &name = "fleet.json")
{
    const QString path = dir.filePath(name);
    writeFile(path, fleet);
    qputenv("VANTRY_FLEET", path.toLocal8Bit());
    qputenv("VANTRY_STATE", dir.filePath(name + ".state").toLocal8Bit());
}

inline QList<QByteArray> search(int wait = 2000, int bufferRecords = SDK_SEARCH_MAX_RECORDS)
{
    QByteArray buffer(SDK_SEARCH_RECORD_SIZE * bufferRecords, '\0');
    int32_t filled = -1;
    QList<QByteArray> records;
    if (!SdkSearchDevice(buffer.data(), static_cast<int32_t>(buffer.size()), &filled, wait) || filled < 0)
        return records;
    for (int i = 0; i + SDK_SEARCH_RECORD_SIZE <= filled; i += SDK_SEARCH_RECORD_SIZE)
        records.append(buffer.mid(i, SDK_SEARCH_RECORD_SIZE));
    return records;
}

inline QString textAt(const QByteArray &block, int offset, int length)
{
    return QString::fromLatin1(QByteArray(block.constData() + offset, qstrnlen(block.constData() + offset, length)));
}

inline int32_t le32At(const QByteArray &block, int offset)
{
    return qFromLittleEndian<int32_t>(block.constData() + offset);
}

inline QString ipAt(const QByteArray &block, int offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(block.constData() + offset);
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

struct Login
{
    int32_t handle = 0;
    int32_t error = 1;
    QByteArray info = QByteArray(DEVICE_INFO_SIZE, '\0');
};

inline Login login(const char *ip, const char *user = "admin", const char *password = "", uint16_t port = 34567)
{
    Login result;
    result.handle =
        SdkLogin(ip, port, user, password, reinterpret_cast<unsigned char *>(result.info.data()), 1, &result.error);
    return result;
}

// A zip archive with the given members, deflated (or stored, for large incompressible data).
inline bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &members, bool store = false)
{
    zipFile zf = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const auto &member : members) {
        zip_fileinfo info{};
        ok =
            ok &&
            zipOpenNewFileInZip64(zf, member.first.toLocal8Bit().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  store ? 0 : Z_DEFLATED, store ? 0 : Z_DEFAULT_COMPRESSION,
                                  member.second.size() > 0x7FFFFFFF) == ZIP_OK &&
            zipWriteInFileInZip(zf, member.second.constData(), static_cast<unsigned>(member.second.size())) == ZIP_OK &&
            zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

inline QByteArray installDesc(const QString &hardware, const QJsonObject &extra = {})
{
    QJsonObject desc{{"UpgradeCommand", QJsonArray{QJsonObject{{"Command", "Burn"}, {"FileName", "rootfs.img"}}}},
                     {"Hardware", hardware},
                     {"Vendor", "General"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        desc.insert(it.key(), it.value());
    return QJsonDocument(desc).toJson();
}

inline QByteArray logoInstallDesc(const QString &hardware)
{
    return QJsonDocument(QJsonObject{{"UpgradeCommand",
                                      QJsonArray{QJsonObject{{"Command", "Burn"}, {"FileName", "logo-x.cramfs.img"}}}},
                                     {"Hardware", hardware},
                                     {"Vendor", "General"},
                                     {"HardWareVersion", -1},
                                     {"CompatibleVersion", -1}})
        .toJson();
}

// U-Boot legacy image: 64-byte big-endian header (both CRCs) followed by the payload.
inline QByteArray ubootImage(const QByteArray &payload)
{
    QByteArray header(64, '\0');
    auto *h = reinterpret_cast<unsigned char *>(header.data());
    qToBigEndian<quint32>(0x27051956, h);
    qToBigEndian<quint32>(1700000000, h + 8);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), h + 12);
    qToBigEndian<quint32>(0x349E0000, h + 16);
    qToBigEndian<quint32>(0x34A00000, h + 20);
    qToBigEndian<quint32>(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()),
                                                     static_cast<uInt>(payload.size()))),
                          h + 24);
    h[28] = 5;
    h[29] = 2;
    h[30] = 2;
    h[31] = 1;
    std::memcpy(h + 32, "Linux", 5);
    qToBigEndian<quint32>(static_cast<quint32>(crc32(0, h, 64)), h + 4);
    return header + payload;
}

// The start of a filesystem image: only its magic matters to the device.
inline QByteArray cramfsPayload()
{
    QByteArray payload(4096, '\x5a');
    qToLittleEndian<quint32>(0x28CD3D45, payload.data());
    return payload;
}

inline QByteArray squashfsPayload()
{
    QByteArray payload(4096, '\x33');
    std::memcpy(payload.data(), "hsqs", 4);
    return payload;
}

} // namespace simtest
