// The per-device steps against the simulated LAN: the IP change and the configuration import.

#include "SimLan.h"
#include "tests/support/RecordingRows.h"

#include "device/ConfigImport.h"
#include "device/IpChange.h"
#include "device/SearchDevices.h"
#include "device/SeenDevices.h"

#include <QTest>

#include <sys/stat.h>

using namespace quillon::device;
using quillon::TabKind;

// Drives ModifyIP and ImportDevConfig against a simulated LAN built per test with SimLan,
// recording every cell text a step writes through RecordingRows. fillFromSearch loads one record
// per found device into the rows in table order. searchedIps searches again afterwards to see
// where the devices really answer. ModifyIP also passes by addresses remembered from earlier
// searches, so init forgets them. TabKind is registered here so it can serve as a data column.
Q_DECLARE_METATYPE(quillon::TabKind)

namespace {

// The rows of a search of the whole LAN, one record per row, in table order.
void fillFromSearch(RecordingRows &rows)
{
    const auto records = searchDevices(5000);
    for (size_t i = 0; i < records.size(); ++i) {
        DEV_INFO info = recordFromSearch(records[i]);
        // nIndex matches the row, so each record carries its own table position.
        info.nIndex = static_cast<int>(i);
        rows.setRecord(static_cast<int>(i), info);
    }
}

QStringList searchedIps()
{
    QStringList ips;
    for (const auto &record : searchDevices(5000))
        ips << searchIp(record);
    return ips;
}

QJsonObject behaviour(const char *member, int value)
{
    // Builds the "behaviour" member that SimLan::device merges into a fleet entry, so the
    // simulated device answers the named step with the given result.
    return QJsonObject{{"behaviour", QJsonObject{{member, value}}}};
}

} // namespace

class TestDeviceOps : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ipChangeArithmetic_data();
    void ipChangeArithmetic();
    void ipChangeSkipsHeldAddresses_data();
    void ipChangeSkipsHeldAddresses();
    void ipChangeKeepsAddressesSeenEarlier_data();
    void ipChangeKeepsAddressesSeenEarlier();
    void ipChangeFillsBlock();
    void ipChangeUnchangedPartIsNotSent();
    void ipChangeWithoutNetworkData();
    void ipChangeResults_data();
    void ipChangeResults();
    void ipChangeRestoreAndBadType();
    void ipChangeWithoutRecord();
    void configImport_data();
    void configImport();
};

// Without this, addresses seen in one test's LAN would be passed by in the next.
void TestDeviceOps::init()
{
    // Each test is a LAN of its own.
    forgetSeenDevices();
}

void TestDeviceOps::ipChangeArithmetic_data()
{
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("newIp");

    // The new last part is startIndex + row: 20 + 5 gives .25.
    QTest::newRow("start 20, row 0") << 20 << 0 << "192.168.1.20";
    QTest::newRow("start 20, row 5") << 20 << 5 << "192.168.1.25";
    // Parts wrap at 256: 250 + 10 = 260, and 260 - 256 = 4.
    QTest::newRow("start 250, row 10: 260 cut to 8 bits") << 250 << 10 << "192.168.1.4";
}

void TestDeviceOps::ipChangeArithmetic()
{
    QFETCH(int, startIndex);
    QFETCH(int, row);
    QFETCH(QString, newIp);

    // Eleven devices on one factory address, listed in MAC order.
    QJsonArray devices;
    for (int i = 0; i <= 10; ++i)
        devices.append(
            SimLan::device("192.168.1.10", QStringLiteral("00:12:41:a0:10:%1").arg(i, 2, 10, QLatin1Char('0'))));
    SimLan lan(devices);
    RecordingRows rows;
    fillFromSearch(rows);
    // Row 10 must hold a record for the largest data row to run.
    QVERIFY(rows.record(10));

    // Type 1 moves the row's device by the arithmetic, and a result of 1 means done.
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, row, 1, startIndex), 1);
    QCOMPARE(rows.text(row, 1), newIp);
    const DEV_INFO changed = *rows.record(row);
    QCOMPARE(QByteArray(changed.szIpaddress), newIp.toLatin1());
    // The last part before the change, 10, is kept; type 3 in ipChangeRestoreAndBadType puts it
    // back.
    QCOMPARE(changed.savedLastIpPart, 10);
    // The device answers at its new address from now on.
    QVERIFY(searchedIps().contains(newIp));
}

void TestDeviceOps::ipChangeSkipsHeldAddresses_data()
{
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QStringList>("newIps"); // rows 0, 1, 2 moved in this order

    // clang-format off
    QTest::newRow("found devices at .21 and .23 are passed by")
        << 20  << QStringList{"192.168.1.20", "192.168.1.22", "192.168.1.24"};
    // From 0, row 0 passes .0 and .1 and gets .2. Row 1 would get .1, then .2, which is taken, so
    // it gets .3. Row 2 likewise lands on .4.
    QTest::newRow("0 and the gateway are passed by, and so is an address given earlier")
        << 0   << QStringList{"192.168.1.2", "192.168.1.3", "192.168.1.4"};
    // Row 2 starts at 253 + 2 = 255, which is passed by. It then wraps to .0 and .1, both passed
    // by, and lands on .2.
    QTest::newRow("255 and 0 are passed by when the parts wrap")
        << 253 << QStringList{"192.168.1.253", "192.168.1.254", "192.168.1.2"};
    // clang-format on
}

// Three devices share the factory address; two others sit where the plain row arithmetic
// would put the second and third. After the run every address answers for one device only.
void TestDeviceOps::ipChangeSkipsHeldAddresses()
{
    QFETCH(int, startIndex);
    QFETCH(QStringList, newIps);

    SimLan lan(
        {SimLan::device("192.168.1.10", "00:12:41:a0:10:01"), SimLan::device("192.168.1.10", "00:12:41:a0:10:02"),
         SimLan::device("192.168.1.10", "00:12:41:a0:10:03"), SimLan::device("192.168.1.21", "00:12:41:a0:20:01"),
         SimLan::device("192.168.1.23", "00:12:41:a0:20:03")});
    RecordingRows rows;
    fillFromSearch(rows);
    // Rows are moved one at a time, so each later row sees the addresses the earlier ones took.
    // With start 20, row 1 meets the held .21 and gets .22, and row 2 meets .22 and .23 and gets
    // .24.
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(ModifyIP(rows, TabKind::Upgrade, row, 1, startIndex), 1);
        QCOMPARE(rows.text(row, 1), newIps.at(row));
    }
    QStringList ips = searchedIps();
    const int found = static_cast<int>(ips.size());
    ips.removeDuplicates();
    // removeDuplicates shrinking the list would mean two devices answer at one address.
    QCOMPARE(ips.size(), found);
}

void TestDeviceOps::ipChangeKeepsAddressesSeenEarlier_data()
{
    QTest::addColumn<QJsonObject>("upgradedLater"); // the upgraded device at the second search
    QTest::addColumn<QStringList>("newIps");        // rows 0 and 1 moved in this order

    // clang-format off
    QTest::newRow("rebooting, missed by the search: its address stays its own")
        << QJsonObject{{"behaviour", QJsonObject{{"offline", true}}}} << QStringList{"192.168.1.20", "192.168.1.22"};
    // Once the upgraded device is found at .30, .21 is no longer held, so row 1 gets the plain 20
    // + 1.
    QTest::newRow("found at another address since: the old one is free")
        << QJsonObject{{"ip", "192.168.1.30"}} << QStringList{"192.168.1.20", "192.168.1.21"};
    // clang-format on
}

// One device at .21 was upgraded and reboots while the operator searches again; then two
// devices on the factory address are moved. No two devices may end up at one address.
void TestDeviceOps::ipChangeKeepsAddressesSeenEarlier()
{
    QFETCH(QJsonObject, upgradedLater);
    QFETCH(QStringList, newIps);

    const QString upgradedMac = QStringLiteral("00:12:41:a0:20:01");
    const QJsonObject onFactoryAddress[] = {SimLan::device("192.168.1.10", "00:12:41:a0:10:01"),
                                            SimLan::device("192.168.1.10", "00:12:41:a0:10:02")};
    {
        // The first LAN lives only inside this block; its search records .21 as seen before the
        // second LAN replaces it.
        SimLan before({SimLan::device("192.168.1.21", upgradedMac), onFactoryAddress[0], onFactoryAddress[1]});
        QCOMPARE(searchedIps(), QStringList({"192.168.1.10", "192.168.1.10", "192.168.1.21"}));
    }
    // In the offline case no device answers at .21, yet the address is held from the first search,
    // so row 1 moves on to .22.
    SimLan lan({SimLan::device("192.168.1.21", upgradedMac, upgradedLater), onFactoryAddress[0], onFactoryAddress[1]});
    RecordingRows rows;
    fillFromSearch(rows);
    for (int row = 0; row < 2; ++row) {
        // Confirms, by the MAC in each record's network block, that rows 0 and 1 are the
        // factory-address devices before they are moved.
        QCOMPARE(readText(rows.record(row)->netBlock, NET_OFF_MAC, NET_LEN_MAC),
                 onFactoryAddress[row].value(QLatin1String("mac")).toString());
        QCOMPARE(ModifyIP(rows, TabKind::Upgrade, row, 1, 20), 1);
        QCOMPARE(rows.text(row, 1), newIps.at(row));
    }
}

void TestDeviceOps::ipChangeFillsBlock()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01")});
    RecordingRows rows;
    fillFromSearch(rows);
    QCOMPARE(ModifyIP(rows, TabKind::Logo, 0, 1, 20), 1);
    const DEV_INFO changed = *rows.record(0);
    // The change flag, read as a little-endian 32-bit value, is 1 once the block has been prepared
    // for sending.
    QCOMPARE(readLe32(changed.netBlock, NET_OFF_CHANGE_FLAG), 1);
    // The PC MAC the tests run with (QUILLON_PC_MAC), no terminator of its own.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(changed.netBlock + NET_OFF_PC_MAC), 17),
             QByteArray("00:1A:2B:3C:4D:5E"));
    // Only the last address part changes, to startIndex + row = 20.
    QCOMPARE(changed.netBlock[NET_OFF_IP + 3], 20);
    // Subnet, mask and gateway stay.
    QCOMPARE(changed.netBlock[NET_OFF_IP + 2], 1);
    QCOMPARE(readText(changed.netBlock, NET_OFF_MAC, NET_LEN_MAC), QStringLiteral("00:12:41:a0:10:01"));
}

void TestDeviceOps::ipChangeUnchangedPartIsNotSent()
{
    // A device that would refuse shows that it was never asked.
    SimLan lan({SimLan::device("192.168.1.20", "00:12:41:a0:10:01", behaviour("ipChange", SDK_ERR_NEED_REBOOT))});
    RecordingRows rows;
    fillFromSearch(rows);
    // The target .20 equals the current address, so ModifyIP returns 1 without writing a cell.
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 0, 1, 20), 1);
    QVERIFY(rows.writes(0).isEmpty());
    // savedLastIpPart is set even so, here to the unchanged 20.
    QCOMPARE(rows.record(0)->savedLastIpPart, 20);
    // The change flag stays 0, since no block was prepared.
    QCOMPARE(readLe32(rows.record(0)->netBlock, NET_OFF_CHANGE_FLAG), 0);
}

void TestDeviceOps::ipChangeWithoutNetworkData()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01")});
    RecordingRows rows;
    // This record has only an address text and the first address byte, with no MAC or other
    // network data from a search.
    DEV_INFO empty;
    writeText(empty.szIpaddress, sizeof empty.szIpaddress, "192.168.1.10");
    empty.netBlock[NET_OFF_IP] = 192;
    rows.setRecord(0, empty);
    // ModifyIP returns 0 for such a record and leaves the device where it was, as the later search
    // shows.
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 0, 1, 20), 0);
    QVERIFY(rows.writes(0).isEmpty());
    QCOMPARE(searchedIps(), QStringList{"192.168.1.10"});
}

void TestDeviceOps::ipChangeResults_data()
{
    QTest::addColumn<TabKind>("tab");
    QTest::addColumn<int>("deviceResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("textColumn");
    QTest::addColumn<QString>("text");

    // Success writes the new address into column 1 and returns 1.
    QTest::newRow("done with 0") << TabKind::Upgrade << 0 << 1 << 1 << "192.168.1.20";
    // SDK_ERR_TIMEOUT counts as done as well.
    QTest::newRow("timeout taken as done") << TabKind::Upgrade << int(SDK_ERR_TIMEOUT) << 1 << 1 << "192.168.1.20";
    // Failures return -1 and write a status text instead: column 3 on the Upgrade and Logo tabs,
    // column 2 on the Oemid tab.
    QTest::newRow("need reboot, upgrade tab")
        << TabKind::Upgrade << int(SDK_ERR_NEED_REBOOT) << -1 << 3 << "Need Reboot";
    QTest::newRow("need reboot, OEMID tab") << TabKind::Oemid << int(SDK_ERR_NEED_REBOOT) << -1 << 2 << "Need Reboot";
    // The refusal text also depends on the tab: "Set Ip Fail" on Logo, "change IP failed" on
    // Oemid.
    QTest::newRow("refused, logo tab") << TabKind::Logo << int(SDK_ERR_ILLEGAL_PARAM) << -1 << 3 << "Set Ip Fail";
    QTest::newRow("refused, OEMID tab") << TabKind::Oemid << int(SDK_ERR_ILLEGAL_PARAM) << -1 << 2
                                        << "change IP failed";
}

void TestDeviceOps::ipChangeResults()
{
    QFETCH(TabKind, tab);
    QFETCH(int, deviceResult);
    QFETCH(int, result);
    QFETCH(int, textColumn);
    QFETCH(QString, text);

    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01", behaviour("ipChange", deviceResult))});
    RecordingRows rows;
    fillFromSearch(rows);
    QCOMPARE(ModifyIP(rows, tab, 0, 1, 20), result);
    // Each outcome writes exactly one cell.
    QCOMPARE(rows.writes(0).size(), 1);
    QCOMPARE(rows.writes(0).constFirst().column, textColumn);
    QCOMPARE(rows.writes(0).constFirst().text, text);
    // A refused change leaves the record on the address the device still has.
    const QByteArray expectedIp = result == 1 ? QByteArray("192.168.1.20") : QByteArray("192.168.1.10");
    QCOMPARE(QByteArray(rows.record(0)->szIpaddress), expectedIp);
    // The last byte of the block's address follows the record: 20 after success, 10 after a
    // refusal.
    QCOMPARE(int(rows.record(0)->netBlock[NET_OFF_IP + 3]), int(expectedIp.endsWith("20") ? 20 : 10));
}

void TestDeviceOps::ipChangeRestoreAndBadType()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01")});
    RecordingRows rows;
    fillFromSearch(rows);
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 0, 1, 20), 1);
    // Type 3 puts back the saved last part, 10, and both the row and a new search show it.
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 0, 3, 20), 1);
    QCOMPARE(rows.text(0, 1), QStringLiteral("192.168.1.10"));
    QCOMPARE(searchedIps(), QStringList{"192.168.1.10"});
    // Types 4 and 0 give 0.
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 0, 4, 20), 0);
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 0, 0, 20), 0);
}

void TestDeviceOps::ipChangeWithoutRecord()
{
    RecordingRows rows;
    // A row with no record gives 1 and writes nothing.
    QCOMPARE(ModifyIP(rows, TabKind::Upgrade, 7, 1, 20), 1);
    QVERIFY(rows.writes(7).isEmpty());
}

void TestDeviceOps::configImport_data()
{
    QTest::addColumn<int>("fileSize"); // -1: no file chosen, -2: a path that does not exist, -3: a FIFO
    QTest::addColumn<int>("deviceResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text"); // empty: the status cell is not written

    QTest::newRow("no file chosen") << -1 << 0 << 0 << "";
    // A path that cannot be opened gives -1 and writes no status.
    QTest::newRow("file cannot be opened") << -2 << 0 << -1 << "";
    // A FIFO gets -1 and a "not a regular file" status.
    QTest::newRow("FIFO named like a configuration") << -3 << 0 << -1 << "ImportConfigFailed: not a regular file";
    // An empty file gives 0 with no status, the same as choosing no file.
    QTest::newRow("empty file") << 0 << 0 << 0 << "";
    QTest::newRow("accepted") << 100 << 0 << 0 << "ImportConfigSuccess";
    // SDK_ERR_NEED_REBOOT is passed back as the result, yet the status reads as success.
    QTest::newRow("needs a reboot counts as success")
        << 100 << int(SDK_ERR_NEED_REBOOT) << int(SDK_ERR_NEED_REBOOT) << "ImportConfigSuccess";
    QTest::newRow("refused") << 100 << int(SDK_ERR_ILLEGAL_PARAM) << int(SDK_ERR_ILLEGAL_PARAM) << "ImportConfigFailed";
    // 131072 bytes is 128 * 1024, the largest size accepted.
    QTest::newRow("exactly 128 KiB") << 131072 << 0 << 0 << "ImportConfigSuccess";
    // A device that would accept it shows that nothing was sent.
    QTest::newRow("one byte over 128 KiB is refused whole")
        << 131073 << 0 << -1 << "ImportConfigFailed: file larger than 128 KiB";
}

void TestDeviceOps::configImport()
{
    QFETCH(int, fileSize);
    QFETCH(int, deviceResult);
    QFETCH(int, result);
    QFETCH(QString, text);

    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01", behaviour("configImport", deviceResult))});
    QString path;
    if (fileSize == -2) {
        path = lan.path(QStringLiteral("missing.cfg"));
    } else if (fileSize == -3) {
        path = lan.path(QStringLiteral("pipe.cfg"));
        // Makes a named pipe readable and writable by its owner only; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (fileSize >= 0) {
        path = lan.path(QStringLiteral("device.cfg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(fileSize, 'x'));
    }
    unsigned char info[DEVICE_INFO_SIZE] = {};
    int32_t error = 0;
    // Logs into the simulated device at its factory address on port 34567 as admin. The handle
    // must be positive, and otherwise the error code is printed.
    const int32_t handle = SdkLogin("192.168.1.10", 34567, "admin", "", info, 1, &error);
    QVERIFY2(handle > 0, qPrintable(QString::number(error)));

    RecordingRows rows;
    // The status text goes to row 4, column 3, and the handle names the device the configuration
    // is sent to.
    QCOMPARE(ImportDevConfig(rows, path, handle, 4), result);
    if (text.isEmpty()) {
        QVERIFY(rows.writes(4).isEmpty());
    } else {
        QCOMPARE(rows.writes(4).size(), 1);
        QCOMPARE(rows.writes(4).constFirst().column, 3);
        QCOMPARE(rows.writes(4).constFirst().text, text);
    }
    // Logs out for every data row, matching the login above.
    SdkLogout(handle);
}

QTEST_GUILESS_MAIN(TestDeviceOps)
#include "tst_device_ops.moc"
