/*
 * Keeps two process-wide maps keyed by lower-cased MAC text: the last four IP bytes noted for each
 * device, and the latest SearchedIdentity. One mutex in a function-local static guards both.
 * Because keys are lower-cased on every call, MAC texts that differ only in case reach the same
 * entry. forgetSeenDevices clears both maps together.
 */
#include "device/SeenDevices.h"

#include <QHash>

#include <cstring>
#include <mutex>

namespace quillon::device {

namespace {
struct SeenDevices
{
    std::mutex mutex;
    QHash<QString, std::array<unsigned char, 4>> addressByMac;
    QHash<QString, SearchedIdentity> identityByMac;
};

SeenDevices &seen()
{
    static SeenDevices devices;
    return devices;
}
} // namespace

void noteDeviceAddress(const QString &mac, const unsigned char *ip)
{
    // An empty MAC is dropped, so records without a MAC never collect an address.
    if (mac.isEmpty())
        return;
    std::array<unsigned char, 4> address{};
    std::memcpy(address.data(), ip, address.size());
    std::lock_guard<std::mutex> lock(seen().mutex);
    seen().addressByMac.insert(mac.toLower(), address);
}

void markSeenAddresses(const QString &mac, const unsigned char *ip, std::array<bool, 256> &held)
{
    const QString own = mac.toLower();
    std::lock_guard<std::mutex> lock(seen().mutex);
    for (auto it = seen().addressByMac.cbegin(); it != seen().addressByMac.cend(); ++it) {
        if (it.key() != own && std::memcmp(it.value().data(), ip, 3) == 0)
            held[it.value()[3]] = true;
    }
}

void noteSearchedIdentity(const QString &mac, const SearchedIdentity &identity)
{
    // As with addresses, an empty MAC is never stored.
    if (mac.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(seen().mutex);
    seen().identityByMac.insert(mac.toLower(), identity);
}

std::optional<SearchedIdentity> searchedIdentity(const QString &mac)
{
    std::lock_guard<std::mutex> lock(seen().mutex);
    // The lookup lower-cases the key as insert does. It returns a copy taken under the lock, or
    // nullopt for a MAC never noted.
    const auto it = seen().identityByMac.constFind(mac.toLower());
    if (it == seen().identityByMac.cend())
        return std::nullopt;
    return *it;
}

void forgetSeenDevices()
{
    std::lock_guard<std::mutex> lock(seen().mutex);
    seen().addressByMac.clear();
    seen().identityByMac.clear();
}

} // namespace quillon::device
