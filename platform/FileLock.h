#pragma once

// Files that must survive a crash or be shared with another process of the program: a lock
// file held between processes, and appends that reach the disk before the caller goes on.
// flock/fdatasync here; LockFileEx/FlushFileBuffers in a Windows build.

#include <QByteArray>
#include <QString>

namespace quillon::platform {

// An exclusive lock on a lock file, held from construction to destruction. It excludes other
// processes and other threads of this process alike (each holder opens the file anew). The
// file is created when missing; when it can be neither created nor opened, or its name holds
// a link or anything but a regular file, the lock is not held (held() false) and the caller
// decides whether to go on.
class FileLock
{
public:
    // Block waits for another holder to let go; Try gives up at once (held() false).
    enum class Wait { Block, Try };
    explicit FileLock(const QString &path, Wait wait = Wait::Block);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A file opened for appending. append() puts the bytes in the file (they outlive a killed
// process); sync() puts everything appended on the disk (it outlives a power cut).
class DurableAppendFile
{
public:
    DurableAppendFile() = default;
    ~DurableAppendFile();
    DurableAppendFile(const DurableAppendFile &) = delete;
    DurableAppendFile &operator=(const DurableAppendFile &) = delete;

    // Opens (creating) the file; false and error() on failure. A link or anything but a
    // regular file under the name is refused (ELOOP, EINVAL), never written through.
    bool open(const QString &path);
    bool isOpen() const { return m_fd >= 0; }
    // Takes from the file every permission of group and others that source lacks, so what
    // is copied into it from source is no more open than there.
    void narrowTo(const QString &source);
    // Writes all bytes at the end of the file; false and error() on failure.
    bool append(const QByteArray &bytes);
    // As append, but a failed write (a full disk) takes back what it wrote, so the file never
    // ends in part of a record.
    bool appendWhole(const QByteArray &bytes);
    // The file's size now; -1 and error() on failure.
    qint64 size();
    // Waits until what was appended is on the disk; false and error() on failure.
    bool sync();
    void close();
    // errno of the last failure.
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Writes a whole file through a temporary beside it: written, synced, renamed over the name,
// and the folder synced, so that a crash leaves the old content or the new, never a part. A
// link under the name is replaced, never written through.
bool writeFileDurably(const QString &path, const QByteArray &content, int *error = nullptr);

// Makes a rename or removal in the folder durable.
void syncFolder(const QString &folder);

} // namespace quillon::platform
