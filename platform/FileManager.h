#pragma once

// Showing a finished file to the operator in the desktop's file manager. Desktop only: the
// GUI links it, the GUI-free core never does.

#include <QString>

#include <functional>

namespace quillon::platform {

// Shows the file selected in the desktop's file manager: the freedesktop FileManager1
// "ShowItems" call on the session bus where a file manager offers it, else the file's folder
// opened with the desktop's default handler (xdg-open), detached. False when neither started.
bool showInFileManager(const QString &filePath);

// The opener the program uses; tests replace it with a recorder. Call on the GUI thread.
using FileManagerOpener = std::function<bool(const QString &filePath)>;
FileManagerOpener fileManagerOpener();
// Replaces the opener; an empty function puts showInFileManager back.
void setFileManagerOpener(FileManagerOpener opener);

} // namespace quillon::platform
