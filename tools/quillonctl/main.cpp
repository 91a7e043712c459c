// quillonctl: the production line's scriptable front end on the same core as the program.
// It uses the program directory of its binary (Config.ini, license.db, working folders)
// exactly as the program does.
//
// This binary holds only the command table: a command's module (a shared library beside it)
// is loaded when the command runs, so `--help` starts with Qt Core alone.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>
#include <cstring>

using namespace quillon::ctl;

namespace {

struct Command
{
    const char *name;
    const char *usage;
    const char *summary;
    const char *module;
    const char *function;
};

using CommandFunction = int (*)(const QStringList &args);

// One line per working subcommand; each subsystem adds its own.
const Command kCommands[] = {QUILLONCTL_COMMANDS};

void printEnvironment()
{
    out() << "\nOptions of every command:\n"
          << "  --help       this command's usage\n"
          << "  --verbose    every line of a run's progress (plain lines show stage changes and progress in\n"
          << "               steps of 10 %), and the trace lines of the SDK steps (standard error)\n"
          << "\nEnvironment:\n"
          << "  QUILLON_PROGRAM_DIR  the program directory: Config.ini, license.db, oemidupload/, reports/,\n"
          << "                       Temp/ (default: the folder of this binary when it is writable, else the\n"
          << "                       user's data folder, $XDG_DATA_HOME/Quillon or ~/.local/share/Quillon)\n"
          << "  VANTRY_FLEET         the simulated LAN's fleet file (\":demo\" or unset: the built-in demo LAN)\n"
          << "  VANTRY_STATE         the simulated LAN's state file (\"-\": keep nothing); delete it to reset\n"
          << "                       the demo LAN\n"
          << "\nExit codes:\n"
          << "  0    the work was done (no device taken failed: each succeeded, or was skipped with nothing\n"
          << "       to do)\n"
          << "  1    the work failed (a device failed, did not end, or was shadowed by another device at its\n"
          << "       address; the report or another file could not be read or written, ...)\n"
          << "  2    the command line is wrong (unknown command or option, a missing value)\n"
          << "  130  a device run was stopped by Ctrl-C (SIGINT); 143 by SIGTERM\n"
          << "\nProgram directory in use: " << quillon::platform::chooseProgramDir(quillon::platform::programDirFacts())
          << "\n";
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

// Loads the command's module from this binary's folder, or from the installed library folder
// (never from the program directory, which QUILLON_PROGRAM_DIR may move). Every symbol is
// resolved at load, so a broken module fails here, before any work starts.
CommandFunction loadCommand(const Command &c, QString *error)
{
    const QString name = QStringLiteral("/quillonctl-") + QLatin1String(c.module);
    const bool beside = QFileInfo::exists(quillon::platform::binaryDir() + QStringLiteral("/lib") + name.mid(1) +
                                          QStringLiteral(".so"));
    QLibrary module((beside ? quillon::platform::binaryDir() : quillon::platform::installedLibDir()) + name);
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const QFunctionPointer function = module.resolve(c.function);
    if (!function)
        *error = module.errorString();
    // The module stays loaded until the process ends.
    return reinterpret_cast<CommandFunction>(function);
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
    setVerbose(args.removeAll(QStringLiteral("--verbose")) > 0);
    if (!verbose())
        qInstallMessageHandler(quietTrace);
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name)) {
            if (std::any_of(args.cbegin(), args.cend(), isHelp)) {
                printCommandHelp(c);
                return 0;
            }
            // A folder named by QUILLON_PROGRAM_DIR is never made (a typo would start an empty
            // program folder without Config.ini or license.db): say so before any work.
            const quillon::platform::ProgramDirFacts facts = quillon::platform::programDirFacts();
            if (!facts.overrideDir.isEmpty() && !QFileInfo(facts.overrideDir).isDir()) {
                err() << "quillonctl: QUILLON_PROGRAM_DIR names " << facts.overrideDir
                      << ", which is no folder: make it, or unset QUILLON_PROGRAM_DIR" << Qt::endl;
                return 1;
            }
            QString error;
            const CommandFunction run = loadCommand(c, &error);
            if (!run) {
                err() << "quillonctl: cannot load command '" << name << "': " << error << Qt::endl;
                return 1;
            }
            const int rc = run(args);
            out().flush();
            err().flush();
            return rc;
        }
    }
    err() << "quillonctl: unknown command '" << name << "' (see quillonctl --help)" << Qt::endl;
    return 2;
}
