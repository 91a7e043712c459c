#include "app/BuildInfo.h"
#include "app/Settings.h"
#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

namespace quillon::ctl {

// The fields of the program's window title: build date, build time and Version/Version.
int cmdVersion(const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(QStringLiteral("version"), QStringLiteral("takes no arguments"));
    const QString version = app::Settings().version();
    out() << app::composeTitle(QStringLiteral("quillonctl"), app::buildDate(), app::buildTime(), version).trimmed()
          << Qt::endl;
    return 0;
}

} // namespace quillon::ctl
