#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>

#include <thread>

namespace quillon::platform {

QString programDir()
{
    const QString overrideDir = qEnvironmentVariable("QUILLON_PROGRAM_DIR");
    if (!overrideDir.isEmpty())
        return QDir::cleanPath(overrideDir);
    return QCoreApplication::applicationDirPath();
}

QString configPath()
{
    return programDir() + QStringLiteral("/Config.ini");
}

QString pcMacAddress()
{
    if (qEnvironmentVariableIsSet("QUILLON_PC_MAC"))
        return qEnvironmentVariable("QUILLON_PC_MAC");
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        if (flags & QNetworkInterface::IsLoopBack)
            continue;
        const QString mac = iface.hardwareAddress().toUpper();
        // Linux lists loopback first with 00:00:00:00:00:00; tunnels have no address at all.
        if (mac.size() != 17 || mac == QLatin1String("00:00:00:00:00:00"))
            continue;
        return mac;
    }
    return {};
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ProcessResult runProcess(const QString &program, const QStringList &arguments, std::chrono::milliseconds limit)
{
    ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    result.started = process.waitForStarted(static_cast<int>(limit.count()));
    if (!result.started)
        return result;
    result.finished = process.waitForFinished(static_cast<int>(limit.count()));
    if (!result.finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardError = process.readAllStandardError();
    return result;
}

QString findTool(const QString &name)
{
    const QString beside = programDir() + QLatin1Char('/') + name;
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable())
        return beside;
    return QStandardPaths::findExecutable(name);
}

} // namespace quillon::platform
