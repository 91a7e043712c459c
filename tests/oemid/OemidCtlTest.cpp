// quillonctl's OEMID commands as a production script runs them: the exact output of each form,
// and provision then upload on the demo fleet against a loopback TLS server.

#include "TlsTestServer.h"

#include "oemid/FactoryRecords.h"
#include "oemid/PendingRecords.h"
#include "oemid/cipher/OemidCipher.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <signal.h>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
};

Run quillonctl(const QStringList &args)
{
    QProcess ctl;
    ctl.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), args);
    Run run;
    if (!ctl.waitForFinished(60000))
        return run;
    run.exitCode = ctl.exitCode();
    run.output = QString::fromUtf8(ctl.readAllStandardOutput());
    return run;
}

bool makeLicense(const QString &path, const QByteArray &oemid)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray sql = "create table productinfo(id integer, oemid text);"
                           "insert into productinfo values(1,'" +
                           oemid + "');";
    const bool ok = sqlite3_key(db, "rdx-vlt", 7) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A program directory of its own for quillonctl processes: license, fleet (its state file
// beside it, so that every process sees what the others wrote into the devices), Config.ini.
struct Plant
{
    QTemporaryDir dir;

    bool setUp(int devices, int upToPort = 0, const QString &fleetName = QStringLiteral("fleet"))
    {
        return makeLicense(dir.filePath(QStringLiteral("license.db")), "VEL09") && addFleet(fleetName, devices, 0) &&
               (upToPort == 0 || setServer(upToPort));
    }
    // A fleet of devices that hold no OEMID; first distinguishes the fleets' MACs and serials.
    // With sharedIp, every device of the fleet stands at that one address.
    bool addFleet(const QString &name, int devices, int first, const QString &sharedIp = {})
    {
        QJsonArray list;
        for (int i = first; i < first + devices; ++i) {
            list.append(QJsonObject{
                {QStringLiteral("hostName"), QStringLiteral("D%1").arg(i)},
                {QStringLiteral("ip"),
                 sharedIp.isEmpty() ? QStringLiteral("10.8.%1.%2").arg(i / 200).arg(i % 200 + 10) : sharedIp},
                {QStringLiteral("mac"), QStringLiteral("00:12:41:e0:%1:%2")
                                            .arg(i / 256, 2, 16, QLatin1Char('0'))
                                            .arg(i % 256, 2, 16, QLatin1Char('0'))},
                {QStringLiteral("cloudId"), QStringLiteral("c10d%1").arg(i, 12, 10, QLatin1Char('0'))},
                {QStringLiteral("behaviour"), QJsonObject{{QStringLiteral("bytesPerSecond"), 0}}}});
        }
        QFile file(dir.filePath(name + QStringLiteral(".json")));
        return file.open(QIODevice::WriteOnly) &&
               file.write(
                   QJsonDocument(QJsonObject{{QStringLiteral("searchDelayMs"), 0}, {QStringLiteral("devices"), list}})
                       .toJson()) > 0;
    }
    bool setServer(int port)
    {
        QFile config(dir.filePath(QStringLiteral("Config.ini")));
        return config.open(QIODevice::WriteOnly) &&
               config.write("[Upload]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(port) + "\r\n") > 0;
    }
    QProcessEnvironment environment(const QString &fleetName = QStringLiteral("fleet")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), dir.path());
        env.insert(QStringLiteral("VANTRY_FLEET"), dir.filePath(fleetName + QStringLiteral(".json")));
        env.remove(QStringLiteral("VANTRY_STATE"));
        return env;
    }
    void start(QProcess &process, const QStringList &args, const QString &fleetName = QStringLiteral("fleet")) const
    {
        process.setProcessEnvironment(environment(fleetName));
        process.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), args);
    }
    Run run(const QStringList &args) const
    {
        QProcess process;
        start(process, args);
        Run result;
        if (!process.waitForFinished(120000))
            return result;
        result.exitCode = process.exitCode();
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        return result;
    }
    // MAC (as the records write it) -> OEMID, of every device the simulated LAN remembers.
    QMap<QString, QString> deviceOemids(const QString &fleetName = QStringLiteral("fleet")) const
    {
        QFile file(dir.filePath(fleetName + QStringLiteral(".state.json")));
        QMap<QString, QString> oemids;
        if (!file.open(QIODevice::ReadOnly))
            return oemids;
        const QJsonObject devices =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("devices")).toObject();
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            const QString oemid = it.value().toObject().value(QStringLiteral("oemid")).toString();
            if (!oemid.isEmpty())
                oemids.insert(it.key().remove(QLatin1Char(':')), oemid);
        }
        return oemids;
    }
    // Every record line in the folders (waiting or uploaded).
    QStringList recordLines(bool uploadedOnly = false) const
    {
        const quillon::oemid::RecordDirs dirs = quillon::oemid::recordDirs(dir.path());
        QStringList folders{dirs.upload};
        if (!uploadedOnly)
            folders << dirs.unupload << dirs.sending;
        QStringList lines;
        for (const QString &folder : folders) {
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
                QFile file(folder + QLatin1Char('/') + name);
                if (file.open(QIODevice::ReadOnly))
                    lines << QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            }
        }
        return lines;
    }
};

// True while the process has `signalNumber` pending, not yet taken by its handler.
bool signalPending(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const quint64 bit = quint64(1) << (signalNumber - 1);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit)
                return true;
        }
    }
    return false;
}

QString serialOfRequest(const QByteArray &request)
{
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("serialNumber")).toString();
}

} // namespace

class OemidCtlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void forms_data();
    void forms();
    void oemidDocDecryptsWithItsKey();
    void provisionThenUpload();
    void provisionAndUploadTogether();
    void uploadWaitsForAppend();
    void killedProvisionLeavesRecords();
    void killedUploadIsFinished();
    void interruptedProvisionFinishesTheDeviceAtWork();
    void goneDeviceSettledByHand();
    void sharedAddressRecordsOnlyTheDeviceThatAnswers();

private:
    QTemporaryDir m_dir; // the program directory
};

void OemidCtlTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeLicense(m_dir.filePath(QStringLiteral("license.db")), "VEL09"));
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    qputenv("VANTRY_FLEET", ":demo");
    qputenv("VANTRY_STATE", "-");
}

void OemidCtlTest::forms_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    const QString plain41 =
        QString::fromLatin1(QByteArray("{\"MAC\":\"001A2B3C4D5E\",\"OEMID\":\"ABCDEFG\"}\n").toHex());
    // clang-format off
    QTest::newRow("source read")          << QStringList{"oemid-source"} << 0 << "ok\nVEL09\n\n";
    QTest::newRow("no source")            << QStringList{"oemid-source", "--db", "/nonexistent/license.db"} << 1 << "nofile\n000\n\n";
    // salt of 23:59:59 is 930941; MD5 of SER1001A2B3C4D5EVEL01930941 worked out apart
    QTest::newRow("check code")           << QStringList{"checkcode", "--serial", "SER1", "--pc-mac", "00:1A:2B:3C:4D:5E", "--oemid", "VEL01", "--time", "2021-05-11 23:59:59"}
                                          << 0 << "2021-05-11 23-59-59,6D5747677330314D\n";
    QTest::newRow("check code bad time")  << QStringList{"checkcode", "--serial", "S", "--pc-mac", "M", "--oemid", "O", "--time", "2021-05-11"} << 2 << "";
    QTest::newRow("des textbook block")   << QStringList{"des", "--key", "133457799BBCDFF1", "--data", "0123456789ABCDEF"} << 0 << "D172A2135BDCCB97\n";
    QTest::newRow("des repeated key")     << QStringList{"des", "--key", "133457799BBCDFF1133457799BBCDFF1", "--data", "0123456789ABCDEF"} << 0 << "D172A2135BDCCB97\n";
    QTest::newRow("des decrypt")          << QStringList{"des", "--key", "133457799BBCDFF1", "--data", "D172A2135BDCCB97", "--decrypt"} << 0 << "0123456789ABCDEF\n";
    QTest::newRow("des 41 bytes")         << QStringList{"des", "--key", "3536636438660000", "--data", plain41} << 0
                                          << "3DFCD4FAFC79D9F45BE70A23352D8D7015AF97C14E68A6B964BDFEAA1FC18606DFD878F6571D85144048E781D09DE2B5\n";
    QTest::newRow("des key too long")     << QStringList{"des", "--key", QString(34, QLatin1Char('1')), "--data", "00"} << 2 << "";
    QTest::newRow("upload takes no words") << QStringList{"upload", "now"} << 2 << "";
    QTest::newRow("records, none pending") << QStringList{"records"} << 0 << "No pending records\n";
    // A line's timer may call upload when nothing is new: that is work done, not a failure.
    QTest::newRow("upload, nothing new")   << QStringList{"upload"} << 0 << "About: the dir is empty\n";
    QTest::newRow("records settle wants a reason") << QStringList{"records", "settle", "001241a01005"} << 2 << "";
    QTest::newRow("records knows no such word") << QStringList{"records", "forget", "001241a01005", "--reason", "x"} << 2 << "";

    // clang-format on
}

void OemidCtlTest::forms()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const Run run = quillonctl(args);
    QCOMPARE(run.output, output);
    QCOMPARE(run.exitCode, exitCode);
}

void OemidCtlTest::oemidDocDecryptsWithItsKey()
{
    const Run run =
        quillonctl({"oemid-doc", "--serial", "7f3a91c2e05d4b18", "--mac", "00:1A:2B:3C:4D:5E", "--oemid", "VEL01"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.output.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4); // three lines and the final line feed
    const QByteArray plain = "{\"MAC\":\"00:1A:2B:3C:4D:5E\",\"OEMID\":\"VEL01\"}\n";
    QCOMPARE(lines.at(0).toLatin1() + '\n', plain);
    // Serial characters 3, 7, 11, 2, 13, 5 ("a2d3b1"), then two zeros.
    QCOMPARE(lines.at(1), QStringLiteral("6132643362310000"));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("{\"Data\":\"")));
    const std::string data = lines.at(2).mid(9, lines.at(2).size() - 11).toStdString();
    std::string encrypted;
    QVERIFY(quillon::cipher::base64Decode(data, encrypted));
    QCOMPARE(encrypted.size(), size_t(48)); // 44 bytes padded to 48
    QByteArray decrypted(48, '\0');
    const QByteArray key = QByteArray::fromHex(lines.at(1).toLatin1());
    QVERIFY(quillon::cipher::desDecrypt(reinterpret_cast<unsigned char *>(decrypted.data()),
                                        reinterpret_cast<const unsigned char *>(encrypted.data()), encrypted.size(),
                                        reinterpret_cast<const unsigned char *>(key.constData()), 8));
    QCOMPARE(decrypted, plain + QByteArray(48 - plain.size(), '\0'));
}

void OemidCtlTest::provisionThenUpload()
{
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pem"));
    const QString key = certs.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(cert, key));
    TlsTestServer server(cert, key);
    QVERIFY(server.start());
    QFile config(m_dir.filePath(QStringLiteral("Config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Upload]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(server.port()) + "\r\n");
    config.close();

    const Run provision = quillonctl({"provision"});
    const int written = static_cast<int>(provision.output.count(QStringLiteral("\tSet OEMID Success\t")));
    QVERIFY2(written > 0, qPrintable(provision.output));
    // The exit code and the summary come from the devices' outcomes: the demo fleet has
    // devices that cannot be provisioned, each line names its kind.
    const int failed =
        static_cast<int>(provision.output.count(QRegularExpression(QStringLiteral("\t\\[[a-z-]+\\]\n"))));
    QVERIFY2(provision.output.contains(QStringLiteral("%1 of %2 devices done").arg(written).arg(written + failed)),
             qPrintable(provision.output));
    QCOMPARE(provision.exitCode, failed == 0 ? 0 : 1);

    // One valid record line per device written.
    const QString unupload = quillon::oemid::recordDirs(m_dir.path()).unupload;
    const QStringList files = QDir(unupload).entryList({QStringLiteral("*.log")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile records(unupload + QLatin1Char('/') + files.first());
    QVERIFY(records.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(records.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), written);
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(','));
        QCOMPARE(f.size(), 6);
        QCOMPARE(f.at(2), QStringLiteral("VEL09"));
        QCOMPARE(f.at(4), QStringLiteral("001A2B3C4D5E"));
        const QDateTime burnTime = QDateTime::fromString(f.at(3), QStringLiteral("yyyy-MM-dd HH-mm-ss"));
        QVERIFY(burnTime.isValid());
        QCOMPARE(quillon::oemid::makeCheckCode(f.at(0), f.at(4), f.at(2), burnTime).code, f.at(5));
    }

    const Run upload = quillonctl({"upload"});
    QCOMPARE(upload.exitCode, 0);
    QVERIFY(upload.output.endsWith(QStringLiteral("loaded%1item,failed0item,total%1item\n").arg(written)));
    QCOMPARE(server.requests().size(), written);
    QVERIFY(QDir(unupload).entryList(QDir::Files).isEmpty());
}

void OemidCtlTest::provisionAndUploadTogether()
{
    // Provisioning processes append to the daily file while upload processes take it away:
    // every record written reaches the server exactly once.
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pem"));
    const QString key = certs.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(cert, key));
    TlsTestServer server(cert, key);
    QVERIFY(server.start());
    Plant plant;
    QVERIFY(plant.setUp(0, server.port()));
    constexpr int kPasses = 8;
    constexpr int kDevices = 48;
    QString passes;
    for (int pass = 0; pass < kPasses; ++pass) {
        QVERIFY(plant.addFleet(QStringLiteral("fleet%1").arg(pass), kDevices, pass * kDevices));
        passes += QStringLiteral("VANTRY_FLEET='%1' '%2' provision; ")
                      .arg(plant.dir.filePath(QStringLiteral("fleet%1.json").arg(pass)),
                           QStringLiteral(QUILLON_BIN_DIR "/quillonctl"));
    }
    QProcess provisioning;
    provisioning.setProcessEnvironment(plant.environment());
    provisioning.start(QStringLiteral("sh"), {QStringLiteral("-c"), passes});
    QProcess uploading;
    uploading.setProcessEnvironment(plant.environment());
    uploading.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("while [ ! -e '%1' ]; do '%2' upload >/dev/null; done")
                                               .arg(plant.dir.filePath(QStringLiteral("done")),
                                                    QStringLiteral(QUILLON_BIN_DIR "/quillonctl"))});
    QVERIFY(provisioning.waitForFinished(300000));
    QFile(plant.dir.filePath(QStringLiteral("done"))).open(QIODevice::WriteOnly);
    QVERIFY(uploading.waitForFinished(120000));
    const Run last = plant.run({"upload"});
    QVERIFY2(last.exitCode == 0, qPrintable(last.output));

    const int written = static_cast<int>(
        QString::fromUtf8(provisioning.readAllStandardOutput()).count(QStringLiteral("\tSet OEMID Success\t")));
    QCOMPARE(written, kPasses * kDevices);
    QStringList serials;
    for (const QByteArray &request : server.requests())
        serials << serialOfRequest(request);
    QCOMPARE(serials.size(), written);                                       // none sent twice
    QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), written); // none lost
    QCOMPARE(plant.recordLines(true).size(), written);
    QCOMPARE(plant.recordLines().size(), written); // nothing left behind
}

void OemidCtlTest::uploadWaitsForAppend()
{
    // This process appends a record the way a provisioning process does (holding the record
    // folder lock, on a file it opened before) while an upload process wants the file.
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pem"));
    const QString key = certs.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(cert, key));
    TlsTestServer server(cert, key);
    QVERIFY(server.start());
    Plant plant;
    QVERIFY(plant.setUp(0, server.port()));
    QVERIFY(quillon::oemid::prepareRecordDirs(plant.dir.path()));
    const QString daily =
        quillon::oemid::recordDirs(plant.dir.path()).unupload + QStringLiteral("/001A2B3C4D5E2021-05-11.log");
    QFile file(daily);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("SER1,001241a01001,VEL09,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324871\n");
    file.flush();
    QProcess upload;
    {
        const quillon::oemid::RecordFolderLock lock(plant.dir.path());
        plant.start(upload, {"upload"});
        // The run names its target just before it takes the files.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(quillon::oemid::recordDirs(plant.dir.path()).sending + QStringLiteral("/target")), 60000);
        QTest::qWait(200); // give a run that ignored the lock the time to take the file
        file.write("SER2,001241a01002,VEL09,2021-05-11 10-20-31,001A2B3C4D5E,4C6B4D3773324872\n");
        file.close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(upload.state(), QProcess::NotRunning, 60000);
    QStringList sent;
    for (const QByteArray &request : server.requests())
        sent << serialOfRequest(request);
    QCOMPARE(sent, (QStringList{"SER1", "SER2"}));
    QCOMPARE(plant.recordLines(true).size(), 2);
}

void OemidCtlTest::killedProvisionLeavesRecords()
{
    // Passes killed at any moment, the first exactly between a device write and its record:
    // after a last pass every device that holds the OEMID has one record, and only those.
    Plant plant;
    QVERIFY(plant.setUp(24));
    QVERIFY(quillon::oemid::prepareRecordDirs(plant.dir.path()));
    {
        // The record folder lock held here stops the pass at its first append.
        const quillon::oemid::RecordFolderLock lock(plant.dir.path());
        QProcess pass;
        plant.start(pass, {"provision"});
        QTRY_VERIFY_WITH_TIMEOUT(!plant.deviceOemids().isEmpty(), 60000);
        pass.kill(); // SIGKILL; a no-op once the pass has ended (never kill(0): the whole process group)
        QVERIFY(pass.waitForFinished(10000));
        QVERIFY(plant.recordLines().isEmpty());
    }
    // The moments of the kills come from a seed, printed so a failure can be replayed with
    // QUILLON_TEST_SEED=<seed>.
    bool seeded = false;
    quint32 seed = qEnvironmentVariable("QUILLON_TEST_SEED").toUInt(&seeded);
    if (!seeded)
        seed = QRandomGenerator::global()->generate();
    qInfo("kill moments: QUILLON_TEST_SEED=%u", seed);
    QRandomGenerator moments(seed);
    for (int i = 0; i < 4; ++i) {
        QProcess pass;
        plant.start(pass, {"provision"});
        QVERIFY(pass.waitForStarted());
        QTest::qWait(moments.bounded(20, 400)); // the moment of the kill, not a wait
        pass.kill(); // SIGKILL; a no-op once the pass has ended (never kill(0): the whole process group)
        pass.waitForFinished(10000); // false when the pass had already ended
        QCOMPARE(pass.state(), QProcess::NotRunning);
    }
    // The last pass finds devices written before (each one is an "OEMID Repeat", exit code 1).
    QVERIFY(plant.run({"provision"}).exitCode >= 0);

    const QMap<QString, QString> oemids = plant.deviceOemids();
    QCOMPARE(oemids.size(), 24);
    QMap<QString, int> records;
    for (const QString &line : plant.recordLines())
        ++records[line.section(QLatin1Char(','), 1, 1)];
    QCOMPARE(records.keys(), oemids.keys());
    for (auto it = records.begin(); it != records.end(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    QVERIFY(QDir(quillon::oemid::recordDirs(plant.dir.path()).pending).entryList(QDir::Files).isEmpty());

    // No server configured: one line, and the records stay where they are.
    const QStringList lines = plant.recordLines();
    const Run upload = plant.run({"upload"});
    QCOMPARE(upload.exitCode, 1);
    QCOMPARE(upload.output,
             QStringLiteral(
                 "warning: No factory-record server is configured: set Host in section [Upload] of Config.ini\n"));
    QCOMPARE(plant.recordLines(), lines);
}

void OemidCtlTest::killedUploadIsFinished()
{
    // An upload killed while the server holds its third record: the next run sends the rest,
    // and nothing the server accepted goes again.
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pem"));
    const QString key = certs.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(cert, key));
    TlsTestServer server(cert, key);
    QVERIFY(server.start());
    TlsTestServer::Behaviour hold;
    hold.holdOpen = true; // reads the request, never answers
    const auto ok = TlsTestServer::reply("{\"ret\":200}");
    server.script({ok, ok, hold});
    Plant plant;
    QVERIFY(plant.setUp(6, server.port()));
    QCOMPARE(plant.run({"provision"}).exitCode, 0);
    const QStringList lines = plant.recordLines();
    QCOMPARE(lines.size(), 6);

    QProcess upload;
    plant.start(upload, {"upload"});
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 60000);
    upload.kill(); // SIGKILL, as above
    QVERIFY(upload.waitForFinished(10000));

    const Run next = plant.run({"upload"});
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(next.output.endsWith(QStringLiteral("loaded4item,failed0item,total4item\n")), qPrintable(next.output));
    QStringList accepted; // every request but the one held unanswered
    const QList<QByteArray> requests = server.requests();
    for (int i = 0; i < requests.size(); ++i) {
        if (i != 2)
            accepted << serialOfRequest(requests.at(i));
    }
    QCOMPARE(accepted.size(), 6);
    QCOMPARE(QSet<QString>(accepted.begin(), accepted.end()).size(), 6);
    QStringList uploaded = plant.recordLines(true);
    QStringList expected = lines;
    uploaded.sort();
    expected.sort();
    QCOMPARE(uploaded, expected);
    QCOMPARE(plant.recordLines().size(), 6); // nothing waiting any more
}

// Ctrl-C while the first device's record waits for the record folder: that device still gets
// its record, the others are not touched and end cancelled, the report is written, exit 130.
void OemidCtlTest::interruptedProvisionFinishesTheDeviceAtWork()
{
    Plant plant;
    QVERIFY(plant.setUp(5));
    QVERIFY(quillon::oemid::prepareRecordDirs(plant.dir.path()));
    const QString report = plant.dir.filePath(QStringLiteral("report.json"));
    QProcess pass;
    {
        const quillon::oemid::RecordFolderLock lock(plant.dir.path());
        plant.start(pass, {"provision", "--json", "--report", report});
        QTRY_VERIFY_WITH_TIMEOUT(!plant.deviceOemids().isEmpty(), 60000); // written, its record waits
        QCOMPARE(::kill(static_cast<pid_t>(pass.processId()), SIGINT), 0);
        QTRY_VERIFY(!signalPending(pass.processId(), SIGINT)); // taken before the record goes in
    }
    QVERIFY(pass.waitForFinished(60000));
    QCOMPARE(pass.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pass.exitCode(), 130);

    const QMap<QString, QString> oemids = plant.deviceOemids();
    QCOMPARE(oemids.size(), 1);
    const QStringList lines = plant.recordLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().section(QLatin1Char(','), 1, 1), oemids.firstKey());
    QVERIFY(QDir(quillon::oemid::recordDirs(plant.dir.path()).pending).entryList(QDir::Files).isEmpty());

    QMap<QString, int> kinds;
    for (const QByteArray &line : pass.readAllStandardOutput().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("ended"))
            ++kinds[event.value(QStringLiteral("outcome")).toString()];
    }
    QCOMPARE(kinds, (QMap<QString, int>{{QStringLiteral("success"), 1}, {QStringLiteral("cancelled"), 4}}));
    QFile written(report);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().count("\"cancelled\""), 4);
}

void OemidCtlTest::goneDeviceSettledByHand()
{
    // A PC died between a device write and its record two days ago, and the device was shipped:
    // every command that touches the records names its entry, the upload fails until an
    // operator settles it, and an entry that names the lock file is put aside.
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pem"));
    const QString key = certs.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(cert, key));
    TlsTestServer server(cert, key);
    QVERIFY(server.start());
    Plant plant;
    QVERIFY(plant.setUp(0, server.port()));
    QVERIFY(quillon::oemid::prepareRecordDirs(plant.dir.path()));
    const quillon::oemid::RecordDirs dirs = quillon::oemid::recordDirs(plant.dir.path());
    const QString daily = dirs.unupload + QStringLiteral("/001A2B3C4D5E2021-05-11.log");
    quillon::oemid::FactoryRecord gone;
    gone.serial = QStringLiteral("SER5");
    gone.devMac = QStringLiteral("001241a01005");
    gone.oemid = QStringLiteral("VEL09");
    gone.path = daily;
    gone.line = QStringLiteral("SER5,001241a01005,VEL09,2021-05-11 10-20-35,001A2B3C4D5E,4C6B4D3773324875");
    QVERIFY(quillon::oemid::savePendingRecord(plant.dir.path(), gone));
    {
        QFile entry(quillon::oemid::pendingEntryPath(plant.dir.path(), gone));
        QVERIFY(entry.open(QIODevice::ReadWrite));
        QVERIFY(entry.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 24 * 3600 - 60),
                                  QFileDevice::FileModificationTime));
    }
    QFile lockEntry(dirs.pending + QStringLiteral("/0000000000000000000000000000000000000000.pending"));
    QVERIFY(lockEntry.open(QIODevice::WriteOnly));
    lockEntry.write("SER6,001241a01006,VEL09,2021-05-11 10-20-36,001A2B3C4D5E,4C6B4D3773324876\n.lock\n");
    lockEntry.close();
    QFile records(daily);
    QVERIFY(records.open(QIODevice::WriteOnly));
    records.write("SER1,001241a01001,VEL09,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324871\n");
    records.close();

    const Run list = plant.run({"records"});
    QCOMPARE(list.exitCode, 0);
    const QStringList rows = list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("unsettled\t001241a01005\t2 d 0 h\t")), qPrintable(rows.at(0)));
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("unreadable\t001241a01006\t")), qPrintable(rows.at(1)));
    QVERIFY(rows.at(1).endsWith(QStringLiteral("\tnames no daily record file")));
    QVERIFY(!lockEntry.exists());
    QVERIFY(QFile::exists(quillon::oemid::unreadablePendingDir(plant.dir.path()) + QLatin1Char('/') +
                          QFileInfo(lockEntry).fileName()));
    QVERIFY(!QFile::exists(dirs.unupload + QStringLiteral("/.lock")) ||
            QFileInfo(dirs.unupload + QStringLiteral("/.lock")).size() == 0);

    QProcess provision;
    plant.start(provision, {"provision"});
    QVERIFY(provision.waitForFinished(60000));
    const QString provisionErrors = QString::fromUtf8(provision.readAllStandardError());
    QVERIFY2(provisionErrors.contains(QStringLiteral("Unsettled pending record of device 001241a01005, 2 d 0 h old")),
             qPrintable(provisionErrors));
    QVERIFY2(provisionErrors.contains(QStringLiteral("Unreadable pending record of device 001241a01006")),
             qPrintable(provisionErrors));

    const Run upload = plant.run({"upload"});
    QCOMPARE(upload.exitCode, 1);
    QVERIFY2(upload.output.startsWith(QStringLiteral("warning: Unsettled pending record of device 001241a01005")),
             qPrintable(upload.output));
    QVERIFY(upload.output.endsWith(QStringLiteral("loaded1item,failed0item,total1item\n")));

    QCOMPARE(
        plant.run({"records", "settle", "00:12:41:A0:10:05", "--reason", "shipped to the depot; holds VEL09"}).exitCode,
        0);
    QCOMPARE(plant.run({"records", "drop", QFileInfo(lockEntry).fileName(), "--reason", "hand-made"}).exitCode, 0);
    QCOMPARE(plant.run({"records"}).output, QStringLiteral("No pending records\n"));
    const Run clean = plant.run({"upload"});
    QCOMPARE(clean.output, QStringLiteral("loaded1item,failed0item,total1item\n"));
    QCOMPARE(clean.exitCode, 0);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(serialOfRequest(server.requests().last()), QStringLiteral("SER5"));
    QFile log(quillon::oemid::settlementLogPath(plant.dir.path()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList logLines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(logLines.size(), 2);
    QVERIFY(logLines.at(0).contains(QStringLiteral(" settle 001241a01005 ")));
    QVERIFY(logLines.at(0).contains(QStringLiteral("reason=\"shipped to the depot; holds VEL09\"")));
    QVERIFY(logLines.at(1).contains(QStringLiteral(" drop 001241a01006 ")));
    QVERIFY(logLines.at(1).contains(QStringLiteral("\\x0a.lock\\x0a")));
}

void OemidCtlTest::sharedAddressRecordsOnlyTheDeviceThatAnswers()
{
    // Three devices fresh from the factory at one address: every login there reaches the
    // first of them. Neither pass may write, record or settle anything for the other two.
    Plant plant;
    QVERIFY(makeLicense(plant.dir.filePath(QStringLiteral("license.db")), "VEL09"));
    QVERIFY(plant.addFleet(QStringLiteral("fleet"), 3, 0, QStringLiteral("10.8.0.10")));
    const Run repeat = plant.run({"provision", "--allow-repeat"});
    QVERIFY(repeat.exitCode != 0);
    QVERIFY2(repeat.output.contains(QStringLiteral("Another device answered at this address; OEMID not written")),
             qPrintable(repeat.output));
    const Run again = plant.run({"provision"});
    QVERIFY(again.exitCode != 0);

    const QMap<QString, QString> held = plant.deviceOemids();
    QCOMPARE(held.keys(), QStringList{QStringLiteral("001241e00000")});
    const QStringList lines = plant.recordLines();
    QCOMPARE(lines.size(), 1);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        QCOMPARE(held.value(fields.value(1).toLower()), fields.value(2));
    }
    const QString pending = quillon::oemid::recordDirs(plant.dir.path()).pending;
    QCOMPARE(QDir(pending).entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(OemidCtlTest)
#include "OemidCtlTest.moc"
