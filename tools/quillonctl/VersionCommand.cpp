#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

namespace quillon::ctl {

int cmdVersion(const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(QStringLiteral("version"), QStringLiteral("takes no arguments"));
    out() << "quillonctl built " << __DATE__ << " " << __TIME__ << Qt::endl;
    return 0;
}

} // namespace quillon::ctl
