#pragma once

// JSON as the devices and the factory-record server exchange it, through jsoncpp: the
// library's compact form (no white space, members in ascending key order, text outside
// ASCII as \u escapes) plus one final line feed, and its reader with default settings
// (comments allowed, text after the document ignored).

#include <QByteArray>

#include <json/value.h>

namespace quillon::oemid {

// The compact text of the value followed by a line feed; the line feed counts in its length.
QByteArray compactJson(const Json::Value &value);

// The object in [begin, end). Anything else (not JSON, nested past the reader's limit, or a
// root that is no object) reads as a null value, which has no members: member lookups on it
// give null, which converts to empty text and 0.
Json::Value parseJsonObject(const char *begin, const char *end);

} // namespace quillon::oemid
