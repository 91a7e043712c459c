#include "platform/IniSettings.h"

namespace quillon::platform {
namespace {

void splitGroupKey(const QString &groupKey, QString *section, QString *key)
{
    const int slash = groupKey.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        *section = QStringLiteral("General");
        *key = groupKey;
    } else {
        *section = groupKey.left(slash);
        *key = groupKey.mid(slash + 1);
    }
}

} // namespace

IniSettings::IniSettings(const QString &path)
    : m_file(path)
{
}

QVariant IniSettings::value(const QString &groupKey, const QVariant &defaultValue) const
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    bool found = false;
    const QString text = m_file.value(section, key, {}, &found);
    return found ? QVariant(text) : defaultValue;
}

int IniSettings::intValue(const QString &groupKey, int defaultValue) const
{
    const QVariant v = value(groupKey);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool IniSettings::setValue(const QString &groupKey, const QVariant &value)
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    return m_file.setValue(section, key, value.toString());
}

bool IniSettings::contains(const QString &groupKey) const
{
    QString section, key;
    splitGroupKey(groupKey, &section, &key);
    bool found = false;
    m_file.value(section, key, {}, &found);
    return found;
}

} // namespace quillon::platform
