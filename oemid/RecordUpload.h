#pragma once

// The upload of the factory records: every line of every "*.log" file in the unupload folder
// is posted to the factory-record server, one HTTPS request per record, and filed as it goes:
// an uploaded record in the upload folder's daily file, a failed one in "failed.log", which
// the next run sends again. The run first takes the files out of the unupload folder (under
// the record folder lock, into the sending folder), so records appended meanwhile, by this
// process or another, wait for the next run. Each record is written to its result file before
// the next is sent, and a file leaves the sending folder only once the result files are synced
// to disk: a run killed at any moment is finished by the next one, which sends nothing already
// filed.

#include "device/TabKind.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quillon::oemid {

struct UploadServer
{
    QString host; // empty: no server configured, nothing is sent
    int port = 0;
    QString caFile;    // the server's chain and host name must verify against these PEM certificates
    QString pinSha256; // the SHA-256 of the server's certificate, in hexadecimal
};
// The build's default server (CMake QUILLON_DEFAULT_UPLOAD_HOST, empty unless a build names one, and
// QUILLON_UPLOAD_PORT), overridden by Config.ini section "Upload", keys "Host" and "Port";
// "CaFile" and "PinSha256" switch on the server's verification.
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
    // Time each request may take, connection to reply (zero: HttpsClient's own deadline).
    std::chrono::milliseconds requestDeadline{0};
};

struct UploadResult
{
    enum Outcome {
        NoServer,        // no server configured: nothing sent or filed
        NothingToUpload, // no "*.log" file
        NetFailed,       // handshake, name or verification failure: the run ended there
        UploadError,     // a reply without "{": the run ended there
        Filed,           // records filed as uploaded / failed
        FilingFailed,    // a result file could not be written: the run ended there
        FilesKept        // no record file could be taken out of the unupload folder: nothing sent
    };
    Outcome outcome = NothingToUpload;
    int recordTotal = 0;
    int uploadedCount = 0;
    int failedCount = 0;
    QStringList uploadedLines;
    QStringList failedLines;
    QString uploadedPath;
    QString failedPath;
    QString summary;         // the "load" box text, e.g. loaded4item,failed1item,total5item
    int keptFiles = 0;       // record files that could not be taken out of the unupload folder
    QStringList quarantined; // lines that break the record rule: "reason: line" (escaped)
    QString quarantinePath;
    QStringList pendingReport; // unsettled and unreadable pending entries, one line each
    int overduePending = 0;    // of them, older than a day
};

// Lines that break the record rule (recordLineFault) are never sent: they go to this file of
// the record root, as they were, and the run says so.
QString quarantinePath(const QString &programDir);

class HttpsClient;
// Posts one record line; 1 uploaded, 0 failed, -2 net failure, -3 reply without "{".
int uploadRecordLine(HttpsClient &client, const QString &line, const UploadServer &server);
// The compact JSON body of a record line (six fields), with its line feed; empty when the
// line has fewer than six fields.
QByteArray recordBody(const QString &line);
// What the server's reply says of a record: 1 accepted ("ret" is the integer 200), 0 refused,
// -3 no "{" in it.
int replyVerdict(const QByteArray &reply);

// Runs the upload. First it reports the pending entries (PendingRecords.h) in a box titled
// "warning". Records already filed by an earlier run (one that was killed, or whose
// result files were written before it stopped) are neither sent nor counted again.
// Results of the run's end (NetFailed, UploadError, FilingFailed) keep the records not yet
// filed in the sending folder for the next run.
UploadResult uploadFactoryRecords(const UploadOptions &options, UploadObserver &observer);

} // namespace quillon::oemid
