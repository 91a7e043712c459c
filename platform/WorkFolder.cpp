/*
 * Creates, opens, fills and empties working folders without following a symbolic link at the final
 * name or inside the tree. FolderHandle holds an open directory descriptor and its display path.
 * Its subfolder, createFile, readFile and empty act relative to that descriptor through the *at
 * calls, so a name swapped for a link after opening is refused rather than followed. The free
 * functions are path-based entry points: workFolderRefusal checks a path, makeWorkFolder creates
 * one, and emptyWorkFolder opens a handle and empties it. Errors come back as translated text
 * through an optional QString pointer.
 */
#include "platform/WorkFolder.h"

#include "platform/FileChecks.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::platform {

namespace {

// Deeper than any tree the program makes: a deeper one is refused, not walked.
constexpr int kMaxDepth = 32;

// Always returns false, so callers can write "return fail(...)" or "ok = fail(...)".
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString linkRefusal(const QString &path)
{
    return QCoreApplication::translate("WorkFolder",
                                       "%1 is a symbolic link: the program's working folders must be real folders")
        .arg(path);
}

QString notFolderRefusal(const QString &path)
{
    return QCoreApplication::translate("WorkFolder", "%1 is no folder").arg(path);
}

QString cannotRemove(const QString &path, int code)
{
    return QCoreApplication::translate("WorkFolder", "cannot remove %1: %2").arg(path, systemError(code));
}

// Why the entry name of the folder dirFd cannot serve as a working folder (empty when it is
// a real folder or missing).
QString refusalAt(int dirFd, const QByteArray &name, const QString &path)
{
    struct stat st
    {
    };
    // AT_SYMLINK_NOFOLLOW examines the name itself, not a link target. A missing entry is no
    // refusal, so each caller decides whether absence matters.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT
                   ? QString()
                   : QCoreApplication::translate("WorkFolder", "cannot use %1: %2").arg(path, systemError(errno));
    if (S_ISLNK(st.st_mode))
        return linkRefusal(path);
    if (!S_ISDIR(st.st_mode))
        return notFolderRefusal(path);
    return {};
}

bool isPlainName(const QByteArray &name)
{
    // Accepts a single path component only: empty, ".", "..", any slash and an embedded NUL are
    // rejected, so relative calls stay inside the folder.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// Identifies one file by device and inode, so it survives emptying whichever name reaches it.
struct KeptFile
{
    bool any = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes everything in the folder dirFd; subfolders are opened without following links, so
// the walk never leaves the tree.
bool emptyAt(int dirFd, const QString &path, const KeptFile &keep, int depth, QString *error)
{
    // Depth starts at 0 for the top folder; depth 33 is refused before anything is opened.
    if (depth > kMaxDepth)
        return fail(error, QCoreApplication::translate("WorkFolder", "%1 is nested too deeply").arg(path));
    // closedir closes the descriptor it wraps, and dirFd must stay open for the fstatat and
    // unlinkat calls below, so the listing gets a duplicate.
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return fail(error,
                    QCoreApplication::translate("WorkFolder", "cannot read %1: %2").arg(path, systemError(errno)));
    }
    ::rewinddir(dir); // the duplicate shares the position of earlier listings
    // Names are collected and the listing closed before anything is removed, so deletions cannot
    // disturb readdir.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);

    // After a failure ok stays false but the loop goes on, so as much as possible is removed;
    // error then holds the last failure's message.
    bool ok = true;
    for (const QByteArray &name : names) {
        const QString entryPath = path + QLatin1Char('/') + QFile::decodeName(name);
        struct stat st
        {
        };
        // A name that vanished between the listing and this fstatat is not an error.
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                ok = fail(error, cannotRemove(entryPath, errno));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry became a link after fstatat, instead of
            // descending outside the tree.
            const int sub = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = fail(error, cannotRemove(entryPath, errno));
                continue;
            }
            const bool emptied = emptyAt(sub, entryPath, keep, depth + 1, error);
            ::close(sub);
            if (!emptied) {
                ok = false;
                continue;
            }
            if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0)
                ok = fail(error, cannotRemove(entryPath, errno));
            continue;
        }
        // Only a regular file matching both device and inode is kept. A link to it is not a
        // regular file here, so the link is removed.
        if (keep.any && S_ISREG(st.st_mode) && st.st_dev == keep.device && st.st_ino == keep.inode)
            continue;
        // A link, a file, a FIFO: the entry itself goes.
        if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT)
            ok = fail(error, cannotRemove(entryPath, errno));
    }
    return ok;
}

} // namespace

QString workFolderRefusal(const QString &path)
{
    // AT_FDCWD resolves a relative path against the current directory.
    return refusalAt(AT_FDCWD, QFile::encodeName(path), path);
}

bool makeWorkFolder(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is tolerated; refusalAt then checks that it is a real folder, not a link
    // or a file.
    if (::mkdir(name.constData(), 0755) != 0 && errno != EEXIST)
        return fail(error,
                    QCoreApplication::translate("WorkFolder", "cannot create %1: %2").arg(path, systemError(errno)));
    const QString refusal = refusalAt(AT_FDCWD, name, path);
    // True when there is no refusal; otherwise fail stores the message and yields false.
    return refusal.isEmpty() || fail(error, refusal);
}

bool emptyWorkFolder(const QString &path, QString *error, const QString &keep)
{
    FolderHandle folder;
    return folder.open(path, error) && folder.empty(error, keep);
}

int openFileNoFollow(const QString &path, int flags, int mode)
{
    // Non-blocking, so a FIFO put under the name does not hold the open; checked on the
    // descriptor, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is blocking again and belongs to the caller.
    return fd;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    // Leaves the source at -1, so only one object closes the descriptor.
    other.m_fd = -1;
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    // The self-move guard keeps the handle from closing its own descriptor.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

// Move-assigning an empty handle first closes any old descriptor, so a failed open leaves the
// handle invalid with an empty path.
bool FolderHandle::open(const QString &path, QString *error)
{
    *this = FolderHandle();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved because refusalAt calls fstatat, which may overwrite it.
        const int code = errno;
        // A specific reason is preferred over the raw open error: a link makes open fail, and the
        // message then says it is a symbolic link.
        const QString refusal = refusalAt(AT_FDCWD, name, path);
        return fail(error,
                    !refusal.isEmpty()
                        ? refusal
                        : QCoreApplication::translate("WorkFolder", "cannot open %1: %2").arg(path, systemError(code)));
    }
    m_fd = fd;
    m_path = path;
    return true;
}

FolderHandle FolderHandle::subfolder(const QByteArray &name, bool create, QString *error) const
{
    FolderHandle sub;
    const QString path = m_path + QLatin1Char('/') + QFile::decodeName(name);
    if (m_fd < 0 || !isPlainName(name)) {
        fail(error, QCoreApplication::translate("WorkFolder", "cannot open %1: %2").arg(path, systemError(EINVAL)));
        return sub;
    }
    // An existing entry is accepted here; the openat below refuses it if it is a link or a file.
    if (create && ::mkdirat(m_fd, name.constData(), 0755) != 0 && errno != EEXIST) {
        fail(error, QCoreApplication::translate("WorkFolder", "cannot create %1: %2").arg(path, systemError(errno)));
        return sub;
    }
    const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        const QString refusal = refusalAt(m_fd, name, path);
        fail(error, !refusal.isEmpty()
                        ? refusal
                        : QCoreApplication::translate("WorkFolder", "cannot open %1: %2").arg(path, systemError(code)));
        return sub;
    }
    sub.m_fd = fd;
    sub.m_path = path;
    return sub;
}

bool FolderHandle::createFile(QFile &file, const QByteArray &name, int mode, QString *error) const
{
    const QString path = m_path + QLatin1Char('/') + QFile::decodeName(name);
    if (m_fd < 0 || !isPlainName(name)) {
        fail(error, QCoreApplication::translate("WorkFolder", "cannot create %1: %2").arg(path, systemError(EINVAL)));
        return false;
    }
    struct stat st
    {
    };
    // A folder under the name is refused. Any other entry, a link included, is unlinked and made
    // anew.
    if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        fail(error, notFolderRefusal(path));
        return false;
    }
    if (::unlinkat(m_fd, name.constData(), 0) != 0 && errno != ENOENT) {
        fail(error, cannotRemove(path, errno));
        return false;
    }
    // O_CREAT with O_EXCL fails if anything appears under the name between the unlink and this
    // open, so the file is always newly created.
    const int fd = ::openat(m_fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return fail(error,
                    QCoreApplication::translate("WorkFolder", "cannot create %1: %2").arg(path, systemError(errno)));
    // AutoCloseHandle hands fd to QFile on success; when the open fails, the descriptor is closed
    // here.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error,
                    QCoreApplication::translate("WorkFolder", "cannot create %1: %2").arg(path, file.errorString()));
    }
    return true;
}

std::optional<QByteArray> FolderHandle::readFile(const QByteArray &name, qint64 maxSize, QString *error) const
{
    const QString path = m_path + QLatin1Char('/') + QFile::decodeName(name);
    QFile file;
    // openRegularFileAt runs only for a valid handle and a plain name, and it reports its own
    // error.
    if (m_fd < 0 || !isPlainName(name) || !openRegularFileAt(file, m_fd, name, path, maxSize, error, Links::Refuse)) {
        // Repeats the test so the EINVAL message is written only when the handle or the name was
        // the cause.
        if (m_fd < 0 || !isPlainName(name))
            fail(error, QCoreApplication::translate("WorkFolder", "cannot open %1: %2").arg(path, systemError(EINVAL)));
        return std::nullopt;
    }
    return readToEnd(file, path, maxSize, error);
}

bool FolderHandle::empty(QString *error, const QString &keep) const
{
    if (m_fd < 0)
        return fail(error,
                    QCoreApplication::translate("WorkFolder", "cannot open %1: %2").arg(m_path, systemError(EBADF)));
    KeptFile kept;
    struct stat st
    {
    };
    // keep is resolved by path with stat, which follows links, so a link given as keep protects
    // its target. A missing keep file means nothing is kept.
    if (!keep.isEmpty() && ::stat(QFile::encodeName(keep).constData(), &st) == 0) {
        kept.any = true;
        kept.device = st.st_dev;
        kept.inode = st.st_ino;
    }
    return emptyAt(m_fd, m_path, kept, 0, error);
}

} // namespace quillon::platform
