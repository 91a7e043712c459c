// The factory record upload against a small TLS server of this test (faults) and against
// nginx (a real HTTPS server nobody here wrote).

#include "TlsTestServer.h"

#include "oemid/FactoryRecords.h"
#include "oemid/HttpsClient.h"
#include "oemid/PendingRecords.h"
#include "oemid/RecordUpload.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace quillon::oemid;
using quillon::TabKind;

namespace {

// Keeps each progress call as "done/total" and each message as "title/text", the exact forms the
// tests compare against.
class Recorder : public UploadObserver
{
public:
    void progress(int done, int total) override { steps << QStringLiteral("%1/%2").arg(done).arg(total); }
    void inform(const QString &title, const QString &text) override { boxes << title + QLatin1Char('/') + text; }
    QStringList steps;
    QStringList boxes;
};

QString line(int n)
{
    // n goes into the serial, the device MAC and the last field. For example, line(1) has serial
    // SER1 and device MAC 001241a01001, matching the body in requestBytes.
    return QStringLiteral("SER%1,001241a0100%1,VEL01,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D377332487%1").arg(n);
}

// Writes each line as Latin-1 followed by end: CRLF by default, and some tests pass "\n" to cover
// LF files. It returns false only when the file cannot be opened.
bool writeFile(const QString &path, const QStringList &lines, const QByteArray &end = "\r\n")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &l : lines)
        file.write(l.toLatin1() + end);
    return true;
}

// Declared early because waitingLines, above its definition, reads files with it.
QStringList readLines(const QString &path);

// Every record line still waiting in the record folders (not yet filed by any run).
QStringList waitingLines(const QString &programDir)
{
    QStringList lines;
    // Only unupload and sending are read, each in name order, so the order of the returned lines
    // is fixed. Lines in the upload folder count as filed, not waiting.
    for (const QString &folder : {recordDirs(programDir).unupload, recordDirs(programDir).sending}) {
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            lines << readLines(folder + QLatin1Char('/') + name);
    }
    return lines;
}

// Makes a folder read-only even for root (chmod, else the immutable flag); false when neither
// takes on this file system.
bool makeReadOnly(const QString &folder)
{
    // Write permission is dropped for owner and group. If a probe file can still be created, as
    // for root, which ignores mode bits, the immutable flag is tried next.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    const QString probe = folder + QStringLiteral("/probe");
    QFile file(probe);
    // The folder already refuses new files, so the permissions alone are enough.
    if (!file.open(QIODevice::WriteOnly))
        return true;
    file.close();
    QFile::remove(probe);
    // The probe was removed before chattr, so this open tests whether a new file can still be
    // created in the immutable folder.
    return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0 &&
           !QFile(probe).open(QIODevice::WriteOnly);
}

void makeWritable(const QString &folder)
{
    // Both steps run unconditionally and their failures are ignored. Clearing a flag that was
    // never set is harmless, and owner write access lets QTemporaryDir remove the folder.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList readLines(const QString &path)
{
    // A file that cannot be opened gives an empty list, so comparing a missing failed or uploaded
    // file with an empty list passes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Empty lines are skipped, and every carriage return is removed, not only a trailing one, so
    // CRLF and LF files read alike.
    for (const QString &l : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << QString(l).remove(QLatin1Char('\r'));
    return lines;
}

} // namespace

class RecordUploadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void requestBytes();
    void replies_data();
    void replies();
    void replyWithoutBraceEndsRun();
    void handshakeFailureEndsRun();
    void connectionRefusedCountsAsFailed();
    void tricklingServerIsCutOff();
    void drippedHandshakeIsCutOff();
    void replyEndsWithoutClose_data();
    void replyEndsWithoutClose();
    void sessionResumed_data();
    void sessionResumed();
    void serverVerification_data();
    void serverVerification();
    void noServerFilesNothing();
    void twoFilesOneFailedThenRetry();
    void unreadableFileIsKept();
    void emptyFolder();
    void uploadedFileUnwritableSendsNothing();
    void missingUploadFolderIsMadeAgain();
    void readOnlyFolderSendsNothing();
    void recordAppendedDuringRunIsKept();
    void failedFileNotPlacedEndsRun();
    void killedRunIsFinished();
    void shortAndEmptyFields();
    void brokenLinesQuarantined();
    void pendingEntriesReported();
    void bodyEscapes();
    void serverFromConfig();
    void nginx();

private:
    UploadOptions options() const;
    QString dailyFile(const QString &name) const
    {
        // Path of a record file in the unupload folder of this test's own program folder.
        return recordDirs(m_dir->path()).unupload + QLatin1Char('/') + name;
    }

    // Holds the certificate pairs made once in initTestCase, shared by all tests.
    QTemporaryDir m_certDir;
    QString m_cert;
    QString m_key;
    // A fresh server for every test, made in init. serverVerification may replace it with a server
    // using another certificate.
    std::unique_ptr<TlsTestServer> m_server;
    // A new program folder for every test, so files left by one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void RecordUploadTest::initTestCase()
{
    m_cert = m_certDir.filePath(QStringLiteral("cert.pem"));
    m_key = m_certDir.filePath(QStringLiteral("key.pem"));
    // The main pair is served by the test server. "other" serves only as a CA that did not issue
    // that certificate. "elsewhere" is issued for a different loopback address than the one the
    // client dials.
    QVERIFY(writeSelfSignedCertificate(m_cert, m_key));
    QVERIFY(writeSelfSignedCertificate(m_certDir.filePath(QStringLiteral("other.pem")),
                                       m_certDir.filePath(QStringLiteral("other-key.pem"))));
    QVERIFY(writeSelfSignedCertificate(m_certDir.filePath(QStringLiteral("elsewhere.pem")),
                                       m_certDir.filePath(QStringLiteral("elsewhere-key.pem")), "127.0.0.2"));
}

void RecordUploadTest::init()
{
    m_server = std::make_unique<TlsTestServer>(m_cert, m_key);
    QVERIFY(m_server->start());
    m_dir = std::make_unique<QTemporaryDir>();
    // Builds the record folders every upload below expects to find.
    QVERIFY(prepareRecordDirs(m_dir->path()));
}

UploadOptions RecordUploadTest::options() const
{
    UploadOptions o;
    o.programDir = m_dir->path();
    o.tab = TabKind::Oemid;
    o.server = {QStringLiteral("127.0.0.1"), m_server->port()};
    // A fixed date, so the uploaded file's name, which ends in today's date, is the same on every
    // run.
    o.today = [] { return QDate(2021, 5, 12); };
    return o;
}

void RecordUploadTest::requestBytes()
{
    // One record line, so exactly one request is expected.
    QVERIFY(writeFile(dailyFile(QStringLiteral("001A2B3C4D5E2021-05-11.log")), {line(1)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.uploadedCount, 1);
    QCOMPARE(m_server->requests().size(), 1);
    // Keys come in alphabetical order. The six line fields map to serialNumber, devMac, oemId,
    // burnTime, pcMac and checkCode, and the body ends with a newline that Content-Length counts.
    const QByteArray body = "{\"burnTime\":\"2021-05-11 10-20-30\",\"checkCode\":\"4C6B4D3773324871\","
                            "\"devMac\":\"001241a01001\",\"oemId\":\"VEL01\",\"pcMac\":\"001A2B3C4D5E\","
                            "\"serialNumber\":\"SER1\"}\n";
    const QByteArray expected = "POST /privateApi/putFactoryDeviceInfo HTTP/1.0\r\n"
                                "Host: 127.0.0.1:" +
                                QByteArray::number(m_server->port()) +
                                "\r\n"
                                "User-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)\r\n"
                                "Cache-Control: no-cache\r\n"
                                "Accept: */*\r\n"
                                "Content-Type: application/json;charset=UTF-8\r\n"
                                "Content-Length: " +
                                QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // The whole request is compared byte for byte, so it must be an HTTP/1.0 POST with these
    // headers in this order.
    QCOMPARE(m_server->requests().first(), expected);
}

void RecordUploadTest::replies_data()
{
    // split sends the headers and the body in separate TLS records. uploaded says whether the line
    // must be filed as accepted.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("uploaded");
    // Only the JSON integer 200 in ret is acceptance. A string "200", another number, a missing
    // ret, 200.0 or a value outside the integer range all count the record as failed.
    QTest::newRow("ret the number 200") << QByteArray("{\"ret\":200}") << false << true;
    QTest::newRow("ret the text 200") << QByteArray("{\"ret\":\"200\"}") << false << false;
    QTest::newRow("ret 201") << QByteArray("{\"ret\":201,\"msg\":\"dup\"}") << false << false;
    QTest::newRow("no ret") << QByteArray("{\"code\":200}") << false << false;
    QTest::newRow("broken JSON") << QByteArray("{\"ret\":200") << false << false;
    QTest::newRow("ret 200.0 is no integer") << QByteArray("{\"ret\":200.0}") << false << false;
    QTest::newRow("ret past the integer range") << QByteArray("{\"ret\":18446744073709551615}") << false << false;
    // Two thousand unclosed brackets go past the JSON reader's nesting limit. The reply must count
    // as a rejection, not end the run.
    QTest::newRow("nested past the reader's limit")
        << QByteArray("{\"ret\":" + QByteArray(2000, '[')) << false << false;
    QTest::newRow("comments are read past") << QByteArray("{/* ok */\"ret\":200}") << false << true;
    // Bytes after the closing brace of the object do not change the verdict.
    QTest::newRow("text after the object is ignored") << QByteArray("{\"ret\":200}\r\n0\r\n\r\n") << false << true;
    QTest::newRow("headers and body in separate records") << QByteArray("{\"ret\":200}") << true << true;
}

void RecordUploadTest::replies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, split);
    QFETCH(bool, uploaded);
    m_server->script({TlsTestServer::reply(body, split)});
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    // Every reply here is read as the server's answer, so the run always files: the line goes to
    // the uploaded or the failed file, and a.log is gone either way.
    QCOMPARE(result.outcome, UploadResult::Filed);
    QCOMPARE(result.uploadedCount, uploaded ? 1 : 0);
    QCOMPARE(result.failedCount, uploaded ? 0 : 1);
    QVERIFY(!QFileInfo::exists(dailyFile(QStringLiteral("a.log"))));
    QCOMPARE(readLines(result.failedPath), uploaded ? QStringList() : QStringList{line(1)});
    QCOMPARE(readLines(result.uploadedPath), uploaded ? QStringList{line(1)} : QStringList());
}

void RecordUploadTest::replyWithoutBraceEndsRun()
{
    TlsTestServer::Behaviour noJson;
    // A reply with no '{' anywhere is not treated as a rejection. The run stops there as an upload
    // error.
    noJson.records = {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"};
    m_server->script({noJson});
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1), line(2)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.outcome, UploadResult::UploadError);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("Load/upload error")});
    QCOMPARE(m_server->requests().size(), 1);
    // Both lines stay waiting, including the unanswered one, because nothing was filed.
    QCOMPARE(waitingLines(m_dir->path()), (QStringList{line(1), line(2)}));
    QCOMPARE(readLines(result.uploadedPath), QStringList());
    // No failed.log means the unanswered line was not filed as failed.
    QVERIFY(!QFileInfo::exists(dailyFile(QStringLiteral("failed.log"))));

    // The next run sends both, once each.
    const UploadResult next = uploadFactoryRecords(options(), recorder);
    QCOMPARE(next.summary, QStringLiteral("loaded2item,failed0item,total2item"));
    // One request from the first run plus two from the next: line(1) is sent again, once, and not
    // skipped.
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(readLines(next.uploadedPath), (QStringList{line(1), line(2)}));
    QCOMPARE(waitingLines(m_dir->path()), QStringList());
}

void RecordUploadTest::handshakeFailureEndsRun()
{
    TlsTestServer::Behaviour notTls;
    notTls.kind = TlsTestServer::Behaviour::NotTls;
    // The server does not speak TLS, so the handshake fails before any request.
    m_server->script({notTls});
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.outcome, UploadResult::NetFailed);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("statuscode/net is failed")});
    QCOMPARE(waitingLines(m_dir->path()), QStringList{line(1)});
    QCOMPARE(readLines(result.uploadedPath), QStringList());
    // The kept line is sent by the next run against the same server.
    QCOMPARE(uploadFactoryRecords(options(), recorder).summary, QStringLiteral("loaded1item,failed0item,total1item"));

    // A name that does not resolve is the same failure.
    HttpsClient client;
    char reply[16];
    // length is the buffer's size on the way in and the number of bytes received on the way out.
    int length = sizeof reply;
    // -2 is the same result a failed handshake gives in drippedHandshakeIsCutOff.
    QCOMPARE(client.post("no-such-host.invalid", 443, "/", "{}", 2, reply, &length), -2);
    QVERIFY(!client.handshakeOk());
}

void RecordUploadTest::tricklingServerIsCutOff()
{
    // Headers, then a body a byte at a time for far longer than the reply may take.
    TlsTestServer::Behaviour trickle;
    trickle.kind = TlsTestServer::Behaviour::Trickle;
    trickle.records = {"HTTP/1.0 200 OK\r\n\r\n", QByteArray("{\"ret\":200,\"pad\":\"") + QByteArray(2000, 'x')};
    m_server->script({trickle});
    HttpsClient client;
    // The 400 ms deadline is far shorter than a byte-at-a-time body of 2000 bytes.
    client.setDeadline(std::chrono::milliseconds(400));
    char reply[2560];
    int length = sizeof reply;
    // The post still returns 0 with whatever arrived before the deadline.
    QCOMPARE(client.post("127.0.0.1", m_server->port(), "/", "{}", 2, reply, &length), 0);
    // What came within the time is the reply; the rest of the trickle was not waited for.
    QVERIFY(QByteArray(reply, length).startsWith("HTTP/1.0 200 OK\r\n\r\n{"));
    // Under 200 bytes shows that the 2000-byte pad was not waited for, although the buffer could
    // have held it.
    QVERIFY(length < 200);
}

void RecordUploadTest::drippedHandshakeIsCutOff()
{
    // A server that sends its handshake a byte at a time (every 50 ms here) would hold each
    // record for hours: the connection, the handshake and the reply share one deadline.
    TlsTestServer::Behaviour drip;
    drip.kind = TlsTestServer::Behaviour::DripHandshake;
    // Two drip behaviours: one for the direct post below and one for the run's connection.
    m_server->script({drip, drip});
    HttpsClient client;
    client.setDeadline(std::chrono::milliseconds(300));
    char reply[2560];
    int length = sizeof reply;
    QCOMPARE(client.post("127.0.0.1", m_server->port(), "/", "{}", 2, reply, &length), -2);
    QVERIFY(!client.handshakeOk());

    // In a run: the net failure, the records kept for the next run.
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    UploadOptions o = options();
    // The run passes this deadline to its requests, so its single record fails the same way
    // instead of being held.
    o.requestDeadline = std::chrono::milliseconds(300);
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(o, recorder);
    QCOMPARE(result.outcome, UploadResult::NetFailed);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("statuscode/net is failed")});
    QCOMPARE(waitingLines(m_dir->path()), QStringList{line(1)});
}

void RecordUploadTest::replyEndsWithoutClose_data()
{
    QTest::addColumn<QByteArray>("reply");
    // The body has a '}' and an escaped quote inside a string. A reader that stops at the first
    // '}' or ignores strings would cut it short, and the comparison below would fail.
    const QByteArray body = "{\"ret\":200,\"msg\":\"a } in \\\" text\"}";
    QTest::newRow("Content-Length") << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                           "\r\n\r\n" + body;
    // Without Content-Length, the end of the reply can only be the closing brace of the object.
    QTest::newRow("no Content-Length, a whole JSON object") << "HTTP/1.1 200 OK\r\n\r\n" + body;
}

void RecordUploadTest::replyEndsWithoutClose()
{
    // The server keeps the connection open after its reply; the client must not wait for it.
    QFETCH(QByteArray, reply);
    TlsTestServer::Behaviour keepOpen;
    keepOpen.records = {reply};
    keepOpen.holdOpen = true;
    m_server->script({keepOpen});
    std::atomic<bool> done{false};
    char buffer[2560];
    int length = sizeof buffer;
    // -9 is never a result of 0, so the check below can only pass once post has returned 0.
    int result = -9;
    std::thread post([&] {
        HttpsClient client;
        // A one-hour deadline, so only reading the end of the reply can let post return within the
        // wait below.
        client.setDeadline(std::chrono::hours(1));
        result = client.post("127.0.0.1", m_server->port(), "/", "{}", 2, buffer, &length);
        done = true;
    });
    // Releasing the held connection and joining the thread run even when a check fails, so the
    // thread never outlives buffer, length and result.
    auto join = qScopeGuard([&] {
        m_server->releaseHeld();
        post.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QCOMPARE(result, 0);
    QCOMPARE(QByteArray(buffer, length), reply);
}

void RecordUploadTest::sessionResumed_data()
{
    QTest::addColumn<bool>("tickets");
    QTest::addColumn<QList<bool>>("resumed");
    // resumed lists, per connection in order, whether the server saw a resumed handshake.
    QTest::newRow("server resumes: only the first handshake is full") << true << QList<bool>{false, true, true};
    QTest::newRow("server declines: a full handshake each time") << false << QList<bool>{false, false, false};
}

void RecordUploadTest::sessionResumed()
{
    QFETCH(bool, tickets);
    QFETCH(QList<bool>, resumed);
    m_server->setSessionResumption(tickets);
    // Three lines give three connections, so the second and third can resume the first one's
    // session.
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1), line(2), line(3)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.summary, QStringLiteral("loaded3item,failed0item,total3item"));
    QCOMPARE(m_server->resumed(), resumed);
    // One connection per record all the same.
    QCOMPARE(m_server->requests().size(), 3);
}

void RecordUploadTest::serverVerification_data()
{
    // The client always connects to 127.0.0.1; the server's certificate names certified.
    QTest::addColumn<QString>("certified");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("uploaded");
    // The pin is the SHA-256 of the server's certificate, upper-case hex with colons. A lower-case
    // form without colons must match too.
    const QString pin = QString::fromLatin1(
        QSslCertificate::fromPath(m_cert).value(0).digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    const QString other = m_certDir.filePath(QStringLiteral("other.pem"));
    const QString elsewhere = m_certDir.filePath(QStringLiteral("elsewhere.pem"));
    const QString wrongPin = QString(64, QLatin1Char('0'));
    // clang-format off
    QTest::newRow("nothing required")               << "127.0.0.1" << QString()    << QString()           << true;
    // The server's certificate is self-signed, so as a CA file it verifies its own chain.
    QTest::newRow("chain and name verify")          << "127.0.0.1" << m_cert       << QString()           << true;
    QTest::newRow("chain from another CA")          << "127.0.0.1" << other        << QString()           << false;
    QTest::newRow("name not in the certificate")    << "127.0.0.2" << elsewhere    << QString()           << false;
    QTest::newRow("CA file missing")                << "127.0.0.1" << m_certDir.filePath("none.pem") << QString() << false;
    QTest::newRow("pin matches")                    << "127.0.0.1" << QString()    << pin                 << true;
    QTest::newRow("pin in lower case, no colons")   << "127.0.0.1" << QString()    << pin.toLower().remove(QLatin1Char(':')) << true;
    QTest::newRow("pin of another certificate")     << "127.0.0.1" << QString()    << wrongPin            << false;
    QTest::newRow("pin malformed")                  << "127.0.0.1" << QString()    << QStringLiteral("AB:CD") << false;
    QTest::newRow("both required, both match")      << "127.0.0.1" << m_cert       << pin                 << true;
    // clang-format on
}

void RecordUploadTest::serverVerification()
{
    QFETCH(QString, certified);
    QFETCH(QString, caFile);
    QFETCH(QString, pin);
    QFETCH(bool, uploaded);
    // Replacing the unique_ptr destroys the default server. The new one serves a certificate the
    // client's address does not match.
    if (certified != QLatin1String("127.0.0.1")) {
        // A server whose certificate verifies but was issued for another address.
        m_server = std::make_unique<TlsTestServer>(m_certDir.filePath(QStringLiteral("elsewhere.pem")),
                                                   m_certDir.filePath(QStringLiteral("elsewhere-key.pem")));
        QVERIFY(m_server->start());
    }
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1), line(2)}));
    UploadOptions o = options();
    // The CA file and pin go to the client along with the same host and the current server's port.
    o.server = {QStringLiteral("127.0.0.1"), m_server->port(), caFile, pin};
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(o, recorder);
    if (uploaded) {
        // On success only the summary is checked: both lines were accepted.
        QCOMPARE(result.summary, QStringLiteral("loaded2item,failed0item,total2item"));
        return;
    }
    // An impostor gets no record: the run ends at the first handshake, nothing is filed.
    QCOMPARE(result.outcome, UploadResult::NetFailed);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("statuscode/net is failed")});
    // No request reached the server, so verification ends the run before any record bytes are
    // sent.
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(readLines(result.uploadedPath), QStringList());
    QCOMPARE(waitingLines(m_dir->path()), (QStringList{line(1), line(2)}));
}

void RecordUploadTest::noServerFilesNothing()
{
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    UploadOptions o = options();
    // An empty host means no server is configured.
    o.server.host.clear();
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(o, recorder);
    QCOMPARE(result.outcome, UploadResult::NoServer);
    QCOMPARE(recorder.boxes,
             QStringList{QStringLiteral(
                 "warning/No factory-record server is configured: set Host in section [Upload] of Config.ini")});
    // a.log is left untouched and no uploaded file is made.
    QCOMPARE(readLines(dailyFile(QStringLiteral("a.log"))), QStringList{line(1)});
    QCOMPARE(QDir(recordDirs(m_dir->path()).upload).entryList(QDir::Files), QStringList());
}

void RecordUploadTest::connectionRefusedCountsAsFailed()
{
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    UploadOptions o = options();
    // freeLoopbackPort gives a port where this test starts no server.
    o.server.port = freeLoopbackPort();
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(o, recorder);
    // Unlike a failed handshake, a refused connection does not end the run: the record is filed as
    // failed.
    QCOMPARE(result.outcome, UploadResult::Filed);
    QCOMPARE(result.failedCount, 1);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("load/loaded0item,failed1item,total1item")});
    QCOMPARE(readLines(dailyFile(QStringLiteral("failed.log"))), QStringList{line(1)});
}

void RecordUploadTest::twoFilesOneFailedThenRetry()
{
    QVERIFY(writeFile(dailyFile(QStringLiteral("001A2B3C4D5E2021-05-10.log")), {line(1), line(2), line(3)}));
    // An LF file with an empty line, which is skipped: the total is five, not six.
    QVERIFY(writeFile(dailyFile(QStringLiteral("001A2B3C4D5E2021-05-11.log")), {line(4), QString(), line(5)}, "\n"));
    const auto ok = TlsTestServer::reply("{\"ret\":200}");
    // Replies go in order of requests, so the second request, for line(2), is rejected with 201.
    m_server->script({ok, TlsTestServer::reply("{\"ret\":201}"), ok, ok, ok});
    Recorder recorder;
    UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.summary, QStringLiteral("loaded4item,failed1item,total5item"));
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("load/loaded4item,failed1item,total5item")});
    // One step per record, then a final 0/5.
    QCOMPARE(recorder.steps, (QStringList{"1/5", "2/5", "3/5", "4/5", "5/5", "0/5"}));
    QCOMPARE(QDir(recordDirs(m_dir->path()).unupload).entryList(QDir::Files), QStringList{"failed.log"});
    QCOMPARE(readLines(dailyFile(QStringLiteral("failed.log"))), QStringList{line(2)});
    // The uploaded file takes the date options() gives as today, not the dates of the files the
    // lines came from.
    QCOMPARE(result.uploadedPath, recordDirs(m_dir->path()).upload + QStringLiteral("/001A2B3C4D5E2021-05-12.log"));
    QCOMPARE(readLines(result.uploadedPath), (QStringList{line(1), line(3), line(4), line(5)}));

    // The next run sends the failed record alone, counting from zero.
    Recorder again;
    result = uploadFactoryRecords(options(), again);
    QCOMPARE(result.summary, QStringLiteral("loaded1item,failed0item,total1item"));
    // Five requests from the first run plus one from the retry.
    QCOMPARE(m_server->requests().size(), 6);
    QVERIFY(m_server->requests().last().contains("\"serialNumber\":\"SER2\""));
    QVERIFY(QDir(recordDirs(m_dir->path()).unupload).entryList(QDir::Files).isEmpty());
    // The retry appends to the same day's uploaded file, which now holds all five lines.
    QCOMPARE(readLines(result.uploadedPath).size(), 5);
}

void RecordUploadTest::unreadableFileIsKept()
{
    // A dangling link cannot be opened, even by root.
    const QString broken = dailyFile(QStringLiteral("broken.log"));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), broken));
    QVERIFY(writeFile(dailyFile(QStringLiteral("good.log")), {line(1)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    // The broken link is reported first, left in place, and the readable file is still sent and
    // removed.
    QCOMPARE(recorder.boxes.first(), QStringLiteral("File/uploadfile open failed"));
    QCOMPARE(result.uploadedCount, 1);
    QVERIFY(QFileInfo(broken).isSymLink());
    QVERIFY(!QFileInfo::exists(dailyFile(QStringLiteral("good.log"))));
}

void RecordUploadTest::emptyFolder()
{
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    // No record files means no connection and an "empty" message.
    QCOMPARE(result.outcome, UploadResult::NothingToUpload);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("About/the dir is empty")});
    QVERIFY(m_server->requests().isEmpty());
}

void RecordUploadTest::uploadedFileUnwritableSendsNothing()
{
    // Something that is no file holds the uploaded file's name: nothing may be sent, since
    // nothing accepted could be filed.
    QVERIFY(QDir().mkpath(recordDirs(m_dir->path()).upload + QStringLiteral("/001A2B3C4D5E2021-05-12.log/x")));
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1), line(2)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.outcome, UploadResult::FilingFailed);
    // The run fails before any request and the source lines stay in a.log.
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("file/create upload successful file failed")});
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(readLines(dailyFile(QStringLiteral("a.log"))), (QStringList{line(1), line(2)}));
}

void RecordUploadTest::missingUploadFolderIsMadeAgain()
{
    // The run must make the upload folder again before it can file anything.
    QVERIFY(QDir(recordDirs(m_dir->path()).upload).removeRecursively());
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.summary, QStringLiteral("loaded1item,failed0item,total1item"));
    QCOMPARE(readLines(result.uploadedPath), QStringList{line(1)});
}

void RecordUploadTest::readOnlyFolderSendsNothing()
{
    // Records whose file cannot be taken out of the folder are not sent: a run could never
    // remove them, and every run would send and file them again.
    const QString unupload = recordDirs(m_dir->path()).unupload;
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1), line(2)}));
    QFile lock(unupload + QStringLiteral("/.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly)); // left by an earlier append
    lock.close();
    // Tests run as root may have no way to make the folder read-only here.
    if (!makeReadOnly(unupload))
        QSKIP("cannot make a folder read-only here");
    // Restores write access at the end of the test so QTemporaryDir can remove the folder.
    auto restore = qScopeGuard([&unupload] { makeWritable(unupload); });
    // Two runs, so the second must behave exactly like the first. Nothing sent and nothing filed
    // leaves no state that would change it.
    for (int run = 0; run < 2; ++run) {
        // No "loaded0item" that reads as success: the run says the records stay unsent.
        Recorder recorder;
        const UploadResult result = uploadFactoryRecords(options(), recorder);
        QCOMPARE(result.outcome, UploadResult::FilesKept);
        // One record file is counted as kept.
        QCOMPARE(result.keptFiles, 1);
        QCOMPARE(recorder.boxes,
                 (QStringList{QStringLiteral("File/uploadfile open failed"),
                              QStringLiteral("warning/1 record files could not be taken out of %1 and stay unsent: "
                                             "check that the folder is writable")
                                  .arg(unupload)}));
        QCOMPARE(readLines(result.uploadedPath), QStringList());
    }
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(readLines(dailyFile(QStringLiteral("a.log"))), (QStringList{line(1), line(2)}));
}

void RecordUploadTest::recordAppendedDuringRunIsKept()
{
    // Another tab's worker appends to today's file while the run posts the lines it read.
    class Appender : public Recorder
    {
    public:
        QString path;
        // After the first record is reported, a third line is appended to the same file the run is
        // reading.
        void progress(int done, int total) override
        {
            Recorder::progress(done, total);
            if (done == 1) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                    file.write(line(3).toLatin1() + '\n');
            }
        }
    };
    const QString daily = dailyFile(QStringLiteral("001A2B3C4D5E2021-05-12.log"));
    QVERIFY(writeFile(daily, {line(1), line(2)}, "\n"));
    Appender appender;
    appender.path = daily;
    const UploadResult result = uploadFactoryRecords(options(), appender);
    // The run counts and files only the two lines it read.
    QCOMPARE(result.summary, QStringLiteral("loaded2item,failed0item,total2item"));
    QCOMPARE(readLines(result.uploadedPath), (QStringList{line(1), line(2)}));
    // The appended line is neither lost nor sent. It stays alone in the daily file for the next
    // run.
    QCOMPARE(readLines(daily), QStringList{line(3)});
}

void RecordUploadTest::failedFileNotPlacedEndsRun()
{
    // Something that is no file holds the name failed.log: the failed record has nowhere to go.
    QVERIFY(QDir().mkpath(dailyFile(QStringLiteral("failed.log/x"))));
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1), line(2), line(3)}));
    // The second request is rejected, and its failed line cannot be written because failed.log is
    // a folder.
    m_server->script({TlsTestServer::reply("{\"ret\":200}"), TlsTestServer::reply("{\"ret\":500}")});
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.outcome, UploadResult::FilingFailed);
    QCOMPARE(recorder.boxes, QStringList{QStringLiteral("file/create upload unsuccessful file failed")});
    // line(1) is already in the uploaded file, yet all three lines still wait in the record
    // folders, so no accepted line is lost.
    QCOMPARE(readLines(result.uploadedPath), QStringList{line(1)});
    QCOMPARE(waitingLines(m_dir->path()), (QStringList{line(1), line(2), line(3)}));

    // The next run sends what was not filed, and only that.
    QVERIFY(QDir(dailyFile(QStringLiteral("failed.log"))).removeRecursively());
    const UploadResult next = uploadFactoryRecords(options(), recorder);
    QCOMPARE(next.summary, QStringLiteral("loaded2item,failed0item,total2item"));
    // Two requests from the first run plus two from the next: line(1), already filed, is not sent
    // again.
    QCOMPARE(m_server->requests().size(), 4);
    QCOMPARE(readLines(next.uploadedPath), (QStringList{line(1), line(2), line(3)}));
    QCOMPARE(waitingLines(m_dir->path()), QStringList());
}

void RecordUploadTest::killedRunIsFinished()
{
    // A run killed mid-way left its files in the sending folder: it had filed record 1 as
    // uploaded (yesterday) and record 2 as failed.
    const RecordDirs dirs = recordDirs(m_dir->path());
    QVERIFY(QDir().mkpath(dirs.sending));
    QVERIFY(writeFile(dirs.sending + QStringLiteral("/a.log"), {line(1), line(2), line(3)}));
    QVERIFY(writeFile(dirs.sending + QStringLiteral("/target"), {QStringLiteral("001A2B3C4D5E2021-05-11.log")}));
    QVERIFY(writeFile(dirs.upload + QStringLiteral("/001A2B3C4D5E2021-05-11.log"), {line(1)}));
    QVERIFY(writeFile(dailyFile(QStringLiteral("failed.log")), {line(2)}));
    QVERIFY(writeFile(dailyFile(QStringLiteral("b.log")), {line(4)}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.summary, QStringLiteral("loaded3item,failed0item,total3item"));
    QCOMPARE(m_server->requests().size(), 3);
    for (const QByteArray &request : m_server->requests())
        QVERIFY(!request.contains("\"SER1\""));
    // line(2) from failed.log, line(3), which was never filed, and line(4) from b.log are sent.
    // line(1), already in the target file, is not.
    QCOMPARE(readLines(result.uploadedPath), (QStringList{line(2), line(3), line(4)}));
    QCOMPARE(waitingLines(m_dir->path()), QStringList());
    // Finishing the killed run also empties the sending folder.
    QCOMPARE(QDir(dirs.sending).entryList(QDir::Files), QStringList());
}

void RecordUploadTest::shortAndEmptyFields()
{
    const QString emptyOemid = QStringLiteral("SER9,001241a01009,,2021-05-11 10-20-30,001A2B3C4D5E,ABCD");
    // An empty third field still maps to oemId, and the other fields keep their places.
    const QJsonObject body = QJsonDocument::fromJson(recordBody(emptyOemid)).object();
    QCOMPARE(body.value(QStringLiteral("oemId")).toString(), QString());
    QCOMPARE(body.value(QStringLiteral("checkCode")).toString(), QStringLiteral("ABCD"));
    // Three fields are too few, and recordBody gives an empty body.
    QVERIFY(recordBody(QStringLiteral("SER9,001241a01009,VEL01")).isEmpty());

    // A line of fewer fields breaks the record rule: put aside, not counted.
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {emptyOemid, QStringLiteral("short,line")}));
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.uploadedCount, 1);
    QCOMPARE(result.failedLines, QStringList());
    // A short line is neither sent nor counted as failed. Its reason and text are listed as
    // quarantined.
    QCOMPARE(result.quarantined, QStringList{QStringLiteral("fewer than six fields: short,line")});
    QCOMPARE(m_server->requests().size(), 1);
}

void RecordUploadTest::brokenLinesQuarantined()
{
    // Lines provisioning would never write, made by hand or by a broken disk: none reaches the
    // server, each is kept as it was, the good lines around them go on.
    const QList<QByteArray> broken = {
        QByteArray("SERA,001241a0100a,VEL\0,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324870", 71),
        QByteArray("SERB,001241a0100b,VEL\xe2\x80\xa8,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324870"),
        line(8).toLatin1() + ",seventh",
        QByteArray("SERC,001241a0100c,V\xe9L,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324870"),
        line(6).toLatin1() + '\r' + line(7).toLatin1(),
    };
    QFile file(dailyFile(QStringLiteral("001A2B3C4D5E2021-05-11.log")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(line(1).toLatin1() + "\r\n");
    for (const QByteArray &bytes : broken)
        file.write(bytes + "\r\n");
    file.write(line(2).toLatin1() + "\n");
    file.close();

    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.summary, QStringLiteral("loaded2item,failed0item,total2item"));
    QCOMPARE(m_server->requests().size(), 2);
    QVERIFY(m_server->requests().at(0).contains("\"SER1\""));
    QVERIFY(m_server->requests().at(1).contains("\"SER2\""));
    QCOMPARE(result.quarantinePath, quarantinePath(m_dir->path()));
    QFile kept(result.quarantinePath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Each broken line is kept byte for byte, one per line and in file order, whatever its
    // original line ending was.
    QCOMPARE(kept.readAll(), broken.join('\n') + '\n');
    QCOMPARE(result.quarantined.size(), 5);
    QCOMPARE(recorder.boxes.size(), 2);
    QVERIFY2(recorder.boxes.first().startsWith(
                 QStringLiteral("warning/5 record lines break the record rule and are not sent; they are kept in %1:\n")
                     .arg(result.quarantinePath)),
             qPrintable(recorder.boxes.first()));
    // The invalid byte is shown escaped in the message, not raw.
    QVERIFY2(recorder.boxes.first().contains(QStringLiteral("not valid UTF-8 text: SERC,001241a0100c,V\\xe9L,")),
             qPrintable(recorder.boxes.first()));
    QCOMPARE(waitingLines(m_dir->path()), QStringList());

    // Lines put aside by a run killed before it removed their file are not put aside twice.
    QVERIFY(writeFile(dailyFile(QStringLiteral("b.log")), {QString::fromLatin1(broken.at(2))}));
    uploadFactoryRecords(options(), recorder);
    // The file is still open, so it is read again from its start.
    QVERIFY(kept.seek(0));
    QCOMPARE(kept.readAll(), broken.join('\n') + '\n');
}

void RecordUploadTest::pendingEntriesReported()
{
    // A device written on a PC that died before its record, then shipped: the entry is named
    // by every upload, and one older than a day counts.
    const FactoryRecord record{QStringLiteral("SER5"), QStringLiteral("001241a01005"), QStringLiteral("VEL01"),
                               dailyFile(QStringLiteral("001A2B3C4D5E2021-05-11.log")), line(5)};
    QVERIFY(savePendingRecord(m_dir->path(), record));
    QVERIFY(writeFile(dailyFile(QStringLiteral("a.log")), {line(1)}));
    Recorder recorder;
    UploadResult result = uploadFactoryRecords(options(), recorder);
    // A fresh entry is reported but not yet counted as overdue.
    QCOMPARE(result.overduePending, 0);
    QCOMPARE(result.pendingReport.size(), 1);
    QCOMPARE(recorder.boxes.first(), QStringLiteral("warning/") + result.pendingReport.first());
    QVERIFY(recorder.boxes.first().contains(QStringLiteral("device 001241a01005")));
    QCOMPARE(result.summary, QStringLiteral("loaded1item,failed0item,total1item"));

    QFile entry(pendingEntryPath(m_dir->path(), record));
    // setFileTime needs an open file, so the entry is opened for reading and writing.
    QVERIFY(entry.open(QIODevice::ReadWrite));
    QVERIFY(entry.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    entry.close();
    result = uploadFactoryRecords(options(), recorder);
    QCOMPARE(result.overduePending, 1);
    // a.log was filed by the first run, so only the pending entry is left to report.
    QCOMPARE(result.outcome, UploadResult::NothingToUpload);
    QVERIFY(QFile::exists(entry.fileName())); // reported, never settled by the upload
}

void RecordUploadTest::bodyEscapes()
{
    // Quotes and backslashes escaped; text outside ASCII as \u escapes (UTF-16, lower-case hex).
    const QString fields = QString::fromUtf8("S\"1\\,m,V\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80,t,p,c");
    QCOMPARE(recordBody(fields), QByteArray("{\"burnTime\":\"t\",\"checkCode\":\"c\",\"devMac\":\"m\","
                                            "\"oemId\":\"V\\u00e9\\u4e2d\\ud83d\\ude00\",\"pcMac\":\"p\","
                                            "\"serialNumber\":\"S\\\"1\\\\\"}\n"));
}

void RecordUploadTest::serverFromConfig()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Config.ini"));
    // The config file does not exist yet, which gives an empty host and a positive default port.
    UploadServer server = uploadServer(config);
    QCOMPARE(server.host, QString()); // no server is built in
    QVERIFY(server.port > 0);
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Keys are read from section [Upload]. The pin is returned as written, with no check of its
    // form at this point.
    file.write("[Upload]\r\nHost=records.example.test\r\nPort=8443\r\nCaFile=/etc/ca.pem\r\nPinSha256=AB:CD\r\n");
    file.close();
    server = uploadServer(config);
    QCOMPARE(server.host, QStringLiteral("records.example.test"));
    QCOMPARE(server.port, 8443);
    QCOMPARE(server.caFile, QStringLiteral("/etc/ca.pem"));
    QCOMPARE(server.pinSha256, QStringLiteral("AB:CD"));
}

void RecordUploadTest::nginx()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"});
    if (program.isEmpty())
        QSKIP("nginx is not installed");
    QTemporaryDir server;
    const int port = freeLoopbackPort();
    const int backPort = freeLoopbackPort();
    const QString root = server.path();
    // The TLS server on port proxies the record endpoint to a plain backend on backPort that
    // answers ret 200. It logs each body unescaped and whether its TLS session was reused, and all
    // temporary paths lie under root.
    const QString conf =
        QStringLiteral("daemon off; master_process off; worker_processes 1;\n"
                       "pid %1/nginx.pid; error_log %1/error.log;\n"
                       "events { worker_connections 32; }\n"
                       "http {\n"
                       "  access_log off;\n"
                       "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fastcgi;\n"
                       "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                       "  log_format bodies escape=none '$request_body';\n"
                       "  log_format reuse '$ssl_session_reused';\n"
                       "  server {\n"
                       "    listen 127.0.0.1:%2 ssl; ssl_certificate %4; ssl_certificate_key %5;\n"
                       "    location = /privateApi/putFactoryDeviceInfo {\n"
                       "      access_log %1/bodies.log bodies;\n"
                       "      access_log %1/reuse.log reuse;\n"
                       "      proxy_pass http://127.0.0.1:%3/answer;\n"
                       "    }\n"
                       "  }\n"
                       "  server {\n"
                       "    listen 127.0.0.1:%3;\n"
                       "    location = /answer { default_type application/json; return 200 '{\"ret\":200}'; }\n"
                       "  }\n"
                       "}\n")
            .arg(root)
            .arg(port)
            .arg(backPort)
            .arg(m_cert, m_key);
    QFile confFile(server.filePath(QStringLiteral("nginx.conf")));
    QVERIFY(confFile.open(QIODevice::WriteOnly));
    confFile.write(conf.toUtf8());
    confFile.close();

    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::MergedChannels);
    // With daemon and master_process off, the started process is nginx itself, so terminate and
    // kill stop it.
    nginx.start(program, {"-p", root, "-c", confFile.fileName(), "-e", root + "/startup.log"});
    QVERIFY(nginx.waitForStarted());
    auto stop = qScopeGuard([&nginx] {
        nginx.terminate();
        if (!nginx.waitForFinished(5000))
            nginx.kill();
        nginx.waitForFinished(2000);
    });
    bool listening = false;
    // Polling for up to 100 tries, each a 100 ms connect and a 50 ms wait, ends early if nginx
    // exits.
    for (int i = 0; i < 100 && !listening && nginx.state() == QProcess::Running; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        listening = probe.waitForConnected(100);
        if (!listening)
            QTest::qWait(50);
    }
    if (!listening) {
        QFile log(root + "/error.log");
        log.open(QIODevice::ReadOnly);
        // The failure message carries nginx's output and its error log.
        QFAIL(qPrintable(QStringLiteral("nginx did not start: ") + nginx.readAll() + log.readAll()));
    }

    QVERIFY(writeFile(dailyFile(QStringLiteral("001A2B3C4D5E2021-05-11.log")), {line(1), line(2), line(3)}));
    UploadOptions o = options();
    // No CA file and no pin, as in the "nothing required" row.
    o.server = {QStringLiteral("127.0.0.1"), port};
    Recorder recorder;
    const UploadResult result = uploadFactoryRecords(o, recorder);
    QCOMPARE(result.summary, QStringLiteral("loaded3item,failed0item,total3item"));
    QCOMPARE(readLines(result.uploadedPath), (QStringList{line(1), line(2), line(3)}));
    QVERIFY(QDir(recordDirs(m_dir->path()).unupload).entryList(QDir::Files).isEmpty());

    // nginx saw the bodies as sent.
    // (it logs a request after closing its connection)
    QTRY_COMPARE(readLines(root + "/bodies.log").size(), 3);
    const QStringList bodies = readLines(root + "/bodies.log");
    // recordBody ends in a newline, which readLines drops, so it is added back before comparing.
    QCOMPARE(bodies.first().toLatin1() + '\n', recordBody(line(1)));
    // The first request made a full handshake, the others resumed its session ("r").
    QCOMPARE(readLines(root + "/reuse.log"), (QStringList{".", "r", "r"}));
}

QTEST_GUILESS_MAIN(RecordUploadTest)
#include "RecordUploadTest.moc"
