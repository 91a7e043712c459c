// Search record order and de-duplication, the cloud ID, the row texts per tab and the login
// error texts: the parts of the device table that need no device.

#include "device/LoginErrors.h"
#include "device/SearchDevices.h"
#include "device/TabPolicy.h"

#include "Vantry.h"

#include <QCryptographicHash>
#include <QTest>

#include <cstring>

using namespace quillon::device;

namespace {

SDK_CONFIG_NET_COMMON_V2 searchRecord(const char *ip, const char *mac, const char *version = "V1.0", int type = 1,
                                      const char *cloudId = "")
{
    SDK_CONFIG_NET_COMMON_V2 record{};
    const QStringList parts = QString::fromLatin1(ip).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        record.bytes[SEARCH_OFF_IP + i] = static_cast<unsigned char>(parts.value(i).toInt());
    const unsigned char gateway[4] = {10, 0, 0, 1};
    std::memcpy(record.bytes + SEARCH_OFF_GATEWAY, gateway, 4);
    // MAC and version copy at most one byte less than their fields, so each field's last byte
    // keeps its zero terminator. An empty MAC leaves the whole field zero, which
    // recordWithoutMacIsDropped relies on.
    std::strncpy(reinterpret_cast<char *>(record.bytes + SEARCH_OFF_MAC), mac, SEARCH_LEN_MAC - 1);
    std::strncpy(reinterpret_cast<char *>(record.bytes + SEARCH_OFF_VERSION), version, SEARCH_LEN_VERSION - 1);
    // The cloud ID may fill its whole field with no terminator. With the default empty text the
    // field stays zero, and the cloud ID is then derived from the MAC, as rowTextsPerTab expects.
    std::strncpy(reinterpret_cast<char *>(record.bytes + SEARCH_OFF_CLOUD_ID), cloudId, SEARCH_LEN_CLOUD_ID);
    writeLe32(record.bytes, SEARCH_OFF_TCP_PORT, 34567);
    writeLe32(record.bytes, SEARCH_OFF_DEV_TYPE, type);
    writeLe32(record.bytes, SEARCH_OFF_BUILD_YEAR, 2021);
    writeLe32(record.bytes, SEARCH_OFF_BUILD_MONTH, 3);
    writeLe32(record.bytes, SEARCH_OFF_BUILD_DAY, 9);
    return record;
}

// Maps records to their IP texts through searchIp, so an order can be compared as one string list.
QStringList ips(const std::vector<SDK_CONFIG_NET_COMMON_V2> &records)
{
    QStringList list;
    for (const auto &record : records)
        list << searchIp(record);
    return list;
}

} // namespace

// Tests of plain functions over search records, type numbers and error codes. Each _data slot
// supplies the rows for the slot of the same name without the suffix.
class TestDeviceSearch : public QObject
{
    Q_OBJECT

private slots:
    void orderIsBase255ByAddress();
    void sameMacKeepsTheLaterReply();
    void recordWithoutMacIsDropped();
    void cloudIdFromMac_data();
    void cloudIdFromMac();
    void ownCloudIdIsCutTo32();
    void rowTextsPerTab_data();
    void rowTextsPerTab();
    void noVersionLeavesVersionAndDateEmpty();
    void recordFromSearchFillsNetworkBlock();
    void loginErrorTexts_data();
    void loginErrorTexts();
    void deviceTypeNames();
};

void TestDeviceSearch::orderIsBase255ByAddress()
{
    // 10.0.0.255 and 10.0.1.0 share the key 10*255^3 + 255; both stay, in MAC order. Base 255
    // is not monotonic in the address: 9.255.255.255 has the key 10*255^3 + 255^2 + 255 and
    // sorts after 10.0.1.1.
    const std::vector<SDK_CONFIG_NET_COMMON_V2> records = {
        searchRecord("10.0.1.1", "00:00:00:00:00:04"),      searchRecord("10.0.1.0", "00:00:00:00:00:01"),
        searchRecord("10.0.0.255", "00:00:00:00:00:02"),    searchRecord("10.0.0.254", "00:00:00:00:00:03"),
        searchRecord("9.255.255.255", "00:00:00:00:00:05"),
    };
    QCOMPARE(ips(orderSearchRecords(records)),
             (QStringList{"10.0.0.254", "10.0.1.0", "10.0.0.255", "10.0.1.1", "9.255.255.255"}));
}

void TestDeviceSearch::sameMacKeepsTheLaterReply()
{
    // Two replies carry MAC 00:12:34:56:78:9a. Only the third, later one survives, and it then
    // sorts by its own address after 192.168.1.11.
    const std::vector<SDK_CONFIG_NET_COMMON_V2> records = {
        searchRecord("192.168.1.10", "00:12:34:56:78:9a", "V1"),
        searchRecord("192.168.1.11", "00:12:34:56:78:9b", "V1"),
        searchRecord("192.168.1.12", "00:12:34:56:78:9a", "V2"),
    };
    const auto ordered = orderSearchRecords(records);
    QCOMPARE(ips(ordered), (QStringList{"192.168.1.11", "192.168.1.12"}));
    // The version V2 shows that the kept record is the later reply itself, not the earlier one
    // moved to the later address.
    QCOMPARE(searchVersion(ordered[1]), QStringLiteral("V2"));
}

void TestDeviceSearch::recordWithoutMacIsDropped()
{
    // An all-zero MAC field removes the record, while any non-empty MAC text, even one as short as
    // "aa", keeps it.
    const auto ordered = orderSearchRecords({searchRecord("192.168.1.10", ""), searchRecord("192.168.1.9", "aa")});
    QCOMPARE(ips(ordered), QStringList{"192.168.1.9"});
}

// Each digits value is the MAC without colons in lower case, read as a 48-bit number, raised by 5
// and written back as 12 hex digits. For example, 9a+5 gives 9f and fe+5 carries to 103.
// ff:ff:ff:ff:ff:ff+5 wraps to 000000000004 rather than growing to 13 digits.
void TestDeviceSearch::cloudIdFromMac_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("digits"); // the 12 hex digits that are hashed

    QTest::newRow("plus five carries into the next digit") << "00:12:34:56:78:9a"
                                                           << "00123456789f";
    QTest::newRow("upper case MAC") << "00:12:34:56:78:9A"
                                    << "00123456789f";
    QTest::newRow("carry over a byte") << "00:00:00:00:00:fe"
                                       << "000000000103";
    QTest::newRow("stays 12 digits at the top") << "ff:ff:ff:ff:ff:ff"
                                                << "000000000004";
}

void TestDeviceSearch::cloudIdFromMac()
{
    QFETCH(QString, mac);
    QFETCH(QString, digits);
    // The expected ID is bytes 4 to 11 of the MD5 of the digit text, hex-encoded; 8 bytes give the
    // 16 characters checked below.
    const QByteArray digest = QCryptographicHash::hash(digits.toLatin1(), QCryptographicHash::Md5);
    const QString expected = QString::fromLatin1(digest.mid(4, 8).toHex());
    QCOMPARE(quillon::device::cloudIdFromMac(mac), expected);
    QCOMPARE(expected.size(), 16);
}

void TestDeviceSearch::ownCloudIdIsCutTo32()
{
    SDK_CONFIG_NET_COMMON_V2 record = searchRecord("192.168.1.10", "00:12:34:56:78:9a");
    // A full 32-byte field has no terminator; the text stops at the field's end.
    std::memset(record.bytes + SEARCH_OFF_CLOUD_ID, 'c', SEARCH_LEN_CLOUD_ID);
    // The field is filled with SEARCH_LEN_CLOUD_ID bytes and 32 characters come back, so the read
    // is bounded by the field rather than by a terminator.
    QCOMPARE(searchCloudId(record), QString(32, QLatin1Char('c')));
    const SDK_CONFIG_NET_COMMON_V2 own = searchRecord("192.168.1.10", "00:12:34:56:78:9a", "V1", 1, "abc123");
    // A cloud ID of the device's own takes the place of the one derived from the MAC.
    QCOMPARE(searchCloudId(own), QStringLiteral("abc123"));
}

// Each row lists the eight column texts. Column 0 is the record's index plus one, so index 2 gives
// "3", and column 1 is the IP. The rest depend on the tab, and column 3 is empty straight after a
// search.
void TestDeviceSearch::rowTextsPerTab_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");

    const QString cloud = quillon::device::cloudIdFromMac(QStringLiteral("00:12:34:56:78:9a"));
    QTest::newRow("upgrade: port, status, MAC, cloud, version, date")
        << int(quillon::TabKind::Upgrade)
        << QStringList{"3", "192.168.1.10", "34567", "", "00:12:34:56:78:9a", cloud, "V1.0", "2021-03-09"};
    QTest::newRow("logo: type name and gateway")
        << int(quillon::TabKind::Logo)
        << QStringList{"3", "192.168.1.10", "NVR", "", "10.0.0.1", cloud, "V1.0", "2021-03-09"};
    QTest::newRow("oemid: MAC, version, date, cloud at the end")
        << int(quillon::TabKind::Oemid)
        << QStringList{"3", "192.168.1.10", "", "", "00:12:34:56:78:9a", "V1.0", "2021-03-09", cloud};
}

void TestDeviceSearch::rowTextsPerTab()
{
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    // searchDeviceTypeName names type 4 NVR, which the logo row shows. The index 2 passed below
    // becomes the "3" in column 0.
    const auto record = searchRecord("192.168.1.10", "00:12:34:56:78:9a", "V1.0", 4);
    QCOMPARE(rowTextsFromSearch(tabPolicy(static_cast<quillon::TabKind>(kind)), 2, record), texts);
}

void TestDeviceSearch::noVersionLeavesVersionAndDateEmpty()
{
    const auto record = searchRecord("192.168.1.10", "00:12:34:56:78:9a", "");
    // searchRecord still sets the build year, month and day, so the empty date in column 7 comes
    // from the missing version alone.
    const QStringList texts = rowTextsFromSearch(tabPolicy(quillon::TabKind::Upgrade), 0, record);
    QCOMPARE(texts[6], QString());
    QCOMPARE(texts[7], QString());
}

void TestDeviceSearch::recordFromSearchFillsNetworkBlock()
{
    auto search = searchRecord("192.168.1.10", "00:12:34:56:78:9a");
    std::strcpy(reinterpret_cast<char *>(search.bytes + SEARCH_OFF_HOSTNAME), "NVR-1");
    search.bytes[SEARCH_OFF_MASK] = 255;
    search.bytes[SEARCH_OFF_FLAG] = 7;
    // The search record becomes a login record: the IP text, user admin, an empty password and the
    // search's TCP port. It also gets a network block copied field by field from the search bytes.
    const DEV_INFO info = recordFromSearch(search);
    QCOMPARE(QByteArray(info.szIpaddress), QByteArray("192.168.1.10"));
    QCOMPARE(QByteArray(info.szUserName), QByteArray("admin"));
    QCOMPARE(QByteArray(info.szPsw), QByteArray());
    QCOMPARE(info.nPort, 34567);
    QCOMPARE(readText(info.netBlock, NET_OFF_HOSTNAME, 64), QStringLiteral("NVR-1"));
    // Byte 3 of the IP is the last part of 192.168.1.10. Only the first mask and gateway bytes are
    // checked, since the mask was set in its first byte alone.
    QCOMPARE(info.netBlock[NET_OFF_IP + 3], 10);
    QCOMPARE(info.netBlock[NET_OFF_MASK], 255);
    QCOMPARE(info.netBlock[NET_OFF_GATEWAY], 10);
    QCOMPARE(readLe32(info.netBlock, NET_OFF_TCP_PORT), 34567);
    QCOMPARE(info.netBlock[NET_OFF_FLAG], 7);
    QCOMPARE(readText(info.netBlock, NET_OFF_MAC, NET_LEN_MAC), QStringLiteral("00:12:34:56:78:9a"));
    // The search's cloud ID field is empty, so the record carries the ID derived from the MAC.
    QCOMPARE(QByteArray(info.cloudId), quillon::device::cloudIdFromMac(QStringLiteral("00:12:34:56:78:9a")).toLatin1());
    // The fields only the IP change writes stay zero.
    QCOMPARE(readLe32(info.netBlock, NET_OFF_CHANGE_FLAG), 0);
    QCOMPARE(info.netBlock[NET_OFF_PC_MAC], 0);
}

// Each code has a dialog text and a tab text. They differ only for -11305 and -11307, where the
// tab drops the final stop. -11306 sits between listed codes but falls to the unknown text like
// any unlisted code.
void TestDeviceSearch::loginErrorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("tab");

    QTest::newRow("0") << 0 << "Network is error"
                       << "Network is error";
    QTest::newRow("7") << 7 << "System is busying"
                       << "System is busying";
    QTest::newRow("-10005") << -10005 << "Login timeout"
                            << "Login timeout";
    QTest::newRow("-11301") << -11301 << "Password is error"
                            << "Password is error";
    QTest::newRow("-11302") << -11302 << "The user is not existed"
                            << "The user is not existed";
    QTest::newRow("-11303") << -11303 << "The user is locked"
                            << "The user is locked";
    QTest::newRow("-11304") << -11304 << "The user is in blacklist"
                            << "The user is in blacklist";
    QTest::newRow("-11305 loses its stop in the tab") << -11305 << "The user has logined."
                                                      << "The user has logined";
    QTest::newRow("-11306 is unknown") << -11306 << "Unknow Error"
                                       << "Unknow Error";
    QTest::newRow("-11307 loses its stop in the tab") << -11307 << "Cann't find the device."
                                                      << "Cann't find the device";
    QTest::newRow("any other") << 12345 << "Unknow Error"
                               << "Unknow Error";
}

void TestDeviceSearch::loginErrorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, dialog);
    QFETCH(QString, tab);
    QCOMPARE(loginErrorText(code, LoginTextForm::Dialog), dialog);
    QCOMPARE(loginErrorText(code, LoginTextForm::Tab), tab);
}

void TestDeviceSearch::deviceTypeNames()
{
    // The search and login tables name the same type differently; for example, type 2 is DVR after
    // a search but IPC after a login. Types 0 to 6 are checked.
    const QStringList search = {"IPC", "DVR", "DVR", "IPC", "NVR", "IPC", "DVR"};
    const QStringList login = {"DVR", "NVR", "IPC", "DVR", "DVR", "DVR", "DVR"};
    for (int type = 0; type <= 6; ++type) {
        QCOMPARE(QString::fromLatin1(searchDeviceTypeName(type)), search[type]);
        QCOMPARE(QString::fromLatin1(loginDeviceTypeName(type)), login[type]);
        // isIpcSearchType follows the search table only, which makes types 0, 3 and 5 IPC.
        QCOMPARE(isIpcSearchType(type), search[type] == QLatin1String("IPC"));
    }
}

// The guiless main runs these tests with a core application and no widgets.
QTEST_GUILESS_MAIN(TestDeviceSearch)
#include "tst_device_search.moc"
