/*
 * Checks what kind of object a path names before the program reads or writes it. Writes are
 * refused unless the path is missing or is a regular file, judged without following links, and
 * then go through a ".part" file that is renamed into place. Reads open the path without blocking
 * and check its type and size on the open descriptor, so the checked file is the one read.
 * readToEnd then reads it in pieces, capped at the size limit. kindOf and fail build the reason
 * strings that every function returns through error.
 */
#include "platform/FileChecks.h"

#include "platform/FileLock.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::platform {

namespace {

// Callers pass only modes that failed S_ISREG, so the last line covers any other type.
QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device node");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Stores a reason only when the caller asked for one and returns false, so callers can write
// "return fail(...)".
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString outputPathRefusal(const QString &path)
{
    struct stat st
    {
    };
    // lstat judges a symbolic link as itself, so a link even to a regular file is refused; ENOENT
    // yields an empty refusal because a missing path may be created.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT
                   ? QString()
                   : QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISREG(st.st_mode))
        return {};
    return QStringLiteral("%1 is %2, not a regular file: left as it is").arg(path, kindOf(st.st_mode));
}

bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error, bool sync)
{
    const QString refusal = outputPathRefusal(path);
    if (!refusal.isEmpty())
        return fail(error, refusal);
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // The new file keeps the read and write bits of the file it replaces (a 0640 file stays 0640
    // under a 022 umask); a missing target gets 0666, which open narrows by the umask.
    const mode_t mode = ::stat(name.constData(), &st) == 0 ? (st.st_mode & 0666) : 0666;
    const QByteArray partial = name + ".part";
    auto failed = [&](int code) {
        ::unlink(partial.constData());
        return fail(error,
                    QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code))));
    };
    // A new file of our own: whatever sits under the temporary name (a link too) goes first.
    if (::unlink(partial.constData()) != 0 && errno != ENOENT)
        return fail(error,
                    QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // O_EXCL with O_NOFOLLOW fails if anything, a link included, reappeared under the ".part" name
    // after the unlink, rather than writing into it.
    const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return fail(error,
                    QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // write may take fewer bytes than asked, so the loop advances by n until all are out and
    // retries on EINTR.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return failed(code);
        }
        done += n;
    }
    const bool synced = !sync || ::fsync(fd) == 0;
    // errno is saved before close can overwrite it; without sync, synced is true and this value is
    // never used.
    const int syncError = errno;
    if (::close(fd) != 0 || !synced)
        return failed(synced ? errno : syncError);
    // rename() replaces the old file in one step, and a link put there meanwhile itself.
    if (::rename(partial.constData(), name.constData()) != 0)
        return failed(errno);
    // Runs only after the rename, so the folder entry that gets flushed already names the new
    // file.
    if (sync)
        syncFolder(QFileInfo(path).absolutePath());
    return true;
}

bool openRegularFile(QFile &file, const QString &path, qint64 maxSize, QString *error, Links links)
{
    return openRegularFileAt(file, AT_FDCWD, QFile::encodeName(path), path, maxSize, error, links);
}

bool openRegularFileAt(QFile &file, int dirFd, const QByteArray &name, const QString &path, qint64 maxSize,
                       QString *error, Links links)
{
    // Non-blocking, so a FIFO without a writer does not hold the open; the type and size are
    // checked on the open descriptor, so the file cannot change between check and read.
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0) {
        struct stat st
        {
        };
        // With Links::Refuse, a link at the final name fails with ELOOP, and fstatat without
        // following lets the message name it as a symbolic link.
        if (errno == ELOOP && noFollow && ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return fail(error, QStringLiteral("%1 is %2, not a regular file").arg(path, kindOf(st.st_mode)));
        return fail(error,
                    QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st
    {
    };
    QString why;
    if (::fstat(fd, &st) != 0)
        why = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("%1 is %2, not a regular file").arg(path, kindOf(st.st_mode));
    else if (st.st_size > maxSize)
        why = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize);
    if (why.isEmpty()) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // With AutoCloseHandle the QFile owns fd on success; on failure fd is still ours and is
        // closed below.
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        else
            return true;
    }
    ::close(fd);
    return fail(error, why);
}

std::FILE *openRegularStdioFile(const QString &path, qint64 maxSize, QString *error)
{
    QFile file;
    if (!openRegularFile(file, path, maxSize, error))
        return nullptr;
    // The stream gets its own descriptor because the QFile closes its handle when it leaves scope
    // at return.
    const int fd = ::dup(file.handle());
    std::FILE *stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!stream) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (fd >= 0)
            ::close(fd);
    }
    return stream;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxSize, QString *error, Links links)
{
    QFile file;
    if (!openRegularFile(file, path, maxSize, error, links))
        return std::nullopt;
    return readToEnd(file, path, maxSize, error);
}

std::optional<QByteArray> readToEnd(QFile &file, const QString &path, qint64 maxSize, QString *error)
{
    // Read to the end in pieces: a file that grew past the limit after the check is refused,
    // not cut, and no buffer of the limit's size is taken up front.
    QByteArray bytes;
    // Reserves only what the file holds now: a 2 KB file under a 10 MB limit reserves 2 KB.
    bytes.reserve(qsizetype(std::min(file.size(), maxSize)));
    for (;;) {
        // Asks for at most one byte past the limit, at most 1 MiB per piece; with maxSize 100 and
        // 100 bytes read it asks for 1, and any byte it gets is refused below.
        const QByteArray piece = file.read(std::min<qint64>(maxSize - bytes.size() + 1, 1 << 20));
        if (file.error() != QFileDevice::NoError) {
            fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            return std::nullopt;
        }
        // An empty piece without an error is the end of the file.
        if (piece.isEmpty())
            return bytes;
        bytes += piece;
        if (bytes.size() > maxSize) {
            fail(error, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize));
            return std::nullopt;
        }
    }
}

bool isSameFile(const QString &a, const QString &b)
{
    struct stat sa
    {
    }, sb{};
    // The same device and inode means one file; a path that cannot be stat'ed makes the result
    // false.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace quillon::platform
