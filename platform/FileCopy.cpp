#include "platform/FileCopy.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::platform {

namespace {

bool failed(QString *error, const QString &what, int code)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The bytes through a buffer, where the kernel cannot copy between the two files itself.
bool copyThroughBuffer(int in, int out, off_t done, off_t size)
{
    std::vector<char> buffer(256 * 1024);
    if (::lseek(in, done, SEEK_SET) < 0 || ::lseek(out, done, SEEK_SET) < 0)
        return false;
    while (done < size) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // the source shrank: what it holds now is copied
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.data() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            written += w;
        }
        done += n;
    }
    return true;
}

} // namespace

bool copyFile(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    Descriptor in;
    // Non-blocking, so a FIFO chosen as the source does not hold the open.
    in.fd = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0)
        return failed(error, QStringLiteral("cannot open %1").arg(from), errno);
    struct stat status;
    if (::fstat(in.fd, &status) != 0)
        return failed(error, QStringLiteral("cannot read %1").arg(from), errno);
    if (!S_ISREG(status.st_mode))
        return failed(error, QStringLiteral("cannot copy %1").arg(from), EINVAL);
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    // Others may read the copy only when they may read the source.
    const mode_t mode = 0644 & (status.st_mode | 0600);

    // A new file: whatever was at the target (a link included) is replaced, not written through.
    if (::unlink(target.constData()) != 0 && errno != ENOENT)
        return failed(error, QStringLiteral("cannot replace %1").arg(to), errno);
    Descriptor out;
    out.fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out.fd < 0)
        return failed(error, QStringLiteral("cannot create %1").arg(to), errno);
    auto abandon = [&](const QString &what, int code) {
        ::unlink(target.constData());
        return failed(error, what, code);
    };

    const off_t size = status.st_size;
    off_t done = 0;
    bool kernelCopies = true;
    while (kernelCopies && done < size) {
        const ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size_t(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Not across these file systems or not in this kernel: the buffer does it.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
                return abandon(QStringLiteral("cannot copy %1 to %2").arg(from, to), errno);
            kernelCopies = false;
            break;
        }
        if (n == 0)
            break; // the source shrank
        done += n;
    }
    if (!kernelCopies && !copyThroughBuffer(in.fd, out.fd, done, size))
        return abandon(QStringLiteral("cannot copy %1 to %2").arg(from, to), errno);

    // The permissions whatever the umask, and the source's modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    if (::fchmod(out.fd, mode) != 0 || ::futimens(out.fd, times) != 0)
        return abandon(QStringLiteral("cannot copy %1 to %2").arg(from, to), errno);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0)
        return abandon(QStringLiteral("cannot write %1").arg(to), errno);
    return true;
}

} // namespace quillon::platform
