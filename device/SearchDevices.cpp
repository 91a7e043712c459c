/*
 * Turns the SDK's LAN search replies into ordered device records and table rows, and turns a
 * login's device information into the same row texts. searchDevices runs the search, slices the
 * filled buffer into fixed-size records, and keeps one record per MAC ordered by IP through
 * orderSearchRecords. It then passes each kept record to noteDeviceAddress and
 * noteSearchedIdentity. The field readers decode a reply at fixed offsets for recordFromSearch,
 * which builds a DEV_INFO, and for rowTextsFromSearch, which fills the cells the TabPolicy has
 * columns for. rowTextsFromLogin does the same from a login's record.
 */
#include "device/SearchDevices.h"

#include "device/SeenDevices.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>

#include <cstring>
#include <map>

namespace quillon::device {

namespace {

const unsigned char *bytes(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return record.bytes;
}

QString dottedAt(const unsigned char *block, int offset)
{
    const unsigned char *p = block + offset;
    // Each of the four bytes is printed in decimal, with no check of the offset against the block
    // size.
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

QString dateText(int year, int month, int day)
{
    // Zero-padded: year 5, month 3, day 9 gives 0005-03-09.
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

uint64_t orderKey(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    const unsigned char *ip = record.bytes + SEARCH_OFF_IP;
    // Base 255, as the device lists have always been ordered: 10.0.0.255 and 10.0.1.0 tie.
    return ((static_cast<uint64_t>(ip[0]) * 255 + ip[1]) * 255 + ip[2]) * 255 + ip[3];
}

// Type names are marked in their tables with QT_TRANSLATE_NOOP("DeviceTable", ...).
QString tableText(const char *text)
{
    // The context must match the one used where the names are marked, or no translation is found.
    return QCoreApplication::translate("DeviceTable", text);
}

} // namespace

std::vector<SDK_CONFIG_NET_COMMON_V2> searchDevices(int waitMs, bool *ok)
{
    std::vector<char> buffer(SDK_SEARCH_BUFFER_SIZE, 0);
    int32_t filled = 0;
    // ok, when given, reports only whether the call returned nonzero, not whether any device
    // answered.
    const int searched = SdkSearchDevice(buffer.data(), SDK_SEARCH_BUFFER_SIZE, &filled, waitMs);
    if (ok)
        *ok = searched != 0;
    // filled is clamped to the buffer before dividing, so a bad count cannot read past it. A
    // partial trailing record is dropped by the division.
    const int count = std::clamp(filled, 0, int{SDK_SEARCH_BUFFER_SIZE}) / SDK_SEARCH_RECORD_SIZE;
    qDebug().noquote() << QStringLiteral("search device:%1").arg(filled / SDK_SEARCH_RECORD_SIZE);
    if (!searched || count == 0)
        return {};
    std::vector<SDK_CONFIG_NET_COMMON_V2> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(records[static_cast<size_t>(i)].bytes, buffer.data() + i * SDK_SEARCH_RECORD_SIZE,
                    SDK_SEARCH_RECORD_SIZE);
    // Notes are taken only after removing duplicates, so each MAC is noted once per search, with
    // its last reply.
    std::vector<SDK_CONFIG_NET_COMMON_V2> ordered = orderSearchRecords(records);
    for (const SDK_CONFIG_NET_COMMON_V2 &record : ordered) {
        noteDeviceAddress(searchMac(record), record.bytes + SEARCH_OFF_IP);
        noteSearchedIdentity(searchMac(record), {QString::fromLatin1(searchDeviceTypeName(searchDeviceType(record))),
                                                 searchVersion(record), searchBuildDate(record)});
    }
    return ordered;
}

std::vector<SDK_CONFIG_NET_COMMON_V2> orderSearchRecords(const std::vector<SDK_CONFIG_NET_COMMON_V2> &records)
{
    // Records with an empty MAC are dropped. The pointers stay valid because records outlives both
    // maps.
    std::map<QByteArray, const SDK_CONFIG_NET_COMMON_V2 *> byMac;
    for (const auto &record : records) {
        const QByteArray mac = searchMac(record).toLatin1();
        if (!mac.isEmpty())
            byMac[mac] = &record; // a later reply replaces the earlier one
    }
    std::multimap<uint64_t, const SDK_CONFIG_NET_COMMON_V2 *> byAddress;
    // byMac iterates in MAC byte order, and the multimap keeps equal keys in insertion order, so
    // address ties fall back to MAC order.
    for (const auto &entry : byMac)
        byAddress.emplace(orderKey(*entry.second), entry.second);
    std::vector<SDK_CONFIG_NET_COMMON_V2> ordered;
    ordered.reserve(byAddress.size());
    for (const auto &entry : byAddress)
        ordered.push_back(*entry.second);
    return ordered;
}

QString cloudIdFromMac(const QString &mac)
{
    QString digits = mac;
    digits.remove(QLatin1Char(':'));
    bool ok = false;
    // Colons are removed before parsing as hex. A text that fails to parse counts as 0.
    const qulonglong value = digits.toULongLong(&ok, 16);
    // A MAC is 48 bits: the sum stays within 12 digits even for ff:ff:ff:ff:ff:ff.
    const qulonglong id = ((ok ? value : 0) + 5) & 0xFFFFFFFFFFFFull;
    const QByteArray text = QByteArray::number(id, 16).rightJustified(12, '0');
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Md5);
    // Bytes 4 to 11 of the MD5 digest give 16 lowercase hex characters.
    return QString::fromLatin1(digest.mid(4, 8).toHex());
}

QString searchIp(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return dottedAt(bytes(record), SEARCH_OFF_IP);
}

QString searchGateway(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return dottedAt(bytes(record), SEARCH_OFF_GATEWAY);
}

QString searchMac(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return readText(bytes(record), SEARCH_OFF_MAC, SEARCH_LEN_MAC);
}

QString searchHostName(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return readText(bytes(record), SEARCH_OFF_HOSTNAME, SEARCH_LEN_HOSTNAME);
}

int searchPort(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return readLe32(bytes(record), SEARCH_OFF_TCP_PORT);
}

int searchDeviceType(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return readLe32(bytes(record), SEARCH_OFF_DEV_TYPE);
}

QString searchVersion(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    return readText(bytes(record), SEARCH_OFF_VERSION, SEARCH_LEN_VERSION);
}

QString searchBuildDate(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    // Without a version text, the date fields are not trusted, and the cell stays empty.
    if (searchVersion(record).isEmpty())
        return {};
    return dateText(readLe32(bytes(record), SEARCH_OFF_BUILD_YEAR), readLe32(bytes(record), SEARCH_OFF_BUILD_MONTH),
                    readLe32(bytes(record), SEARCH_OFF_BUILD_DAY));
}

QString searchCloudId(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    const QString own = readText(bytes(record), SEARCH_OFF_CLOUD_ID, SEARCH_LEN_CLOUD_ID);
    // The device's own ID is capped at 32 characters. Only a missing one is derived from the MAC.
    if (!own.isEmpty())
        return own.left(32);
    return cloudIdFromMac(searchMac(record));
}

DEV_INFO recordFromSearch(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    DEV_INFO info;
    const unsigned char *b = bytes(record);
    info.nPort = searchPort(record);
    writeText(info.szIpaddress, sizeof info.szIpaddress, searchIp(record).toLatin1());
    // The user name defaults to admin, and the password is left as DEV_INFO's initial value.
    writeText(info.szUserName, sizeof info.szUserName, QByteArrayLiteral("admin"));
    writeText(info.cloudId, sizeof info.cloudId, searchCloudId(record).toLocal8Bit());
    std::memcpy(info.netBlock + NET_OFF_HOSTNAME, b + SEARCH_OFF_HOSTNAME, SEARCH_LEN_HOSTNAME);
    std::memcpy(info.netBlock + NET_OFF_IP, b + SEARCH_OFF_IP, 12); // IP, mask, gateway
    std::memcpy(info.netBlock + NET_OFF_VALUES, b + SEARCH_OFF_VALUES, SEARCH_LEN_VALUES);
    info.netBlock[NET_OFF_FLAG] = b[SEARCH_OFF_FLAG];
    // The last MAC byte is zeroed so the copied MAC text is always terminated within NET_LEN_MAC.
    std::memcpy(info.netBlock + NET_OFF_MAC, b + SEARCH_OFF_MAC, NET_LEN_MAC);
    info.netBlock[NET_OFF_MAC + NET_LEN_MAC - 1] = 0;
    return info;
}

QStringList rowTextsFromSearch(const TabPolicy &policy, int row, const SDK_CONFIG_NET_COMMON_V2 &record)
{
    // Column 0 is the 1-based row number, and column 1 is always the IP.
    QStringList texts(kColumnCount);
    texts[0] = QString::number(row + 1);
    texts[1] = searchIp(record);
    // Optional columns are filled only when the policy gives them a non-negative index. The
    // version, build date and cloud ID columns are used without that check.
    if (policy.portColumn >= 0)
        texts[policy.portColumn] = QString::number(searchPort(record));
    if (policy.devTypeColumn >= 0)
        texts[policy.devTypeColumn] = tableText(searchDeviceTypeName(searchDeviceType(record)));
    if (policy.macColumn >= 0)
        texts[policy.macColumn] = searchMac(record);
    if (policy.gatewayColumn >= 0)
        texts[policy.gatewayColumn] = searchGateway(record);
    const QString version = searchVersion(record);
    // Without a version, both the version and build date cells stay empty rather than showing a
    // zero date.
    if (!version.isEmpty()) {
        texts[policy.versionColumn] = version;
        texts[policy.buildDateColumn] = searchBuildDate(record);
    }
    texts[policy.cloudIdColumn] = searchCloudId(record);
    return texts;
}

void followSearchRecord(RowAccess &rows, const TabPolicy &policy, int row, const SDK_CONFIG_NET_COMMON_V2 &found)
{
    const DEV_INFO fresh = recordFromSearch(found);
    // Only the address, port, and IP, mask and gateway bytes move to the new reply. Credentials,
    // login and the rest of the record are kept.
    const bool updated = rows.UpdateRowRecord(row, [&fresh](DEV_INFO &record) {
        std::memcpy(record.szIpaddress, fresh.szIpaddress, sizeof record.szIpaddress);
        record.nPort = fresh.nPort;
        std::memcpy(record.netBlock + NET_OFF_IP, fresh.netBlock + NET_OFF_IP, 12); // IP, mask, gateway
    });
    // When UpdateRowRecord reports false, no cell is written.
    if (!updated)
        return;
    rows.SetCellText(row, policy.ipColumn, searchIp(found));
    if (policy.portColumn >= 0)
        rows.SetCellText(row, policy.portColumn, QString::number(searchPort(found)));
    if (policy.gatewayColumn >= 0)
        rows.SetCellText(row, policy.gatewayColumn, searchGateway(found));
}

QString loginBuildDate(const DEV_INFO &record)
{
    // Unlike searchBuildDate, this does not check for a version; rowTextsFromLogin checks before
    // calling.
    return dateText(readLe32(record.deviceInfo, DEVINFO_OFF_BUILD_YEAR),
                    readLe32(record.deviceInfo, DEVINFO_OFF_BUILD_MONTH),
                    readLe32(record.deviceInfo, DEVINFO_OFF_BUILD_DAY));
}

QStringList rowTextsFromLogin(const TabPolicy &policy, int row, const DEV_INFO &record)
{
    QStringList texts(kColumnCount);
    texts[0] = QString::number(row + 1);
    // qstrnlen stops at the buffer end when the address text has no terminator.
    texts[1] = QString::fromLocal8Bit(record.szIpaddress,
                                      static_cast<int>(qstrnlen(record.szIpaddress, sizeof record.szIpaddress)));
    texts[policy.statusColumn] = QCoreApplication::translate("DeviceTable", "Login Success");
    texts[policy.cloudIdColumn] = readText(record.deviceInfo, DEVINFO_OFF_CLOUD_ID, DEVINFO_LEN_CLOUD_ID);
    const QString version = readText(record.deviceInfo, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION);
    if (!version.isEmpty()) {
        texts[policy.versionColumn] = version;
        texts[policy.buildDateColumn] = loginBuildDate(record);
    }
    if (policy.portColumn >= 0)
        texts[policy.portColumn] = QString::number(record.nPort & 0xFFFF);
    if (policy.macColumn >= 0)
        texts[policy.macColumn] = readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC);
    if (policy.devTypeColumn >= 0)
        texts[policy.devTypeColumn] = tableText(loginDeviceTypeName(readLe32(record.deviceInfo, DEVINFO_OFF_DEV_TYPE)));
    if (policy.gatewayColumn >= 0)
        texts[policy.gatewayColumn] = dottedAt(record.netBlock, NET_OFF_GATEWAY);
    return texts;
}

} // namespace quillon::device
