#pragma once

// For fuzz targets whose parser reads a file: one scratch folder per process (in memory where
// /dev/shm exists), removed at exit, and quiet Qt messages.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

namespace fuzzing {

inline void quietMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

inline const QTemporaryDir &scratch()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return std::make_unique<QTemporaryDir>(base + QStringLiteral("/quillon-fuzz-XXXXXX"));
    }();
    return *dir;
}

// Writes the input under name in the scratch folder and returns its path.
inline QString inputFile(const char *name, const uint8_t *data, size_t size)
{
    const QString path = scratch().filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        __builtin_trap(); // the harness itself failed
    return path;
}

} // namespace fuzzing
