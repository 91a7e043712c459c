#include "platform/IniFile.h"
#include "platform/FileChecks.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <mutex>

namespace quillon::platform {
namespace {

// Far above any Config.ini the program writes (a few hundred bytes).
constexpr qint64 kMaxIniSize = 1 << 20;

std::mutex &iniMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The file's lines; none when it is missing. Nothing when it is there but could not be read
// whole: a FIFO, a device node, a huge or unreadable file.
std::optional<QStringList> readLinesOrNothing(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxIniSize);
    if (!bytes) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return std::nullopt;
        return QStringList();
    }
    // Config.ini is 8-bit text in the local code page (UTF-8 here); accept CR LF and LF.
    const QString text = QString::fromLocal8Bit(*bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every key of a file that cannot be read takes its default instead of hanging or filling
// the memory.
QStringList readLines(const QString &path)
{
    return readLinesOrNothing(path).value_or(QStringList());
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QByteArray data;
    for (const QString &line : lines) {
        data += line.toLocal8Bit();
        data += "\r\n";
    }
    // Through a temporary file renamed into place; never over a FIFO, a device or a link.
    QString why;
    if (!writeOutputFile(path, data, &why, true)) {
        qWarning().noquote() << why;
        return false;
    }
    return true;
}

// The lines to change and write back; nothing when the file could not be read whole: its
// settings would be lost in the rewrite.
std::optional<QStringList> linesToRewrite(const QString &path)
{
    std::optional<QStringList> lines = readLinesOrNothing(path);
    if (!lines)
        qWarning().noquote() << path << "could not be read whole: it is left as it is and no setting is written";
    return lines;
}

bool isSectionLine(const QString &trimmed, QString *name)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const int end = trimmed.indexOf(QLatin1Char(']'));
    if (end < 0)
        return false;
    *name = trimmed.mid(1, end - 1).trimmed();
    return true;
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// Splits "key=value"; false for a line without '='.
bool splitKeyValue(const QString &line, QString *key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Locates a key: sets *sectionEnd to the index after the section's last line (-1 when the
// section is missing) and returns the key's line index, or -1.
int findKey(const QStringList &lines, const QString &section, const QString &key, int *sectionEnd)
{
    bool inSection = false;
    int keyLine = -1;
    *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        QString name;
        if (isSectionLine(trimmed, &name)) {
            inSection = sameName(name, section);
            if (inSection)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed.isEmpty())
            *sectionEnd = i + 1;
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        QString k, v;
        if (keyLine < 0 && splitKeyValue(trimmed, &k, &v) && sameName(k, key))
            keyLine = i;
    }
    return keyLine;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue, bool *found) const
{
    QString line;
    const bool present = keyLine(section, key, &line);
    if (found)
        *found = present;
    if (!present)
        return defaultValue;
    QString k, v;
    splitKeyValue(line.trimmed(), &k, &v);
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

QString IniFile::rawValue(const QString &section, const QString &key, bool *found) const
{
    QString line;
    const bool present = keyLine(section, key, &line);
    if (found)
        *found = present;
    if (!present)
        return {};
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

bool IniFile::keyLine(const QString &section, const QString &key, QString *line) const
{
    std::lock_guard<std::mutex> lock(iniMutex());
    const QStringList lines = readLines(m_path);
    int sectionEnd = -1;
    const int index = findKey(lines, section, key, &sectionEnd);
    if (index < 0)
        return false;
    *line = lines.at(index);
    return true;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    std::lock_guard<std::mutex> lock(iniMutex());
    std::optional<QStringList> read = linesToRewrite(m_path);
    if (!read)
        return false;
    QStringList &lines = *read;
    int sectionEnd = -1;
    const int line = findKey(lines, section, key, &sectionEnd);
    const QString entry = key + QLatin1Char('=') + value;
    if (line >= 0) {
        lines[line] = entry;
    } else if (sectionEnd >= 0) {
        lines.insert(sectionEnd, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
    }
    return writeLines(m_path, lines);
}

bool IniFile::remove(const QString &section, const QString &key)
{
    std::lock_guard<std::mutex> lock(iniMutex());
    std::optional<QStringList> read = linesToRewrite(m_path);
    if (!read)
        return false;
    QStringList &lines = *read;
    int sectionEnd = -1;
    const int line = findKey(lines, section, key, &sectionEnd);
    if (line < 0)
        return true;
    lines.removeAt(line);
    return writeLines(m_path, lines);
}

} // namespace quillon::platform
