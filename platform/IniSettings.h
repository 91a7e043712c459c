#pragma once

#include "platform/IniFile.h"

#include <QString>
#include <QVariant>

namespace quillon::platform {

// The settings-object path to an INI file: keys written "group/key" (a key without a group
// lives in section "General"). Values are read and written in Qt's own INI value syntax, so
// a key read here gives what QSettings gives for the same file: a ';' outside double quotes
// starts a comment, blanks around an unquoted value are dropped, backslash escapes are
// decoded and a ',' outside quotes makes a list. Shares IniFile with the private-profile path.
class IniSettings
{
public:
    explicit IniSettings(const QString &path);

    // The text (a list for comma-separated values); the default when absent.
    QVariant value(const QString &groupKey, const QVariant &defaultValue = {}) const;
    // The value as QSettings converts it to an integer: the default when absent, 0 when
    // present but not wholly a number ("30x", empty).
    int intValue(const QString &groupKey, int defaultValue = 0) const;
    // Writes the value as text, quoted and escaped where Qt's reader needs it.
    bool setValue(const QString &groupKey, const QVariant &value);
    bool contains(const QString &groupKey) const;

private:
    IniFile m_file;
};

// Qt's INI value syntax applied to the text after a key's '=' (exposed for tests).
QVariant parseQtIniValue(const QString &raw);
// A text in Qt's INI value syntax that parseQtIniValue reads back unchanged.
QString formatQtIniValue(const QString &text);

} // namespace quillon::platform
