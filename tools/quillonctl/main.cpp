// quillonctl: the production line's scriptable front end on the same core as the program.
// It uses the program directory of its binary (Config.ini, license.db, working folders)
// exactly as the program does.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

using namespace quillon::ctl;

namespace {

struct Command
{
    const char *name;
    const char *usage;
    const char *summary;
    int (*run)(const QStringList &args);
};

// One line per working subcommand; each subsystem adds its own.
const Command kCommands[] = {
    QUILLONCTL_COMMANDS
};

void printEnvironment()
{
    out() << "\nOptions of every command:\n"
          << "  --help       this command's usage\n"
          << "  --verbose    also print the trace lines of the SDK steps (standard error)\n"
          << "\nEnvironment:\n"
          << "  QUILLON_PROGRAM_DIR  the program directory: Config.ini, license.db, oemidupload/, Temp/\n"
          << "                       (default: the folder of this binary)\n"
          << "  VANTRY_FLEET         the simulated LAN's fleet file (\":demo\" or unset: the built-in demo LAN)\n"
          << "  VANTRY_STATE         the simulated LAN's state file (\"-\": keep nothing); delete it to reset\n"
          << "                       the demo LAN\n"
          << "\nExit codes:\n"
          << "  0  the work was done (every device succeeded)\n"
          << "  1  the work failed (a device failed, a file could not be read or written, ...)\n"
          << "  2  the command line is wrong (unknown command or option, a missing value)\n";
}

void printHelp()
{
    out() << "Usage: quillonctl <command> [options]\n\n"
          << "Drives Quillon's device, upgrade, OEMID and logo work without a display.\n\n"
          << "Commands:\n";
    for (const Command &c : kCommands)
        out() << "  " << c.usage << "\n      " << c.summary << "\n";
    printEnvironment();
    out().flush();
}

void printCommandHelp(const Command &c)
{
    out() << "Usage: quillonctl " << c.usage << "\n\n" << c.summary << "\n";
    printEnvironment();
    out().flush();
}

bool isHelp(const QString &arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

// Trace lines (qDebug) are for whoever investigates a run; a script sees its results only.
void quietTrace(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    err() << qFormatLogMessage(type, context, message) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
        args.first() == QLatin1String("help")) {
        printHelp();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    if (!args.removeAll(QStringLiteral("--verbose")))
        qInstallMessageHandler(quietTrace);
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name)) {
            if (std::any_of(args.cbegin(), args.cend(), isHelp)) {
                printCommandHelp(c);
                return 0;
            }
            const int rc = c.run(args);
            out().flush();
            err().flush();
            return rc;
        }
    }
    err() << "quillonctl: unknown command '" << name << "' (see quillonctl --help)" << Qt::endl;
    return 2;
}
