#include "platform/IniFile.h"
#include "platform/FileChecks.h"

#include <QFile>
#include <QSaveFile>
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

QStringList readLines(const QString &path)
{
    // A FIFO, a device node or a huge file in its place reads as no file: every key takes its
    // default instead of hanging or filling the memory.
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxIniSize);
    if (!bytes)
        return {};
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

bool writeLines(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    for (const QString &line : lines) {
        data += line.toLocal8Bit();
        data += "\r\n";
    }
    if (file.write(data) != data.size())
        return false;
    return file.commit();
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
    QStringList lines = readLines(m_path);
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
    QStringList lines = readLines(m_path);
    int sectionEnd = -1;
    const int line = findKey(lines, section, key, &sectionEnd);
    if (line < 0)
        return true;
    lines.removeAt(line);
    return writeLines(m_path, lines);
}

} // namespace quillon::platform
