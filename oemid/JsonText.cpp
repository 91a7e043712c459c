#include "oemid/JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>

namespace quillon::oemid {

QByteArray compactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return QByteArray::fromStdString(Json::writeString(builder, value)) + '\n';
}

Json::Value parseJsonObject(const char *begin, const char *end)
{
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        // A failed parse may leave a partly filled root: none of it counts.
        if (!reader->parse(begin, end, &root, &errors) || !root.isObject())
            return Json::Value();
    } catch (const Json::Exception &) {
        return Json::Value(); // the reader throws past its nesting limit
    }
    return root;
}

} // namespace quillon::oemid
