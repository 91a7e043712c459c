#include "oemid/FactoryRecords.h"

#include "platform/FileChecks.h"
#include "platform/Platform.h"
#include "platform/WorkFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <limits>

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

// Entries are a record line and a file name: far below this.
constexpr qint64 kMaxPendingEntrySize = 4096;

// The entry's file name: a digest, since serial and MAC come from the device and may hold
// anything, a slash included.
QString pendingName(const FactoryRecord &identity)
{
    const QByteArray key = (identity.serial + QLatin1Char('\n') + identity.devMac).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".pending");
}

// The device MAC field of what may be a record line, when it looks like one.
QString macField(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() < 2)
        return {};
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    const QString text = QString::fromLatin1(fields.at(1));
    return mac.match(text).hasMatch() ? text : QString();
}

// True when the file holds the line as one of its lines.
bool fileHoldsLine(const QString &path, const QByteArray &line)
{
    QFile file;
    if (!platform::openRegularFile(file, path, std::numeric_limits<qint64>::max(), nullptr, platform::Links::Refuse))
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
    // Records are never written through a folder that is a link.
    for (const QString &folder : {dirs.root, dirs.unupload, dirs.upload}) {
        if (!platform::workFolderRefusal(folder).isEmpty())
            return false;
    }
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

const char *recordLineFault(const QByteArray &line)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        return QT_TRANSLATE_NOOP("FactoryRecords", "not valid UTF-8 text");
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() < kRecordFields)
        return QT_TRANSLATE_NOOP("FactoryRecords", "fewer than six fields");
    if (fields.size() > kRecordFields)
        return QT_TRANSLATE_NOOP("FactoryRecords", "more than six fields");
    for (const QString &field : fields) {
        if (!isRecordableText(field))
            return QT_TRANSLATE_NOOP("FactoryRecords",
                                     "a control character or line separator (two records joined, or a broken one)");
    }
    return nullptr;
}

QString escapedRecordBytes(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\')
            text += QStringLiteral("\\\\");
        else if (u < 0x20 || u >= 0x7F)
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

bool isDailyRecordName(const QString &name)
{
    static const QRegularExpression daily(QStringLiteral("^(?:[0-9A-Fa-f]{2}){0,32}[0-9]{4}-[0-9]{2}-[0-9]{2}\\.log$"));
    return daily.match(name).hasMatch();
}

namespace {

// Appends under the record folder lock the caller holds; with check, a line the file holds
// already is not added again.
AppendResult appendLocked(const FactoryRecord &record, bool check)
{
    AppendResult result;
    result.path = record.path;
    result.line = record.line;
    const QByteArray line = record.line.toLocal8Bit();
    if (check && fileHoldsLine(record.path, line)) {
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

// No record folder at all: records would go to the root of the file system ("/oemidupload").
AppendResult noProgramDir(const FactoryRecord &record)
{
    AppendResult result;
    result.path = record.path;
    result.line = record.line;
    result.fileError = ENOENT;
    return result;
}

} // namespace

AppendResult appendRecordLine(const QString &programDir, const FactoryRecord &record)
{
    if (programDir.isEmpty())
        return noProgramDir(record);
    // Never through a record folder that is a link: the lines would land in its target.
    const RecordDirs dirs = recordDirs(programDir);
    if (!platform::workFolderRefusal(dirs.root).isEmpty() || !platform::workFolderRefusal(dirs.unupload).isEmpty()) {
        AppendResult refused = noProgramDir(record);
        refused.fileError = ELOOP;
        return refused;
    }
    const RecordFolderLock lock(programDir);
    return appendLocked(record, true);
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
    if (!platform::workFolderRefusal(dirs.root).isEmpty() || !platform::makeWorkFolder(dirs.pending)) {
        if (error)
            *error = QFileInfo(dirs.root).isSymLink() || QFileInfo(dirs.pending).isSymLink() ? ELOOP
                     : QFileInfo(dirs.root).isDir()                                          ? EACCES
                                                                                             : ENOENT;
        return false;
    }
    const QByteArray content =
        record.line.toLocal8Bit() + '\n' + QFile::encodeName(QFileInfo(record.path).fileName()) + '\n';
    return platform::writeFileDurably(pendingEntryPath(programDir, record), content, error);
}

std::optional<QByteArray> readPendingEntry(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    // Anything but a regular file of an entry's size (a FIFO would block) reads as no entry.
    QFile file;
    if (!platform::openRegularFile(file, path, kMaxPendingEntrySize, nullptr, platform::Links::Refuse))
        return QByteArray();
    return file.readAll();
}

QString pendingEntryPath(const QString &programDir, const FactoryRecord &identity)
{
    return recordDirs(programDir).pending + QLatin1Char('/') + pendingName(identity);
}

QString unreadablePendingDir(const QString &programDir)
{
    return recordDirs(programDir).pending + QStringLiteral("/unreadable");
}

PendingParse parsePendingEntry(const QString &programDir, const QString &fileName, const QByteArray &content)
{
    PendingParse parse;
    // The record line, the daily file's name, each ended by a line feed: nothing less, nothing more.
    const QList<QByteArray> lines = content.split('\n');
    parse.devMac = macField(lines.at(0));
    if (content.size() > kMaxPendingEntrySize || lines.size() != 3 || !lines.at(2).isEmpty()) {
        parse.fault = QT_TRANSLATE_NOOP("FactoryRecords", "truncated or not an entry");
        return parse;
    }
    if (const char *fault = recordLineFault(lines.at(0))) {
        parse.fault = fault;
        return parse;
    }
    // Never a lock file, failed.log or a path: the record goes only to a daily file.
    const QString name = QFile::decodeName(lines.at(1));
    if (!isDailyRecordName(name)) {
        parse.fault = QT_TRANSLATE_NOOP("FactoryRecords", "names no daily record file");
        return parse;
    }
    FactoryRecord record;
    record.line = QString::fromUtf8(lines.at(0));
    const QStringList fields = record.line.split(QLatin1Char(','));
    record.serial = fields.at(0);
    record.devMac = fields.at(1);
    record.oemid = fields.at(2);
    record.path = recordDirs(programDir).unupload + QLatin1Char('/') + name;
    if (pendingName(record) != fileName) {
        parse.fault = QT_TRANSLATE_NOOP("FactoryRecords", "belongs to another device than its name");
        return parse;
    }
    parse.record = record;
    return parse;
}

bool moveAsideUnreadable(const QString &programDir, const QString &path, const QByteArray &content)
{
    const QString folder = unreadablePendingDir(programDir);
    if (programDir.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString name = QFileInfo(path).fileName();
    QString target = folder + QLatin1Char('/') + name;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder + QLatin1Char('/') + name + QLatin1Char('~') + QString::number(n);
    if (!QFile::rename(path, target))
        return false;
    // A pass that saved the device's entry anew between the reading and the move: it goes back.
    if (readPendingEntry(target) != content)
        QFile::rename(target, path);
    platform::syncFolder(folder);
    platform::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

std::optional<FactoryRecord> loadPendingRecord(const QString &programDir, const FactoryRecord &identity)
{
    const QString path = pendingEntryPath(programDir, identity);
    const std::optional<QByteArray> content = readPendingEntry(path);
    if (!content)
        return std::nullopt;
    const PendingParse parse = parsePendingEntry(programDir, pendingName(identity), *content);
    if (!parse.record) {
        moveAsideUnreadable(programDir, path, *content);
        return std::nullopt;
    }
    if (parse.record->serial != identity.serial || parse.record->devMac != identity.devMac)
        return std::nullopt;
    return parse.record;
}

void dropPendingRecord(const QString &programDir, const FactoryRecord &identity)
{
    QFile::remove(pendingEntryPath(programDir, identity));
}

AppendResult commitPendingRecord(const QString &programDir, const FactoryRecord &record, Commit commit)
{
    if (programDir.isEmpty())
        return noProgramDir(record);
    const RecordFolderLock lock(programDir);
    // An entry goes only with its record appended (or its write known not to have taken), both
    // under this lock: while it is there holding this line, the daily file cannot hold it yet.
    bool check = true;
    if (commit == Commit::Fresh) {
        const std::optional<QByteArray> entry = readPendingEntry(pendingEntryPath(programDir, record));
        check = !entry || entry->left(entry->indexOf('\n')) != record.line.toLocal8Bit();
    }
    const AppendResult result = appendLocked(record, check);
    if (result.written)
        dropPendingRecord(programDir, record);
    return result;
}

} // namespace quillon::oemid
