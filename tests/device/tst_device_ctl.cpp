// quillonctl search against a simulated LAN: table order, members and the table form, and
// device texts with terminal controls shown escaped.

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the built quillonctl binary's search command as a child process against a simulated device
// fleet and checks what it prints. initTestCase writes a three-device fleet.json into a temporary
// folder that all slots share. run() points the child at a fleet file there through environment
// variables, waits for it, and hands back standard output, exit code and exit status. The slots
// check the JSON and table forms of one search, usage and start-up errors, and that control
// characters supplied by a device are escaped in both forms.
class TestDeviceCtl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jsonListsTableOrder();
    void tableHasTheUpgradeColumns();
    void unknownOptionIsAUsageError();
    void missingProgramDirIsRefused();
    void deviceTextsAreShownEscaped_data();
    void deviceTextsAreShownEscaped();

private:
    // Starts "quillonctl search" plus args, with the fleet file named relative to m_dir, and waits
    // up to 30 seconds. It fills output with standard output only and exitCode with the child's
    // exit code, and returns the exit status.
    QProcess::ExitStatus run(const QStringList &args, QByteArray *output, int *exitCode,
                             const QString &fleet = QStringLiteral("fleet.json"));
    // Holds fleet.json and fleet-escapes.json for every slot, and serves as the program directory
    // handed to the child.
    QTemporaryDir m_dir;
};

void TestDeviceCtl::initTestCase()
{
    // The devices are listed B, C, A, so the A, B, C order expected in the output cannot come from
    // file order. A has an empty version and no build date, and only C carries its own cloud ID.
    const QJsonArray devices{
        QJsonObject{{"ip", "10.0.1.0"},
                    {"mac", "00:12:34:56:78:02"},
                    {"type", 2},
                    {"hostName", "B"},
                    {"softwareVersion", "V2"},
                    {"buildDate", "2020-02-02"}},
        QJsonObject{{"ip", "10.0.0.255"},
                    {"mac", "00:12:34:56:78:03"},
                    {"type", 4},
                    {"hostName", "C"},
                    {"cloudId", "own-cloud"},
                    {"softwareVersion", "V3"},
                    {"buildDate", "2020-03-03"}},
        QJsonObject{{"ip", "10.0.0.9"},
                    {"mac", "00:12:34:56:78:9a"},
                    {"type", 0},
                    {"hostName", "A"},
                    {"port", 3000},
                    {"gateway", "10.0.0.1"},
                    {"softwareVersion", ""}},
    };
    QFile fleet(m_dir.filePath(QStringLiteral("fleet.json")));
    QVERIFY(fleet.open(QIODevice::WriteOnly));
    // A searchDelayMs of 0 lets the simulated search answer at once.
    fleet.write(QJsonDocument(QJsonObject{{"searchDelayMs", 0}, {"devices", devices}}).toJson());
}

QProcess::ExitStatus TestDeviceCtl::run(const QStringList &args, QByteArray *output, int *exitCode,
                                        const QString &fleet)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child at the chosen fleet file inside the temporary folder.
    env.insert(QStringLiteral("VANTRY_FLEET"), m_dir.filePath(fleet));
    env.insert(QStringLiteral("VANTRY_STATE"), QStringLiteral("-"));
    // The temporary folder exists, unlike the program folder used in missingProgramDirIsRefused.
    env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), m_dir.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), QStringList{QStringLiteral("search")} + args);
    process.waitForFinished(30000);
    *output = process.readAllStandardOutput();
    *exitCode = process.exitCode();
    // Callers compare this with NormalExit, so a crash shows up apart from a non-zero exit code.
    return process.exitStatus();
}

// A program folder named by QUILLON_PROGRAM_DIR that does not exist stops the command before
// any work, with its name, and is not made.
void TestDeviceCtl::missingProgramDirIsRefused()
{
    // A path inside the temporary folder that nothing creates, so it does not exist before the
    // run.
    const QString missing = m_dir.filePath(QStringLiteral("line-7"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTRY_STATE"), QStringLiteral("-"));
    env.insert(QStringLiteral("QUILLON_PROGRAM_DIR"), missing);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUILLON_BIN_DIR "/quillonctl"), {QStringLiteral("search")});
    QVERIFY(process.waitForFinished(30000));
    // Exit code 1, empty standard output and the path on standard error together mark the refusal.
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(missing));
    // The command must not create the folder it was given.
    QVERIFY(!QFileInfo::exists(missing));
}

void TestDeviceCtl::jsonListsTableOrder()
{
    QByteArray output;
    int exitCode = -1;
    // --json prints one array of device objects.
    QCOMPARE(run({QStringLiteral("--json")}, &output, &exitCode), QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray devices = doc.array();
    QCOMPARE(devices.size(), 3);
    QStringList ips;
    for (const QJsonValue &device : devices)
        ips << device[QLatin1String("ip")].toString();
    QCOMPARE(ips, (QStringList{"10.0.0.9", "10.0.1.0", "10.0.0.255"}));

    const QJsonObject first = devices[0].toObject();
    // QJsonObject::keys() returns the keys sorted, so this pins the full set of eleven member
    // names of a device object.
    QCOMPARE(first.keys(), (QStringList{"buildDate", "cloudId", "devType", "gateway", "hardware", "hostName", "ip",
                                        "mac", "no", "port", "version"}));
    QCOMPARE(first[QLatin1String("no")].toInt(), 1);
    QCOMPARE(first[QLatin1String("port")].toInt(), 3000);
    QCOMPARE(first[QLatin1String("mac")].toString(), QStringLiteral("00:12:34:56:78:9a"));
    // Type 0 is shown as IPC, and type 4 (the third device) as NVR.
    QCOMPARE(first[QLatin1String("devType")].toString(), QStringLiteral("IPC"));
    QCOMPARE(first[QLatin1String("gateway")].toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(first[QLatin1String("hostName")].toString(), QStringLiteral("A"));
    // An empty softwareVersion and a missing buildDate both come out as empty texts.
    QCOMPARE(first[QLatin1String("version")].toString(), QString());
    QCOMPARE(first[QLatin1String("buildDate")].toString(), QString());
    // With no cloudId in the fleet, the expected ID is the hex of bytes 4 to 11 of an MD5 digest
    // of the text "00123456789f": eight bytes, so sixteen hex characters.
    const QByteArray digest = QCryptographicHash::hash("00123456789f", QCryptographicHash::Md5);
    QCOMPARE(first[QLatin1String("cloudId")].toString(), QString::fromLatin1(digest.mid(4, 8).toHex()));

    const QJsonObject third = devices[2].toObject();
    QCOMPARE(third[QLatin1String("no")].toInt(), 3);
    // A cloudId reported by the device passes through unchanged.
    QCOMPARE(third[QLatin1String("cloudId")].toString(), QStringLiteral("own-cloud"));
    QCOMPARE(third[QLatin1String("devType")].toString(), QStringLiteral("NVR"));
    QCOMPARE(third[QLatin1String("version")].toString(), QStringLiteral("V3"));
    QCOMPARE(third[QLatin1String("buildDate")].toString(), QStringLiteral("2020-03-03"));
}

void TestDeviceCtl::tableHasTheUpgradeColumns()
{
    QByteArray output;
    int exitCode = -1;
    QCOMPARE(run({}, &output, &exitCode), QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
    const QList<QByteArray> lines = output.trimmed().split('\n');
    // After trimming there is one header line plus one line per device: 1 + 3 = 4.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].simplified(),
             QByteArray("NO. IP Address Port Destribe Mac Address CloudID Version BuildDate DevType Hardware"));
    // simplified() folds the column padding into single blanks, so the checks do not depend on
    // column widths. Row 1 shows the 3000 from the fleet, and row 3, which has no port in the
    // fleet, shows 34567.
    QVERIFY(lines[1].simplified().startsWith("1 10.0.0.9 3000 00:12:34:56:78:9a "));
    // The hardware comes from a login (the search does not carry it).
    QCOMPARE(lines[3].simplified(),
             QByteArray("3 10.0.0.255 34567 00:12:34:56:78:03 own-cloud V3 2020-03-03 NVR HI3520D-DVR-8CH"));
}

void TestDeviceCtl::unknownOptionIsAUsageError()
{
    QByteArray output;
    int exitCode = -1;
    QCOMPARE(run({QStringLiteral("--all")}, &output, &exitCode), QProcess::NormalExit);
    // An unknown option gives exit code 2, which differs from the 1 of a refused program folder,
    // and nothing is printed on standard output.
    QCOMPARE(exitCode, 2);
    QVERIFY(output.isEmpty());
}

// A device whose texts carry a title change, a screen clear, a CSI in its one-character form
// and a right-to-left override: none of them reaches the terminal as a control.
void TestDeviceCtl::deviceTextsAreShownEscaped_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("JSON") << true;
}

void TestDeviceCtl::deviceTextsAreShownEscaped()
{
    QFETCH(bool, json);
    // An OSC title change ended by BEL, a screen-clear CSI and a carriage return, all in the
    // version text.
    const QString version = QStringLiteral("\x1b]0;owned\x07V1\x1b[2J\r");
    // U+009B is the one-character CSI and U+202E the right-to-left override, both in the cloud ID.
    const QString cloudId = QStringLiteral("\u009b31m\u202Eevil");
    {
        QFile fleet(m_dir.filePath(QStringLiteral("fleet-escapes.json")));
        QVERIFY(fleet.open(QIODevice::WriteOnly));
        fleet.write(QJsonDocument(QJsonObject{{"searchDelayMs", 0},
                                              {"devices", QJsonArray{QJsonObject{{"ip", "10.0.0.9"},
                                                                                 {"mac", "00:12:34:56:78:9a"},
                                                                                 {"type", 0},
                                                                                 {"cloudId", cloudId},
                                                                                 {"softwareVersion", version}}}}})
                        .toJson());
    }
    QByteArray output;
    int exitCode = -1;
    QCOMPARE(run(json ? QStringList{QStringLiteral("--json")} : QStringList{}, &output, &exitCode,
                 QStringLiteral("fleet-escapes.json")),
             QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
    // The five byte sequences are raw ESC, BEL and CR plus the UTF-8 encodings of U+009B and
    // U+202E. On failure the whole output is printed as hex.
    for (const char *control : {"\x1b", "\x07", "\r", "\xc2\x9b", "\xe2\x80\xae"})
        QVERIFY2(!output.contains(control), output.toHex(' ').constData());
    if (json) {
        // Still JSON, and the texts read back as the device gave them.
        const QJsonObject device = QJsonDocument::fromJson(output).array().first().toObject();
        // JSON string escaping carries the controls, so the parsed text equals the original
        // exactly.
        QCOMPARE(device[QLatin1String("version")].toString(), version);
        QCOMPARE(device[QLatin1String("cloudId")].toString(), cloudId);
    } else {
        // In the table, ESC, BEL and CR become \x with two hex digits, so the carriage return
        // shows as \x0d.
        QVERIFY2(output.contains("\\x1b]0;owned\\x07V1\\x1b[2J\\x0d"), output.constData());
        QVERIFY2(output.contains("\\u009b31m\\u202eevil"), output.constData());
    }
}

QTEST_GUILESS_MAIN(TestDeviceCtl)
#include "tst_device_ctl.moc"
