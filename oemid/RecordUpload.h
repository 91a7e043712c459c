#pragma once

// The upload of the factory records: every line of every "*.log" file in the unupload folder
// is posted to the factory-record server, one HTTPS request per record; then the records are
// filed: uploaded ones in the upload folder's daily file, failed ones in "failed.log", which
// the next run sends again. No record is ever lost: results are written and flushed before
// any source file is deleted, and an unreadable file stays where it is.

#include "device/TabKind.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillon::oemid {

struct UploadServer
{
    QString host;
    int port = 0;
};
// The build's default server (CMake QUILLON_UPLOAD_HOST / QUILLON_UPLOAD_PORT), overridden by
// Config.ini section "Upload", keys "Host" and "Port".
UploadServer uploadServer(const QString &configPath);

inline constexpr char kUploadPath[] = "/privateApi/putFactoryDeviceInfo";
inline constexpr int kReplyBufferSize = 2560;

// What the run shows; the tab decides how (the core never shows widgets).
class UploadObserver
{
public:
    virtual ~UploadObserver() = default;
    // After every record: done of total.
    virtual void progress(int done, int total) = 0;
    // A box: title as the run names it ("About", "File", "statuscode", "Load", "file",
    // "load"; the logo tab shows every one titled "Tips"), text translated in the tab's context.
    virtual void inform(const QString &title, const QString &text) = 0;
};

struct UploadOptions
{
    QString programDir;
    TabKind tab = TabKind::Oemid;
    UploadServer server;
    std::function<QDate()> today; // the filing date; unset: the local date
};

struct UploadResult
{
    enum Outcome {
        NothingToUpload, // no "*.log" file
        NetFailed,       // handshake or name failure: nothing filed
        UploadError,     // a reply without "{": nothing filed
        Filed,           // records filed as uploaded / failed
        FilingFailed     // a result file could not be written: sources kept
    };
    Outcome outcome = NothingToUpload;
    int recordTotal = 0;
    int uploadedCount = 0;
    int failedCount = 0;
    QStringList uploadedLines;
    QStringList failedLines;
    QString uploadedPath;
    QString failedPath;
    QString summary; // the "load" box text, e.g. loaded4item,failed1item,total5item
};

// Posts one record line; 1 uploaded, 0 failed, -2 net failure, -3 reply without "{".
int uploadRecordLine(const QString &line, const UploadServer &server);
// The compact JSON body of a record line (six fields), with its line feed; empty when the
// line has fewer than six fields.
QByteArray recordBody(const QString &line);

UploadResult uploadFactoryRecords(const UploadOptions &options, UploadObserver &observer);

} // namespace quillon::oemid
