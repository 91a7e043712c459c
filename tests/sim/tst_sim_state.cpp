// What the simulated devices were told survives the process: a second process on the same
// fleet and state file (the helper executable) sees it, and concurrent writers lose nothing.
#include "SimFixture.h"

#include "oemid/cipher/OemidCipher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace simtest;

namespace {

constexpr int kDevices = 6;

// Builds the MAC of fleet device i from its index as two lowercase hex digits with zero padding: i
// = 0 gives "00:12:41:03:00:01" and i = 9 gives "...:00:0a". The search listing and the state file
// both match this form.
QString macOf(int i)
{
    return QStringLiteral("00:12:41:03:00:%1").arg(i + 1, 2, 16, QChar('0'));
}

QString helperPath()
{
    // The build puts the helper's directory into QUILLON_TEST_BIN_DIR. A second process built from
    // this path shares the fleet and the state file.
    return QStringLiteral(QUILLON_TEST_BIN_DIR "/sim_state_helper");
}

// Returns the helper's standard output. If the helper runs past 30 s or crashes, it returns a
// fixed text instead, which no caller's expected output contains, so the test fails.
QString runHelper(const QStringList &args)
{
    QProcess helper;
    helper.start(helperPath(), args);
    if (!helper.waitForFinished(30000) || helper.exitStatus() != QProcess::NormalExit)
        return "helper did not finish";
    return QString::fromLatin1(helper.readAllStandardOutput());
}

// MAC -> IP as a search in this process sees it.
QMap<QString, QString> searchHere()
{
    QMap<QString, QString> seen;
    for (const QByteArray &r : search(10))
        seen.insert(textAt(r, SEARCH_OFF_MAC, SEARCH_LEN_MAC), ipAt(r, SEARCH_OFF_IP));
    return seen;
}

int32_t changeIp(const QString &mac, const QString &ip)
{
    QByteArray block(NET_BLOCK_SIZE, '\0');
    const QStringList parts = ip.split('.');
    for (int i = 0; i < 4; ++i)
        block[NET_OFF_IP + i] = static_cast<char>(parts[i].toInt());
    const QByteArray text = mac.toLatin1();
    std::memcpy(block.data() + NET_OFF_MAC, text.constData(), static_cast<size_t>(text.size()));
    return SdkSetConfigOverNet(SDK_CMD_NET_COMMON, SDK_OVERNET_MODE_SET, block.data(), NET_BLOCK_SIZE, 20000);
}

} // namespace

class TestSimState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void changeHereSeenThere();
    void changeThereSeenHere();
    void concurrentWritersLoseNothing();
    void oemidWrittenHereReadThere();
    void stateFileForm();
    void removedStateRestoresTheFleet();
    void memoryOnlyStateWritesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test gets a fresh directory and fleet, so state written by one test never reaches the next.
// All six devices share one cloudId; the OEMID test derives its cipher key from that value.
void TestSimState::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::exists(helperPath()));
    QJsonArray devices;
    for (int i = 0; i < kDevices; ++i)
        devices.append(fastDevice(QStringLiteral("10.3.0.%1").arg(i + 1), macOf(i), {{"cloudId", "a1b2c3d4e5f60718"}}));
    useFleet(*m_dir, fleetJson(devices));
    // useFleet has to run first, because the library is initialised against that fleet.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(20, 1);
}

void TestSimState::cleanup()
{
    SdkCleanup();
}

void TestSimState::changeHereSeenThere()
{
    QCOMPARE(changeIp(macOf(0), "10.3.0.200"), 0);
    const QString listing = runHelper({"search"});
    QVERIFY2(listing.contains(macOf(0) + " 10.3.0.200 "), qPrintable(listing));
    QVERIFY2(listing.contains(macOf(1) + " 10.3.0.2 "), qPrintable(listing));
}

void TestSimState::changeThereSeenHere()
{
    // The first search proves the device starts at its fleet address, so the later value can only
    // come from the helper's write.
    QCOMPARE(searchHere().value(macOf(2)), QString("10.3.0.3"));
    QCOMPARE(runHelper({"setip", macOf(2), "10.3.0.99"}).trimmed(), QString("0"));
    // No re-initialisation: the library notices the state file changed.
    QCOMPARE(searchHere().value(macOf(2)), QString("10.3.0.99"));
    QVERIFY(login("10.3.0.99").handle > 0);
}

// All six helpers are started before any of them is waited on, so their writes to the one state
// file overlap. Each writes a different MAC. If one write lost another's update, a device would
// still show its old 10.3.0.x address.
void TestSimState::concurrentWritersLoseNothing()
{
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (int i = 0; i < kDevices; ++i) {
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->start(helperPath(), {"setip", macOf(i), QStringLiteral("10.3.1.%1").arg(i + 1)});
    }
    for (auto &helper : helpers) {
        QVERIFY(helper->waitForFinished(30000));
        QCOMPARE(QString::fromLatin1(helper->readAllStandardOutput()).trimmed(), QString("0"));
    }
    const QMap<QString, QString> seen = searchHere();
    for (int i = 0; i < kDevices; ++i)
        QCOMPARE(seen.value(macOf(i)), QStringLiteral("10.3.1.%1").arg(i + 1));
}

void TestSimState::oemidWrittenHereReadThere()
{
    const Login l = login("10.3.0.4");
    QVERIFY(l.handle > 0);
    QByteArray plain = "{\"MAC\":\"00:1A:2B:3C:4D:5E\",\"OEMID\":\"VEL42\"}\n";
    // DES works in 8-byte blocks, so the text is padded with zeros up to the next multiple of 8.
    // Here 44 bytes become 48.
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    unsigned char key[8];
    // The key comes from the same cloudId that init gave every device, so the simulated device can
    // decrypt the document.
    quillon::cipher::makeDeviceKey("a1b2c3d4e5f60718", key);
    QByteArray cipher(plain.size(), '\0');
    QVERIFY(quillon::cipher::desEncrypt(reinterpret_cast<unsigned char *>(cipher.data()),
                                        reinterpret_cast<const unsigned char *>(plain.constData()),
                                        static_cast<std::size_t>(plain.size()), key, 8));
    const QByteArray doc =
        "{\"Data\":\"" +
        QByteArray::fromStdString(quillon::cipher::base64Encode(
            reinterpret_cast<const unsigned char *>(cipher.constData()), static_cast<std::size_t>(cipher.size()))) +
        "\"}\n";
    QCOMPARE(H264_DVR_SetDevConfig_JsonV2(l.handle, "ProducerInfo", SDK_CMD_PRODUCER_SET, -1, doc.constData(),
                                          uint32_t(doc.size()), 1000),
             1);
    // The helper reads the OEMID back through its own process, so the value must have gone through
    // the state file.
    const QJsonObject reply = QJsonDocument::fromJson(runHelper({"oemid", "10.3.0.4"}).toLatin1()).object();
    QCOMPARE(reply.value("Ret").toInt(), 100);
    QCOMPARE(reply.value("ProducerInfo").toObject().value("OEMID").toString(), QString("VEL42"));
}

void TestSimState::stateFileForm()
{
    // The MAC is sent in upper case, but the entry is looked up under the lowercase form, so the
    // state file keys devices by the lowercase MAC.
    QCOMPARE(changeIp(macOf(1).toUpper(), "10.3.0.50"), 0);
    const Login l = login("10.3.0.50");
    QVERIFY(l.handle > 0);
    // The three-byte import is recorded in the state entry only by its size and CRC, which are
    // checked below.
    QCOMPARE(SdkSetDevConfig(l.handle, SDK_CMD_CONFIG_IMPORT, -1, "abc", 3, 1000), 0);

    QFile file(m_dir->filePath("fleet.json.state"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject entry =
        QJsonDocument::fromJson(file.readAll()).object().value("devices").toObject().value(macOf(1)).toObject();
    QCOMPARE(entry.value("ip").toString(), QString("10.3.0.50"));
    QCOMPARE(entry.value("configImport").toObject().value("size").toInt(), 3);
    QCOMPARE(entry.value("configImport").toObject().value("crc32").toDouble(), double(0x352441C2)); // CRC-32 of "abc"
    // Only the state and its lock file: no temporary file left behind.
    QCOMPARE(QDir(m_dir->path()).entryList({"fleet.json.*"}, QDir::Files),
             QStringList({"fleet.json.state", "fleet.json.state.lock"}));
}

void TestSimState::removedStateRestoresTheFleet()
{
    QCOMPARE(changeIp(macOf(5), "10.3.0.66"), 0);
    QCOMPARE(searchHere().value(macOf(5)), QString("10.3.0.66"));
    // No re-initialisation follows. The next search must notice the file is gone and fall back to
    // the fleet address 10.3.0.6.
    QVERIFY(QFile::remove(m_dir->filePath("fleet.json.state")));
    QCOMPARE(searchHere().value(macOf(5)), QString("10.3.0.6"));
}

void TestSimState::memoryOnlyStateWritesNothing()
{
    SdkCleanup();
    // The variable is set between cleanup and init, so the next SdkInit reads it. "-" keeps the
    // state in memory only.
    qputenv("VANTRY_STATE", "-");
    SdkInit(nullptr, nullptr);
    QCOMPARE(changeIp(macOf(3), "10.3.0.77"), 0);
    QCOMPARE(searchHere().value(macOf(3)), QString("10.3.0.77"));
    // Only the fleet file may exist: no state or lock file. The helper, a separate process, must
    // not see the new address.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"fleet.json"}));
    QVERIFY(!runHelper({"search"}).contains("10.3.0.77"));
}

QTEST_GUILESS_MAIN(TestSimState)
#include "tst_sim_state.moc"
