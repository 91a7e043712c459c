#pragma once

// Whether the device that answered a login is the row's device. Several devices may share an
// address (a production line's factory address); the first to answer takes every login to
// it, so a job for another of them must not go on with this session.

#include "device/DevInfo.h"

#include <QString>

namespace quillon::device {

enum class Identity {
    Same,   // the device reports the row's MAC
    Other,  // another device answered at the row's address
    Unknown // the row has no MAC, or the device did not report its network configuration
};

// Reads the logged-in device's network configuration (command 20) and compares its MAC with
// the record's (letter case ignored). Any thread; no lock held.
Identity confirmIdentity(int32_t loginId, const DEV_INFO &record);

// The MAC text of a network block.
QString macOf(const DEV_INFO &record);

} // namespace quillon::device
