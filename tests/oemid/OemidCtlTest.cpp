// quillonctl's OEMID commands as a production script runs them: the exact output of each form,
// and provision then upload on the demo fleet against a loopback TLS server.

#include "TlsTestServer.h"

#include "oemid/FactoryRecords.h"
#include "oemid/cipher/OemidCipher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
                           "insert into productinfo values(1,'" + oemid + "');";
    const bool ok = sqlite3_key(db, "rdx-vlt", 7) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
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

    const QString plain41 = QString::fromLatin1(QByteArray("{\"MAC\":\"001A2B3C4D5E\",\"OEMID\":\"ABCDEFG\"}\n").toHex());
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
    const Run run = quillonctl({"oemid-doc", "--serial", "7f3a91c2e05d4b18", "--mac", "00:1A:2B:3C:4D:5E", "--oemid", "VEL01"});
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
    const int failed = static_cast<int>(provision.output.count(QRegularExpression(QStringLiteral("\t\\[[a-z-]+\\]\n"))));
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

QTEST_GUILESS_MAIN(OemidCtlTest)
#include "OemidCtlTest.moc"
