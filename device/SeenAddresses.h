#pragma once

#include <QString>

#include <array>

namespace quillon::device {

// Where each device, by MAC, was last found by a search or put by an IP change since the
// program started. The IP change gives none of these addresses to another device, so a device
// that missed the latest search (rebooting after its upgrade) finds its address free when it
// comes back. Any thread.
void noteDeviceAddress(const QString &mac, const unsigned char *ip);
// Marks the last parts that devices other than `mac` hold within the first three parts of `ip`.
void markSeenAddresses(const QString &mac, const unsigned char *ip, std::array<bool, 256> &held);
// Forgets every address (tests that start a new LAN).
void forgetSeenAddresses();

} // namespace quillon::device
