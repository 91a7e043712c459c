/*
 * Keeps one process-wide map from lower-cased MAC text to the last four IP bytes noted for that
 * MAC, guarded by one mutex. noteDeviceAddress writes it, markSeenAddresses reads it, and
 * forgetSeenAddresses empties it.
 */
#include "device/SeenAddresses.h"

#include <QHash>

#include <cstring>
#include <mutex>

namespace quillon::device {

namespace {
struct SeenAddresses
{
    std::mutex mutex;
    QHash<QString, std::array<unsigned char, 4>> byMac;
};

SeenAddresses &seen()
{
    static SeenAddresses addresses;
    return addresses;
}
} // namespace

void noteDeviceAddress(const QString &mac, const unsigned char *ip)
{
    if (mac.isEmpty())
        return;
    // Copies exactly four bytes from ip, so the caller must pass at least four.
    std::array<unsigned char, 4> address{};
    std::memcpy(address.data(), ip, address.size());
    std::lock_guard<std::mutex> lock(seen().mutex);
    seen().byMac.insert(mac.toLower(), address);
}

void markSeenAddresses(const QString &mac, const unsigned char *ip, std::array<bool, 256> &held)
{
    const QString own = mac.toLower();
    std::lock_guard<std::mutex> lock(seen().mutex);
    for (auto it = seen().byMac.cbegin(); it != seen().byMac.cend(); ++it) {
        if (it.key() != own && std::memcmp(it.value().data(), ip, 3) == 0)
            held[it.value()[3]] = true;
    }
}

void forgetSeenAddresses()
{
    std::lock_guard<std::mutex> lock(seen().mutex);
    seen().byMac.clear();
}

} // namespace quillon::device
