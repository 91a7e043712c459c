#include "device/SdkSession.h"

#include "device/DeviceSession.h"
#include "device/LoginErrors.h"
#include "device/SearchDevices.h"
#include "platform/Platform.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace quillon::device {
namespace {
constexpr int kNetConfigWaitMs = 3000;

// The simulated SDK keeps the demo LAN's state beside its binary unless VANTRY_STATE names a
// file (or VANTRY_FLEET another fleet, whose state sits beside it). Where the program
// directory is elsewhere (an installed program, QUILLON_PROGRAM_DIR), the state goes there
// with everything else the program writes. Set again when the program directory moved.
void placeDemoLanState()
{
    static QByteArray placed;
    const QByteArray current = qgetenv("VANTRY_STATE");
    if ((!current.isEmpty() && current != placed) || !qEnvironmentVariableIsEmpty("VANTRY_FLEET"))
        return;
    const QString dir = platform::programDir();
    if (dir == platform::binaryDir() || QFileInfo::exists(platform::binaryDir() + QStringLiteral("/fleet.json"))) {
        if (!placed.isEmpty())
            qunsetenv("VANTRY_STATE");
        placed.clear();
        return;
    }
    placed = QFile::encodeName(dir + QStringLiteral("/vantry-demo.state.json"));
    qputenv("VANTRY_STATE", placed);
}
} // namespace

SdkSession::SdkSession(int connectWaitMs, int connectTries)
{
    placeDemoLanState();
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(connectWaitMs, connectTries);
}

SdkSession::~SdkSession()
{
    SdkCleanup();
}

LoginResult login(DEV_INFO &record)
{
    LoginResult result;
    result.handle = SdkLogin(record.szIpaddress, static_cast<uint16_t>(record.nPort & 0xFFFF), record.szUserName,
                             record.szPsw, record.deviceInfo, 1, &result.error);
    return result;
}

LoginResult addManualDevice(DEV_INFO &record)
{
    // The guarded session every login goes through, with the record's password as typed. The
    // record names no MAC yet, so the device that answers at the address is the one added;
    // its login goes to the new row.
    record.lLoginID = 0;
    DeviceSession session(nullptr, record, SessionRule{});
    if (!session.ok())
        return {0, session.loginError()};
    session.release();
    const LoginResult result{record.lLoginID, 0};
    uint32_t returned = 0;
    SdkGetDevConfig(result.handle, SDK_CMD_NET_COMMON, -1, reinterpret_cast<char *>(record.netBlock),
                    NET_BLOCK_READ_SIZE, &returned, kNetConfigWaitMs);
    std::memcpy(record.cloudId, record.deviceInfo + DEVINFO_OFF_CLOUD_ID, sizeof record.cloudId);
    record.cloudId[sizeof record.cloudId - 1] = 0;
    return result;
}

LoginResult changeRowCredentials(RowAccess &rows, const TabPolicy &policy, int row, const QByteArray &user,
                                 const QByteArray &password)
{
    DEV_INFO record;
    if (!rows.ReadRowRecord(row, 0, &record))
        return {};
    writeText(record.szUserName, sizeof record.szUserName, user);
    // The guarded session: the row's login ends first, and a device other than the row's
    // (one sharing its address) shows neither its version nor its login in this row.
    SessionRule rule;
    rule.password = password;
    rule.passwordAlways = true;
    rule.keptLogin = SessionRule::KeptLogin::End;
    rule.textColumn = policy.statusColumn;
    rule.otherDeviceText = QCoreApplication::translate("DeviceTable", "Another device answered at this address");
    DeviceSession session(&rows, record, rule);
    if (session.ok())
        session.release(); // the row keeps the new login
    const LoginResult result{session.ok() ? record.lLoginID : 0, session.loginError()};
    rows.UpdateRowRecord(row, [&record, &result](DEV_INFO &stored) {
        std::memcpy(stored.szUserName, record.szUserName, sizeof stored.szUserName);
        std::memcpy(stored.szPsw, record.szPsw, sizeof stored.szPsw);
        stored.lLoginID = result.handle;
        if (result.ok())
            std::memcpy(stored.deviceInfo, record.deviceInfo, sizeof stored.deviceInfo);
    });
    if (result.ok()) {
        rows.SetCellText(row, policy.statusColumn, QCoreApplication::translate("DeviceTable", "Login Success"));
        rows.SetCellText(row, policy.versionColumn,
                         readText(record.deviceInfo, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION));
        rows.SetCellText(row, policy.buildDateColumn, loginBuildDate(record));
    }
    return result;
}

} // namespace quillon::device
