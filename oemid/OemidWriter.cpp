#include "oemid/OemidWriter.h"

#include "device/DeviceSession.h"
#include "device/LoginErrors.h"
#include "device/SdkSession.h"
#include "device/TabPolicy.h"
#include "oemid/FactoryRecords.h"
#include "oemid/JsonText.h"
#include "oemid/OemidPolicy.h"
#include "oemid/cipher/OemidCipher.h"
#include "platform/Platform.h"

#include "Vantry.h"

#include <QDebug>

#include <cstring>
#include <optional>
#include <vector>

namespace quillon::oemid {
namespace {

constexpr char kProducerInfo[] = "ProducerInfo";
constexpr int kReplySize = 10240;
constexpr int kJsonWaitMs = 1000;
constexpr int kRetHasOemid = 100;
constexpr int kRetNoOemid = 109;
constexpr int kSerialLength = 32;
constexpr char kShowH265X[] = "Custom.ShowH265X";
constexpr int kAnswerSize = 1024;

// Member conversions as jsoncpp makes them: a missing member reads as empty text or 0; arrays
// and objects convert to neither, nor does text to a number or a number outside int.
std::optional<QString> asText(const Json::Value &value)
{
    try {
        return QString::fromStdString(value.asString());
    } catch (const Json::Exception &) {
        return std::nullopt;
    }
}

std::optional<int> asInt(const Json::Value &value)
{
    try {
        return value.asInt();
    } catch (const Json::Exception &) {
        return std::nullopt;
    }
}

// The reply as an object; an unparsable reply reads as one without members (no "Ret").
Json::Value parseReply(const char *reply, int size)
{
    return parseJsonObject(reply, reply + strnlen(reply, static_cast<size_t>(size)));
}

// ProducerInfo.OEMID as text; nullopt when a member cannot be converted (ProducerInfo that is
// no object has no members to look up).
std::optional<QString> producerOemid(const Json::Value &root)
{
    try {
        return asText(root[kProducerInfo]["OEMID"]);
    } catch (const Json::Exception &) {
        return std::nullopt;
    }
}

QByteArray serialOf(const DEV_INFO &job)
{
    const char *start = job.cloudId;
    const size_t length = strnlen(start, sizeof job.cloudId);
    return QByteArray(start, static_cast<int>(length)).left(kSerialLength);
}

// A result text of this step: into the tab's result cell, and to the caller when asked.
void showResult(const ProvisionContext &ctx, int row, const QString &text)
{
    ctx.rows->SetCellText(row, oemidResultColumn(ctx.tab), text);
    if (ctx.resultText)
        *ctx.resultText = text;
}

QDateTime nowOf(const ProvisionContext &ctx)
{
    return ctx.now ? ctx.now() : platform::localNow();
}

// The record file could not take the record: the row says so (upgrade and logo tabs) or a box.
void showRecordFailure(const ProvisionContext &ctx, int row, int fileError)
{
    if (oemidPolicy(ctx.tab).recordErrorInRow) {
        showResult(ctx, row, QStringLiteral("%1 Err %2").arg(tabText(ctx.tab, "Creat logfile Failed")).arg(fileError));
    } else if (ctx.inform) {
        ctx.inform(QStringLiteral("file"), tabText(ctx.tab, "Creat logfile Failed"));
    }
}

// Why a record of these texts could not be written; nullptr when it can.
const char *unrecordableField(const FactoryRecord &record)
{
    if (!isRecordableText(record.serial))
        return "Serial number holds a comma or control character: OEMID not written";
    if (!isRecordableText(record.devMac))
        return "MAC holds a comma or control character: OEMID not written";
    if (!isRecordableText(record.oemid))
        return "OEMID holds a comma or control character: not written";
    return nullptr;
}

// A read that told what the device holds settles the device's pending record: it becomes the
// record when the device holds that OEMID, and goes otherwise.
OemidRead settled(const ProvisionContext &ctx, const DEV_INFO &job, const OemidRead &read)
{
    if (ctx.programDir.isEmpty())
        return read;
    const FactoryRecord identity = recordIdentity(job);
    const std::optional<FactoryRecord> pending = loadPendingRecord(ctx.programDir, identity);
    if (!pending)
        return read;
    const QString deviceValue = read.kind == OemidRead::Kind::None ? QStringLiteral("000") : read.value;
    if (pending->oemid == deviceValue)
        commitPendingRecord(ctx.programDir, *pending, Commit::Recovered);
    else
        dropPendingRecord(ctx.programDir, identity);
    return read;
}

} // namespace

QByteArray identityDocument(const QString &pcMac, const QString &oemid)
{
    Json::Value doc(Json::objectValue);
    doc["MAC"] = pcMac.toStdString();
    doc["OEMID"] = oemid.toStdString();
    return compactJson(doc);
}

WriteDocument buildWriteDocument(const QString &pcMac, const QString &oemid, const QByteArray &serial)
{
    WriteDocument result;
    result.plain = identityDocument(pcMac, oemid);
    const int padded = (result.plain.size() + 7) / 8 * 8;
    // Base64 of the padded text must fit the devices' 127 characters.
    if ((padded + 2) / 3 * 4 > kMaxDataTextLength)
        return result;

    unsigned char key[8];
    cipher::makeDeviceKey(serial.left(kSerialLength).toStdString(), key);
    result.key = QByteArray(reinterpret_cast<const char *>(key), 8);
    QByteArray plain = result.plain;
    plain.append(QByteArray(padded - plain.size(), '\0'));
    std::vector<unsigned char> encrypted(static_cast<size_t>(padded));
    if (!cipher::desEncrypt(encrypted.data(), reinterpret_cast<const unsigned char *>(plain.constData()),
                            static_cast<size_t>(padded), key, 8))
        return result;
    result.data = QByteArray::fromStdString(cipher::base64Encode(encrypted.data(), encrypted.size()));

    Json::Value doc(Json::objectValue);
    doc["Data"] = result.data.toStdString();
    result.document = compactJson(doc);
    result.ok = true;
    return result;
}

QString readValueText(TabKind tab, const OemidRead &read)
{
    using Kind = OemidRead::Kind;
    const bool detailed = oemidPolicy(tab).detailedReadErrors;
    switch (read.kind) {
    case Kind::Held:
        return read.value;
    case Kind::None:
        return QStringLiteral("000");
    case Kind::NoHandle:
        return QStringLiteral("err 1 %1").arg(read.code);
    case Kind::CallFailed:
        return detailed ? QStringLiteral("err 2 %1").arg(read.code) : QString();
    case Kind::UnexpectedRet:
        return detailed ? QStringLiteral("err 3 %1").arg(read.code) : QStringLiteral("err");
    case Kind::Unconvertible:
        // The logo tab's value starts as "err", the others' empty.
        return tab == TabKind::Logo ? QStringLiteral("err") : QString();
    case Kind::NoLogin:
    case Kind::OtherDevice:
        break;
    }
    return {};
}

bool isReadError(TabKind tab, const OemidRead &read)
{
    using Kind = OemidRead::Kind;
    switch (read.kind) {
    case Kind::NoHandle:
    case Kind::UnexpectedRet:
        return true;
    case Kind::CallFailed:
        return oemidPolicy(tab).detailedReadErrors;
    case Kind::Unconvertible:
        return tab == TabKind::Logo;
    case Kind::Held:
    case Kind::None:
    case Kind::NoLogin:
    case Kind::OtherDevice:
        break;
    }
    return false;
}

QString repeatText(TabKind tab, const OemidRead &read)
{
    return tabText(tab, "OEMID Repeat") + QLatin1Char('(') + readValueText(tab, read) + QLatin1Char(')');
}

OemidRead readDeviceOemid(const ProvisionContext &ctx, DEV_INFO *job)
{
    using Kind = OemidRead::Kind;
    const OemidPolicy &policy = oemidPolicy(ctx.tab);
    const int row = job->nIndex;
    const auto failed = [](Kind kind, int32_t code = 0) { return OemidRead{kind, {}, code}; };
    if (policy.logsIn) {
        device::SessionRule rule;
        rule.keptLogin = device::SessionRule::KeptLogin::End;
        rule.textColumn = oemidResultColumn(ctx.tab);
        // Devices fresh from the factory share one address, and the first of them answers every
        // login there: a session with another device must neither write, record nor settle
        // anything in this row's name.
        rule.otherDeviceText = tabText(ctx.tab, "Another device answered at this address; OEMID not written");
        device::DeviceSession session(ctx.rows, *job, rule);
        // The row holds the login and what the device reported (no login after a failure).
        const DEV_INFO updated = *job;
        ctx.rows->UpdateRowRecord(row, [&updated](DEV_INFO &r) {
            r.lLoginID = updated.lLoginID;
            std::memcpy(r.deviceInfo, updated.deviceInfo, sizeof r.deviceInfo);
        });
        if (session.state() == device::DeviceSession::State::NoLogin)
            return failed(Kind::NoLogin, session.loginError());
        if (session.state() == device::DeviceSession::State::OtherDevice)
            return failed(Kind::OtherDevice);
        session.release(); // the row keeps the login until its next search
    } else if (job->lLoginID <= 0) {
        return failed(Kind::NoHandle, job->lLoginID);
    }

    std::vector<char> reply(kReplySize, '\0');
    uint32_t length = 0;
    const int32_t result = H264_DVR_GetDevConfig_JsonV2(job->lLoginID, kProducerInfo, SDK_CMD_PRODUCER_GET, -1,
                                                        reply.data(), kReplySize, &length, kJsonWaitMs);
    if (result <= 0) {
        if (result == SDK_ERR_NO_CONFIG)
            return settled(ctx, *job, failed(Kind::None));
        return failed(Kind::CallFailed, result);
    }
    if (policy.detailedReadErrors)
        qDebug().noquote() << "nIndex " << row << "__" << QString::fromUtf8(reply.data());

    const Json::Value root = parseReply(reply.data(), kReplySize);
    const Json::Value &ret = root["Ret"];
    int code = 0;
    if (policy.detailedReadErrors) {
        const std::optional<int> number = asInt(ret);
        if (!number)
            return failed(Kind::Unconvertible);
        code = *number;
    } else {
        // The OEMID tab compares the text form.
        const std::optional<QString> text = asText(ret);
        if (!text)
            return failed(Kind::Unconvertible);
        code = *text == QLatin1String("100") ? kRetHasOemid : *text == QLatin1String("109") ? kRetNoOemid : -1;
    }
    if (code == kRetHasOemid) {
        const std::optional<QString> oemid = producerOemid(root);
        if (!oemid)
            return failed(Kind::Unconvertible);
        ctx.rows->SetCellText(row, oemidResultColumn(ctx.tab), *oemid);
        // "000" is the factory's mark of a device without an OEMID.
        if (*oemid == QLatin1String("000"))
            return settled(ctx, *job, failed(Kind::None));
        return settled(ctx, *job, OemidRead{Kind::Held, *oemid, 0});
    }
    if (code == kRetNoOemid)
        return settled(ctx, *job, failed(Kind::None));
    return failed(Kind::UnexpectedRet, code);
}

QString verifyDeviceOemid(const ProvisionContext &ctx, const DEV_INFO &job)
{
    QString value = QStringLiteral("0");
    std::vector<char> reply(kReplySize, '\0');
    uint32_t length = 0;
    const int32_t result = H264_DVR_GetDevConfig_JsonV2(job.lLoginID, kProducerInfo, SDK_CMD_PRODUCER_GET, -1,
                                                        reply.data(), kReplySize, &length, kJsonWaitMs);
    // A failed read (0 or a negative code) leaves "0": nothing came back.
    if (result <= 0)
        return value;
    value = producerOemid(parseReply(reply.data(), kReplySize)).value_or(QString());
    ctx.rows->SetCellText(job.nIndex, oemidVerifyColumn(ctx.tab), value);
    return value;
}

int writeDeviceOemid(const ProvisionContext &ctx, const DEV_INFO &job)
{
    const OemidPolicy &policy = oemidPolicy(ctx.tab);
    const int row = job.nIndex;
    // The record is made before the write: an OEMID that cannot be recorded is never written,
    // and the pending entry lets a pass killed after the write still leave its record.
    const QDateTime fileTime = nowOf(ctx);
    const FactoryRecord record = makeFactoryRecord(ctx.programDir, job, ctx.currentOemid, fileTime, nowOf(ctx));
    if (const char *refusal = unrecordableField(record)) {
        showResult(ctx, row, tabText(ctx.tab, refusal));
        return 0;
    }
    int pendingError = 0;
    if (!savePendingRecord(ctx.programDir, record, &pendingError)) {
        showRecordFailure(ctx, row, pendingError);
        return -1;
    }

    const WriteDocument doc = buildWriteDocument(platform::pcMacAddress(), ctx.currentOemid, serialOf(job));
    int32_t result = 0;
    if (doc.ok)
        result = H264_DVR_SetDevConfig_JsonV2(job.lLoginID, kProducerInfo, SDK_CMD_PRODUCER_SET, -1,
                                              doc.document.constData(), static_cast<uint32_t>(doc.document.size()),
                                              kJsonWaitMs);
    if (result <= 0) {
        // The entry stays: a write that took although the answer was lost is recorded on the
        // next pass over the device.
        if (!doc.ok)
            dropPendingRecord(ctx.programDir, record);
        showResult(ctx, row, tabText(ctx.tab, "Set OEMID Failed"));
        return 0;
    }

    const QString verified = verifyDeviceOemid(ctx, job);
    if (verified != ctx.currentOemid) {
        const bool nothingRead = verified == QLatin1String("0");
        if (!nothingRead)
            dropPendingRecord(ctx.programDir, record); // the device holds something else
        showResult(ctx, row, tabText(ctx.tab, nothingRead ? "Reget DevOEMID Failed" : "Set OEMID Incorrect"));
        return -1;
    }
    QString success = tabText(ctx.tab, "Set OEMID Success");
    if (policy.successWithValue)
        success += QStringLiteral("(%1)").arg(ctx.currentOemid);
    showResult(ctx, row, success);

    const AppendResult appended = commitPendingRecord(ctx.programDir, record, Commit::Fresh);
    if (appended.written)
        return 1;
    showRecordFailure(ctx, row, appended.fileError); // the entry stays for the next pass
    return -1;
}

bool provisionDevice(const ProvisionContext &ctx, DEV_INFO *job)
{
    if (!ctx.rows || !job)
        return false;
    const OemidPolicy &policy = oemidPolicy(ctx.tab);
    const int row = job->nIndex;
    const OemidRead read = readDeviceOemid(ctx, job);
    if (!read.reached())
        return false;
    if (isReadError(ctx.tab, read)) {
        const QString prefix = tabText(ctx.tab, policy.readErrorText);
        showResult(ctx, row,
                   policy.detailedReadErrors ? QStringLiteral("%1 %2").arg(prefix, readValueText(ctx.tab, read))
                                             : prefix);
        return false;
    }
    if (read.kind == OemidRead::Kind::None || ctx.allowRepeat)
        return writeDeviceOemid(ctx, *job) == 1;
    showResult(ctx, row, repeatText(ctx.tab, read));
    return false;
}

bool switchToH264(device::RowAccess &rows, TabKind tab, const DEV_INFO &job)
{
    Json::Value doc(Json::objectValue);
    doc["ShowH265X"] = false;
    const QByteArray body = compactJson(doc);
    std::vector<char> answer(kAnswerSize, '\0');
    const int32_t result =
        H264_DVR_SetDevConfig_JsonV2_EX(job.lLoginID, kShowH265X, SDK_CMD_SHOW_H265X, -1, body.constData(),
                                        static_cast<uint32_t>(body.size()), answer.data(), kJsonWaitMs);
    // The SDK reports success of this call with 1.
    const bool ok = result == 1;
    const QString shown = tabText(tab, ok ? "set change H264 success" : "set change H264 fail");
    rows.SetCellText(job.nIndex, device::tabPolicy(tab).statusColumn, shown);
    return ok;
}

} // namespace quillon::oemid
