/*
 * Opens a login to a row's device in a fixed order (the password rule, then the kept login, then a
 * fresh login, then the identity check) and records how it ended. `close()` and the destructor end
 * a login the session made. `m_released` makes sure that a login is ended once at most.
 */
#include "device/DeviceSession.h"

#include "device/DeviceIdentity.h"
#include "device/LoginErrors.h"
#include "device/SdkSession.h"

#include "Vantry.h"

namespace quillon::device {

DeviceSession::DeviceSession(RowAccess *rows, DEV_INFO &record, const SessionRule &rule, DeviceOutcome *outcome)
    : m_rows(rows), m_record(record)
{
    // Every failure goes through here. The row text is written only when there is a table and a
    // column. The outcome kind is LoginFailed even for another device answering, which carries
    // code 0.
    auto fail = [&](State state, int32_t code, const QString &text) {
        m_state = state;
        if (m_rows && rule.textColumn >= 0)
            m_rows->SetCellText(record.nIndex, rule.textColumn, text);
        if (outcome) {
            outcome->kind = OutcomeKind::LoginFailed;
            outcome->sdkCode = code;
            outcome->statusText = text;
        }
    };

    // The first byte being 0 counts as an empty password. Without passwordAlways, a password the
    // record already has is kept.
    if (rule.passwordAlways || record.szPsw[0] == 0)
        writeText(record.szPsw, sizeof record.szPsw, rule.password);
    if (record.lLoginID > 0) {
        // Reuse leaves m_ownLogin false, so the destructor never logs out a login that belongs to
        // the row.
        if (rule.keptLogin == SessionRule::KeptLogin::Reuse) {
            m_state = State::Open;
            return;
        }
        if (rule.keptLogin == SessionRule::KeptLogin::End)
            SdkLogout(record.lLoginID);
        // Fresh and End both drop the kept handle from this copy only. The row's record still
        // holds it.
        record.lLoginID = 0;
    }

    if (outcome)
        outcome->stage = RunStage::Login;
    const LoginResult login = device::login(record);
    if (!login.ok()) {
        record.lLoginID = 0;
        m_loginError = login.error;
        fail(State::NoLogin, login.error, loginErrorText(login.error, LoginTextForm::Tab));
        return;
    }
    record.lLoginID = login.handle;
    m_ownLogin = true;
    // Unknown passes unless the rule requires identity. The login is closed before `fail()` so
    // that nothing runs in the wrong device's name, and `close()` marks it released so the
    // destructor does not log out again.
    const Identity identity = confirmIdentity(login.handle, record);
    if (identity == Identity::Other || (identity == Identity::Unknown && rule.identityRequired)) {
        close();
        fail(State::OtherDevice, 0, rule.otherDeviceText);
        return;
    }
    m_state = State::Open;
}

DeviceSession::~DeviceSession()
{
    if (m_ownLogin && !m_released)
        close();
}

void DeviceSession::close()
{
    // The handle is read before it is zeroed. After this, `handle()` returns 0 and the destructor
    // skips the logout; a handle of 0 or less has nothing to end.
    const int32_t handle = m_record.lLoginID;
    m_released = true;
    m_record.lLoginID = 0;
    if (handle <= 0)
        return;
    SdkLogout(handle);
    if (!m_rows)
        return;
    // The row is cleared only while it holds this same handle, so a newer login stored in the row
    // meanwhile survives.
    m_rows->UpdateRowRecord(m_record.nIndex, [handle](DEV_INFO &stored) {
        if (stored.lLoginID == handle)
            stored.lLoginID = 0;
    });
}

} // namespace quillon::device
