#pragma once

#include "platform/IniFile.h"

#include <QString>
#include <QVariant>

namespace quillon::platform {

// The settings-object path to an INI file: keys written "group/key" (a key without a group
// lives in section "General"), values as text. Shares IniFile with the private-profile path.
class IniSettings
{
public:
    explicit IniSettings(const QString &path);

    QVariant value(const QString &groupKey, const QVariant &defaultValue = {}) const;
    // The value as an integer; the default when absent, 0 when present but not a number.
    int intValue(const QString &groupKey, int defaultValue = 0) const;
    bool setValue(const QString &groupKey, const QVariant &value);
    bool contains(const QString &groupKey) const;

private:
    IniFile m_file;
};

} // namespace quillon::platform
