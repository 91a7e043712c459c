// libFuzzer target: Config.ini as both access paths read and write it. The input is the file;
// its first line names a section and a key to read, write and read again.

#include "FuzzFiles.h"
#include "platform/IniFile.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace quillon::platform;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::quietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QList<QByteArray> names = bytes.left(newline < 0 ? 0 : newline).split('/');
    const QString section = QString::fromLocal8Bit(names.value(0)).trimmed();
    const QString key = QString::fromLocal8Bit(names.value(1)).trimmed();
    const IniFile ini(fuzzing::inputFile("Config.ini", data, size));
    (void)ini.value(QStringLiteral("UpgradeInfo"), QStringLiteral("StartIndex"));
    (void)ini.value(section, key);
    IniFile writable(ini.path());
    // Keys that name no section or hold line breaks are not what the program writes.
    if (section.isEmpty() || key.isEmpty() || section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('=')) ||
        (section + key).contains(QRegularExpression(QStringLiteral("[\\r\\n;#\\[]"))) || key != key.trimmed())
        return 0;
    const QString value = QStringLiteral("v1");
    if (writable.setValue(section, key, value) && writable.value(section, key) != value)
        __builtin_trap(); // a key written is read back
    return 0;
}
