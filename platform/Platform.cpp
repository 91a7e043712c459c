/*
 * Gives the program what it needs from the operating system on top of Qt: the program directory,
 * resource and tool lookup, network interfaces, local time, sleeping and child processes. The
 * program directory is found in three steps. programDirFacts() gathers the environment and
 * filesystem facts. chooseProgramDir() applies the rule to them with no side effects, so it can be
 * given made-up facts. makeProgramDir() creates the chosen user folder. Nothing is cached, so
 * programDir(), configPath() and findTool() consult the environment on every call.
 */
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
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace quillon::platform {

QString chooseProgramDir(const ProgramDirFacts &facts)
{
    // The checks run in order: override, then portable folder, then XDG, then home. Example: with
    // binaryDir "/opt/q/bin" writable and installed true, XDG_DATA_HOME "data" (relative) and HOME
    // "/home/u", the result is "/home/u/.local/share/Quillon".
    if (!facts.overrideDir.isEmpty())
        return QDir::cleanPath(facts.overrideDir);
    if (facts.binaryDirWritable && !facts.installed)
        return QDir::cleanPath(facts.binaryDir);
    // XDG_DATA_HOME counts only as an absolute path; a relative one is ignored, as the desktop
    // convention for data folders asks.
    if (QDir::isAbsolutePath(facts.xdgDataHome))
        return QDir::cleanPath(facts.xdgDataHome + QStringLiteral("/Quillon"));
    return QDir::cleanPath(facts.home + QStringLiteral("/.local/share/Quillon"));
}

ProgramDirFacts programDirFacts()
{
    ProgramDirFacts facts;
    facts.overrideDir = qEnvironmentVariable("QUILLON_PROGRAM_DIR");
    facts.binaryDir = binaryDir();
    facts.binaryDirWritable = folderWritable(facts.binaryDir);
    // An installed layout is recognised only by a "../share/quillon" folder existing beside the
    // binary's folder.
    facts.installed = QFileInfo(installedShareDir()).isDir();
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = qEnvironmentVariable("HOME");
    if (facts.home.isEmpty()) {
        // A service or a cron job may run without HOME; the password database still knows.
        if (const passwd *entry = ::getpwuid(::getuid()))
            facts.home = QFile::decodeName(entry->pw_dir);
    }
    return facts;
}

QString makeProgramDir(const ProgramDirFacts &facts)
{
    const QString dir = chooseProgramDir(facts);
    // Only a user data folder is created. The comparison uses cleanPath because chooseProgramDir
    // returns cleaned paths.
    if (facts.overrideDir.isEmpty() && dir != QDir::cleanPath(facts.binaryDir))
        QDir().mkpath(dir);
    return dir;
}

QString programDir()
{
    return makeProgramDir(programDirFacts());
}

bool folderWritable(const QString &dir)
{
    // access() asks the kernel, so read-only mounts and ACLs count, not only the mode bits.
    return QFileInfo(dir).isDir() && ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

QString binaryDir()
{
    return QCoreApplication::applicationDirPath();
}

QString installedLibDir()
{
    return QDir::cleanPath(binaryDir() + QStringLiteral("/../lib/quillon"));
}

QString installedShareDir()
{
    return QDir::cleanPath(binaryDir() + QStringLiteral("/../share/quillon"));
}

QString resourcePath(const QString &name)
{
    // The path beside the binary is also the fallback when neither location exists, so a caller's
    // error message names the portable location.
    const QString beside = binaryDir() + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    const QString shared = installedShareDir() + QLatin1Char('/') + name;
    return QFileInfo::exists(shared) ? shared : beside;
}

QString configPath()
{
    return programDir() + QStringLiteral("/Config.ini");
}

QList<NetworkInterface> networkInterfaces()
{
    QList<NetworkInterface> result;
    ifaddrs *list = nullptr;
    // When getifaddrs fails, the result is an empty list.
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
        // Clamps the reported length to the size of sll_addr. For Ethernet, halen 6 yields six
        // pairs, 17 characters with the colons.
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
    // A variable that is set but empty still overrides, so the result is then an empty string.
    if (qEnvironmentVariableIsSet("QUILLON_PC_MAC"))
        return qEnvironmentVariable("QUILLON_PC_MAC");
    const QList<NetworkInterface> interfaces = networkInterfaces();
    for (const NetworkInterface &iface : interfaces) {
        // The first interface in list order that passes wins. The length test of 17 characters
        // admits only 6-byte addresses.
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
    // Falls back to UTC when the system zone is invalid.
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
    // Converting to a fixed offset makes the ISO text carry that numeric offset.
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
    // The limit applies to the start and to the finish separately, plus up to one second after a
    // kill.
    result.started = process.waitForStarted(static_cast<int>(limit.count()));
    if (!result.started)
        return result;
    result.finished = process.waitForFinished(static_cast<int>(limit.count()));
    if (!result.finished) {
        // Kills the process, then waits up to one second to reap it.
        process.kill();
        process.waitForFinished(1000);
    }
    // A crash or a kill gives -1, whatever the process's exit code would have been.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardError = process.readAllStandardError();
    return result;
}

QString findTool(const QString &name)
{
    // Looks in the program directory, which can differ from binaryDir(), and falls back to a PATH
    // search.
    const QString beside = programDir() + QLatin1Char('/') + name;
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable())
        return beside;
    return QStandardPaths::findExecutable(name);
}

} // namespace quillon::platform
