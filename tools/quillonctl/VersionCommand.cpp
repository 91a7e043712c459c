#include "config/BuildInfo.h"
#include "config/Settings.h"
#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

namespace quillon::ctl {

// The fields of the program's window title: build date, build time and Version/Version.
int cmdVersion(const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(QStringLiteral("version"), QStringLiteral("takes no arguments"));
    const QString version = config::Settings().version();
    out() << config::composeTitle(QStringLiteral("quillonctl"), config::buildDate(), config::buildTime(), version)
                 .trimmed()
          << Qt::endl;
    return 0;
}

} // namespace quillon::ctl
