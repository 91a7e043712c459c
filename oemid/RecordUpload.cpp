#include "oemid/RecordUpload.h"

#include "oemid/FactoryRecords.h"
#include "oemid/HttpsClient.h"
#include "oemid/JsonText.h"
#include "oemid/OemidPolicy.h"
#include "app/Settings.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#ifndef QUILLON_UPLOAD_HOST
#define QUILLON_UPLOAD_HOST "localhost"
#endif
#ifndef QUILLON_UPLOAD_PORT
#define QUILLON_UPLOAD_PORT 443
#endif

namespace quillon::oemid {
namespace {

constexpr int kFields = 6;
constexpr const char *kFieldKeys[kFields] = {"serialNumber", "devMac", "oemId", "burnTime", "pcMac", "checkCode"};

struct SourceFile
{
    QString path;
    bool readable = false;
    QByteArray content; // as read: what the run may remove
    QStringList lines;  // non-empty lines
};

SourceFile readSource(const QString &path)
{
    SourceFile source;
    source.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return source;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return source;
    source.readable = true;
    source.content = content;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            source.lines << QString::fromLocal8Bit(line);
    }
    return source;
}

// Writes the lines, flushed and closed; false when any step failed.
bool writeLines(const QString &path, const QStringList &lines, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | mode))
        return false;
    for (const QString &line : lines) {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        if (file.write(bytes) != bytes.size())
            return false;
    }
    if (!file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool appendFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray content = source.readAll();
    if (target.write(content) != content.size() || !target.flush())
        return false;
    target.close();
    return target.error() == QFileDevice::NoError;
}

// Removes what the run read of a source file. Records appended since (a worker of another tab
// may write one while the run posts) stay in the file for the next run; a file changed in any
// other way is left whole.
void removeSource(const SourceFile &source)
{
    std::lock_guard<std::mutex> lock(factoryRecordLock());
    QFile file(source.path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray now = file.readAll();
    file.close();
    if (now == source.content) {
        QFile::remove(source.path);
        return;
    }
    if (!now.startsWith(source.content))
        return;
    QSaveFile rest(source.path);
    if (rest.open(QIODevice::WriteOnly))
        rest.write(now.mid(source.content.size()));
    rest.commit();
}

bool isInteger200(const Json::Value &value)
{
    // The number 200 written as an integer: not the text "200", not 200.0.
    const bool integer = value.type() == Json::intValue || value.type() == Json::uintValue;
    return integer && value.isInt() && value.asInt() == 200;
}

} // namespace

UploadServer uploadServer(const QString &configPath)
{
    UploadServer server;
    server.host = QStringLiteral(QUILLON_UPLOAD_HOST);
    server.port = QUILLON_UPLOAD_PORT;
    const app::Settings settings(configPath);
    const QString host = settings.uploadHost();
    if (!host.isEmpty())
        server.host = host;
    const int port = settings.uploadPort();
    if (port > 0 && port <= 65535)
        server.port = port;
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

int uploadRecordLine(const QString &line, const UploadServer &server)
{
    const QByteArray body = recordBody(line);
    if (body.isEmpty())
        return 0; // fewer than six fields: counted as failed, kept in failed.log
    std::vector<char> reply(kReplyBufferSize, '\0');
    int replyLength = kReplyBufferSize;
    HttpsClient client;
    const int result = client.post(server.host.toUtf8(), server.port, QByteArray(kUploadPath), body.constData(),
                                   static_cast<int>(body.size()), reply.data(), &replyLength);
    if (result == -2)
        return -2;
    if (result != 0)
        return 0;
    const QByteArray text(reply.data(), replyLength);
    const int brace = text.indexOf('{');
    if (brace < 0)
        return -3;
    const Json::Value root = parseJsonObject(text.constData() + brace, text.constData() + text.size());
    return isInteger200(root["ret"]) ? 1 : 0;
}

UploadResult uploadFactoryRecords(const UploadOptions &options, UploadObserver &observer)
{
    UploadResult result;
    const TabKind tab = options.tab;
    const RecordDirs dirs = recordDirs(options.programDir);
    const QStringList names = QDir(dirs.unupload)
                                  .entryList({QStringLiteral("*.log")},
                                             QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    if (names.isEmpty()) {
        observer.inform(QStringLiteral("About"), tabText(tab, "the dir is empty"));
        return result;
    }

    std::vector<SourceFile> sources;
    for (const QString &name : names) {
        sources.push_back(readSource(dirs.unupload + QLatin1Char('/') + name));
        result.recordTotal += static_cast<int>(sources.back().lines.size());
    }

    for (const SourceFile &source : sources) {
        if (!source.readable) {
            observer.inform(QStringLiteral("File"), tabText(tab, "uploadfile open failed"));
            continue;
        }
        for (const QString &line : source.lines) {
            const int uploaded = uploadRecordLine(line, options.server);
            if (uploaded == -2) {
                result.outcome = UploadResult::NetFailed;
                observer.inform(QStringLiteral("statuscode"), tabText(tab, "net is failed"));
                return result;
            }
            if (uploaded == -3) {
                result.outcome = UploadResult::UploadError;
                observer.inform(QStringLiteral("Load"), tabText(tab, "upload error"));
                return result;
            }
            if (uploaded == 1) {
                ++result.uploadedCount;
                result.uploadedLines << line;
            } else {
                ++result.failedCount;
                result.failedLines << line;
            }
            observer.progress(result.uploadedCount + result.failedCount, result.recordTotal);
        }
    }

    // Filing: both result files are written and flushed before any source is deleted, so a
    // failure at any step leaves every record in some file.
    const QDate today = options.today ? options.today() : QDate::currentDate();
    result.uploadedPath = dirs.upload + QLatin1Char('/') +
                          QString(platform::pcMacAddress()).remove(QLatin1Char(':')) +
                          QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day()) +
                          QStringLiteral(".log");
    result.failedPath = dirs.unupload + QStringLiteral("/failed.log");
    const QString failedPart = result.failedPath + QStringLiteral(".part");
    result.outcome = UploadResult::Filed;
    if (!result.failedLines.isEmpty() && !writeLines(failedPart, result.failedLines, QIODevice::Truncate)) {
        QFile::remove(failedPart);
        observer.inform(QStringLiteral("file"), tabText(tab, "create upload unsuccessful file failed"));
        result.outcome = UploadResult::FilingFailed;
    }
    if (result.outcome == UploadResult::Filed &&
        !writeLines(result.uploadedPath, result.uploadedLines, QIODevice::Append)) {
        QFile::remove(failedPart);
        observer.inform(QStringLiteral("file"), tabText(tab, "create upload successful file failed"));
        result.outcome = UploadResult::FilingFailed;
    }
    // The new failed.log takes its place before any source goes: a run stopped at any point
    // leaves every failed record in a file the next run reads.
    bool failedReplaced = false;
    if (result.outcome == UploadResult::Filed && !result.failedLines.isEmpty()) {
        const bool failedRead = std::any_of(sources.begin(), sources.end(), [&result](const SourceFile &source) {
            return source.readable && source.path == result.failedPath;
        });
        bool placed = false;
        if (failedRead || !QFileInfo::exists(result.failedPath)) {
            // One rename replaces the old failed.log, whose lines this run has sent again.
            placed = std::rename(QFile::encodeName(failedPart).constData(),
                                 QFile::encodeName(result.failedPath).constData()) == 0;
            failedReplaced = placed;
        } else {
            // An unreadable failed.log is kept and the new lines are added to it.
            placed = appendFile(failedPart, result.failedPath);
        }
        QFile::remove(failedPart);
        if (!placed) {
            observer.inform(QStringLiteral("file"), tabText(tab, "create upload unsuccessful file failed"));
            result.outcome = UploadResult::FilingFailed;
        }
    }
    if (result.outcome == UploadResult::Filed) {
        for (const SourceFile &source : sources) {
            if (source.readable && !(failedReplaced && source.path == result.failedPath))
                removeSource(source);
        }
    }

    result.summary = tabText(tab, "loaded") + QString::number(result.uploadedCount) + tabText(tab, "item") +
                     QLatin1Char(',') + tabText(tab, "failed") + QString::number(result.failedCount) +
                     tabText(tab, "item") + QLatin1Char(',') + tabText(tab, "total") +
                     QString::number(result.recordTotal) + tabText(tab, "item");
    observer.inform(QStringLiteral("load"), result.summary);
    observer.progress(0, result.recordTotal);
    return result;
}

} // namespace quillon::oemid
