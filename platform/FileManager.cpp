/*
 * Shows a file in the desktop's file manager: first the freedesktop FileManager1 ShowItems call
 * over the session bus, then xdg-open on the file's folder. A process-wide opener held in a
 * function-local static can be replaced, and fileManagerOpener falls back to showInFileManager
 * while it is empty.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace quillon::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

// True when a file manager owns the name or the bus can start one for it.
bool fileManagerOnBus(const QDBusConnection &bus)
{
    QDBusConnectionInterface *busInterface = bus.interface();
    if (!busInterface)
        return false;
    if (busInterface->isServiceRegistered(kService))
        return true;
    // A name no process owns yet may still be activatable; ListActivatableNames lists the names
    // the bus can start on demand.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    // The blocking call is capped at 2000 ms so an unresponsive bus cannot stall the caller for
    // long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toStringList().contains(kService);
}

bool showItemsOverDBus(const QString &filePath)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOnBus(bus))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, sent here as an empty string; the path
    // is made absolute before it becomes a file URL.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not hold the window.
    return bus.send(call);
}

bool openFolderWithDefaultHandler(const QString &filePath)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // The folder is opened, not the file, so no application for the file's type is launched;
    // startDetached lets the child outlive the program.
    return QProcess::startDetached(opener, {QFileInfo(filePath).absolutePath()});
}

FileManagerOpener &currentOpener()
{
    static FileManagerOpener opener;
    return opener;
}

} // namespace

bool showInFileManager(const QString &filePath)
{
    return showItemsOverDBus(filePath) || openFolderWithDefaultHandler(filePath);
}

FileManagerOpener fileManagerOpener()
{
    const FileManagerOpener &opener = currentOpener();
    // An empty stored function means no replacement is set, so the default is returned.
    return opener ? opener : FileManagerOpener(showInFileManager);
}

void setFileManagerOpener(FileManagerOpener opener)
{
    currentOpener() = std::move(opener);
}

} // namespace quillon::platform
