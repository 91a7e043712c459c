// libFuzzer target: a line of a daily record file as the upload reads it, turned into the
// JSON body sent to the server.

#include "oemid/RecordUpload.h"
#include "platform/JsonRead.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromLocal8Bit(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray body = quillon::oemid::recordBody(line);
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
