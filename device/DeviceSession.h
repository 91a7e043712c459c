#pragma once

// The one guarded login to a row's device. Opening a session applies the run's password rule,
// logs in (or takes the login the record keeps) and checks with command 20 that the device
// that answered reports the row's MAC: devices fresh from the factory often share an address,
// and the first of them answers every login there, so a job for another one must never go on
// in that device's name. A failure writes its row text and its outcome; a login the session
// made ends on every way out unless it is handed on. Every login of a run goes through here:
// the upgrade worker, the logo package step, the app-link probe, the OEMID read and
// quillonctl's look at a found device.

#include "device/DevInfo.h"
#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace quillon::device {

// How a run logs in to its devices.
struct SessionRule
{
    QByteArray password;         // the run's password
    bool passwordAlways = false; // it replaces the record's; otherwise it fills an empty one only
    // A login the record keeps: used as it is (Reuse), left to its owner while this session
    // logs in afresh (Fresh), or ended before logging in afresh (End).
    enum class KeptLogin { Reuse, Fresh, End };
    KeptLogin keptLogin = KeptLogin::Reuse;
    int textColumn = -1;     // the row's cell for the failure texts; -1: none
    QString otherDeviceText; // the tab's text for another device answering at the address
    // A device that does not report its MAC counts as another device (the check after the
    // upgrade: only the device itself may confirm its new version).
    bool identityRequired = false;
};

class DeviceSession
{
public:
    enum class State {
        Open,        // logged in to the row's own device (or to a kept login)
        NoLogin,     // the login failed (loginError())
        OtherDevice, // another device answered at the row's address (or, where the rule
                     // requires it, the device did not report its MAC); logged out
    };

    // Opens the session for `record` (a copy of the row's record, whose lLoginID holds the
    // handle while open). `rows` (may be null: a device outside any table) gets the failure
    // texts; `outcome`, when given, the stage, and on a failure the kind (LoginFailed), the
    // SDK code and the text.
    DeviceSession(RowAccess *rows, DEV_INFO &record, const SessionRule &rule, DeviceOutcome *outcome = nullptr);
    // Ends a login this session made, unless it was handed on.
    ~DeviceSession();

    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    bool ok() const { return m_state == State::Open; }
    State state() const { return m_state; }
    int32_t handle() const { return m_record.lLoginID; }
    int32_t loginError() const { return m_loginError; }
    // The session logged in itself (not the login the record kept).
    bool ownLogin() const { return m_ownLogin; }

    // The login goes on with someone else (a transfer, the row): the session no longer ends it.
    void release() { m_released = true; }
    // Ends the login now, a kept one too; a row that holds the same handle is marked logged out.
    void close();

private:
    RowAccess *m_rows = nullptr;
    DEV_INFO &m_record;
    State m_state = State::NoLogin;
    int32_t m_loginError = 0;
    bool m_ownLogin = false;
    bool m_released = false;
};

} // namespace quillon::device
