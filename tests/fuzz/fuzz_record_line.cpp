// libFuzzer target: a line of a daily record file as the upload reads it, checked with the
// record rule and turned into the JSON body sent to the server; and the same bytes as a
// pending-record entry.

#include "oemid/FactoryRecords.h"
#include "oemid/RecordUpload.h"
#include "platform/JsonRead.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The same bytes as the pending entry of the device they name: read only when its record
    // keeps the rule and it names a daily record file.
    quillon::oemid::FactoryRecord identity;
    const QStringList fields = QString::fromUtf8(bytes.left(bytes.indexOf('\n'))).split(QLatin1Char(','));
    identity.serial = fields.value(0);
    identity.devMac = fields.value(1);
    const QString name = QFileInfo(quillon::oemid::pendingEntryPath(QStringLiteral("/p"), identity)).fileName();
    const quillon::oemid::PendingParse entry = quillon::oemid::parsePendingEntry(QStringLiteral("/p"), name, bytes);
    if (entry.record && (quillon::oemid::recordLineFault(entry.record->line.toUtf8()) ||
                         !quillon::oemid::isDailyRecordName(QFileInfo(entry.record->path).fileName())))
        __builtin_trap();
    const bool keeps = !quillon::oemid::recordLineFault(bytes);
    const QString line = QString::fromLocal8Bit(bytes);
    const QByteArray body = quillon::oemid::recordBody(line);
    // A line that keeps the rule has its six fields and a body.
    if (keeps && body.isEmpty())
        __builtin_trap();
    if (body.isEmpty())
        return 0;
    // Whatever the line holds, the body is one JSON object of six text members.
    Json::Value root;
    if (!quillon::json::parse(body.constData(), body.constData() + body.size(), root, nullptr,
                              quillon::json::Dialect::Strict) ||
        !root.isObject() || root.size() != 6 || !root["serialNumber"].isString() || !root["checkCode"].isString())
        __builtin_trap();
    return 0;
}
