#pragma once

// Writes small zip archives for the upgrade tests, entry names exactly as given (also
// "../x" and "/abs" ones a careful zip tool would refuse to write).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <minizip/zip.h>

#include <cstring>

using ZipEntries = QList<QPair<QByteArray, QByteArray>>; // name, content

inline bool writeZip(const QString &path, const ZipEntries &entries)
{
    zipFile zf = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const auto &entry : entries) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        ok = ok && zipOpenNewFileInZip(zf, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok &&
             zipWriteInFileInZip(zf, entry.second.constData(), static_cast<unsigned>(entry.second.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

inline QByteArray installDescFor(const QByteArray &hardware)
{
    return QByteArray(
               "{\n\t\"UpgradeCommand\" : [ { \"Command\" : \"Burn\", \"FileName\" : \"romfs-x.cramfs.img\" } ],\n"
               "\t\"Hardware\" : \"") +
           hardware + QByteArray("\",\n\t\"Vendor\" : \"General\"\n}\n");
}

// A program for one hardware name with a small payload.
inline bool writeProgram(const QString &path, const QByteArray &hardware, int payloadSize = 4096)
{
    QByteArray payload(payloadSize, '\0');
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return writeZip(path, {{"InstallDesc", installDescFor(hardware)}, {"romfs-x.cramfs.img", payload}});
}
