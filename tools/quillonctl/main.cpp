// quillonctl: the production line's scriptable front end on the same core as the program.
// It uses the program directory of its binary (Config.ini, license.db, working folders)
// exactly as the program does.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include <QCoreApplication>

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

void printHelp()
{
    out() << "Usage: quillonctl <command> [options]\n\n"
          << "Drives Quillon's device, upgrade, OEMID and logo work without a display.\n\n"
          << "Commands:\n";
    for (const Command &c : kCommands)
        out() << "  " << c.usage << "\n      " << c.summary << "\n";
    out() << "\nThe program directory is the folder of this binary (QUILLON_PROGRAM_DIR overrides it).\n";
    out().flush();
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
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name)) {
            const int rc = c.run(args);
            out().flush();
            err().flush();
            return rc;
        }
    }
    err() << "quillonctl: unknown command '" << name << "' (see quillonctl --help)" << Qt::endl;
    return 2;
}
