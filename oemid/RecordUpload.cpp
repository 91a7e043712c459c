#include "oemid/RecordUpload.h"

#include "config/Settings.h"
#include "oemid/FactoryRecords.h"
#include "oemid/HttpsClient.h"
#include "oemid/JsonText.h"
#include "oemid/OemidPolicy.h"
#include "oemid/PendingRecords.h"
#include "platform/FileChecks.h"
#include "platform/FileLock.h"
#include "platform/Platform.h"
#include "platform/WorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <vector>

#ifndef QUILLON_UPLOAD_HOST
#define QUILLON_UPLOAD_HOST ""
#endif
#ifndef QUILLON_UPLOAD_PORT
#define QUILLON_UPLOAD_PORT 443
#endif

namespace quillon::oemid {
namespace {

constexpr int kFields = 6;
constexpr const char *kFieldKeys[kFields] = {"serialNumber", "devMac", "oemId", "burnTime", "pcMac", "checkCode"};
// In the sending folder: the name of the uploaded-records file the files there are filed in.
constexpr char kTargetName[] = "target";
const QStringList kRecordFiles{QStringLiteral("*.log")};
// About 700,000 records: far more than one PC makes in a day.
constexpr qint64 kMaxRecordFileSize = qint64(64) << 20;

// The non-empty lines of a record file as bytes, each without its line end (LF or CR LF);
// nullopt when it is no regular file or cannot be read.
std::optional<QList<QByteArray>> readRawRecordFile(const QString &path)
{
    // A FIFO or device would block or never end, a huge file would fill the memory.
    // A link is refused too: its target's lines would be sent and copied into the result files.
    const std::optional<QByteArray> content =
        platform::readRegularFile(path, kMaxRecordFileSize, nullptr, platform::Links::Refuse);
    if (!content)
        return std::nullopt;
    QList<QByteArray> lines;
    for (QByteArray line : content->split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// The same lines as text.
std::optional<QStringList> readRecordFile(const QString &path)
{
    const std::optional<QList<QByteArray>> raw = readRawRecordFile(path);
    if (!raw)
        return std::nullopt;
    QStringList lines;
    for (const QByteArray &line : *raw)
        lines << QString::fromLocal8Bit(line);
    return lines;
}

QString uploadText(const char *text)
{
    return QCoreApplication::translate("RecordUpload", text);
}

QStringList recordFilesIn(const QString &folder)
{
    return QDir(folder).entryList(kRecordFiles, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

bool isInteger200(const Json::Value &value)
{
    // The number 200 written as an integer: not the text "200", not 200.0.
    const bool integer = value.type() == Json::intValue || value.type() == Json::uintValue;
    return integer && value.isInt() && value.asInt() == 200;
}

// A name in the sending folder not yet taken: "x.log", else "x~1.log", "x~2.log"...
QString freeName(const QString &folder, const QString &name)
{
    QString candidate = name;
    const QString base = name.left(name.size() - 4);
    for (int n = 1; QFileInfo::exists(folder + QLatin1Char('/') + candidate); ++n)
        candidate = base + QLatin1Char('~') + QString::number(n) + QStringLiteral(".log");
    return candidate;
}

// One upload run: the client (one TLS session for all requests), the result files and the
// records already filed.
class UploadRun
{
public:
    UploadRun(const UploadOptions &options, UploadObserver &observer, UploadResult &result)
        : m_options(options), m_observer(observer), m_result(result), m_dirs(recordDirs(options.programDir))
    {
        m_client.setVerification(options.server.caFile, options.server.pinSha256);
        if (options.requestDeadline.count() > 0)
            m_client.setDeadline(options.requestDeadline);
        m_result.failedPath = m_dirs.unupload + QStringLiteral("/failed.log");
        m_result.quarantinePath = quarantinePath(options.programDir);
    }

    // Opens the uploaded-records file; the records it and the other files named hold count as
    // filed already.
    bool openResults(const QString &uploadedPath, const QStringList &alsoFiledIn)
    {
        m_result.uploadedPath = uploadedPath;
        const QStringList filedIn = QStringList(alsoFiledIn) << uploadedPath;
        for (const QString &path : filedIn) {
            for (const QString &line : readRecordFile(path).value_or(QStringList()))
                m_filed.insert(line);
        }
        // Lines a killed run put aside already are not put aside twice.
        for (const QByteArray &line : readRawRecordFile(m_result.quarantinePath).value_or(QList<QByteArray>()))
            m_quarantined.insert(line);
        if (!platform::makeWorkFolder(m_dirs.upload) || !m_uploaded.open(uploadedPath)) {
            fail(UploadResult::FilingFailed, "file", "create upload successful file failed");
            return false;
        }
        return true;
    }

    // Sends and files the records of files in the sending folder, removing each file once all
    // of its records are filed. A record found in several files (one a killed run had filed
    // as failed, say) is sent once. False when the run ended.
    bool send(const QStringList &paths)
    {
        std::vector<std::pair<QString, QStringList>> work;
        QSet<QString> queued = m_filed;
        for (const QString &path : paths) {
            const std::optional<QList<QByteArray>> lines = readRawRecordFile(path);
            if (!lines) {
                inform("File", "uploadfile open failed");
                continue;
            }
            QStringList rest;
            for (const QByteArray &raw : *lines) {
                if (const char *fault = recordLineFault(raw)) {
                    if (!quarantine(raw, fault))
                        return false;
                    continue;
                }
                const QString line = QString::fromUtf8(raw);
                if (!queued.contains(line)) {
                    rest << line;
                    queued.insert(line);
                }
            }
            m_result.recordTotal += static_cast<int>(rest.size());
            work.emplace_back(path, rest);
        }
        // The lines put aside are on the disk before any file that held them goes.
        if (m_quarantine.isOpen() && !m_quarantine.sync())
            return quarantineFailed();
        reportQuarantine();
        for (const auto &[path, lines] : work) {
            // The result files are no more open than the records they receive.
            m_uploaded.narrowTo(path);
            m_failed.narrowTo(path);
            for (const QString &line : lines) {
                if (!sendOne(line))
                    return false;
            }
            // Its records reach the disk before the file goes.
            if (!syncResults())
                return false;
            QFile::remove(path);
        }
        return true;
    }

    void inform(const char *title, const char *text)
    {
        m_observer.inform(QLatin1String(title), tabText(m_options.tab, text));
    }

    bool fail(UploadResult::Outcome outcome, const char *title, const char *text)
    {
        m_result.outcome = outcome;
        inform(title, text);
        return false;
    }

private:
    bool quarantine(const QByteArray &line, const char *fault)
    {
        m_result.quarantined << QCoreApplication::translate("FactoryRecords", fault) + QStringLiteral(": ") +
                                    escapedRecordBytes(line);
        if (m_quarantined.contains(line))
            return true;
        if ((!m_quarantine.isOpen() && !m_quarantine.open(m_result.quarantinePath)) ||
            !m_quarantine.append(line + '\n'))
            return quarantineFailed();
        m_quarantined.insert(line);
        return true;
    }

    bool quarantineFailed()
    {
        m_result.outcome = UploadResult::FilingFailed;
        m_observer.inform(QStringLiteral("file"),
                          uploadText(QT_TRANSLATE_NOOP("RecordUpload", "Cannot write %1: nothing was sent"))
                              .arg(m_result.quarantinePath));
        return false;
    }

    // One box for all the lines put aside, naming the first few and why.
    void reportQuarantine()
    {
        constexpr int kShown = 5;
        const QStringList &lines = m_result.quarantined;
        if (lines.isEmpty())
            return;
        QString text = uploadText(QT_TRANSLATE_NOOP("RecordUpload",
                                                    "%1 record lines break the record rule and are not sent; they are "
                                                    "kept in %2:"))
                           .arg(lines.size())
                           .arg(m_result.quarantinePath);
        for (int i = 0; i < lines.size() && i < kShown; ++i)
            text += QLatin1Char('\n') + lines.at(i);
        if (lines.size() > kShown)
            text += QLatin1Char('\n') +
                    uploadText(QT_TRANSLATE_NOOP("RecordUpload", "and %1 more")).arg(lines.size() - kShown);
        m_observer.inform(QStringLiteral("warning"), text);
    }

    bool syncResults()
    {
        if (!m_uploaded.sync())
            return fail(UploadResult::FilingFailed, "file", "create upload successful file failed");
        if (m_failed.isOpen() && !m_failed.sync())
            return fail(UploadResult::FilingFailed, "file", "create upload unsuccessful file failed");
        return true;
    }

    // Each record is in its result file before the next is sent: a run killed after this
    // point never sends it again.
    bool sendOne(const QString &line)
    {
        const int uploaded = uploadRecordLine(m_client, line, m_options.server);
        if (uploaded == -2)
            return fail(UploadResult::NetFailed, "statuscode", "net is failed");
        if (uploaded == -3)
            return fail(UploadResult::UploadError, "Load", "upload error");
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        if (uploaded == 1) {
            if (!m_uploaded.append(bytes))
                return fail(UploadResult::FilingFailed, "file", "create upload successful file failed");
            ++m_result.uploadedCount;
            m_result.uploadedLines << line;
        } else {
            if (!m_failed.isOpen() && m_failed.open(m_result.failedPath))
                m_failed.narrowTo(m_result.uploadedPath);
            if (!m_failed.isOpen() || !m_failed.append(bytes))
                return fail(UploadResult::FilingFailed, "file", "create upload unsuccessful file failed");
            ++m_result.failedCount;
            m_result.failedLines << line;
        }
        m_filed.insert(line);
        m_observer.progress(m_result.uploadedCount + m_result.failedCount, m_result.recordTotal);
        return true;
    }

    const UploadOptions &m_options;
    UploadObserver &m_observer;
    UploadResult &m_result;
    const RecordDirs m_dirs;
    HttpsClient m_client;
    platform::DurableAppendFile m_uploaded;
    platform::DurableAppendFile m_failed;
    platform::DurableAppendFile m_quarantine;
    QSet<QString> m_filed;          // lines already in the result files
    QSet<QByteArray> m_quarantined; // lines already in the quarantine file
};

// The pending entries left unsettled or unreadable, in one box before anything else.
void reportPending(const UploadOptions &options, UploadObserver &observer, UploadResult &result)
{
    constexpr int kShown = 10;
    const QDateTime now = QDateTime::currentDateTime();
    const QList<PendingEntry> entries = reviewPendingRecords(options.programDir);
    result.pendingReport = pendingReport(entries, now);
    for (const PendingEntry &entry : entries)
        result.overduePending += isOverdue(entry, now) ? 1 : 0;
    if (entries.isEmpty())
        return;
    QStringList shown = result.pendingReport.mid(0, kShown);
    if (entries.size() > kShown)
        shown << uploadText(QT_TRANSLATE_NOOP("RecordUpload", "and %1 more")).arg(entries.size() - kShown);
    observer.inform(QStringLiteral("warning"), shown.join(QLatin1Char('\n')));
}

} // namespace

QString quarantinePath(const QString &programDir)
{
    return recordDirs(programDir).root + QStringLiteral("/quarantine.log");
}

UploadServer uploadServer(const QString &configPath)
{
    UploadServer server;
    server.host = QStringLiteral(QUILLON_UPLOAD_HOST);
    server.port = QUILLON_UPLOAD_PORT;
    const config::Settings settings(configPath);
    const QString host = settings.uploadHost();
    if (!host.isEmpty())
        server.host = host;
    const int port = settings.uploadPort();
    if (port > 0 && port <= 65535)
        server.port = port;
    server.caFile = settings.uploadCaFile();
    server.pinSha256 = settings.uploadPinSha256();
    return server;
}

QByteArray recordBody(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < kFields)
        return {};
    Json::Value body(Json::objectValue);
    for (int i = 0; i < kFields; ++i)
        body[kFieldKeys[i]] = fields.at(i).toStdString();
    return compactJson(body);
}

int uploadRecordLine(HttpsClient &client, const QString &line, const UploadServer &server)
{
    const QByteArray body = recordBody(line);
    if (body.isEmpty())
        return 0; // fewer than six fields: counted as failed, kept in failed.log
    std::vector<char> reply(kReplyBufferSize, '\0');
    int replyLength = kReplyBufferSize;
    const int result = client.post(server.host.toUtf8(), server.port, QByteArray(kUploadPath), body.constData(),
                                   static_cast<int>(body.size()), reply.data(), &replyLength);
    if (result == -2)
        return -2;
    if (result != 0)
        return 0;
    return replyVerdict(QByteArray(reply.data(), replyLength));
}

int replyVerdict(const QByteArray &reply)
{
    const qsizetype brace = reply.indexOf('{');
    if (brace < 0)
        return -3;
    const Json::Value root = parseJsonObject(reply.constData() + brace, reply.constData() + reply.size());
    return isInteger200(root["ret"]) ? 1 : 0;
}

UploadResult uploadFactoryRecords(const UploadOptions &options, UploadObserver &observer)
{
    UploadResult result;
    const TabKind tab = options.tab;
    const RecordDirs dirs = recordDirs(options.programDir);
    // Nothing is read, moved or filed through a record folder that is a link.
    for (const QString &folder : {dirs.root, dirs.unupload, dirs.upload, dirs.sending}) {
        const QString refusal = platform::workFolderRefusal(folder);
        if (!refusal.isEmpty()) {
            result.outcome = UploadResult::FilingFailed;
            observer.inform(QStringLiteral("warning"), refusal);
            return result;
        }
    }
    // One run at a time over the folders, whichever process or tab starts it.
    const platform::FileLock runLock(dirs.root + QStringLiteral("/.upload.lock"));

    reportPending(options, observer, result);

    const QStringList leftover = recordFilesIn(dirs.sending);
    const QStringList names = recordFilesIn(dirs.unupload);
    if (leftover.isEmpty() && names.isEmpty()) {
        result.outcome = UploadResult::NothingToUpload;
        observer.inform(QStringLiteral("About"), tabText(tab, "the dir is empty"));
        return result;
    }
    if (options.server.host.isEmpty()) {
        result.outcome = UploadResult::NoServer;
        observer.inform(QStringLiteral("warning"),
                        tabText(tab, "No factory-record server is configured: set Host in section [Upload] of "
                                     "Config.ini"));
        return result;
    }

    UploadRun run(options, observer, result);
    const QString targetPath = dirs.sending + QLatin1Char('/') + QLatin1String(kTargetName);
    // The uploaded-records files that runs ended before filing everything chose: what they
    // hold was accepted, and is not sent again.
    QStringList targets;
    if (!leftover.isEmpty()) {
        for (const QString &name : readRecordFile(targetPath).value_or(QStringList())) {
            if (!name.contains(QLatin1Char('/')) && name != QLatin1String(".."))
                targets << name;
        }
    }
    const QDate today = options.today ? options.today() : QDate::currentDate();
    const QString uploadedName = QString(platform::pcMacAddress()).remove(QLatin1Char(':')) +
                                 QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day()) +
                                 QStringLiteral(".log");
    QStringList earlier;
    for (const QString &name : targets)
        earlier << dirs.upload + QLatin1Char('/') + name;
    if (!run.openResults(dirs.upload + QLatin1Char('/') + uploadedName, earlier))
        return result;
    // The targets are named before any file is taken, so a kill leaves no file without them.
    targets.removeAll(uploadedName);
    targets << uploadedName;
    if (!platform::makeWorkFolder(dirs.sending) ||
        !platform::writeFileDurably(targetPath, QFile::encodeName(targets.join(QLatin1Char('\n'))) + '\n')) {
        run.fail(UploadResult::FilingFailed, "file", "create upload successful file failed");
        return result;
    }

    QStringList paths;
    for (const QString &name : leftover)
        paths << dirs.sending + QLatin1Char('/') + name;
    {
        // Appends wait while the files are taken: a record is either in a file taken here or
        // in one the next run finds.
        const RecordFolderLock lock(options.programDir);
        for (const QString &name : recordFilesIn(dirs.unupload)) {
            const QString from = dirs.unupload + QLatin1Char('/') + name;
            const QString to = dirs.sending + QLatin1Char('/') + freeName(dirs.sending, name);
            // A file that cannot be read, or taken away, is left for the operator; its records
            // are not sent, so never filed twice.
            if (!readRecordFile(from) || !QFile::rename(from, to)) {
                run.inform("File", "uploadfile open failed");
                ++result.keptFiles;
                continue;
            }
            paths << to;
        }
    }
    platform::syncFolder(dirs.unupload);
    platform::syncFolder(dirs.sending);
    if (result.keptFiles > 0) {
        observer.inform(QStringLiteral("warning"),
                        uploadText(QT_TRANSLATE_NOOP("RecordUpload",
                                                     "%1 record files could not be taken out of %2 and stay unsent: "
                                                     "check that the folder is writable"))
                            .arg(result.keptFiles)
                            .arg(dirs.unupload));
        // Nothing else to send: no summary that reads as success.
        if (paths.isEmpty()) {
            QFile::remove(targetPath);
            result.outcome = UploadResult::FilesKept;
            return result;
        }
    }
    if (!run.send(paths))
        return result;
    if (recordFilesIn(dirs.sending).isEmpty())
        QFile::remove(targetPath);

    result.outcome = UploadResult::Filed;
    result.summary = tabText(tab, "loaded") + QString::number(result.uploadedCount) + tabText(tab, "item") +
                     QLatin1Char(',') + tabText(tab, "failed") + QString::number(result.failedCount) +
                     tabText(tab, "item") + QLatin1Char(',') + tabText(tab, "total") +
                     QString::number(result.recordTotal) + tabText(tab, "item");
    observer.inform(QStringLiteral("load"), result.summary);
    observer.progress(0, result.recordTotal);
    return result;
}

} // namespace quillon::oemid
