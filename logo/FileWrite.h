#pragma once

// Writes a whole file through a ".part" file renamed into place, so a failed write never
// leaves a half file under the real name. No disk sync: the logo files are working files that
// the package step rebuilds, and a sync per file costs more than building them.

#include "platform/FileChecks.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillon::logo {

inline bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr)
{
    // Only a regular file or a new path is replaced: never a device node, a FIFO or a link.
    const QString refusal = platform::outputPathRefusal(path);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    const QString partial = path + QStringLiteral(".part");
    // A new file of our own: whatever sits under the ".part" name (a link too) goes first.
    QFile::remove(partial);
    QFile file(partial);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush();
    const QString reason = file.errorString();
    file.close();
    // rename() replaces the old file in one step; QFile::rename would refuse to.
    if (ok && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!ok && error) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    if (!ok)
        QFile::remove(partial);
    return ok;
}

} // namespace quillon::logo
