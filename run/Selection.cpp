/*
 * Turns a table's listed devices into the rows a run takes and the labels its output uses.
 * SharedAddresses keeps two maps in step, row to address and address to rows, so it can count a
 * row's sharers and report rows left alone after a move. selectDevices chains the steps:
 * rowsAtAddresses picks rows by address, keepFailedIn narrows them to devices a report lists as
 * failed, and selectRows drops unknown or repeated rows and labels the rest.
 */
#include "run/Selection.h"

#include "device/DeviceIdentity.h"
#include "device/RunReport.h"

#include <QSet>

#include <algorithm>

namespace quillon::run {

ListedDevice listedDevice(int row, const DEV_INFO &record)
{
    return {row,
            device::readText(reinterpret_cast<const unsigned char *>(record.szIpaddress), 0,
                             static_cast<int>(sizeof record.szIpaddress)),
            device::macOf(record)};
}

QList<int> SharedAddresses::add(int row, const QString &address)
{
    // A row already listed is moved first, so it never stays in its old address's list.
    if (m_addressOf.contains(row))
        move(row, address);
    QList<int> &atAddress = m_rowsByAddress[address];
    if (!atAddress.contains(row))
        atAddress.append(row);
    m_addressOf.insert(row, address);
    // Example: adding rows 3 and 5 at one address returns nothing for 3, then [3, 5] for 5.
    return atAddress.size() > 1 ? atAddress : QList<int>();
}

QList<int> SharedAddresses::move(int row, const QString &address)
{
    const auto known = m_addressOf.constFind(row);
    // An unknown row or an unchanged address changes nothing.
    if (known == m_addressOf.cend() || *known == address)
        return {};
    const QString left = *known;
    QList<int> alone;
    bool wasShared = false;
    {
        QList<int> &before = m_rowsByAddress[left];
        wasShared = before.size() > 1;
        before.removeAll(row);
        if (before.size() == 1)
            alone << before.first();
        if (before.isEmpty())
            m_rowsByAddress.remove(left);
    }
    QList<int> &after = m_rowsByAddress[address];
    // The moving row counts as alone only when it leaves a shared address for an empty one.
    // Example: rows 1 and 2 at A, row 2 moves to an empty B, and both 1 and 2 are returned.
    if (wasShared && after.isEmpty())
        alone << row;
    after.append(row);
    m_addressOf.insert(row, address);
    return alone;
}

int SharedAddresses::devicesAt(int row) const
{
    const auto known = m_addressOf.constFind(row);
    // value() on an address not held yields an empty list, so the count is 0 and nothing is
    // inserted.
    return known == m_addressOf.cend() ? 0 : static_cast<int>(m_rowsByAddress.value(*known).size());
}

void SharedAddresses::clear()
{
    m_rowsByAddress.clear();
    m_addressOf.clear();
}

QString deviceLabel(const ListedDevice &device, bool shared)
{
    return shared ? QStringLiteral("%1 [%2]").arg(device.address, device.mac) : device.address;
}

Selection selectRows(const QList<ListedDevice> &listed, const QList<int> &rows)
{
    // Every listed device goes into the map, not only the chosen rows, so a label shows the MAC
    // whenever any listed device shares its address.
    SharedAddresses addresses;
    QHash<int, const ListedDevice *> byRow;
    for (const ListedDevice &device : listed) {
        addresses.add(device.row, device.address);
        byRow.insert(device.row, &device);
    }
    Selection selection;
    for (const int row : rows) {
        const ListedDevice *device = byRow.value(row);
        // Rows not listed are dropped, and a repeated row keeps its first place.
        if (!device || selection.macByRow.contains(row))
            continue;
        selection.rows << row;
        selection.macByRow.insert(row, device->mac);
        selection.labels.insert(row, deviceLabel(*device, addresses.shared(row)));
    }
    return selection;
}

bool requestedAddresses(const AddressRequest &request, QStringList *addresses, QString *error)
{
    addresses->clear();
    // A report of failed devices names the devices itself: alone it takes every device it lists.
    if (!request.all && !request.ip && request.retryFailed)
        return true;
    // Both flags, or neither without the lone --retry-failed case, is a usage error.
    if (request.all == request.ip) {
        *error = QStringLiteral("give either --all or --ip A[,B...] (or --retry-failed REPORT alone)");
        return false;
    }
    // With --all, the empty list stands for every listed device.
    if (!request.ip)
        return true;
    for (const QString &ip : request.ipList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Entries that are only whitespace are skipped, so an --ip value with no real address ends
        // in the error below.
        if (!ip.trimmed().isEmpty())
            addresses->append(ip.trimmed());
    }
    if (addresses->isEmpty()) {
        *error = QStringLiteral("--ip needs at least one address");
        return false;
    }
    return true;
}

bool rowsAtAddresses(const QList<ListedDevice> &listed, const QStringList &addresses, QList<int> *rows,
                     QString *missing)
{
    rows->clear();
    if (addresses.isEmpty()) {
        for (const ListedDevice &device : listed)
            rows->append(device.row);
        return true;
    }
    for (const QString &address : addresses) {
        QList<int> atAddress;
        for (const ListedDevice &device : listed) {
            if (device.address == address)
                atAddress << device.row;
        }
        if (atAddress.isEmpty()) {
            *missing = address;
            return false;
        }
        // Rows at one address come in ascending order, and a row named by two addresses keeps its
        // first place.
        std::sort(atAddress.begin(), atAddress.end());
        for (const int row : atAddress) {
            if (!rows->contains(row))
                rows->append(row);
        }
    }
    return true;
}

bool keepFailedIn(const QString &reportPath, QList<int> *rows, const std::function<QString(int)> &macOf, QString *error)
{
    if (reportPath.isEmpty())
        return true;
    QSet<QString> failed;
    if (!device::failedMacsInReport(reportPath, &failed, error))
        return false;
    QList<int> kept;
    for (const int row : *rows) {
        if (failed.contains(macOf(row).toLower()))
            kept << row;
    }
    *rows = kept;
    return true;
}

SelectionFault selectDevices(const QList<ListedDevice> &listed, const QStringList &addresses,
                             const QString &retryReport, Selection *selection, QString *detail)
{
    *selection = {};
    QList<int> rows;
    if (!rowsAtAddresses(listed, addresses, &rows, detail))
        return SelectionFault::NoDeviceAt;
    QHash<int, QString> macByRow;
    for (const ListedDevice &device : listed)
        macByRow.insert(device.row, device.mac);
    if (!keepFailedIn(
            retryReport, &rows, [&macByRow](int row) { return macByRow.value(row); }, detail))
        return SelectionFault::ReportUnreadable;
    *selection = selectRows(listed, rows);
    return SelectionFault::None;
}

} // namespace quillon::run
