#include "oemid/FactoryRecords.h"

#include "platform/Platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace quillon::oemid {
namespace {

QString withoutColons(QString text)
{
    return text.remove(QLatin1Char(':'));
}

char codeCharacter(int value)
{
    if (value < 10)
        return static_cast<char>('0' + value);
    if (value < 36)
        return static_cast<char>('A' + value - 10);
    return static_cast<char>('a' + value - 36);
}

} // namespace

std::mutex &factoryRecordLock()
{
    static std::mutex lock;
    return lock;
}

RecordDirs recordDirs(const QString &programDir)
{
    RecordDirs dirs;
    dirs.root = programDir + QStringLiteral("/oemidupload");
    dirs.unupload = dirs.root + QStringLiteral("/unupload");
    dirs.upload = dirs.root + QStringLiteral("/upload");
    return dirs;
}

bool prepareRecordDirs(const QString &programDir)
{
    const RecordDirs dirs = recordDirs(programDir);
    if (QFileInfo::exists(dirs.root) || QFileInfo::exists(dirs.unupload) || QFileInfo::exists(dirs.upload))
        return true;
    QDir dir;
    return dir.mkdir(dirs.root) && dir.mkdir(dirs.unupload) && dir.mkdir(dirs.upload);
}

int checkCodeSalt(const QTime &time)
{
    return (time.hour() * 31883 + time.minute() * 28021 + time.second() * 9227) % 1000000;
}

CheckCode makeCheckCode(const QString &serial, const QString &pcMac, const QString &oemid, const QDateTime &time)
{
    CheckCode result;
    const QDate d = time.date();
    const QTime t = time.time();
    result.burnTime = QString::asprintf("%04d-%02d-%02d %02d-%02d-%02d", d.year(), d.month(), d.day(), t.hour(),
                                        t.minute(), t.second());
    const QString input = serial + withoutColons(pcMac) + oemid + QString::number(checkCodeSalt(t));
    result.code = checkCodeOf(input.toLocal8Bit());
    return result;
}

QString checkCodeOf(const QByteArray &input)
{
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Md5);
    QByteArray characters;
    for (int i = 0; i < 8; ++i) {
        const int v = (static_cast<unsigned char>(digest[2 * i]) + static_cast<unsigned char>(digest[2 * i + 1])) % 62;
        characters.append(codeCharacter(v));
    }
    return QString::fromLatin1(characters.toHex().toUpper());
}

QString dailyRecordPath(const QString &programDir, const QString &pcMac, const QDate &date)
{
    return recordDirs(programDir).unupload + QLatin1Char('/') + withoutColons(pcMac) +
           QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()) + QStringLiteral(".log");
}

AppendResult appendFactoryRecord(const QString &programDir, const DEV_INFO &record, const QString &oemid,
                                 const QDateTime &fileTime, const QDateTime &recordTime)
{
    AppendResult result;
    const QString devMac = withoutColons(device::readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC));
    const QString pcMac = withoutColons(platform::pcMacAddress());
    const QString serial = device::readText(reinterpret_cast<const unsigned char *>(record.cloudId), 0,
                                            static_cast<int>(sizeof record.cloudId));
    result.path = dailyRecordPath(programDir, pcMac, fileTime.date());
    const CheckCode check = makeCheckCode(serial, pcMac, oemid, recordTime);
    result.line = serial + QLatin1Char(',') + devMac + QLatin1Char(',') + oemid + QLatin1Char(',') + check.burnTime +
                  QLatin1Char(',') + pcMac + QLatin1Char(',') + check.code;

    const QByteArray bytes = result.line.toLocal8Bit() + '\n';
    std::lock_guard<std::mutex> lock(factoryRecordLock());
    std::FILE *file = std::fopen(QFile::encodeName(result.path).constData(), "a");
    if (!file) {
        result.fileError = errno;
        return result;
    }
    const bool wrote = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file) ==
                       static_cast<size_t>(bytes.size());
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!wrote || !closed) {
        result.fileError = wrote ? errno : writeError;
        return result;
    }
    result.written = true;
    return result;
}

} // namespace quillon::oemid
