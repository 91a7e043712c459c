#pragma once

// The thin platform layer: what the program needs of the operating system beyond Qt Core.
// A Windows build replaces this file's implementation, nothing else.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quillon::platform {

// The program directory: the folder of the running executable, as the application object
// reports it. The environment variable QUILLON_PROGRAM_DIR overrides it, so tests and
// production-line scripts can point the program and quillonctl at a folder of their own.
QString programDir();

// "<program dir>/Config.ini".
QString configPath();

// One network interface of the PC, as the system lists it.
struct NetworkInterface
{
    QString name;
    QString hardwareAddress; // "XX:XX:..." in upper case, one pair per byte; empty when it has none
    bool up = false;
    bool running = false;
    bool loopback = false;
};

// The PC's network interfaces in the system's order (by interface index), read straight from
// the system (getifaddrs here) rather than through a network library, so that the program's
// start-up and quillonctl load nothing for it.
QList<NetworkInterface> networkInterfaces();

// The hardware address, "XX:XX:XX:XX:XX:XX" in upper case, of the first network interface
// that is up and running and has a real hardware address (loopback and all-zero addresses
// skipped); empty when there is none. QUILLON_PC_MAC overrides it (tests must not depend on
// the machine's interfaces).
QString pcMacAddress();

// A time as local time with its offset, from Qt's own zone data: glibc's time-zone code
// (tzset, localtime_r) keeps state that several threads must not use at once, and worker
// threads take and write times too. UTC when the system names no zone Qt knows, as glibc
// then does.
QDateTime localTime(const QDateTime &time);
// localTime of now.
QDateTime localNow();
// localTime as ISO 8601 with its offset, "2026-12-12T22:00:00+08:00"; empty for an invalid time.
QString isoLocalTime(const QDateTime &time);

// Sleeps the calling thread.
void sleepMs(int ms);

struct ProcessResult
{
    bool started = false;
    bool finished = false; // ended within the time limit
    int exitCode = -1;
    QByteArray standardError;
};

// Runs a program with arguments and waits up to the limit; a process still running then is
// killed.
ProcessResult runProcess(const QString &program, const QStringList &arguments, std::chrono::milliseconds limit);

// Finds an executable: first beside the program, then on PATH; empty when none.
QString findTool(const QString &name);

} // namespace quillon::platform
