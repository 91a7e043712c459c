// The simulated SDK's contract, through the C interface only: search records, login results,
// handles, configuration records, the IP change, JSON configurations and fleet file faults.
#include "SimFixture.h"

#include "oemid/cipher/OemidCipher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace simtest;

namespace {

// Device A carries a value in every field so that each lands at its own offset.
QJsonArray contractFleet()
{
    return QJsonArray{
        fastDevice("10.1.0.5", "00:12:41:00:00:01",
                   {{"hostName", "Rack-A"},
                    {"mask", "255.255.0.0"},
                    {"gateway", "10.1.0.1"},
                    {"cloudId", "a1b2c3d4e5f60718"},
                    {"type", 4},
                    {"softwareVersion", "V5.00.R02.TEST"},
                    {"buildDate", "2020-01-13"},
                    {"hardwareVersion", "V1.2"},
                    {"hardware", "HW-A"},
                    {"vendor", "VendA"},
                    {"users", QJsonObject{{"admin", ""}, {"guest", "pw"}}},
                    {"lockedUsers", QJsonArray{"locked"}},
                    {"blacklistedUsers", QJsonArray{"banned"}},
                    {"oemid", "OEM1"},
                    {"logoStart", "0x349E0000"},
                    {"logoEnd", 882900992},
                    {"fsType", "squashfs"},
                    {"appLinkIos", 1}}),
        fastDevice(
            "10.1.0.6", "00:12:41:00:00:02",
            {{"port", 8000}, {"oemid", false}, {"h265x", false}, {"behaviour", QJsonObject{{"answersTwice", true}}}}),
        fastDevice("10.1.0.7", "00:12:41:00:00:03", {{"behaviour", QJsonObject{{"offline", true}}}}),
        fastDevice("10.1.0.8", "00:12:41:00:00:04", {{"behaviour", QJsonObject{{"loginError", -11305}}}}),
        fastDevice("10.1.0.9", "00:12:41:00:00:05", {{"behaviour", QJsonObject{{"configImport", -11401}}}}),
        fastDevice("10.1.0.10", "00:12:41:00:00:06",
                   {{"behaviour", QJsonObject{{"ipChange", -11401}, {"configImport", -5}}}}),
        fastDevice("10.1.0.11", "00:12:41:00:00:07", {{"behaviour", QJsonObject{{"ipChange", -10005}}}}),
        fastDevice("10.1.0.12", "00:12:41:00:00:08", {{"behaviour", QJsonObject{{"ipChange", -99}}}}),
        fastDevice("10.1.0.13", "00:12:41:00:00:09", {{"behaviour", QJsonObject{{"ipChange", 1}, {"loginError", 0}}}}),
    };
}

// What the program derives for a device without a cloud ID: MAC + 5, 12 hex digits, MD5,
// bytes 4..11 in hex.
QString serialFromMac(const QString &mac)
{
    QString hex = mac;
    hex.remove(':');
    const QString text = QStringLiteral("%1").arg(hex.toULongLong(nullptr, 16) + 5, 12, 16, QChar('0'));
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).mid(4, 8).toHex());
}

// The ProducerInfo write document exactly as the program builds it.
QByteArray producerWrite(const QString &serial, const QByteArray &plain)
{
    QByteArray padded = plain;
    padded.resize((plain.size() + 7) / 8 * 8, '\0');
    unsigned char key[8];
    quillon::cipher::makeDeviceKey(serial.toStdString(), key);
    QByteArray cipher(padded.size(), '\0');
    quillon::cipher::desEncrypt(reinterpret_cast<unsigned char *>(cipher.data()),
                                reinterpret_cast<const unsigned char *>(padded.constData()),
                                static_cast<std::size_t>(padded.size()), key, 8);
    const std::string base64 = quillon::cipher::base64Encode(
        reinterpret_cast<const unsigned char *>(cipher.constData()), static_cast<std::size_t>(cipher.size()));
    return "{\"Data\":\"" + QByteArray::fromStdString(base64) + "\"}\n";
}

QJsonObject readJson(int32_t handle, const char *name, int command, int32_t *result)
{
    QByteArray reply(10240, '\0');
    uint32_t length = 0;
    *result = H264_DVR_GetDevConfig_JsonV2(handle, name, command, -1, reply.data(), 10240, &length, 1000);
    if (*result <= 0)
        return {};
    return QJsonDocument::fromJson(reply.left(static_cast<int>(length))).object();
}

// Sends what the library prints on standard error into a file while it lives.
class StderrCapture
{
public:
    explicit StderrCapture(const QString &path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { text(); }
    QString text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    QString m_path;
    int m_saved = -1;
};

} // namespace

class TestSimContract : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void notInitialised();
    void searchRecordsByteByByte();
    void searchHonoursBufferSize();
    void login_data();
    void login();
    void loginBlock();
    void handlesAfterLogout();
    void lastErrorIsPerThread();
    void configRecords_data();
    void configRecords();
    void configImport_data();
    void configImport();
    void ipChange_data();
    void ipChange();
    void producerInfoRead_data();
    void producerInfoRead();
    void producerInfoWrite_data();
    void producerInfoWrite();
    void showH265x();
    void malformedFleet_data();
    void malformedFleet();
    void malformedStateEmptiesTheLan_data();
    void malformedStateEmptiesTheLan();
    void stateFifoIsRefused();
    void fleetReloadsOnlyWhenCountReturnsToZero();
    void demoFleet();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSimContract::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    useFleet(*m_dir, fleetJson(contractFleet()));
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(20, 1);
}

void TestSimContract::cleanup()
{
    SdkCleanup();
}

void TestSimContract::notInitialised()
{
    SdkCleanup();
    QByteArray buffer(SDK_SEARCH_RECORD_SIZE, '\0');
    int32_t filled = 7;
    QCOMPARE(SdkSearchDevice(buffer.data(), SDK_SEARCH_RECORD_SIZE, &filled, 10), 0);
    QCOMPARE(filled, 0);
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_SDK_NOT_INIT));
    SdkInit(nullptr, nullptr);
}

void TestSimContract::searchRecordsByteByByte()
{
    const QList<QByteArray> records = search(50);
    // Online devices in fleet order, the one that answers twice twice, the offline one not.
    QStringList macs;
    for (const QByteArray &r : records)
        macs << textAt(r, SEARCH_OFF_MAC, SEARCH_LEN_MAC);
    QCOMPARE(macs, QStringList({"00:12:41:00:00:01", "00:12:41:00:00:02", "00:12:41:00:00:02", "00:12:41:00:00:04",
                                "00:12:41:00:00:05", "00:12:41:00:00:06", "00:12:41:00:00:07", "00:12:41:00:00:08",
                                "00:12:41:00:00:09"}));
    QCOMPARE(records[1], records[2]);

    QByteArray expected(SDK_SEARCH_RECORD_SIZE, '\0');
    auto *e = reinterpret_cast<unsigned char *>(expected.data());
    std::memcpy(e + SEARCH_OFF_HOSTNAME, "Rack-A", 6);
    const unsigned char ip[] = {10, 1, 0, 5, 255, 255, 0, 0, 10, 1, 0, 1};
    std::memcpy(e + SEARCH_OFF_IP, ip, sizeof ip);
    const int32_t values[8] = {80, 34567, 8443, 34568, 10, 1, 0, 0};
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<int32_t>(values[i], e + SEARCH_OFF_VALUES + 4 * i);
    std::memcpy(e + SEARCH_OFF_MAC, "00:12:41:00:00:01", 17);
    std::memcpy(e + SEARCH_OFF_CLOUD_ID, "a1b2c3d4e5f60718", 16);
    qToLittleEndian<int32_t>(4, e + SEARCH_OFF_DEV_TYPE);
    std::memcpy(e + SEARCH_OFF_VERSION, "V5.00.R02.TEST", 14);
    qToLittleEndian<int32_t>(2020, e + SEARCH_OFF_BUILD_YEAR);
    qToLittleEndian<int32_t>(1, e + SEARCH_OFF_BUILD_MONTH);
    qToLittleEndian<int32_t>(13, e + SEARCH_OFF_BUILD_DAY);
    for (int i = 0; i < SDK_SEARCH_RECORD_SIZE; ++i) {
        if (records[0][i] != expected[i])
            QFAIL(qPrintable(QStringLiteral("record byte %1: %2, expected %3")
                                 .arg(i)
                                 .arg(quint8(records[0][i]))
                                 .arg(quint8(expected[i]))));
    }

    // Defaults and an empty cloud ID on the second device.
    const QByteArray &b = records[1];
    QCOMPARE(textAt(b, SEARCH_OFF_HOSTNAME, SEARCH_LEN_HOSTNAME), QString("LocalHost"));
    QCOMPARE(ipAt(b, SEARCH_OFF_MASK), QString("255.255.255.0"));
    QCOMPARE(le32At(b, SEARCH_OFF_TCP_PORT), 8000);
    QCOMPARE(le32At(b, SEARCH_OFF_DEV_TYPE), 1);
    QVERIFY(QByteArray(b.constData() + SEARCH_OFF_CLOUD_ID, SEARCH_LEN_CLOUD_ID).count('\0') == SEARCH_LEN_CLOUD_ID);
}

void TestSimContract::searchHonoursBufferSize()
{
    QCOMPARE(search(50, 3).size(), 3);
    QByteArray small(SDK_SEARCH_RECORD_SIZE - 1, '\x7f');
    int32_t filled = -1;
    QVERIFY(SdkSearchDevice(small.data(), static_cast<int32_t>(small.size()), &filled, 50));
    QCOMPARE(filled, 0);
    QCOMPARE(small, QByteArray(SDK_SEARCH_RECORD_SIZE - 1, '\x7f'));
}

void TestSimContract::login_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("error"); // 1: success

    // clang-format off
    QTest::newRow("admin without password")   << "10.1.0.5"   << 34567 << "admin"  << ""      << 1;
    QTest::newRow("second account")           << "10.1.0.5"   << 34567 << "guest"  << "pw"    << 1;
    QTest::newRow("wrong password")           << "10.1.0.5"   << 34567 << "guest"  << "pw2"   << int(SDK_ERR_PASSWORD);
    QTest::newRow("unknown user")             << "10.1.0.5"   << 34567 << "nobody" << ""      << int(SDK_ERR_NO_USER);
    QTest::newRow("locked user")              << "10.1.0.5"   << 34567 << "locked" << ""      << int(SDK_ERR_USER_LOCKED);
    QTest::newRow("blacklisted user")         << "10.1.0.5"   << 34567 << "banned" << ""      << int(SDK_ERR_USER_BLACKLISTED);
    QTest::newRow("forced: already logged in")<< "10.1.0.8"   << 34567 << "admin"  << ""      << int(SDK_ERR_USER_LOGGED_IN);
    QTest::newRow("forced: network error")    << "10.1.0.13"  << 34567 << "admin"  << ""      << int(SDK_ERR_NETWORK);
    QTest::newRow("nobody at the address")    << "10.1.0.200" << 34567 << "admin"  << ""      << int(SDK_ERR_DEVICE_NOT_FOUND);
    QTest::newRow("offline device")           << "10.1.0.7"   << 34567 << "admin"  << ""      << int(SDK_ERR_DEVICE_NOT_FOUND);
    QTest::newRow("not an address")           << "10.1.0"     << 34567 << "admin"  << ""      << int(SDK_ERR_DEVICE_NOT_FOUND);
    QTest::newRow("port refused")             << "10.1.0.6"   << 34567 << "admin"  << ""      << int(SDK_ERR_NETWORK);
    QTest::newRow("own port")                 << "10.1.0.6"   << 8000  << "admin"  << ""      << 1;
    // clang-format on
}

void TestSimContract::login()
{
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, error);

    const Login l = simtest::login(ip.toLatin1().constData(), user.toLatin1().constData(),
                                   password.toLatin1().constData(), static_cast<uint16_t>(port));
    if (error == 1) {
        QVERIFY(l.handle > 0);
        QCOMPARE(l.error, 0);
        QCOMPARE(SdkLogout(l.handle), 1);
    } else {
        QCOMPARE(l.handle, 0);
        QCOMPARE(l.error, error);
        QCOMPARE(SdkGetLastError(), error);
    }
}

void TestSimContract::loginBlock()
{
    const Login a = simtest::login("10.1.0.5");
    QVERIFY(a.handle > 0);
    QCOMPARE(textAt(a.info, DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION), QString("V5.00.R02.TEST"));
    QCOMPARE(textAt(a.info, DEVINFO_OFF_HARDWARE_VERSION, DEVINFO_LEN_HARDWARE_VERSION), QString("V1.2"));
    QCOMPARE(le32At(a.info, DEVINFO_OFF_BUILD_YEAR), 2020);
    QCOMPARE(le32At(a.info, DEVINFO_OFF_BUILD_MONTH), 1);
    QCOMPARE(le32At(a.info, DEVINFO_OFF_BUILD_DAY), 13);
    QCOMPARE(textAt(a.info, DEVINFO_OFF_CLOUD_ID, DEVINFO_LEN_CLOUD_ID), QString("a1b2c3d4e5f60718"));
    QCOMPARE(le32At(a.info, DEVINFO_OFF_DEV_TYPE), 4);
    QCOMPARE(textAt(a.info, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE), QString("HW-A"));

    // Without a cloud ID the device reports the serial the program derives from its MAC.
    const Login e = simtest::login("10.1.0.9");
    QVERIFY(e.handle > 0);
    QCOMPARE(textAt(e.info, DEVINFO_OFF_CLOUD_ID, DEVINFO_LEN_CLOUD_ID), serialFromMac("00:12:41:00:00:05"));
    QVERIFY(a.handle != e.handle);
}

void TestSimContract::handlesAfterLogout()
{
    const Login first = simtest::login("10.1.0.5");
    const Login second = simtest::login("10.1.0.5");
    QVERIFY(first.handle > 0 && second.handle > 0 && first.handle != second.handle);
    QCOMPARE(SdkLogout(first.handle), 1);

    char block[UPGRADE_INFO_SIZE];
    uint32_t returned = 0;
    QCOMPARE(SdkGetDevConfig(first.handle, SDK_CMD_UPGRADE_INFO, -1, block, sizeof block, &returned, 1000),
             int32_t(SDK_ERR_INVALID_HANDLE));
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_INVALID_HANDLE));
    QCOMPARE(SdkSetDevConfig(first.handle, SDK_CMD_CONFIG_IMPORT, -1, "cfg", 3, 1000), int32_t(SDK_ERR_INVALID_HANDLE));
    int32_t result = 0;
    readJson(first.handle, "ProducerInfo", SDK_CMD_PRODUCER_GET, &result);
    QVERIFY(result <= 0);
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_INVALID_HANDLE));
    QCOMPARE(SdkUpgrade(first.handle, "/dev/null", 0, nullptr, nullptr), 0);
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_INVALID_HANDLE));
    QVERIFY(SdkLogout(first.handle) < 0);
    QCOMPARE(SdkGetDevConfig(0, SDK_CMD_UPGRADE_INFO, -1, block, sizeof block, &returned, 1000),
             int32_t(SDK_ERR_INVALID_HANDLE));

    // The other session is untouched.
    QCOMPARE(SdkGetDevConfig(second.handle, SDK_CMD_UPGRADE_INFO, -1, block, sizeof block, &returned, 1000), 1);
    QCOMPARE(returned, uint32_t(UPGRADE_INFO_SIZE));
}

void TestSimContract::lastErrorIsPerThread()
{
    const Login l = simtest::login("10.1.0.5", "guest", "wrong");
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_PASSWORD));
    int32_t other = 0;
    std::thread([&other] {
        SdkLogout(-5);
        other = SdkGetLastError();
    }).join();
    QCOMPARE(other, int32_t(SDK_ERR_INVALID_HANDLE));
    QCOMPARE(SdkGetLastError(), int32_t(SDK_ERR_PASSWORD));
    QCOMPARE(l.handle, 0);
}

void TestSimContract::configRecords_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("size");
    QTest::newRow("network block") << int(SDK_CMD_NET_COMMON) << int(NET_BLOCK_READ_SIZE);
    QTest::newRow("upgrade information") << int(SDK_CMD_UPGRADE_INFO) << int(UPGRADE_INFO_SIZE);
    QTest::newRow("app link") << int(SDK_CMD_APP_LINK) << int(APP_LINK_INFO_SIZE);
}

void TestSimContract::configRecords()
{
    QFETCH(int, command);
    QFETCH(int, size);
    const Login a = simtest::login("10.1.0.5");
    QVERIFY(a.handle > 0);

    QByteArray block(size + 16, '\x7f');
    uint32_t returned = 0;
    QCOMPARE(SdkGetDevConfig(a.handle, uint32_t(command), -1, block.data(), uint32_t(size), &returned, 3000), 1);
    QCOMPARE(returned, uint32_t(size));
    QCOMPARE(block.mid(size), QByteArray(16, '\x7f')); // nothing past the record

    switch (command) {
    case SDK_CMD_NET_COMMON:
        QCOMPARE(textAt(block, NET_OFF_HOSTNAME, 64), QString("Rack-A"));
        QCOMPARE(ipAt(block, NET_OFF_IP), QString("10.1.0.5"));
        QCOMPARE(ipAt(block, NET_OFF_MASK), QString("255.255.0.0"));
        QCOMPARE(ipAt(block, NET_OFF_GATEWAY), QString("10.1.0.1"));
        QCOMPARE(le32At(block, NET_OFF_TCP_PORT), 34567);
        QCOMPARE(textAt(block, NET_OFF_MAC, NET_LEN_MAC), QString("00:12:41:00:00:01"));
        break;
    case SDK_CMD_UPGRADE_INFO:
        QCOMPARE(textAt(block, UPINFO_OFF_HARDWARE, UPINFO_LEN_TEXT), QString("HW-A"));
        QCOMPARE(textAt(block, UPINFO_OFF_VENDOR, UPINFO_LEN_TEXT), QString("VendA"));
        QCOMPARE(quint32(le32At(block, UPINFO_OFF_LOGO_START)), quint32(0x349E0000));
        QCOMPARE(quint32(le32At(block, UPINFO_OFF_LOGO_END)), quint32(0x34A00000));
        QCOMPARE(textAt(block, UPINFO_OFF_FS_TYPE, UPINFO_LEN_TEXT), QString("squashfs"));
        break;
    default:
        QCOMPARE(int(block[APPLINK_OFF_IOS]), 1);
        QCOMPARE(block.mid(1, size - 1).count('\0'), size - 1);
    }

    // A buffer one byte short is refused without writing.
    QByteArray small(size - 1, '\x7f');
    QCOMPARE(SdkGetDevConfig(a.handle, uint32_t(command), -1, small.data(), uint32_t(size - 1), &returned, 3000),
             int32_t(SDK_ERR_ILLEGAL_PARAM));
    QCOMPARE(small, QByteArray(size - 1, '\x7f'));
}

void TestSimContract::configImport_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("result");
    QTest::newRow("accepted") << "10.1.0.5" << 0;
    QTest::newRow("needs a reboot") << "10.1.0.9" << int(SDK_ERR_NEED_REBOOT);
    QTest::newRow("refused") << "10.1.0.10" << -5;
}

void TestSimContract::configImport()
{
    QFETCH(QString, ip);
    QFETCH(int, result);
    const Login l = simtest::login(ip.toLatin1().constData());
    QVERIFY(l.handle > 0);
    const QByteArray config(4096, 'c');
    QCOMPARE(SdkSetDevConfig(l.handle, SDK_CMD_CONFIG_IMPORT, -1, config.constData(), uint32_t(config.size()), 10000),
             result);
    if (result < 0)
        QCOMPARE(SdkGetLastError(), int32_t(result));
    // Other commands are not writable.
    QCOMPARE(SdkSetDevConfig(l.handle, SDK_CMD_UPGRADE_INFO, -1, config.constData(), 264, 1000),
             int32_t(SDK_ERR_ILLEGAL_PARAM));
}

void TestSimContract::ipChange_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("applied");

    // clang-format off
    QTest::newRow("done")                  << "00:12:41:00:00:01" << 20 << 400 << 0                     << true;
    QTest::newRow("done, answers 1")       << "00:12:41:00:00:09" << 20 << 400 << 1                     << true;
    QTest::newRow("unknown MAC")           << "00:12:41:00:00:0a" << 20 << 400 << int(SDK_ERR_DEVICE_NOT_FOUND) << false;
    QTest::newRow("upper-case MAC found")  << "00:12:41:00:00:01" << 20 << 400 << 0                     << true;
    QTest::newRow("answer lost")           << "00:12:41:00:00:07" << 20 << 400 << int(SDK_ERR_TIMEOUT)  << true;
    QTest::newRow("needs a reboot")        << "00:12:41:00:00:06" << 20 << 400 << int(SDK_ERR_NEED_REBOOT) << false;
    QTest::newRow("refused")               << "00:12:41:00:00:08" << 20 << 400 << -99                   << false;
    QTest::newRow("offline device")        << "00:12:41:00:00:03" << 20 << 400 << int(SDK_ERR_DEVICE_NOT_FOUND) << false;
    QTest::newRow("wrong command")         << "00:12:41:00:00:01" << 21 << 400 << int(SDK_ERR_ILLEGAL_PARAM) << false;
    QTest::newRow("short block")           << "00:12:41:00:00:01" << 20 << 144 << int(SDK_ERR_ILLEGAL_PARAM) << false;
    // clang-format on
}

void TestSimContract::ipChange()
{
    QFETCH(QString, mac);
    QFETCH(int, command);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(bool, applied);

    // The block as the program sends it: the device's network block with a new last part,
    // the PC's MAC at 269 and the change flag at 304.
    QByteArray block(NET_BLOCK_SIZE, '\0');
    auto *b = reinterpret_cast<unsigned char *>(block.data());
    const unsigned char ip[] = {10, 1, 0, 77};
    std::memcpy(b + NET_OFF_IP, ip, 4);
    const QByteArray macText =
        QTest::currentDataTag() == QByteArray("upper-case MAC found") ? mac.toUpper().toLatin1() : mac.toLatin1();
    std::memcpy(b + NET_OFF_MAC, macText.constData(), static_cast<size_t>(macText.size()));
    std::memcpy(b + NET_OFF_PC_MAC, "00:1A:2B:3C:4D:5E", 17);
    qToLittleEndian<int32_t>(1, b + NET_OFF_CHANGE_FLAG);

    QCOMPARE(SdkSetConfigOverNet(uint32_t(command), SDK_OVERNET_MODE_SET, block.data(), uint32_t(size), 20000), result);
    if (result < 0)
        QCOMPARE(SdkGetLastError(), int32_t(result));

    QString seenIp;
    for (const QByteArray &r : search(50)) {
        if (textAt(r, SEARCH_OFF_MAC, SEARCH_LEN_MAC).compare(mac, Qt::CaseInsensitive) == 0)
            seenIp = ipAt(r, SEARCH_OFF_IP);
    }
    if (applied) {
        QCOMPARE(seenIp, QString("10.1.0.77"));
        QVERIFY(simtest::login("10.1.0.77").error != int(SDK_ERR_DEVICE_NOT_FOUND));
    } else {
        QVERIFY(seenIp != "10.1.0.77");
    }
}

void TestSimContract::producerInfoRead_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("oemid");
    QTest::newRow("holds an OEMID") << "10.1.0.5" << 1 << 100 << "OEM1";
    QTest::newRow("none") << "10.1.0.9" << 1 << 109 << "";
    QTest::newRow("no ProducerInfo configuration") << "10.1.0.6" << int(SDK_ERR_NO_CONFIG) << 0 << "";
}

void TestSimContract::producerInfoRead()
{
    QFETCH(QString, ip);
    QFETCH(int, result);
    QFETCH(int, ret);
    QFETCH(QString, oemid);
    const Login l = simtest::login(ip.toLatin1().constData(), "admin", "", ip == "10.1.0.6" ? 8000 : 34567);
    QVERIFY(l.handle > 0);

    QByteArray reply(10240, '\0');
    uint32_t length = 0;
    QCOMPARE(H264_DVR_GetDevConfig_JsonV2(l.handle, "ProducerInfo", SDK_CMD_PRODUCER_GET, -1, reply.data(), 10240,
                                          &length, 1000),
             result);
    if (result < 0) {
        QCOMPARE(SdkGetLastError(), int32_t(result));
        return;
    }
    QCOMPARE(int(length), int(qstrlen(reply.constData())));
    QVERIFY(reply.left(int(length)).endsWith("}\n"));
    const QJsonObject doc = QJsonDocument::fromJson(reply.left(int(length))).object();
    QCOMPARE(doc.value("Ret").toInt(), ret);
    QCOMPARE(doc.value("ProducerInfo").toObject().value("OEMID").toString(), oemid);

    // A reply that does not fit is refused, not cut.
    QByteArray tiny(8, '\x7f');
    QCOMPARE(
        H264_DVR_GetDevConfig_JsonV2(l.handle, "ProducerInfo", SDK_CMD_PRODUCER_GET, -1, tiny.data(), 8, &length, 1000),
        int32_t(SDK_ERR_ILLEGAL_PARAM));
}

void TestSimContract::producerInfoWrite_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QByteArray>("document"); // empty: the program's document for this device
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored");

    const QString serialE = serialFromMac("00:12:41:00:00:05");
    const QByteArray plain = "{\"MAC\":\"00:1A:2B:3C:4D:5E\",\"OEMID\":\"VEL77\"}\n";
    // clang-format off
    QTest::newRow("device with a cloud ID")   << "10.1.0.5" << QByteArray()                        << 1 << "VEL77";
    QTest::newRow("serial derived from MAC")  << "10.1.0.9" << QByteArray()                        << 1 << "VEL77";
    QTest::newRow("empty MAC")                << "10.1.0.9" << producerWrite(serialE, "{\"MAC\":\"\",\"OEMID\":\"X9\"}\n") << 1 << "X9";
    QTest::newRow("another device's key")     << "10.1.0.9" << producerWrite("a1b2c3d4e5f60718", plain) << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("plain text is not JSON")   << "10.1.0.9" << producerWrite(serialE, "OEMID=VEL77\n") << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("no OEMID member")          << "10.1.0.9" << producerWrite(serialE, "{\"MAC\":\"x\"}\n") << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("not Base64")               << "10.1.0.9" << QByteArray("{\"Data\":\"@@@@\"}\n") << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("not whole blocks")         << "10.1.0.9" << QByteArray("{\"Data\":\"QUJDRA==\"}\n") << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("no Data")                  << "10.1.0.9" << QByteArray("{\"OEMID\":\"VEL77\"}\n") << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("not JSON")                 << "10.1.0.9" << QByteArray("Data=abc")               << int(SDK_ERR_ILLEGAL_PARAM) << "";
    QTest::newRow("no ProducerInfo")          << "10.1.0.6" << QByteArray()                        << int(SDK_ERR_NO_CONFIG) << "";
    // clang-format on
}

void TestSimContract::producerInfoWrite()
{
    QFETCH(QString, ip);
    QFETCH(QByteArray, document);
    QFETCH(int, result);
    QFETCH(QString, stored);
    const Login l = simtest::login(ip.toLatin1().constData(), "admin", "", ip == "10.1.0.6" ? 8000 : 34567);
    QVERIFY(l.handle > 0);
    if (document.isEmpty()) {
        // As the program does: the serial is the cloud ID the device reported.
        const QString serial = textAt(l.info, DEVINFO_OFF_CLOUD_ID, DEVINFO_LEN_CLOUD_ID);
        document = producerWrite(serial, "{\"MAC\":\"00:1A:2B:3C:4D:5E\",\"OEMID\":\"VEL77\"}\n");
    }
    int32_t before = 0;
    const QJsonObject old = readJson(l.handle, "ProducerInfo", SDK_CMD_PRODUCER_GET, &before);

    QCOMPARE(H264_DVR_SetDevConfig_JsonV2(l.handle, "ProducerInfo", SDK_CMD_PRODUCER_SET, -1, document.constData(),
                                          uint32_t(document.size()), 1000),
             result);
    int32_t read = 0;
    const QJsonObject now = readJson(l.handle, "ProducerInfo", SDK_CMD_PRODUCER_GET, &read);
    if (result == 1) {
        QCOMPARE(now.value("Ret").toInt(), 100);
        QCOMPARE(now.value("ProducerInfo").toObject().value("OEMID").toString(), stored);
    } else {
        QCOMPARE(now, old); // a refused document changes nothing
        QCOMPARE(read, before);
    }
}

void TestSimContract::showH265x()
{
    const Login l = simtest::login("10.1.0.5");
    QVERIFY(l.handle > 0);
    int32_t result = 0;
    QCOMPARE(readJson(l.handle, "Custom.ShowH265X", SDK_CMD_SHOW_H265X, &result)
                 .value("Custom.ShowH265X")
                 .toObject()
                 .value("ShowH265X")
                 .toBool(),
             true);

    const QByteArray doc = "{\"ShowH265X\":false}\n";
    QByteArray answer(1024, '\0');
    QCOMPARE(H264_DVR_SetDevConfig_JsonV2_EX(l.handle, "Custom.ShowH265X", SDK_CMD_SHOW_H265X, -1, doc.constData(),
                                             uint32_t(doc.size()), answer.data(), 1000),
             1);
    QCOMPARE(QJsonDocument::fromJson(answer.left(int(qstrlen(answer.constData())))).object().value("Ret").toInt(), 100);
    QCOMPARE(readJson(l.handle, "Custom.ShowH265X", SDK_CMD_SHOW_H265X, &result)
                 .value("Custom.ShowH265X")
                 .toObject()
                 .value("ShowH265X")
                 .toBool(),
             false);

    const QByteArray bad = "{\"ShowH265X\":\"no\"}\n";
    QCOMPARE(H264_DVR_SetDevConfig_JsonV2_EX(l.handle, "Custom.ShowH265X", SDK_CMD_SHOW_H265X, -1, bad.constData(),
                                             uint32_t(bad.size()), answer.data(), 1000),
             int32_t(SDK_ERR_ILLEGAL_PARAM));
    QCOMPARE(
        H264_DVR_SetDevConfig_JsonV2(l.handle, "Custom.Unknown", 1, -1, doc.constData(), uint32_t(doc.size()), 1000),
        int32_t(SDK_ERR_NO_CONFIG));
}

void TestSimContract::malformedFleet_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<QString>("message");
    const QByteArray nested = QByteArray("{\"devices\": [") + QByteArray(2000, '[') + QByteArray(2000, ']') + "]}";

    // clang-format off
    QTest::newRow("not JSON")            << QByteArray("{\"devices\": [")                                  << "not valid JSON";
    QTest::newRow("top level array")     << QByteArray("[]")                                               << "top level";
    QTest::newRow("unknown top member")  << QByteArray("{\"devics\": []}")                                 << "unknown member \"devics\"";
    QTest::newRow("unknown member")      << QByteArray("{\"devices\": [{\"colour\": \"red\"}]}")           << "devices[0]: unknown member \"colour\"";
    QTest::newRow("unknown behaviour")   << QByteArray("{\"devices\": [{\"behaviour\": {\"slow\": 1}}]}")  << "devices[0].behaviour: unknown member \"slow\"";
    QTest::newRow("wrong type")          << QByteArray("{\"devices\": [{}, {\"port\": \"80\"}]}")          << "devices[1]: \"port\"";
    QTest::newRow("bad address")         << QByteArray("{\"devices\": [{\"ip\": \"10.0.0.300\"}]}")        << "\"ip\"";
    QTest::newRow("bad MAC")             << QByteArray("{\"devices\": [{\"mac\": \"00-12-41-00-00-01\"}]}") << "\"mac\"";
    QTest::newRow("duplicate MAC")       << QByteArray("{\"devices\": [{\"mac\": \"00:12:41:00:00:01\"}, {\"mac\": \"00:12:41:00:00:01\"}]}") << "devices[1]: \"mac\"";
    QTest::newRow("bad date")            << QByteArray("{\"devices\": [{\"buildDate\": \"2020-13-01\"}]}") << "\"buildDate\"";
    QTest::newRow("type out of range")   << QByteArray("{\"devices\": [{\"type\": 6}]}")                   << "\"type\"";
    QTest::newRow("oemid true")          << QByteArray("{\"devices\": [{\"oemid\": true}]}")               << "\"oemid\"";
    QTest::newRow("bad upgrade")         << QByteArray("{\"devices\": [{\"behaviour\": {\"upgrade\": \"maybe\"}}]}") << "\"upgrade\"";
    QTest::newRow("leaves before it appears") << QByteArray("{\"devices\": [{\"behaviour\": {\"appearsAfterSeconds\": 5, \"leavesAfterSeconds\": 5}}]}") << "\"leavesAfterSeconds\"";
    QTest::newRow("away and back")       << QByteArray("{\"devices\": [{\"behaviour\": {\"staysAway\": true, \"rollsBack\": true}}]}") << "\"staysAway\"";
    QTest::newRow("back at no address")  << QByteArray("{\"devices\": [{\"behaviour\": {\"comesBackAt\": \"10.0.0\"}}]}") << "\"comesBackAt\"";
    QTest::newRow("cut at 100 %")        << QByteArray("{\"devices\": [{\"behaviour\": {\"cutAtPercent\": 100}}]}") << "\"cutAtPercent\"";
    QTest::newRow("nested 2000 deep")    << nested                                                         << "not valid JSON";
    QTest::newRow("missing file")        << QByteArray()                                                   << "cannot be read";
    QTest::newRow("FIFO")                << QByteArray("fifo")                                             << "not a regular file";
    QTest::newRow("huge file")           << QByteArray("huge")                                             << "larger than";
    // clang-format on
}

void TestSimContract::malformedFleet()
{
    QFETCH(QByteArray, fleet);
    QFETCH(QString, message);
    SdkCleanup();
    if (fleet.isEmpty()) {
        qputenv("VANTRY_FLEET", m_dir->filePath("absent.json").toLocal8Bit());
    } else if (fleet == "fifo" || fleet == "huge") {
        // A FIFO without a writer would block a plain read for ever; a sparse file past the
        // size limit would fill the memory.
        const QString path = m_dir->filePath("odd.json");
        if (fleet == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 32));
        }
        qputenv("VANTRY_FLEET", path.toLocal8Bit());
    } else {
        useFleet(*m_dir, fleet, "bad.json");
    }
    QString printed;
    {
        StderrCapture capture(m_dir->filePath("stderr.txt"));
        SdkInit(nullptr, nullptr);
        printed = capture.text();
    }
    SdkSetConnectTime(10, 1);
    QVERIFY2(printed.contains(message), qPrintable(printed));
    QVERIFY2(printed.startsWith("Vantry: fleet file "), qPrintable(printed));
    QVERIFY(search(10).isEmpty());
    QCOMPARE(simtest::login("192.168.1.10").error, int(SDK_ERR_DEVICE_NOT_FOUND));
}

void TestSimContract::malformedStateEmptiesTheLan_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong type") << QByteArray("{\"devices\": {\"00:12:41:00:00:01\": {\"ip\": 5}}}") << "\"ip\"";
    QTest::newRow("nested 2000 deep") << QByteArray("{\"devices\": ") + QByteArray(2000, '{') << "not valid JSON";
}

void TestSimContract::malformedStateEmptiesTheLan()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, message);
    SdkCleanup();
    writeFile(m_dir->filePath("fleet.json.state"), state);
    QString printed;
    {
        StderrCapture capture(m_dir->filePath("stderr.txt"));
        SdkInit(nullptr, nullptr);
        QVERIFY(search(10).isEmpty());
        printed = capture.text();
    }
    QVERIFY2(printed.contains("state file") && printed.contains(message), qPrintable(printed));
    // The faulty file is left as it was for the operator to mend.
    QFile file(m_dir->filePath("fleet.json.state"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), state);
    file.close();

    // Mended, the LAN comes back without a restart.
    writeFile(m_dir->filePath("fleet.json.state"), "{\"devices\": {}}");
    QCOMPARE(search(10).size(), 9);
}

void TestSimContract::stateFifoIsRefused()
{
    SdkCleanup();
    const QString path = m_dir->filePath("fleet.json.state");
    QFile::remove(path);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QString printed;
    {
        StderrCapture capture(m_dir->filePath("stderr.txt"));
        SdkInit(nullptr, nullptr);
        QVERIFY(search(10).isEmpty());
        printed = capture.text();
    }
    QVERIFY2(printed.contains("state file") && printed.contains("not a regular file"), qPrintable(printed));
}

void TestSimContract::fleetReloadsOnlyWhenCountReturnsToZero()
{
    const QByteArray one = fleetJson({fastDevice("10.9.0.1", "00:12:41:00:01:01")});
    const QByteArray two =
        fleetJson({fastDevice("10.9.0.1", "00:12:41:00:01:01"), fastDevice("10.9.0.2", "00:12:41:00:01:02")});
    SdkCleanup();
    useFleet(*m_dir, one, "one.json");
    SdkInit(nullptr, nullptr);
    QCOMPARE(search(10).size(), 1);

    // Still in use: a second initialisation keeps the LAN it has.
    useFleet(*m_dir, two, "two.json");
    SdkInit(nullptr, nullptr);
    SdkCleanup();
    QCOMPARE(search(10).size(), 1);

    SdkCleanup();
    SdkInit(nullptr, nullptr);
    QCOMPARE(search(10).size(), 2);
}

// The built-in fleet: every device answers, only the one marked to answer twice repeats, and
// the devices the README names for each case behave as it says.
void TestSimContract::demoFleet()
{
    SdkCleanup();
    qputenv("VANTRY_FLEET", ":demo");
    qputenv("VANTRY_STATE", "-");
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(10, 1);

    const QList<QByteArray> records = search(5000);
    QStringList macs;
    for (const QByteArray &r : records)
        macs << textAt(r, SEARCH_OFF_MAC, SEARCH_LEN_MAC);
    QCOMPARE(records.size(), 25);
    QCOMPARE(QSet<QString>(macs.begin(), macs.end()).size(), 24);
    QCOMPARE(macs.count("00:12:41:b0:10:03"), 2);
    QCOMPARE(macs.filter(QRegularExpression("^00:12:41:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}$")).size(), 25);
    int atFactoryAddress = 0;
    for (const QByteArray &r : records)
        atFactoryAddress += ipAt(r, SEARCH_OFF_IP) == "192.168.1.10" ? 1 : 0;
    QVERIFY(atFactoryAddress >= 6);

    const Login first = simtest::login("192.168.1.10");
    QVERIFY(first.handle > 0);
    QCOMPARE(textAt(first.info, DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE), QString("HI3536-NVR-16CH"));
    QCOMPARE(simtest::login("192.168.1.22").error, int(SDK_ERR_PASSWORD));
    QVERIFY(simtest::login("192.168.1.22", "admin", "888888").handle > 0);
    QCOMPARE(simtest::login("192.168.1.23").error, int(SDK_ERR_USER_LOCKED));
    QCOMPARE(simtest::login("192.168.1.33").error, int(SDK_ERR_BUSY));
    const Login old = simtest::login("192.168.1.31");
    QCOMPARE(le32At(old.info, DEVINFO_OFF_BUILD_YEAR), 2019);
    const Login squash = simtest::login("192.168.1.25");
    QByteArray block(UPGRADE_INFO_SIZE, '\0');
    uint32_t returned = 0;
    QCOMPARE(SdkGetDevConfig(squash.handle, SDK_CMD_UPGRADE_INFO, -1, block.data(), UPGRADE_INFO_SIZE, &returned, 4000),
             1);
    QCOMPARE(textAt(block, UPINFO_OFF_FS_TYPE, UPINFO_LEN_TEXT), QString("squashfs"));
}

QTEST_APPLESS_MAIN(TestSimContract)
#include "tst_sim_contract.moc"
