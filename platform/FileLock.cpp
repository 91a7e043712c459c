/*
 * Implements the header's lock and crash-resilient writes on raw POSIX descriptors. FileLock opens
 * its lock file and takes flock, closing the descriptor on failure so that held() reports false.
 * DurableAppendFile keeps one append descriptor and stores the errno of its last failure in
 * m_error; appendWhole reads size() before appending so that it can cut a failed write back.
 * writeFileDurably writes and syncs a temporary beside the target, renames it over the name, then
 * calls syncFolder so that the rename itself reaches the disk.
 */
#include "platform/FileLock.h"

#include "platform/WorkFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::platform {
namespace {

// Loops because write may take fewer bytes than asked: for 10 bytes, a write of 6 advances data
// and leaves 4 for the next pass. EINTR retries; any other errno goes to *error.
bool writeAll(int fd, const char *data, qsizetype size, int *error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

FileLock::FileLock(const QString &path, Wait wait)
{
    // Never through a link: one put there would have the lock file created at its target.
    m_fd = openFileNoFollow(path, O_RDWR | O_CREAT, 0644);
    // A lock file left in a folder we may no longer write to still locks.
    if (m_fd < 0 && errno != ELOOP && errno != EINVAL)
        m_fd = openFileNoFollow(path, O_RDONLY, 0);
    if (m_fd < 0)
        return;
    int result;
    // A signal can interrupt a blocking flock with EINTR, so it is retried; with Try, a lock held
    // elsewhere fails with EWOULDBLOCK and ends the loop.
    do
        result = ::flock(m_fd, wait == Wait::Try ? LOCK_EX | LOCK_NB : LOCK_EX);
    while (result != 0 && errno == EINTR);
    // The descriptor is closed on failure so held() turns false and nothing stays open.
    if (result != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

DurableAppendFile::~DurableAppendFile()
{
    close();
}

bool DurableAppendFile::open(const QString &path)
{
    close();
    // A link or a FIFO under the name is refused: the lines go to a file of our own or nowhere.
    m_fd = openFileNoFollow(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    return true;
}

void DurableAppendFile::narrowTo(const QString &source)
{
    struct stat own
    {
    }, from{};
    // A source that cannot be stat'd leaves the mode untouched.
    if (m_fd < 0 || ::fstat(m_fd, &own) != 0 || ::stat(QFile::encodeName(source).constData(), &from) != 0)
        return;
    // Owner and special bits always stay; group and other bits survive only where the source has
    // them, so the mode can only narrow. Own 0644 with source 0600 gives 0644 & 07700 = 0600; with
    // source 0640 it gives 0640.
    const mode_t narrowed = own.st_mode & 07777 & (from.st_mode | 07700);
    if (narrowed != (own.st_mode & 07777))
        ::fchmod(m_fd, narrowed);
}

bool DurableAppendFile::append(const QByteArray &bytes)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    return writeAll(m_fd, bytes.constData(), bytes.size(), &m_error);
}

qint64 DurableAppendFile::size()
{
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        m_error = m_fd < 0 ? EBADF : errno;
        return -1;
    }
    return st.st_size;
}

bool DurableAppendFile::appendWhole(const QByteArray &bytes)
{
    // The size before the write is the point to cut back to: a 100-byte file whose 50-byte append
    // fails after 20 bytes is truncated back to 100.
    const qint64 before = size();
    if (before < 0)
        return false;
    if (append(bytes))
        return true;
    const int error = m_error;
    // The truncate is retried on EINTR, but its own failure is not reported; the write's errno is
    // the one kept.
    while (::ftruncate(m_fd, before) != 0 && errno == EINTR) {
    }
    m_error = error;
    return false;
}

bool DurableAppendFile::sync()
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    // fdatasync flushes the data and the metadata needed to read it back, such as the size.
    if (::fdatasync(m_fd) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

void DurableAppendFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool writeFileDurably(const QString &path, const QByteArray &content, int *error)
{
    int failure = 0;
    const QByteArray name = QFile::encodeName(path);
    // The temporary sits in the same folder, so the rename stays within one file system.
    const QByteArray temporary = name + ".part";
    // A new file of our own: whatever lies under the temporary name (a link too) goes first.
    if (::unlink(temporary.constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = errno;
        return false;
    }
    // O_EXCL with O_NOFOLLOW refuses a link or file put under the name between the unlink and the
    // open.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (!ok)
        failure = errno;
    // Each step runs only while ok holds, so failure keeps the errno of the first step that
    // failed.
    ok = ok && writeAll(fd, content.constData(), content.size(), &failure);
    // The data is synced before the rename, so after a crash the name never points at unwritten
    // content.
    if (ok && ::fsync(fd) != 0) {
        failure = errno;
        ok = false;
    }
    if (fd >= 0)
        ::close(fd);
    if (ok && ::rename(temporary.constData(), name.constData()) != 0) {
        failure = errno;
        ok = false;
    }
    // On any failure the temporary is removed and the file under path is left as it was.
    if (!ok) {
        ::unlink(temporary.constData());
        if (error)
            *error = failure;
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

void syncFolder(const QString &folder)
{
    // Failures here are ignored: the write has already succeeded.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace quillon::platform
