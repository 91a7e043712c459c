#pragma once

// The thin platform layer: what the program needs of the operating system beyond Qt Core.
// A Windows build replaces this file's implementation, nothing else.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quillon::platform {

// What decides the program directory (see programDir()).
struct ProgramDirFacts
{
    QString overrideDir;            // QUILLON_PROGRAM_DIR
    QString binaryDir;              // the folder of the running executable
    bool binaryDirWritable = false; // this user may create files there
    bool installed = false;         // the binary sits in an installed layout (installedShareDir exists)
    QString xdgDataHome;            // XDG_DATA_HOME
    QString home;                   // the user's home folder
};

// The program directory for these facts: the override when there is one; the folder of the
// binary when it is writable and not an installed layout (the portable layout, everything in
// one folder); otherwise the user's data folder, "$XDG_DATA_HOME/Quillon", or
// "~/.local/share/Quillon" when XDG_DATA_HOME is unset or not absolute. An installed program
// never writes beside itself, not even when root could.
QString chooseProgramDir(const ProgramDirFacts &facts);

// The facts of this process: its environment, its binary's folder and the user's home.
ProgramDirFacts programDirFacts();

// chooseProgramDir(), and the user's data folder made when it is chosen and does not exist
// yet (a folder named by the override or the binary's folder is taken as it is).
QString makeProgramDir(const ProgramDirFacts &facts);

// Where the program keeps what it writes: Config.ini, license.db, oemidupload/, reports/,
// Temp/ and the demo LAN's state. makeProgramDir() of programDirFacts().
QString programDir();

// Whether this user may create files in the folder (false when it does not exist).
bool folderWritable(const QString &dir);

// The folder of the running executable; the program's libraries and quillonctl's modules sit
// there or in installedLibDir().
QString binaryDir();
// "<binary dir>/../lib/quillon" and "<binary dir>/../share/quillon": where an installed
// program finds its libraries and its read-only files.
QString installedLibDir();
QString installedShareDir();

// A read-only resource of the program (language/, skin/, Skin/, samples/, LogoDemo/): beside
// the binary when it is there (the portable layout), else in installedShareDir(); the path
// beside the binary when neither exists. Independent of the program directory.
QString resourcePath(const QString &name);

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
