/*
 * Gives outcome kinds and run stages fixed lowercase names, and builds a device's identity from
 * its record. MAC, IP and cloud ID come from the record's fields, and type, version and build date
 * from the search results when that MAC was seen. takeLoginInfo then adds the hardware and, for a
 * device no search showed, fills the remaining fields from the login's device-info block.
 */
#include "device/DeviceOutcome.h"

#include "device/SearchDevices.h"
#include "device/SeenDevices.h"
#include "device/TabPolicy.h"

namespace quillon::device {

const char *outcomeKindName(OutcomeKind kind)
{
    // Skipped breaks out to the final return, and any value no case matches also ends there, named
    // "skipped".
    switch (kind) {
    case OutcomeKind::Success:
        return "success";
    case OutcomeKind::LoginFailed:
        return "login-failed";
    case OutcomeKind::IpChangeFailed:
        return "ip-change-failed";
    case OutcomeKind::HardwareMismatch:
        return "hardware-mismatch";
    case OutcomeKind::ConfigImportFailed:
        return "config-import-failed";
    case OutcomeKind::OemidStepFailed:
        return "oemid-failed";
    case OutcomeKind::PackageStepFailed:
        return "package-failed";
    case OutcomeKind::TransferError:
        return "transfer-error";
    case OutcomeKind::TransferFailed:
        return "transfer-failed";
    case OutcomeKind::OldVersion:
        return "old-version";
    case OutcomeKind::NotBack:
        return "not-back";
    case OutcomeKind::Cancelled:
        return "cancelled";
    case OutcomeKind::Skipped:
        break;
    }
    return "skipped";
}

const char *runStageName(RunStage stage)
{
    // Done breaks out to the final return, and any value no case matches is also named "done".
    switch (stage) {
    case RunStage::Queued:
        return "queued";
    case RunStage::IpChange:
        return "ip-change";
    case RunStage::Package:
        return "package";
    case RunStage::Login:
        return "login";
    case RunStage::Oemid:
        return "oemid";
    case RunStage::HardwareCheck:
        return "hardware-check";
    case RunStage::ConfigImport:
        return "config-import";
    case RunStage::Transfer:
        return "transfer";
    case RunStage::Verify:
        return "verify";
    case RunStage::Done:
        break;
    }
    return "done";
}

DeviceIdentity identityOf(const DEV_INFO &record)
{
    DeviceIdentity identity;
    identity.mac = readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC);
    // Bounded by the field size, so a 16-byte address field with no terminator still yields at
    // most 16 characters.
    identity.ip = readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                           static_cast<int>(sizeof record.szIpaddress));
    identity.cloudId =
        readText(reinterpret_cast<const unsigned char *>(record.cloudId), 0, static_cast<int>(sizeof record.cloudId));
    // A searched device is named as its row shows it, also when its login fails later.
    if (const std::optional<SearchedIdentity> searched = searchedIdentity(identity.mac)) {
        identity.deviceType = searched->deviceType;
        identity.version = searched->version;
        identity.buildDate = searched->buildDate;
    }
    // Runs after the search data has been copied, so the login only fills what the search left
    // empty.
    takeLoginInfo(&identity, record);
    return identity;
}

void takeLoginInfo(DeviceIdentity *identity, const DEV_INFO &record)
{
    const QString version = readText(record.deviceInfo, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION);
    // A block no login has filled yet says nothing.
    if (version.isEmpty() && readText(record.deviceInfo, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE).isEmpty())
        return;
    identity->hardware = readText(record.deviceInfo, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE);
    // What the search showed stays; a device no search showed is named as its login says.
    if (identity->deviceType.isEmpty()) {
        identity->version = version;
        identity->buildDate = loginBuildDate(record);
        identity->deviceType =
            QString::fromLatin1(loginDeviceTypeName(readLe32(record.deviceInfo, DEVINFO_OFF_DEV_TYPE)));
    }
    // The record's own cloud ID wins; the device-info block's is used only when the record has
    // none.
    if (identity->cloudId.isEmpty())
        identity->cloudId = readText(record.deviceInfo, DEVINFO_OFF_CLOUD_ID, DEVINFO_LEN_CLOUD_ID);
}

} // namespace quillon::device
