#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <algorithm>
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

QList<NetworkInterface> networkInterfaces()
{
    QList<NetworkInterface> result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    // Every link has exactly one AF_PACKET entry, in index order; it carries the flags and the
    // hardware address. The other entries are the links' IP addresses.
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        NetworkInterface iface;
        iface.name = QString::fromLocal8Bit(entry->ifa_name);
        iface.up = (entry->ifa_flags & IFF_UP) != 0;
        iface.running = (entry->ifa_flags & IFF_RUNNING) != 0;
        iface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        const int length = std::min<int>(link->sll_halen, static_cast<int>(sizeof link->sll_addr));
        QStringList bytes;
        for (int i = 0; i < length; ++i)
            bytes << QStringLiteral("%1").arg(link->sll_addr[i], 2, 16, QLatin1Char('0')).toUpper();
        iface.hardwareAddress = bytes.join(QLatin1Char(':'));
        result.append(iface);
    }
    freeifaddrs(list);
    return result;
}

QString pcMacAddress()
{
    if (qEnvironmentVariableIsSet("QUILLON_PC_MAC"))
        return qEnvironmentVariable("QUILLON_PC_MAC");
    const QList<NetworkInterface> interfaces = networkInterfaces();
    for (const NetworkInterface &iface : interfaces) {
        if (!iface.up || !iface.running || iface.loopback)
            continue;
        // Loopback has 00:00:00:00:00:00; tunnels have no address at all.
        if (iface.hardwareAddress.size() != 17 || iface.hardwareAddress == QLatin1String("00:00:00:00:00:00"))
            continue;
        return iface.hardwareAddress;
    }
    return {};
}

QDateTime localTime(const QDateTime &time)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? time.toTimeZone(zone) : time.toUTC();
}

QDateTime localNow()
{
    return localTime(QDateTime::currentDateTimeUtc());
}

QString isoLocalTime(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    const QDateTime local = localTime(time);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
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
