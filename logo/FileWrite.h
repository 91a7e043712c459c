#pragma once

// Writes a whole file through a ".part" file renamed into place, so a failed write never
// leaves a half file under the real name. No disk sync: the logo files are working files that
// the package step rebuilds, and a sync per file costs more than building them.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quillon::logo {

inline bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr)
{
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
              file.flush();
    const QString reason = file.errorString();
    file.close();
    if (ok) {
        QFile::remove(path);
        ok = QFile::rename(partial, path);
    }
    if (!ok) {
        QFile::remove(partial);
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    return ok;
}

} // namespace quillon::logo
