// The OEMID read, write, verification and provisioning rule of the three tabs against a
// scripted SDK: this executable defines the SDK's login and JSON calls itself, so that every
// answer a device can give (and some it should not) is reachable.

#include "oemid/OemidWriter.h"
#include "oemid/FactoryRecords.h"
#include "oemid/cipher/OemidCipher.h"
#include "tests/support/RecordingRows.h"

#include "Vantry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using quillon::TabKind;
using namespace quillon::oemid;

namespace {

// Answers that the SDK functions defined below give, and counts of what the code under test
// called; the single global g is shared by those functions and the tests, and init() resets it
// before every test row.
struct Script
{
    // The handle SdkLogin hands out; oemidTabRecordFailureShowsBox expects this 7 stored back in
    // the row's record.
    int32_t loginHandle = 7;
    // Written through SdkLogin's pError; readResult sets it to SDK_ERR_PASSWORD whenever the
    // scripted handle is not positive.
    int32_t loginError = 0;
    // Result of the first GetDevConfig call; a positive result also copies readReply into the
    // caller's buffer.
    int32_t readResult = 1;
    QByteArray readReply;
    int32_t writeResult = 1;
    // Result of every later GetDevConfig call, which is the write's read-back; a positive result
    // copies verifyReply.
    int32_t verifyResult = 1;
    QByteArray verifyReply;
    // Result of the ShowH265X call that switchToH264 makes.
    int32_t exResult = 1;
    // What the program did.
    int logins = 0;
    int logouts = 0;
    int reads = 0;
    // Each ProducerInfo document handed to SetDevConfig, in call order, with its exact length.
    QList<QByteArray> writes;
    QByteArray exDocument;
};
Script g;

// Copies at most size - 1 bytes of the scripted reply and reports the count through length when
// one is given; with the 10240-byte buffer the read requires, every reply in this file fits whole,
// the 3000-byte one included.
void copyReply(const QByteArray &reply, char *out, uint32_t size, uint32_t *length)
{
    const auto n = static_cast<uint32_t>(std::min<qsizetype>(reply.size(), size - 1));
    std::memcpy(out, reply.constData(), n);
    if (length)
        *length = n;
}

} // namespace

extern "C" {

// Ignores its arguments and returns the scripted handle; a handle of 0 with loginError set is how
// a failed login is played.
int32_t SdkLogin(const char *, uint16_t, const char *, const char *, unsigned char *, int32_t, int32_t *pError)
{
    ++g.logins;
    *pError = g.loginError;
    return g.loginHandle;
}

// Only counts, so oemidTabLoginFailure can see an earlier handle logged out.
int SdkLogout(int32_t)
{
    ++g.logouts;
    return 1;
}

int32_t H264_DVR_GetDevConfig_JsonV2(int32_t, const char *name, int32_t command, int32_t, char *out, uint32_t size,
                                     uint32_t *length, int32_t)
{
    // Refuses with SDK_ERR_ILLEGAL_PARAM unless the name is ProducerInfo, the command is the
    // producer get and the buffer is 10240 bytes, so a call made with other arguments shows up as
    // a failed read.
    if (QByteArray(name) != "ProducerInfo" || command != SDK_CMD_PRODUCER_GET || size != 10240)
        return SDK_ERR_ILLEGAL_PARAM;
    // The post-increment makes only the call that finds g.reads at 0 the first read; every later
    // call is served as the write's read-back.
    const bool first = g.reads++ == 0;
    const int32_t result = first ? g.readResult : g.verifyResult;
    // Failing results leave the buffer untouched, as no reply is copied.
    if (result > 0)
        copyReply(first ? g.readReply : g.verifyReply, out, size, length);
    return result;
}

int32_t H264_DVR_SetDevConfig_JsonV2(int32_t, const char *name, int32_t command, int32_t, const char *text,
                                     uint32_t length, int32_t)
{
    // Refuses any name or command other than the producer set; otherwise the document is kept
    // using length, since the text is not read as NUL-terminated.
    if (QByteArray(name) != "ProducerInfo" || command != SDK_CMD_PRODUCER_SET)
        return SDK_ERR_ILLEGAL_PARAM;
    g.writes.append(QByteArray(text, static_cast<int>(length)));
    return g.writeResult;
}

int32_t H264_DVR_SetDevConfig_JsonV2_EX(int32_t, const char *name, int32_t command, int32_t, const char *text,
                                        uint32_t length, char *, int32_t)
{
    if (QByteArray(name) != "Custom.ShowH265X" || command != SDK_CMD_SHOW_H265X)
        return SDK_ERR_ILLEGAL_PARAM;
    // Keeps the last document sent to Custom.ShowH265X so h264Switch can compare its exact bytes.
    g.exDocument = QByteArray(text, static_cast<int>(length));
    return g.exResult;
}

} // extern "C"

namespace {

QByteArray withOemid(const QByteArray &oemid)
{
    // A reply with Ret 100 holding the given OEMID inside ProducerInfo; the tests read this shape
    // as an OEMID the device holds.
    return "{\"Name\":\"ProducerInfo\",\"ProducerInfo\":{\"OEMID\":\"" + oemid + "\"},\"Ret\":100}\n";
}
// A Ret 109 reply without ProducerInfo, which the tests expect to read as no OEMID, shown as
// "000".
const QByteArray kNoOemid("{\"Name\":\"ProducerInfo\",\"Ret\":109}\n");
// Copied into the job's cloudId; writeDocumentDecryptsOnTheDevice derives the DES key from it with
// makeDeviceKey.
const char kSerial[] = "7f3a91c2e05d4b18";

DEV_INFO makeJob(int32_t login)
{
    // Builds the device row used throughout: row index 4, the given login handle (0 on the upgrade
    // tab gives "err 1 0"), address, port, user, serial and a MAC string at NET_OFF_MAC in the
    // network block.
    DEV_INFO job;
    job.nIndex = 4;
    job.lLoginID = login;
    job.nPort = 34567;
    std::strcpy(job.szIpaddress, "192.168.1.10");
    std::strcpy(job.szUserName, "admin");
    std::strcpy(job.cloudId, kSerial);
    std::strcpy(reinterpret_cast<char *>(job.netBlock + NET_OFF_MAC), "00:12:41:a0:10:01");
    return job;
}

} // namespace

class OemidWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void provisioning_data();
    void provisioning();
    void writeDocumentDecryptsOnTheDevice();
    void documentTooLongIsNotSent();
    void identityDocumentBytes_data();
    void identityDocumentBytes();
    void readResult_data();
    void readResult();
    void oemidTabLoginFailure();
    void oemidTabRecordFailureShowsBox();
    void unrecordableTextsAreNotWritten_data();
    void unrecordableTextsAreNotWritten();
    void pendingRecordSettled_data();
    void pendingRecordSettled();
    void h264Switch_data();
    void h264Switch();
};

void OemidWriterTest::init()
{
    // Qt Test calls init before every test function and every data row, so counters start at zero;
    // the default read answers Ret 109 and the read-back answers VEL01, the OEMID the tests set as
    // current, so a write verifies unless a test changes these.
    g = Script();
    g.readReply = kNoOemid;
    g.verifyReply = withOemid("VEL01");
}

void OemidWriterTest::provisioning_data()
{
    // Each row scripts the read, write and read-back results and states the outcome: whether
    // provisioning succeeds, the result cell's last text, how many documents were sent and how
    // many record lines were appended. The OEMID tab logs in itself, so its rows give login 0 and
    // expect one login.
    QTest::addColumn<TabKind>("tab");
    QTest::addColumn<int>("login"); // the job's handle (other tabs: the worker logged in)
    QTest::addColumn<int>("readResult");
    QTest::addColumn<QByteArray>("readReply");
    QTest::addColumn<bool>("allowRepeat");
    QTest::addColumn<int>("writeResult");
    QTest::addColumn<int>("verifyResult");
    QTest::addColumn<QByteArray>("verifyReply");
    QTest::addColumn<bool>("recordDirs");
    QTest::addColumn<bool>("provisioned");
    QTest::addColumn<QString>("text"); // the result cell's last text
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("records");

    const TabKind U = TabKind::Upgrade;
    const TabKind L = TabKind::Logo;
    const TabKind O = TabKind::Oemid;
    const QByteArray same = withOemid("VEL01");
    const int noConfig = SDK_ERR_NO_CONFIG;
    const int badHandle = SDK_ERR_INVALID_HANDLE;
    const int timeout = SDK_ERR_TIMEOUT;
    // clang-format off
    QTest::newRow("Ret 109 is written without allow-repeat")  << U << 7 << 1 << kNoOemid << false << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    QTest::newRow("logo tab success")                          << L << 7 << 1 << kNoOemid << false << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    QTest::newRow("OEMID tab success has no value")            << O << 0 << 1 << kNoOemid << false << 1 << 1 << same << true << true << "Set OEMID Success" << 1 << 1;
    // A read failing with SDK_ERR_NO_CONFIG is taken as "000" rather than as a failed call, so the
    // write goes ahead.
    QTest::newRow("no ProducerInfo (-11501) counts as 000")    << U << 7 << noConfig << QByteArray() << false << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    // Any OEMID the device already holds, the current one here or another in the next row, stops
    // the pass as a repeat unless allowRepeat is set.
    QTest::newRow("same OEMID is a repeat")                    << U << 7 << 1 << same << false << 1 << 1 << same << true << false << "OEMID Repeat(VEL01)" << 0 << 0;
    QTest::newRow("logo tab repeat")                           << L << 7 << 1 << withOemid("OLD") << false << 1 << 1 << same << true << false << "OEMID Repeat(OLD)" << 0 << 0;
    QTest::newRow("repeat written with allow-repeat")          << U << 7 << 1 << same << true << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    // A job handle of 0 fails before any SDK call, with "err 1" followed by the handle.
    QTest::newRow("worker not logged in")                      << U << 0 << 1 << kNoOemid << false << 1 << 1 << same << true << false << "OEMID ERROR err 1 0" << 0 << 0;
    // As these rows show, the error text is "err", a stage number (1 handle, 2 call, 3 reply) and
    // a code; the logo tab words the same failure differently.
    QTest::newRow("read call fails")                           << U << 7 << badHandle << QByteArray() << true << 1 << 1 << same << true << false << "OEMID ERROR err 2 -10003" << 0 << 0;
    QTest::newRow("logo tab read call fails")                  << L << 7 << badHandle << QByteArray() << true << 1 << 1 << same << true << false << "Get Dev OEMID Error err 2 -10003" << 0 << 0;
    QTest::newRow("unexpected Ret")                            << U << 7 << 1 << QByteArray("{\"Ret\":5}") << true << 1 << 1 << same << true << false << "OEMID ERROR err 3 5" << 0 << 0;
    // A reply that does not parse, nests past the reader's depth limit or is not a JSON object all
    // end at stage 3 with code 0.
    QTest::newRow("unparsable reply")                          << U << 7 << 1 << QByteArray("garbage") << true << 1 << 1 << same << true << false << "OEMID ERROR err 3 0" << 0 << 0;
    // A Ret given as the string "109" is neither 109 nor an error on the upgrade tab, which then
    // reports a repeat of an empty value; the logo tab reports a read error instead.
    QTest::newRow("Ret as text leaves the upgrade value empty") << U << 7 << 1 << QByteArray("{\"Ret\":\"109\"}") << false << 1 << 1 << same << true << false << "OEMID Repeat()" << 0 << 0;
    QTest::newRow("Ret as text leaves the logo value err")     << L << 7 << 1 << QByteArray("{\"Ret\":\"109\"}") << false << 1 << 1 << same << true << false << "Get Dev OEMID Error err" << 0 << 0;
    QTest::newRow("reply nested past the reader's limit")      << U << 7 << 1 << QByteArray(3000, '[') << true << 1 << 1 << same << true << false << "OEMID ERROR err 3 0" << 0 << 0;
    QTest::newRow("reply that is no object")                   << U << 7 << 1 << QByteArray("[100]") << true << 1 << 1 << same << true << false << "OEMID ERROR err 3 0" << 0 << 0;
    // C-style comments before and after the object are skipped, and the Ret 109 inside still reads
    // as no OEMID.
    QTest::newRow("comments in the reply are read past")       << U << 7 << 1 << QByteArray("/* v2 */{\"Ret\":109} // end") << false << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    // A ProducerInfo that is not an object yields an empty value, reported as a repeat rather than
    // an error.
    QTest::newRow("ProducerInfo that is no object")            << U << 7 << 1 << QByteArray("{\"ProducerInfo\":\"VEL01\",\"Ret\":100}") << false << 1 << 1 << same << true << false << "OEMID Repeat()" << 0 << 0;
    // The OEMID tab compares Ret as text, so 100.0 does not match 100 and the read fails; two rows
    // below, the string "109" is accepted on that tab.
    QTest::newRow("OEMID tab: Ret 100.0 reads as text 100.0")  << O << 0 << 1 << QByteArray("{\"ProducerInfo\":{\"OEMID\":\"X\"},\"Ret\":100.0}") << false << 1 << 1 << same << true << false << "OEMID ERROR" << 0 << 0;
    QTest::newRow("OEMID tab unexpected Ret")                  << O << 0 << 1 << QByteArray("{\"Ret\":5}") << true << 1 << 1 << same << true << false << "OEMID ERROR" << 0 << 0;
    QTest::newRow("OEMID tab compares Ret as text")            << O << 0 << 1 << QByteArray("{\"Ret\":\"109\"}") << false << 1 << 1 << same << true << true << "Set OEMID Success" << 1 << 1;
    // A refused write still counts as one sent document but appends no record.
    QTest::newRow("write refused")                             << U << 7 << 1 << kNoOemid << false << 0 << 1 << same << true << false << "Set OEMID Failed" << 1 << 0;
    // A read-back result of 0 and a negative code both fail the verification.
    QTest::newRow("read-back call fails")                      << U << 7 << 1 << kNoOemid << false << 1 << 0 << same << true << false << "Reget DevOEMID Failed" << 1 << 0;
    QTest::newRow("read-back negative code")                   << U << 7 << 1 << kNoOemid << false << 1 << timeout << same << true << false << "Reget DevOEMID Failed" << 1 << 0;
    // The read-back must hold exactly the current OEMID: no value, or the same letters in another
    // case, fail as incorrect.
    QTest::newRow("read-back empty")                           << U << 7 << 1 << kNoOemid << false << 1 << 1 << kNoOemid << true << false << "Set OEMID Incorrect" << 1 << 0;
    QTest::newRow("read-back different")                       << L << 7 << 1 << kNoOemid << false << 1 << 1 << withOemid("vel01") << true << false << "Set OEMID Incorrect" << 1 << 0;
    // Without the record folders nothing is sent to the device, and the cell reports the record
    // failure with a code.
    QTest::newRow("no record folder: nothing written")         << U << 7 << 1 << kNoOemid << false << 1 << 1 << same << false << false << "Creat logfile Failed Err 2" << 0 << 0;
    // Only the read outcome marks an error: a held value that contains or equals "err" is treated
    // as an ordinary OEMID.
    QTest::newRow("an OEMID holding err is no read error")     << U << 7 << 1 << withOemid("Ferrari") << false << 1 << 1 << same << true << false << "OEMID Repeat(Ferrari)" << 0 << 0;
    QTest::newRow("an OEMID holding err, allow-repeat")        << L << 7 << 1 << withOemid("err") << true << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    // A held "000" counts as no OEMID, so the write goes ahead without allowRepeat.
    QTest::newRow("OEMID 000 counts as none")                  << U << 7 << 1 << withOemid("000") << false << 1 << 1 << same << true << true << "Set OEMID Success(VEL01)" << 1 << 1;
    // clang-format on
}

// Runs one provisioning pass for the row's tab and checks its result, the cell, the sent
// documents, the logins, that no message box was raised, the run note and the lines in today's
// record file.
void OemidWriterTest::provisioning()
{
    QFETCH(TabKind, tab);
    QFETCH(int, login);
    QFETCH(int, readResult);
    QFETCH(QByteArray, readReply);
    QFETCH(bool, allowRepeat);
    QFETCH(int, writeResult);
    QFETCH(int, verifyResult);
    QFETCH(QByteArray, verifyReply);
    QFETCH(bool, recordDirs);
    QFETCH(bool, provisioned);
    QFETCH(QString, text);
    QFETCH(int, writes);
    QFETCH(int, records);

    g.readResult = readResult;
    g.readReply = readReply;
    g.writeResult = writeResult;
    g.verifyResult = verifyResult;
    g.verifyReply = verifyReply;

    QTemporaryDir dir;
    // Rows with recordDirs false leave the temporary folder without the record folders.
    if (recordDirs)
        QVERIFY(prepareRecordDirs(dir.path()));
    RecordingRows rows;
    DEV_INFO job = makeJob(login);
    // The row model is given the job as its record under nIndex, and the cell texts checked below
    // are read back from it by that index.
    rows.setRecord(job.nIndex, job);
    QStringList boxes;
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = tab;
    ctx.currentOemid = QStringLiteral("VEL01");
    ctx.allowRepeat = allowRepeat;
    ctx.programDir = dir.path();
    QString note;
    ctx.resultText = &note;
    // Every message box is collected as "title/message"; none of these rows may raise one.
    ctx.inform = [&boxes](const QString &title, const QString &message) {
        boxes << title + QLatin1Char('/') + message;
    };

    QCOMPARE(provisionDevice(ctx, &job), provisioned);
    // The OEMID tab keeps its result in column 2, the other tabs in column 3.
    const int resultColumn = tab == TabKind::Oemid ? 2 : 3;
    QCOMPARE(rows.text(job.nIndex, resultColumn), text);
    QCOMPARE(g.writes.size(), writes);
    QCOMPARE(g.logins, tab == TabKind::Oemid ? 1 : 0);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(note, text); // the run's note of the device

    // The record file for that MAC and today's date; a missing file counts as zero lines, and each
    // appended record is one newline-terminated line.
    const QString path = dailyRecordPath(dir.path(), QStringLiteral("00:1A:2B:3C:4D:5E"), QDate::currentDate());
    QFile file(path);
    const int lines = file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    QCOMPARE(lines, records);
}

// Writes one OEMID and then decodes the sent document the way a device would, checking the
// envelope, the Base64 layer, the DES key from the serial and the plaintext bytes.
void OemidWriterTest::writeDocumentDecryptsOnTheDevice()
{
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    RecordingRows rows;
    DEV_INFO job = makeJob(7);
    rows.setRecord(job.nIndex, job);
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = TabKind::Upgrade;
    ctx.currentOemid = QStringLiteral("VEL01");
    ctx.programDir = dir.path();
    // writeDeviceOemid is called without a read first, so without this the scripted GetDevConfig
    // would serve readReply, Ret 109, as the read-back and verification would fail.
    g.reads = 1; // the write's own read-back is the next read
    QCOMPARE(writeDeviceOemid(ctx, job), 1);
    QCOMPARE(g.writes.size(), 1);

    // Decrypt as a device does: Base64, single DES under the serial's key, zero padding off.
    const QByteArray document = g.writes.first();
    // The envelope is a JSON object whose first member is Data and which ends in "}\n".
    QVERIFY(document.endsWith("}\n"));
    QVERIFY(document.startsWith("{\"Data\":\""));
    const std::string data =
        QJsonDocument::fromJson(document).object().value(QStringLiteral("Data")).toString().toStdString();
    // Data holds at most 127 characters, the bound documentTooLongIsNotSent relies on.
    QVERIFY(data.size() <= 127);
    std::string cipherText;
    QVERIFY(quillon::cipher::base64Decode(data, cipherText));
    // DES works on 8-byte blocks, so the decoded cipher text must be a whole number of them.
    QCOMPARE(cipherText.size() % 8, size_t(0));
    unsigned char key[8];
    quillon::cipher::makeDeviceKey(kSerial, key);
    std::string plain(cipherText.size(), '\0');
    QVERIFY(quillon::cipher::desDecrypt(reinterpret_cast<unsigned char *>(plain.data()),
                                        reinterpret_cast<const unsigned char *>(cipherText.data()), cipherText.size(),
                                        key, 8));
    // Dropping every NUL byte removes the zero padding; the identity document here holds no NUL,
    // so nothing else is lost.
    QCOMPARE(QByteArray::fromStdString(plain).replace('\0', ""),
             QByteArray("{\"MAC\":\"00:1A:2B:3C:4D:5E\",\"OEMID\":\"VEL01\"}\n"));
}

void OemidWriterTest::documentTooLongIsNotSent()
{
    // 88 padded bytes is the most 127 Base64 characters carry.
    QVERIFY(buildWriteDocument(QStringLiteral("00:1A:2B:3C:4D:5E"), QString(31, QLatin1Char('A')), kSerial).ok);
    const WriteDocument tooLong =
        buildWriteDocument(QStringLiteral("00:1A:2B:3C:4D:5E"), QString(60, QLatin1Char('A')), kSerial);
    QVERIFY(!tooLong.ok);

    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    RecordingRows rows;
    DEV_INFO job = makeJob(7);
    rows.setRecord(job.nIndex, job);
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = TabKind::Upgrade;
    ctx.currentOemid = QString(60, QLatin1Char('A'));
    ctx.programDir = dir.path();
    // writeDeviceOemid returns 0 and sends nothing, and the cell gets the same text as a refused
    // write.
    QCOMPARE(writeDeviceOemid(ctx, job), 0);
    QVERIFY(g.writes.isEmpty());
    QCOMPARE(rows.text(job.nIndex, 3), QStringLiteral("Set OEMID Failed"));
    // The journal entry made before the write went with the write that was never sent.
    QVERIFY(QDir(recordDirs(dir.path()).pending).isEmpty(QDir::Files));
}

void OemidWriterTest::identityDocumentBytes_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("oemid");
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("plain") << "00:1A:2B:3C:4D:5E"
                           << "VEL01" << QByteArray("{\"MAC\":\"00:1A:2B:3C:4D:5E\",\"OEMID\":\"VEL01\"}\n");
    // An empty MAC is written as an empty string rather than left out.
    QTest::newRow("no interface") << ""
                                  << "VEL01" << QByteArray("{\"MAC\":\"\",\"OEMID\":\"VEL01\"}\n");
    QTest::newRow("quote, backslash, control")
        << ""
        << "A\"B\\C\t\x01" << QByteArray("{\"MAC\":\"\",\"OEMID\":\"A\\\"B\\\\C\\t\\u0001\"}\n");
    QTest::newRow("outside ASCII as \\u escapes")
        << "" << QString::fromUtf8("V\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80")
        << QByteArray("{\"MAC\":\"\",\"OEMID\":\"V\\u00e9\\u4e2d\\ud83d\\ude00\"}\n");
}

void OemidWriterTest::identityDocumentBytes()
{
    QFETCH(QString, mac);
    QFETCH(QString, oemid);
    QFETCH(QByteArray, document);
    QCOMPARE(identityDocument(mac, oemid), document);
}

void OemidWriterTest::readResult_data()
{
    // Checks the outcome kind and code of readDeviceOemid and how each tab turns it into cell text
    // and into the read-error flag; the same outcome can read differently per tab.
    QTest::addColumn<TabKind>("tab");
    QTest::addColumn<int>("login");       // the job's handle (the OEMID tab logs in itself)
    QTest::addColumn<int>("loginHandle"); // what the OEMID tab's login returns
    QTest::addColumn<int>("readResult");
    QTest::addColumn<QByteArray>("readReply");
    QTest::addColumn<OemidRead::Kind>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<bool>("readError");

    using Kind = OemidRead::Kind;
    const TabKind U = TabKind::Upgrade;
    const TabKind L = TabKind::Logo;
    const TabKind O = TabKind::Oemid;
    const int noConfig = SDK_ERR_NO_CONFIG;
    const int timeout = SDK_ERR_TIMEOUT;
    const QByteArray retText("{\"Ret\":\"109\"}");
    // clang-format off
    QTest::newRow("held")                          << U << 7 << 7 << 1        << withOemid("VEL02") << Kind::Held          << 0       << "VEL02"        << false;
    QTest::newRow("held value holding err")        << U << 7 << 7 << 1        << withOemid("Terra") << Kind::Held          << 0       << "Terra"        << false;
    // On the OEMID tab too, a held "err" is a value, not an error.
    QTest::newRow("OEMID tab: held value err")     << O << 0 << 7 << 1        << withOemid("err")   << Kind::Held          << 0       << "err"          << false;
    QTest::newRow("Ret 109")                       << L << 7 << 7 << 1        << kNoOemid           << Kind::None          << 0       << "000"          << false;
    QTest::newRow("no ProducerInfo")               << O << 0 << 7 << noConfig << QByteArray()       << Kind::None          << 0       << "000"          << false;
    // A negative job handle gives NoHandle with that handle as its code.
    QTest::newRow("no login handle")               << U << -1 << 7 << 1       << kNoOemid           << Kind::NoHandle      << -1      << "err 1 -1"     << true;
    QTest::newRow("read call fails")               << L << 7 << 7 << timeout  << QByteArray()       << Kind::CallFailed    << timeout << "err 2 -10005" << true;
    // For a failed call the OEMID tab shows no text and no read error, where the logo tab shows
    // "err 2" with the code.
    QTest::newRow("OEMID tab: read call fails")    << O << 0 << 7 << timeout  << QByteArray()       << Kind::CallFailed    << timeout << ""             << false;
    QTest::newRow("unexpected Ret")                << U << 7 << 7 << 1        << QByteArray("{\"Ret\":5}") << Kind::UnexpectedRet << 5 << "err 3 5"   << true;
    // The OEMID tab reports an unexpected Ret with code -1 and text "err", where the upgrade tab
    // keeps the Ret value 5.
    QTest::newRow("OEMID tab: unexpected Ret")     << O << 0 << 7 << 1        << QByteArray("{\"Ret\":5}") << Kind::UnexpectedRet << -1 << "err"      << true;
    // A Ret sent as text is Unconvertible: empty and no error on the upgrade tab, "err" and an
    // error on the logo tab.
    QTest::newRow("upgrade tab: Ret as text")      << U << 7 << 7 << 1        << retText            << Kind::Unconvertible << 0       << ""             << false;
    QTest::newRow("logo tab: Ret as text")         << L << 7 << 7 << 1        << retText            << Kind::Unconvertible << 0       << "err"          << true;
    // The OEMID tab's own failed login ends as NoLogin carrying the login's error code.
    QTest::newRow("OEMID tab: login fails")        << O << 0 << 0 << 1        << kNoOemid           << Kind::NoLogin       << int(SDK_ERR_PASSWORD) << "" << false;
    // clang-format on
}

void OemidWriterTest::readResult()
{
    QFETCH(TabKind, tab);
    QFETCH(int, login);
    QFETCH(int, loginHandle);
    QFETCH(int, readResult);
    QFETCH(QByteArray, readReply);
    QFETCH(OemidRead::Kind, kind);
    QFETCH(int, code);
    QFETCH(QString, valueText);
    QFETCH(bool, readError);

    g.loginHandle = loginHandle;
    // The login reports SDK_ERR_PASSWORD exactly when the scripted handle is not positive.
    g.loginError = loginHandle > 0 ? 0 : SDK_ERR_PASSWORD;
    g.readResult = readResult;
    g.readReply = readReply;
    RecordingRows rows;
    DEV_INFO job = makeJob(login);
    rows.setRecord(job.nIndex, job);
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = tab;

    const OemidRead read = readDeviceOemid(ctx, &job);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.code, code);
    QCOMPARE(readValueText(tab, read), valueText);
    QCOMPARE(isReadError(tab, read), readError);
    // reached() is false only for NoLogin, so every other outcome, a failed call included, counts
    // as having reached the device.
    QCOMPARE(read.reached(), kind != OemidRead::Kind::NoLogin);
}

void OemidWriterTest::oemidTabLoginFailure()
{
    // On the OEMID tab a failed login must log out the job's earlier handle, skip the read, write
    // the password error into column 2 and clear the stored handle.
    g.loginHandle = 0;
    g.loginError = SDK_ERR_PASSWORD;
    RecordingRows rows;
    DEV_INFO job = makeJob(9); // a handle left from earlier is logged out first
    rows.setRecord(job.nIndex, job);
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = TabKind::Oemid;
    QCOMPARE(readDeviceOemid(ctx, &job).kind, OemidRead::Kind::NoLogin);
    QCOMPARE(g.logouts, 1);
    QCOMPARE(g.reads, 0);
    QCOMPARE(rows.text(job.nIndex, 2), QStringLiteral("Password is error"));
    QCOMPARE(rows.record(job.nIndex)->lLoginID, 0);
}

void OemidWriterTest::oemidTabRecordFailureShowsBox()
{
    QTemporaryDir dir; // the record root without its sub-folders
    // Only the oemidupload root exists, so the record cannot be made although the write succeeded;
    // on the OEMID tab this is reported through inform rather than in the cell.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("oemidupload")));
    RecordingRows rows;
    DEV_INFO job = makeJob(0);
    rows.setRecord(job.nIndex, job);
    QStringList boxes;
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = TabKind::Oemid;
    ctx.currentOemid = QStringLiteral("VEL01");
    ctx.programDir = dir.path();
    ctx.inform = [&boxes](const QString &title, const QString &message) {
        boxes << title + QLatin1Char('/') + message;
    };
    QVERIFY(!provisionDevice(ctx, &job));
    QCOMPARE(boxes, QStringList{QStringLiteral("file/Creat logfile Failed")});
    // The device keeps its success text.
    QCOMPARE(rows.text(job.nIndex, 2), QStringLiteral("Set OEMID Success"));
    // The handle 7 came from the scripted login and stays in the row's record after the failed
    // record.
    QCOMPARE(rows.record(job.nIndex)->lLoginID, 7);
}

void OemidWriterTest::unrecordableTextsAreNotWritten_data()
{
    // Each row puts a comma or a control character into the serial, the MAC or the OEMID, any of
    // which would break a comma-separated record line; the pass must refuse before any write and
    // name the field.
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("oemid");
    QTest::addColumn<QString>("text");
    const QString serialText = QStringLiteral("Serial number holds a comma or control character: OEMID not written");
    const QString macText = QStringLiteral("MAC holds a comma or control character: OEMID not written");
    const QString oemidText = QStringLiteral("OEMID holds a comma or control character: not written");
    // clang-format off
    QTest::newRow("comma in the serial shifts every field")  << QByteArray("7f3a,91c2")            << QByteArray("00:12:41:a0:10:01") << "VEL01" << serialText;
    // The line feed would end the record early and start a second line of six comma-separated
    // fields.
    QTest::newRow("line feed in the serial forges a record") << QByteArray("7f3a\nX,Y,Z,T,P,C")   << QByteArray("00:12:41:a0:10:01") << "VEL01" << serialText;
    QTest::newRow("carriage return in the serial")           << QByteArray("7f3a\r91c2")          << QByteArray("00:12:41:a0:10:01") << "VEL01" << serialText;
    QTest::newRow("other control character in the serial")   << QByteArray("7f3a\x01")            << QByteArray("00:12:41:a0:10:01") << "VEL01" << serialText;
    // DEL is refused like the other control characters.
    QTest::newRow("DEL in the serial")                       << QByteArray("7f3a\x7f")            << QByteArray("00:12:41:a0:10:01") << "VEL01" << serialText;
    QTest::newRow("comma in the MAC")                        << QByteArray(kSerial)                << QByteArray("00:12,41:a0")       << "VEL01" << macText;
    QTest::newRow("line feed in the MAC")                    << QByteArray(kSerial)                << QByteArray("00:12\n41")        << "VEL01" << macText;
    QTest::newRow("comma in the OEMID")                      << QByteArray(kSerial)                << QByteArray("00:12:41:a0:10:01") << "VEL,01" << oemidText;
    // clang-format on
}

void OemidWriterTest::unrecordableTextsAreNotWritten()
{
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, mac);
    QFETCH(QString, oemid);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    RecordingRows rows;
    DEV_INFO job = makeJob(7);
    // The field is cleared before the copy so no bytes of kSerial remain after the shorter test
    // serial.
    std::memset(job.cloudId, 0, sizeof job.cloudId);
    std::memcpy(job.cloudId, serial.constData(), static_cast<size_t>(serial.size()));
    // The same for the MAC, cleared over its NET_LEN_MAC bytes.
    std::memset(job.netBlock + NET_OFF_MAC, 0, NET_LEN_MAC);
    std::memcpy(job.netBlock + NET_OFF_MAC, mac.constData(), static_cast<size_t>(mac.size()));
    rows.setRecord(job.nIndex, job);
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = TabKind::Upgrade;
    ctx.currentOemid = oemid;
    ctx.programDir = dir.path();
    QVERIFY(!provisionDevice(ctx, &job));
    QCOMPARE(rows.text(job.nIndex, 3), text);
    QVERIFY(g.writes.isEmpty()); // the device is not provisioned
    // The unupload folder gets no record file.
    QCOMPARE(QDir(recordDirs(dir.path()).unupload).entryList(QDir::Files), QStringList());
}

void OemidWriterTest::pendingRecordSettled_data()
{
    // Each row scripts the device read after a killed pass and states the cell, the documents
    // sent, whether the pending line reached the record file, the file's line count and whether
    // the journal entry remains.
    QTest::addColumn<QByteArray>("readReply");
    QTest::addColumn<int>("readResult");
    QTest::addColumn<bool>("alreadyAppended");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("writes");
    QTest::addColumn<bool>("pendingLineRecorded");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("entryKept");
    // clang-format off
    QTest::newRow("device holds the OEMID: the entry becomes its record") << withOemid("VEL01") << 1 << false << "OEMID Repeat(VEL01)"      << 0 << true  << 1 << false;
    // A line already appended before the kill is not appended again: the file still has one line.
    QTest::newRow("record appended before the kill: not twice")           << withOemid("VEL01") << 1 << true  << "OEMID Repeat(VEL01)"      << 0 << true  << 1 << false;
    // Another OEMID on the device means the journaled write did not take; the entry is dropped and
    // no line written.
    QTest::newRow("device holds another OEMID: the entry goes")           << withOemid("OTHER") << 1 << false << "OEMID Repeat(OTHER)"      << 0 << false << 0 << false;
    // With no OEMID the entry is dropped and a fresh write appends its own line, not the journaled
    // one.
    QTest::newRow("device holds none: the entry goes, written anew")      << kNoOemid           << 1 << false << "Set OEMID Success(VEL01)" << 1 << false << 1 << false;
    // When the read fails, the journal entry is kept for a later pass and nothing is recorded.
    QTest::newRow("device not read: the entry waits")                     << QByteArray()       << int(SDK_ERR_TIMEOUT) << false << "OEMID ERROR err 2 -10005" << 0 << false << 0 << true;
    // clang-format on
}

void OemidWriterTest::pendingRecordSettled()
{
    // A pass was killed after writing the device and before appending its record.
    QFETCH(QByteArray, readReply);
    QFETCH(int, readResult);
    QFETCH(bool, alreadyAppended);
    QFETCH(QString, text);
    QFETCH(int, writes);
    QFETCH(bool, pendingLineRecorded);
    QFETCH(int, records);
    QFETCH(bool, entryKept);
    QTemporaryDir dir;
    QVERIFY(prepareRecordDirs(dir.path()));
    DEV_INFO job = makeJob(7);
    const QDateTime killedAt(QDate::currentDate(), QTime(8, 0, 0));
    // pending.path is the record file the entry belongs to and pending.line the line it would
    // append; savePendingRecord journals it as a write not yet recorded.
    const FactoryRecord pending = makeFactoryRecord(dir.path(), job, QStringLiteral("VEL01"), killedAt, killedAt);
    QVERIFY(savePendingRecord(dir.path(), pending));
    if (alreadyAppended)
        QVERIFY(appendRecordLine(dir.path(), pending).written);

    g.readResult = readResult;
    g.readReply = readReply;
    RecordingRows rows;
    rows.setRecord(job.nIndex, job);
    ProvisionContext ctx;
    ctx.rows = &rows;
    ctx.tab = TabKind::Upgrade;
    ctx.currentOemid = QStringLiteral("VEL01");
    ctx.programDir = dir.path();
    // The return value is not checked; each row judges the pass by cell, sends and files.
    provisionDevice(ctx, &job);
    QCOMPARE(rows.text(job.nIndex, 3), text);
    QCOMPARE(g.writes.size(), writes);

    // A missing record file counts as no lines, and empty parts are skipped so the trailing
    // newline adds none.
    QFile file(pending.path);
    const QStringList lines = file.open(QIODevice::ReadOnly)
                                  ? QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  : QStringList();
    QCOMPARE(lines.size(), records);
    QCOMPARE(lines.contains(pending.line), pendingLineRecorded);
    // The journal entry is looked up by the job's record identity.
    QCOMPARE(loadPendingRecord(dir.path(), recordIdentity(job)).has_value(), entryKept);
}

void OemidWriterTest::h264Switch_data()
{
    // Only a result of exactly 1 is success; 0 and a negative error code both fail.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 is success") << 1 << "set change H264 success";
    QTest::newRow("0 is failure") << 0 << "set change H264 fail";
    QTest::newRow("error code") << int(SDK_ERR_NO_CONFIG) << "set change H264 fail";
}

void OemidWriterTest::h264Switch()
{
    QFETCH(int, result);
    QFETCH(QString, text);
    g.exResult = result;
    RecordingRows rows;
    const DEV_INFO job = makeJob(7);
    // The switch returns true only for result 1, and the same document turning ShowH265X off is
    // sent in every case.
    QCOMPARE(switchToH264(rows, TabKind::Oemid, job), result == 1);
    QCOMPARE(g.exDocument, QByteArray("{\"ShowH265X\":false}\n"));
    // The text lands in column 3 here, with the OEMID tab passed.
    QCOMPARE(rows.text(job.nIndex, 3), text);
}

// Runs under a QCoreApplication, since the tests need no widgets.
QTEST_GUILESS_MAIN(OemidWriterTest)
#include "OemidWriterTest.moc"
