#pragma once

// Odd files under ordinary names. A FIFO named like an input blocks its reader for ever, a
// device node or a sparse file feeds it without end; an output path that holds a device
// node, a FIFO or a symbolic link must not be replaced by a file (as root, "/dev/full"
// would become one) nor followed. Every reader of outside files and every writer of the
// program's outputs goes through these checks.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <optional>

namespace quillon::platform {

// Empty when path may be written: it does not exist yet, or it is a regular file (itself,
// not through a symbolic link). Otherwise why not, e.g. "/dev/full is a device node, not a
// regular file: left as it is".
QString outputPathRefusal(const QString &path);

// Whether a symbolic link at the file's own name is followed. Files the program keeps for
// itself (record files, journal entries, lock files) are never reached through a link.
enum class Links { Follow, Refuse };

// Writes a whole output file: only where outputPathRefusal allows, through a temporary file
// beside it renamed into place, so a failed write never leaves half a file and nothing is
// written through a link. The new file is no more open to others than the one it replaces.
// With sync, the file and the folder's entry reach the disk before it returns. False with the
// reason in error.
bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error = nullptr, bool sync = false);

// Opens path for reading when it is a regular file (with Links::Follow a symbolic link to one
// counts) of at most maxSize bytes. Never blocks on a FIFO. False with the reason in error.
bool openRegularFile(QFile &file, const QString &path, qint64 maxSize, QString *error = nullptr,
                     Links links = Links::Follow);
// The same for the file name in the folder open as dirFd (AT_FDCWD: the current folder);
// path names it in messages.
bool openRegularFileAt(QFile &file, int dirFd, const QByteArray &name, const QString &path, qint64 maxSize,
                       QString *error = nullptr, Links links = Links::Follow);

// The same as a stdio stream for reading (for libraries that read through one); null with the
// reason in error. The caller closes it with fclose.
std::FILE *openRegularStdioFile(const QString &path, qint64 maxSize, QString *error = nullptr);

// The whole content of a regular file of at most maxSize bytes; nothing with the reason in
// error otherwise.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxSize, QString *error = nullptr,
                                          Links links = Links::Follow);
// The whole content of an open file, read to its end: more than maxSize bytes (a file grown
// after its check) is refused, not cut. path names it in messages.
std::optional<QByteArray> readToEnd(QFile &file, const QString &path, qint64 maxSize, QString *error = nullptr);

// True when both paths name the same existing file (also through links or different spellings).
bool isSameFile(const QString &a, const QString &b);

} // namespace quillon::platform
