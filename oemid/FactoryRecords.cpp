#include "oemid/FactoryRecords.h"

#include "platform/Platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace quillon::oemid {
namespace {

constexpr int kRecordFields = 6;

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

std::mutex &recordThreadsLock()
{
    static std::mutex lock;
    return lock;
}

// The entry's file: named by a digest, since serial and MAC come from the device and may hold
// anything, a slash included.
QString pendingPath(const QString &programDir, const FactoryRecord &identity)
{
    const QByteArray key = (identity.serial + QLatin1Char('\n') + identity.devMac).toUtf8();
    return recordDirs(programDir).pending + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".pending");
}

// True when the file holds the line as one of its lines.
bool fileHoldsLine(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        QByteArray held = file.readLine();
        while (held.endsWith('\n') || held.endsWith('\r'))
            held.chop(1);
        if (held == line)
            return true;
    }
    return false;
}

} // namespace

RecordFolderLock::RecordFolderLock(const QString &programDir)
    : m_threads(recordThreadsLock()), m_processes(recordDirs(programDir).unupload + QStringLiteral("/.lock"))
{
    // A folder nobody may create the lock file in is one nobody can take files out of either:
    // the threads' lock alone then serialises the appends.
}

RecordDirs recordDirs(const QString &programDir)
{
    RecordDirs dirs;
    dirs.root = programDir + QStringLiteral("/oemidupload");
    dirs.unupload = dirs.root + QStringLiteral("/unupload");
    dirs.upload = dirs.root + QStringLiteral("/upload");
    dirs.sending = dirs.root + QStringLiteral("/sending");
    dirs.pending = dirs.root + QStringLiteral("/pending");
    return dirs;
}

bool prepareRecordDirs(const QString &programDir)
{
    if (programDir.isEmpty())
        return false;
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

FactoryRecord recordIdentity(const DEV_INFO &record)
{
    FactoryRecord identity;
    identity.devMac = withoutColons(device::readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC));
    identity.serial = device::readText(reinterpret_cast<const unsigned char *>(record.cloudId), 0,
                                       static_cast<int>(sizeof record.cloudId));
    return identity;
}

FactoryRecord makeFactoryRecord(const QString &programDir, const DEV_INFO &record, const QString &oemid,
                                const QDateTime &fileTime, const QDateTime &recordTime)
{
    FactoryRecord result = recordIdentity(record);
    result.oemid = oemid;
    const QString pcMac = withoutColons(platform::pcMacAddress());
    result.path = dailyRecordPath(programDir, pcMac, fileTime.date());
    const CheckCode check = makeCheckCode(result.serial, pcMac, oemid, recordTime);
    result.line = result.serial + QLatin1Char(',') + result.devMac + QLatin1Char(',') + oemid + QLatin1Char(',') +
                  check.burnTime + QLatin1Char(',') + pcMac + QLatin1Char(',') + check.code;
    return result;
}

bool isRecordableText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

AppendResult appendRecordLine(const QString &programDir, const FactoryRecord &record)
{
    AppendResult result;
    result.path = record.path;
    result.line = record.line;
    if (programDir.isEmpty()) {
        result.fileError = ENOENT;
        return result;
    }
    const QByteArray line = record.line.toLocal8Bit();
    RecordFolderLock lock(programDir);
    if (fileHoldsLine(record.path, line)) {
        result.written = true; // appended before, by a run that ended before it could say so
        return result;
    }
    platform::DurableAppendFile file;
    if (!file.open(record.path) || !file.append(line + '\n') || !file.sync()) {
        result.fileError = file.error();
        return result;
    }
    result.written = true;
    return result;
}

AppendResult appendFactoryRecord(const QString &programDir, const DEV_INFO &record, const QString &oemid,
                                 const QDateTime &fileTime, const QDateTime &recordTime)
{
    return appendRecordLine(programDir, makeFactoryRecord(programDir, record, oemid, fileTime, recordTime));
}

bool savePendingRecord(const QString &programDir, const FactoryRecord &record, int *error)
{
    if (programDir.isEmpty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    // Only inside an existing record root: the folders are the tab's to prepare.
    const RecordDirs dirs = recordDirs(programDir);
    if (!QFileInfo(dirs.pending).isDir() && !QDir(dirs.root).mkdir(QStringLiteral("pending"))) {
        if (error)
            *error = QFileInfo(dirs.root).isDir() ? EACCES : ENOENT;
        return false;
    }
    const QByteArray content =
        record.line.toLocal8Bit() + '\n' + QFile::encodeName(QFileInfo(record.path).fileName()) + '\n';
    return platform::writeFileDurably(pendingPath(programDir, record), content, error);
}

std::optional<FactoryRecord> loadPendingRecord(const QString &programDir, const FactoryRecord &identity)
{
    QFile file(pendingPath(programDir, identity));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    FactoryRecord record;
    record.line = QString::fromLocal8Bit(lines.at(0));
    const QStringList fields = record.line.split(QLatin1Char(','));
    const QString name = QFile::decodeName(lines.at(1));
    if (fields.size() != kRecordFields || name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    record.serial = fields.at(0);
    record.devMac = fields.at(1);
    record.oemid = fields.at(2);
    record.path = recordDirs(programDir).unupload + QLatin1Char('/') + name;
    if (record.serial != identity.serial || record.devMac != identity.devMac)
        return std::nullopt;
    return record;
}

void dropPendingRecord(const QString &programDir, const FactoryRecord &identity)
{
    QFile::remove(pendingPath(programDir, identity));
}

AppendResult commitPendingRecord(const QString &programDir, const FactoryRecord &record)
{
    const AppendResult result = appendRecordLine(programDir, record);
    if (result.written)
        dropPendingRecord(programDir, record);
    return result;
}

} // namespace quillon::oemid
