/*
 * Gives the quillonctl commands their output streams and command-line parsing. out() and err()
 * each wrap a stdio stream in an EscapingStream device, which decodes the UTF-8 that QTextStream
 * writes, escapes it through escapeControls, and writes and flushes it at once;
 * writeTerminalDrawing bypasses that device. Arguments sorts a command's words into flags, option
 * values and positional words in one pass that stops at the first error, and its query methods
 * read those lists afterwards.
 */
#include "tools/quillonctl/CommandLine.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>

namespace quillon::ctl {

namespace {
bool g_verbose = false;

bool isControl(char16_t u)
{
    // Example: U+001B and U+009B count as control, while U+000A and U+0009 do not, so lines and
    // tab-separated columns survive escaping.
    return (u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

// A standard stream that gets its text with the control characters escaped.
class EscapingStream : public QIODevice
{
public:
    // Unbuffered, so every flush of the QTextStream reaches writeData at once instead of waiting
    // in a device buffer.
    explicit EscapingStream(FILE *file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // m_decoder keeps its state between calls, so a multibyte UTF-8 sequence split across two
        // writes is decoded whole rather than as replacement characters.
        const QByteArray text = escapeControls(m_decoder.decode(QByteArrayView(data, size))).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), m_file);
        std::fflush(m_file);
        // Reports the input size, not the escaped length, so QIODevice counts the whole write as
        // done.
        return size;
    }

private:
    FILE *m_file;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

} // namespace

void setVerbose(bool verbose)
{
    g_verbose = verbose;
}

bool verbose()
{
    return g_verbose;
}

QString escapeControls(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            escaped += c;
        else if (u < 0x20)
            escaped += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

QTextStream &out()
{
    // Function-local statics, built on the first call and shared by every later caller.
    static EscapingStream device(stdout);
    static QTextStream stream(&device);
    return stream;
}

QTextStream &err()
{
    static EscapingStream device(stderr);
    static QTextStream stream(&device);
    return stream;
}

void writeTerminalDrawing(const QString &drawing)
{
    // Flushed first so text already queued in out() comes before the drawing; the drawing skips
    // the escaping device so its cursor sequences reach the terminal intact.
    out().flush();
    const QByteArray bytes = drawing.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

Arguments::Arguments(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // A word without a leading --, or -- itself, is positional; -- does not end option
        // parsing, so later --words are still options.
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            m_positional.append(arg);
            continue;
        }
        QString name = arg.mid(2);
        const int equals = name.indexOf(QLatin1Char('='));
        if (equals > 0) {
            const QString value = name.mid(equals + 1);
            name.truncate(equals);
            if (!valueOptions.contains(name)) {
                m_error = flagOptions.contains(name) ? QStringLiteral("option --%1 takes no value").arg(name)
                                                     : QStringLiteral("unknown option --%1").arg(name);
                return;
            }
            m_values.append({name, value});
        } else if (flagOptions.contains(name)) {
            m_flags.append(name);
        } else if (valueOptions.contains(name)) {
            if (i + 1 >= args.size()) {
                m_error = QStringLiteral("option --%1 needs a value").arg(name);
                return;
            }
            const QString &value = args.at(i + 1);
            // size() > 2 lets a bare -- through as a value.
            if (value.startsWith(QLatin1String("--")) && value.size() > 2) {
                m_error = QStringLiteral("option --%1 needs a value, but %2 follows it (write --%1=%2 if that is "
                                         "the value)")
                              .arg(name, value);
                return;
            }
            m_values.append({name, value});
            ++i;
        } else {
            m_error = QStringLiteral("unknown option --%1").arg(name);
            return;
        }
    }
}

bool Arguments::has(const QString &name) const
{
    if (m_flags.contains(name))
        return true;
    for (const auto &v : m_values) {
        if (v.first == name)
            return true;
    }
    return false;
}

QString Arguments::missing(const QStringList &required) const
{
    QStringList absent;
    for (const QString &name : required) {
        if (!has(name))
            absent << QStringLiteral("--") + name;
    }
    if (absent.isEmpty())
        return {};
    return (absent.size() == 1 ? QStringLiteral("missing option ") : QStringLiteral("missing options ")) +
           absent.join(QStringLiteral(", "));
}

QStringList Arguments::values(const QString &name) const
{
    QStringList all;
    for (const auto &entry : m_values) {
        if (entry.first == name)
            all << entry.second;
    }
    return all;
}

QString Arguments::value(const QString &name, const QString &defaultValue) const
{
    // The last occurrence wins, as in most command-line tools.
    for (auto it = m_values.crbegin(); it != m_values.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return defaultValue;
}

std::optional<quint32> parseAddress(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    qulonglong value = 0;
    // Example: 0x1A2B gives 6699; 4294967296 exceeds 0xFFFFFFFF and gives nullopt; a bare 0x
    // leaves an empty string, which fails to parse.
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))
        value = t.mid(2).toULongLong(&ok, 16);
    else
        value = t.toULongLong(&ok, 10);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<quint32>(value);
}

int usageError(const QString &command, const QString &message)
{
    // Qt::endl flushes, so the message reaches standard error before the command returns.
    err() << "quillonctl " << command << ": " << message << Qt::endl;
    return 2;
}

} // namespace quillon::ctl
