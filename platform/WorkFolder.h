#pragma once

// The folders the program empties or writes into (Temp, Image, the Logo tree, the record
// folders, report folders). One rule for all of them: a working folder that is a symbolic
// link is refused, whatever it points to, and emptying never descends through a link: a link
// inside is removed itself, its target is left alone. Work that must not be redirected by a
// folder swapped for a link while it goes (unpacking into Temp) is done relative to a
// FolderHandle, a folder opened once without following links.
// openat/unlinkat/mkdirat here; a Windows build checks FILE_ATTRIBUTE_REPARSE_POINT instead.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace quillon::platform {

// Empty when path may serve as a working folder: it is a folder itself, or it does not exist
// yet. Otherwise why not, naming it: "/x/LogoBin is a symbolic link: the program's working
// folders must be real folders".
QString workFolderRefusal(const QString &path);

// Creates the working folder when missing (its parent must exist) and checks it by the rule
// above. False with the reason in error.
bool makeWorkFolder(const QString &path, QString *error = nullptr);

// Empties a working folder: every file, link and subfolder in it goes, links themselves and
// never what they point to; the folder stays, and so does the file keep when it lies directly
// in it. A folder that is a link is refused and nothing is touched. False with the reason
// when it is missing, refused, or something could not be removed.
bool emptyWorkFolder(const QString &path, QString *error = nullptr, const QString &keep = {});

// Opens a file for writing or appending without following a link at its name, creating it
// (mode, before the umask) when missing. Only a regular file is opened: a link, a FIFO or a
// device node is refused with ELOOP/EINVAL. Returns the descriptor, or -1 with errno set.
int openFileNoFollow(const QString &path, int flags, int mode);

// A folder opened once, without following a link at its name. What is done through it
// stays in that folder even when its path is later renamed or replaced by a link.
class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // Opens the folder at path; false with the reason (a link is refused by name).
    bool open(const QString &path, QString *error = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }

    // The subfolder name (one path component, no "." or ".."), created when missing and
    // create is set; a link there is refused. Not open on failure, with the reason.
    FolderHandle subfolder(const QByteArray &name, bool create, QString *error = nullptr) const;
    // Opens file as a new file name in this folder for writing: whatever was under the name
    // (a regular file or a link) is removed first, never written through. False with the
    // reason.
    bool createFile(QFile &file, const QByteArray &name, int mode = 0644, QString *error = nullptr) const;
    // The content of the regular file name in this folder (a link there is refused), at most
    // maxSize bytes; nothing with the reason otherwise.
    std::optional<QByteArray> readFile(const QByteArray &name, qint64 maxSize, QString *error = nullptr) const;
    // Empties this folder as emptyWorkFolder does.
    bool empty(QString *error = nullptr, const QString &keep = {}) const;

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace quillon::platform
