#pragma once

// What searches have shown of each device (by MAC) since the program started. Any thread.

#include <QString>

#include <array>
#include <optional>

namespace quillon::device {

// Where each device was last found by a search or put by an IP change. The IP change gives
// none of these addresses to another device, so a device that missed the latest search
// (rebooting after its upgrade) finds its address free when it comes back.
void noteDeviceAddress(const QString &mac, const unsigned char *ip);
// Marks the last parts that devices other than `mac` hold within the first three parts of `ip`.
void markSeenAddresses(const QString &mac, const unsigned char *ip, std::array<bool, 256> &held);

// How the latest search showed a device, as its table row does: type name (the search's
// names, untranslated), version and build date (empty without a version).
struct SearchedIdentity
{
    QString deviceType;
    QString version;
    QString buildDate;
};
void noteSearchedIdentity(const QString &mac, const SearchedIdentity &identity);
std::optional<SearchedIdentity> searchedIdentity(const QString &mac);

// Forgets every device (tests that start a new LAN).
void forgetSeenDevices();

} // namespace quillon::device
