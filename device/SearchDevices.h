#pragma once

// LAN search: the SDK call, the MAC de-duplication and the table order, and what a search
// record puts into a table row. GUI-free, so quillonctl lists devices exactly as the tabs do.

#include "device/DevInfo.h"
#include "device/RowAccess.h"
#include "device/TabPolicy.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quillon::device {

// Runs one SdkSearchDevice (at most SDK_SEARCH_MAX_RECORDS records, waiting at most waitMs)
// and returns the records in table order (orderSearchRecords). Empty on failure; ok (when
// given) tells a failed search from an empty LAN.
std::vector<SDK_CONFIG_NET_COMMON_V2> searchDevices(int waitMs, bool *ok = nullptr);

// Keeps one record per MAC text (the later one; records without a MAC are dropped), then
// orders them by p1*255^3 + p2*255^2 + p3*255 + p4 over the IP bytes. Records with equal keys
// (10.0.0.255 and 10.0.1.0) are all kept, in MAC order.
std::vector<SDK_CONFIG_NET_COMMON_V2> orderSearchRecords(const std::vector<SDK_CONFIG_NET_COMMON_V2> &records);

// The cloud ID derived from a MAC text: MD5 of (MAC as a number + 5) in 12 lower-case hex
// digits; bytes 4..11 of the digest as 16 lower-case hex digits.
QString cloudIdFromMac(const QString &mac);

// Typed reads of a search record.
QString searchIp(const SDK_CONFIG_NET_COMMON_V2 &record);
QString searchGateway(const SDK_CONFIG_NET_COMMON_V2 &record);
QString searchMac(const SDK_CONFIG_NET_COMMON_V2 &record);
QString searchHostName(const SDK_CONFIG_NET_COMMON_V2 &record);
int searchPort(const SDK_CONFIG_NET_COMMON_V2 &record);
int searchDeviceType(const SDK_CONFIG_NET_COMMON_V2 &record);
QString searchVersion(const SDK_CONFIG_NET_COMMON_V2 &record);
// "%04d-%02d-%02d", empty when the record has no version text.
QString searchBuildDate(const SDK_CONFIG_NET_COMMON_V2 &record);
// The record's own cloud ID (first 32 characters), or the one derived from its MAC.
QString searchCloudId(const SDK_CONFIG_NET_COMMON_V2 &record);

// The row's record made from a search record: port, IP text, user "admin", no password, cloud
// ID and the network block (host name, addresses, the eight values, flag byte, MAC).
DEV_INFO recordFromSearch(const SDK_CONFIG_NET_COMMON_V2 &record);

// The eight cell texts of a row made from a search record in a tab (translated).
QStringList rowTextsFromSearch(const TabPolicy &policy, int row, const SDK_CONFIG_NET_COMMON_V2 &record);
// The eight cell texts of a row added through a login (translated); status "Login Success".
QStringList rowTextsFromLogin(const TabPolicy &policy, int row, const DEV_INFO &record);

// The row's device answered a later search (known by its MAC), perhaps at another address: the
// row's address, port and cells follow the search, so the next login reaches the device where
// it is now. Its user, password and the rest of its record stay.
void followSearchRecord(RowAccess &rows, const TabPolicy &policy, int row, const SDK_CONFIG_NET_COMMON_V2 &found);

// "%04d-%02d-%02d" from a login's device information block.
QString loginBuildDate(const DEV_INFO &record);

} // namespace quillon::device
