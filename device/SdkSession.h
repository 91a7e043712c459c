#pragma once

// The device SDK's lifetime and the one login of the program. Every tab, the main window and
// every quillonctl command hold an SdkSession; every login to a device goes through login().

#include "device/DevInfo.h"
#include "device/RowAccess.h"
#include "device/TabPolicy.h"

#include <QByteArray>

#include <cstdint>

namespace quillon::device {

// How long a connection to a device may take, and how often it is tried (tabs and commands).
inline constexpr int kConnectWaitMs = 2000;
inline constexpr int kConnectTries = 1;
// The main window's own session waits longer.
inline constexpr int kWindowConnectWaitMs = 3000;
// How long a LAN search listens for replies.
inline constexpr int kSearchWaitMs = 5000;

// SdkInit and the connect time on construction, SdkCleanup on destruction. The SDK counts
// its initialisations, so sessions may nest and overlap.
class SdkSession
{
public:
    explicit SdkSession(int connectWaitMs = kConnectWaitMs, int connectTries = kConnectTries);
    ~SdkSession();

    SdkSession(const SdkSession &) = delete;
    SdkSession &operator=(const SdkSession &) = delete;
};

struct LoginResult
{
    int32_t handle = 0; // > 0: logged in
    int32_t error = 0;  // the SDK's login error otherwise
    bool ok() const { return handle > 0; }
};

// Logs in to the record's device with its address, port, user name and password; the login
// fills record.deviceInfo. The record's login handle is left to the caller. Any thread.
LoginResult login(DEV_INFO &record);

// Manual add: logs in to the device the record names (address, port, user, password) and,
// on success, fills the record for a new row: its login handle, device information, network
// block and cloud ID. On failure the record holds no login.
LoginResult addManualDevice(DEV_INFO &record);

// Credential change of a row: logs the row's session out, logs in with the new user name and
// password through the guarded session (the device must be the row's), keeps them and the new
// handle (none after a failure) in the row's record, and writes the outcome into the row
// (status; version and build date on success). GUI thread.
LoginResult changeRowCredentials(RowAccess &rows, const TabPolicy &policy, int row, const QByteArray &user,
                                 const QByteArray &password);

} // namespace quillon::device
