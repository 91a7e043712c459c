// quillonctl license-db: an OEMID source database for trying OEMID work on the demo LAN.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "oemid/LicenseDb.h"

namespace quillon::ctl {

// Both --oemid and --out are required. On success only the written path is printed, and the
// command exits 0. A write failure prints writeLicenseDb's error and exits 1.
int cmdLicenseDb(const QStringList &args)
{
    const QString name = QStringLiteral("license-db");
    const Arguments a(args, {QStringLiteral("oemid"), QStringLiteral("out")}, {});
    if (!a.ok())
        return usageError(name, a.error());
    if (!a.positional().isEmpty())
        return usageError(name, QStringLiteral("unexpected argument '%1'").arg(a.positional().first()));
    // missing returns a message naming the absent options, or an empty string when both are given.
    const QString missing = a.missing({QStringLiteral("oemid"), QStringLiteral("out")});
    if (!missing.isEmpty())
        return usageError(name, missing);
    QString error;
    if (!oemid::writeLicenseDb(a.value(QStringLiteral("out")), a.value(QStringLiteral("oemid")), &error)) {
        err() << "quillonctl license-db: " << error << Qt::endl;
        return 1;
    }
    out() << a.value(QStringLiteral("out")) << Qt::endl;
    return 0;
}

} // namespace quillon::ctl
