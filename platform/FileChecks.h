#pragma once

// Odd files under ordinary names. A FIFO named like an input blocks its reader for ever, a
// device node or a sparse file feeds it without end; an output path that holds a device
// node, a FIFO or a symbolic link must not be replaced by a file (as root, "/dev/full"
// would become one) nor followed. Every reader of outside files and every writer of the
// program's outputs goes through these checks.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace quillon::platform {

// Empty when path may be written: it does not exist yet, or it is a regular file (itself,
// not through a symbolic link). Otherwise why not, e.g. "/dev/full is a device node, not a
// regular file: left as it is".
QString outputPathRefusal(const QString &path);

// Opens path for reading when it is a regular file (a symbolic link to one counts) of at most
// maxSize bytes. Never blocks on a FIFO. False with the reason in error.
bool openRegularFile(QFile &file, const QString &path, qint64 maxSize, QString *error = nullptr);

// The whole content of a regular file of at most maxSize bytes; nothing with the reason in
// error otherwise.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxSize, QString *error = nullptr);

// True when both paths name the same existing file (also through links or different spellings).
bool isSameFile(const QString &a, const QString &b);

} // namespace quillon::platform
