#pragma once

#include <QString>

namespace quillon::platform {

// The one INI reader and writer of the program. Both access paths to Config.ini go through
// it: the settings object (IniSettings, keys "group/key") and the private-profile functions
// (PrivateProfile.h, section and key apart), so a key written by either is read by the other.
//
// Syntax as the private-profile functions read it: "[section]" lines, "key=value" lines,
// ';' or '#' comment lines; section and key names match without regard to letter case;
// blanks around names and values are dropped; a value in double quotes loses them.
// Every call reads the file afresh and every write rewrites it atomically (a temporary file
// renamed into place), so a change made by hand while the program runs is seen by the next
// reader. A file that could not be read whole (a FIFO, over 1 MiB, unreadable) reads as
// empty and is never written back, so its settings are not lost; nor is a link, a FIFO or a
// device node under the name ever replaced. Calls are serialised
// process-wide, so threads may share a file.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The value of the key, or nullptr-like "absent" (found == false).
    QString value(const QString &section, const QString &key, const QString &defaultValue = {},
                  bool *found = nullptr) const;
    // Everything after the key's '=' as it stands in the file (blanks, quotes and comments
    // included); empty and found == false when absent. The settings object applies Qt's own
    // value syntax to it.
    QString rawValue(const QString &section, const QString &key, bool *found = nullptr) const;
    // Writes the key, creating the file and the section when missing; false when the file
    // cannot be written, or could not be read whole.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Removes the key; true when the file holds no such key afterwards.
    bool remove(const QString &section, const QString &key);

private:
    // The key's line as the file has it, read under the lock; false when the key is absent.
    bool keyLine(const QString &section, const QString &key, QString *line) const;

    QString m_path;
};

} // namespace quillon::platform
