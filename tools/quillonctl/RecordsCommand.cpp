// quillonctl records: the pending records whose device write was never settled, and their
// settling by hand.

#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"

#include "oemid/PendingRecords.h"
#include "platform/Platform.h"

#include <QCoreApplication>

namespace quillon::ctl {

// A bare "records" or "records list" prints the pending entries; "settle" or "drop" with one MAC
// and a non-empty --reason settles that entry through oemid::settlePendingEntry. Returns 0 on
// success, 1 when the settlement fails, or the usage error.
int cmdRecords(const QStringList &args)
{
    const QString name = QStringLiteral("records");
    const Arguments a(args, {QStringLiteral("reason")}, {});
    if (!a.ok())
        return usageError(name, a.error());
    const QStringList words = a.positional();
    const QString programDir = platform::programDir();
    // One timestamp serves both the ages the list prints and the settlement time passed on to
    // settlePendingEntry.
    const QDateTime now = QDateTime::currentDateTime();
    // Only the exact word list "list" matches here. "list foo" falls through to the verb check and
    // gets the usage error.
    if (words.isEmpty() || words == QStringList{QStringLiteral("list")}) {
        if (a.has(QStringLiteral("reason")))
            return usageError(name, QStringLiteral("--reason goes with settle or drop"));
        const QList<oemid::PendingEntry> entries = oemid::reviewPendingRecords(programDir);
        // state, device MAC, age, entry, then the record or why the entry cannot be read
        for (const oemid::PendingEntry &entry : entries) {
            // The fields are tab-separated. A missing MAC prints as "-". An entry without a record
            // shows its fault translated in the "FactoryRecords" context, or "?" when it has no
            // fault.
            out() << (entry.unreadable ? "unreadable" : "unsettled") << '\t'
                  << (entry.devMac.isEmpty() ? QStringLiteral("-") : entry.devMac) << '\t'
                  << oemid::ageText(entry.written.secsTo(now)) << '\t' << entry.name << '\t'
                  << (entry.record ? entry.record->line
                                   : QCoreApplication::translate("FactoryRecords", entry.fault ? entry.fault : "?"))
                  << Qt::endl;
        }
        if (entries.isEmpty())
            out() << "No pending records" << Qt::endl;
        return 0;
    }
    const QString verb = words.first();
    // Exactly the verb and a MAC: "settle AA:BB" passes, while "settle" alone or "drop A B" fails.
    if ((verb != QLatin1String("settle") && verb != QLatin1String("drop")) || words.size() != 2)
        return usageError(name, QStringLiteral("wants list, or settle|drop MAC --reason TEXT"));
    // Trimmed, so a reason of only spaces counts as missing.
    const QString reason = a.value(QStringLiteral("reason")).trimmed();
    if (reason.isEmpty())
        return usageError(name, QStringLiteral("%1 wants --reason TEXT (kept in the settlement log)").arg(verb));
    QString message;
    // The message goes to standard output when settled and to standard error otherwise.
    const bool done = oemid::settlePendingEntry(
        programDir, words.at(1), verb == QLatin1String("settle") ? oemid::Settlement::Settle : oemid::Settlement::Drop,
        reason, oemid::operatorName(), now, &message);
    (done ? out() : err()) << message << Qt::endl;
    return done ? 0 : 1;
}

} // namespace quillon::ctl
