#pragma once

// The one way outside JSON is read: jsoncpp with a nesting limit, every exception of the
// reader caught. jsoncpp throws once a document nests past its stack limit, and an exception
// leaving a parse ends the program (the window, the upgrade workers, the simulated LAN), so
// no caller may use a jsoncpp reader directly. Plain C++: the simulated SDK reads its files
// through it too.

#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>
#include <string>

namespace quillon::json {

// Deeper than any document the program reads or writes (InstallDesc nests 3 levels, the
// fleet file 4), far below what exhausts a worker thread's stack.
inline constexpr int kMaxDepth = 64;

enum class Dialect {
    Lenient, // jsoncpp's defaults: comments allowed, text after the document ignored
    Strict,  // RFC 8259 plus rejecting duplicate keys and trailing text
};

// Parses [begin, end) into root. False with the reader's message in error (when given) for
// anything that is not one JSON document nested at most kMaxDepth levels; root is then null.
inline bool parse(const char *begin, const char *end, Json::Value &root, std::string *error = nullptr,
                  Dialect dialect = Dialect::Lenient)
{
    Json::CharReaderBuilder builder;
    if (dialect == Dialect::Strict)
        Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["stackLimit"] = kMaxDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(begin, end, &root, &errors);
    } catch (const std::exception &e) {
        errors = e.what(); // "Exceeded stackLimit in readValue()."
    }
    if (!ok) {
        // A failed parse may leave a partly filled root: none of it counts.
        root = Json::Value();
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' '))
            errors.pop_back();
        if (error)
            *error = errors;
    }
    return ok;
}

inline bool parse(const std::string &text, Json::Value &root, std::string *error = nullptr,
                  Dialect dialect = Dialect::Lenient)
{
    return parse(text.data(), text.data() + text.size(), root, error, dialect);
}

} // namespace quillon::json
