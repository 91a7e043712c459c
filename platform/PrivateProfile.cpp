/*
 * Windows-style profile functions built on IniFile. Each call constructs a fresh IniFile for the
 * named file, so nothing is cached between calls and every read sees the file as it stands. Names
 * and values are converted between 8-bit local text and QString in both directions.
 */
#include "platform/PrivateProfile.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <cstring>

namespace quillon::platform {

int GetPrivateProfileIntA(const char *section, const char *key, int defaultValue, const char *fileName)
{
    bool found = false;
    const QString text = IniFile(QString::fromLocal8Bit(fileName))
                             .value(QString::fromLocal8Bit(section), QString::fromLocal8Bit(key), {}, &found);
    // A key that is present but empty counts as found and reads as 0, not as the default.
    if (!found)
        return defaultValue;
    const QByteArray bytes = text.toLocal8Bit();
    int i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    // Wraps like the 32-bit original instead of overflowing.
    uint32_t value = 0;
    // Example: "  -12abc" skips the blanks, notes the minus sign, reads 12, stops at 'a', and 0u -
    // 12 converts back to -12. "4294967297" wraps to 1.
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(bytes[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

uint32_t GetPrivateProfileStringA(const char *section, const char *key, const char *defaultValue, char *buffer,
                                  uint32_t size, const char *fileName)
{
    // A null buffer or a size of zero returns 0 without reading the file.
    if (!buffer || size == 0)
        return 0;
    bool found = false;
    const QString text = IniFile(QString::fromLocal8Bit(fileName))
                             .value(QString::fromLocal8Bit(section), QString::fromLocal8Bit(key), {}, &found);
    const QByteArray bytes = found ? text.toLocal8Bit() : QByteArray(defaultValue ? defaultValue : "");
    // size - 1 leaves room for the terminator: with size 4 and value "hello", "hel" is copied and
    // 3 is returned.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(bytes.size()), size - 1);
    std::memcpy(buffer, bytes.constData(), count);
    buffer[count] = '\0';
    return count;
}

int WritePrivateProfileStringA(const char *section, const char *key, const char *value, const char *fileName)
{
    IniFile ini(QString::fromLocal8Bit(fileName));
    // A null value removes the key; 1 is returned when IniFile reports success.
    if (!value)
        return ini.remove(QString::fromLocal8Bit(section), QString::fromLocal8Bit(key)) ? 1 : 0;
    return ini.setValue(QString::fromLocal8Bit(section), QString::fromLocal8Bit(key), QString::fromLocal8Bit(value))
               ? 1
               : 0;
}

} // namespace quillon::platform
