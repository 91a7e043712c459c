/*
 * Writes jsoncpp values as compact text ending in a line feed, and reads text back, keeping the
 * result only when the root is an object.
 */
#include "oemid/JsonText.h"

#include "platform/JsonRead.h"

#include <json/writer.h>

namespace quillon::oemid {

QByteArray compactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation string makes the writer put out no line breaks or padding.
    builder["indentation"] = "";
    return QByteArray::fromStdString(Json::writeString(builder, value)) + '\n';
}

Json::Value parseJsonObject(const char *begin, const char *end)
{
    Json::Value root;
    if (!json::parse(begin, end, root) || !root.isObject())
        return Json::Value();
    return root;
}

} // namespace quillon::oemid
