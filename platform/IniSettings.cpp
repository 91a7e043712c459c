/*
 * Bridges QSettings-style "group/key" settings and IniFile's section and key lines.
 * parseQtIniValue decodes the raw text after '=' (comments, quotes, escapes, comma lists, '@'
 * forms), and formatQtIniValue produces text that it reads back unchanged. Each IniSettings call
 * splits its key and goes to IniFile, which rereads the file every time.
 */
#include "platform/IniSettings.h"

#include <QStringList>

namespace quillon::platform {
namespace {

void splitGroupKey(const QString &groupKey, QString *section, QString *key)
{
    // The last slash splits the key: "a/b/c" gives section "a/b" and key "c"; "Width" gives
    // General/Width.
    const int slash = groupKey.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        *section = QStringLiteral("General");
        *key = groupKey;
    } else {
        *section = groupKey.left(slash);
        *key = groupKey.mid(slash + 1);
    }
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Qt ends a value line at a ';' outside double quotes; a backslash protects the next character.
QString cutComment(const QString &raw)
{
    // A backslash skips the next character, so "a\;b" keeps its ';'; "a;b" gives "a", and
    // "\"a;b\"" stays whole.
    bool inQuotes = false;
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char(';') && !inQuotes)
            return raw.left(i);
    }
    return raw;
}

// Qt's special '@' forms that matter for plain text: "@@" escapes a leading '@' and
// "@Invalid()" is no value.
QVariant textVariant(const QString &text)
{
    if (text == QLatin1String("@Invalid()"))
        return {};
    // "@@x" gives "@x", which undoes the doubling done by formatQtIniValue.
    if (text.startsWith(QLatin1String("@@")))
        return QVariant(text.mid(1));
    return QVariant(text);
}

} // namespace

QVariant parseQtIniValue(const QString &raw)
{
    const QString text = cutComment(raw);
    QStringList items;
    bool isList = false;
    QString current;
    bool inQuotes = false;
    bool currentQuoted = false;
    int chopLimit = 0; // trailing blanks before this position are kept (escaped or quoted)
    auto chopTrailingBlanks = [&current, &chopLimit] {
        int end = current.size();
        while (end > chopLimit && isBlank(current.at(end - 1)))
            --end;
        current.truncate(end);
    };
    int i = 0;
    auto skipBlanks = [&text, &i] {
        while (i < text.size() && isBlank(text.at(i)))
            ++i;
    };
    // Leading blanks are skipped once here; trailing ones are cut through chopTrailingBlanks.
    skipBlanks();
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
            if (i >= text.size())
                break;
            const QChar e = text.at(i++);
            switch (e.unicode()) {
            case 'a':
                current += QChar(0x07);
                break;
            case 'b':
                current += QChar(0x08);
                break;
            case 'f':
                current += QChar(0x0C);
                break;
            case 'n':
                current += QLatin1Char('\n');
                break;
            case 'r':
                current += QLatin1Char('\r');
                break;
            case 't':
                current += QLatin1Char('\t');
                break;
            case 'v':
                current += QChar(0x0B);
                break;
            case '"':
            case '?':
            case '\'':
            case '\\':
                current += e;
                break;
            case 'x': {
                uint value = 0;
                // All following hex digits are read: "\x41" gives 'A'. The value is cut to 16 bits
                // by the cast.
                while (i < text.size() && hexDigit(text.at(i)) >= 0)
                    value = value * 16 + static_cast<uint>(hexDigit(text.at(i++)));
                current += QChar(static_cast<char16_t>(value));
                break;
            }
            default:
                // "\101" is read as octal 1*64 + 0*8 + 1 = 65, 'A'.
                if (e.unicode() >= '0' && e.unicode() <= '7') {
                    uint value = e.unicode() - '0';
                    while (i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '7')
                        value = value * 8 + (text.at(i++).unicode() - '0');
                    current += QChar(static_cast<char16_t>(value));
                }
                // Any other escaped character is dropped, as Qt does.
                break;
            }
            // Moving chopLimit past an escaped character keeps an escaped tab at the end from
            // being trimmed as a blank.
            chopLimit = current.size();
        } else if (c == QLatin1Char('"')) {
            ++i;
            // A quoted item keeps its trailing blanks; blanks after the closing quote are skipped,
            // so "\"a b\"  " gives "a b".
            currentQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == QLatin1Char(',') && !inQuotes) {
            if (!currentQuoted)
                chopTrailingBlanks();
            isList = true;
            items.append(current);
            current.clear();
            chopLimit = 0;
            currentQuoted = false;
            ++i;
            skipBlanks();
        } else {
            current += c;
            ++i;
        }
    }
    if (!currentQuoted)
        chopTrailingBlanks();
    // Text with no separating comma is returned as one text, not a one-element list.
    if (!isList)
        return textVariant(current);
    items.append(current);
    QVariantList list;
    for (const QString &item : items)
        list.append(textVariant(item));
    // QSettings hands a list of plain texts out as a QStringList.
    QStringList strings;
    for (const QVariant &item : list)
        strings.append(item.toString());
    return QVariant(strings);
}

QString formatQtIniValue(const QString &text)
{
    QString result;
    bool needsQuotes = false;
    for (const QChar c : text) {
        // ';', ',' and '=' are not escaped but force quotes around the whole value: "a;b" becomes
        // "\"a;b\"".
        switch (c.unicode()) {
        case ';':
        case ',':
        case '=':
            needsQuotes = true;
            result += c;
            break;
        case '"':
        case '\\':
            result += QLatin1Char('\\');
            result += c;
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += c;
        }
    }
    // A leading '@' is doubled so the parser's '@' forms do not take it: "@x" is written "@@x".
    if (text.startsWith(QLatin1Char('@')))
        result.prepend(QLatin1Char('@'));
    // Leading or trailing spaces would be trimmed by the parser, so such values are quoted.
    if (needsQuotes || result.startsWith(QLatin1Char(' ')) || result.endsWith(QLatin1Char(' ')))
        result = QLatin1Char('"') + result + QLatin1Char('"');
    return result;
}

IniSettings::IniSettings(const QString &path) : m_file(path) {}

QVariant IniSettings::value(const QString &groupKey, const QVariant &defaultValue) const
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    bool found = false;
    const QString raw = m_file.rawValue(section, key, &found);
    // When the key is present its parsed value is returned even if it is empty; the default only
    // covers absence.
    return found ? parseQtIniValue(raw) : defaultValue;
}

int IniSettings::intValue(const QString &groupKey, int defaultValue) const
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    bool found = false;
    const QString raw = m_file.rawValue(section, key, &found);
    if (!found)
        return defaultValue;
    // " 42 " parses to "42" and gives 42.
    return parseQtIniValue(raw).toInt();
}

bool IniSettings::setValue(const QString &groupKey, const QVariant &value)
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    return m_file.setValue(section, key, formatQtIniValue(value.toString()));
}

bool IniSettings::contains(const QString &groupKey) const
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    bool found = false;
    // The raw text is fetched only for found; the file is read afresh on each call.
    m_file.rawValue(section, key, &found);
    return found;
}

} // namespace quillon::platform
