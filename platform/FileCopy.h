#pragma once

// Copying a file the quick way: the kernel moves the bytes where it can, and nothing waits
// for the disk. Used for working files the program rebuilds whenever it needs them.

#include <QString>

namespace quillon::platform {

// Copies the bytes of from into a new file to (a file already there is replaced, never written
// through), with rw-r--r-- permissions narrowed to from's (a private source gives a private
// copy) and from's modification time. A source that is no regular file (a FIFO) is refused. No disk sync. False with
// the reason in error when anything failed; no partial copy is then left at to.
bool copyFile(const QString &from, const QString &to, QString *error = nullptr);

} // namespace quillon::platform
