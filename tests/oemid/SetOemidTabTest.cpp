// The OEMID tab offscreen against a small simulated fleet: options, warnings, the
// SearchAndSet pass over the rows and the upload button.

#include "device/gui/DeviceTable.h"
#include "oemid/FactoryRecords.h"
#include "oemid/gui/SetOEMID.h"
#include "ui/CMessageBox.h"

#include "TlsTestServer.h"

#include "device/SearchDeviceThread.h"
#include "tests/support/FileBytes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// SQLCipher declares sqlite3_key only when SQLITE_HAS_CODEC is defined before its header, so this
// define must stay above the include.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace {

// The fleet that init writes for every test, in row order. A has a cloud id and no OEMID, so it
// can be written. B already carries OLD7, so it counts as a repeat unless allow-repeat is checked.
// C fails its login. D has oemid false, which searchAndSet expects to end in "Set OEMID Failed".
// searchDelayMs 0 lets each search stop at once.
const char kFleet[] = R"({
  "searchDelayMs": 0,
  "devices": [
    { "hostName": "A", "ip": "10.9.0.21", "mac": "00:12:41:d0:00:01", "cloudId": "aaaa1111bbbb2222" },
    { "hostName": "B", "ip": "10.9.0.22", "mac": "00:12:41:d0:00:02", "cloudId": "cccc3333dddd4444", "oemid": "OLD7" },
    { "hostName": "C", "ip": "10.9.0.23", "mac": "00:12:41:d0:00:03", "behaviour": { "loginError": -11301 } },
    { "hostName": "D", "ip": "10.9.0.24", "mac": "00:12:41:d0:00:04", "cloudId": "eeee5555ffff6666", "oemid": false }
  ]
})";

// Builds a SQLCipher license database at path with an empty productinfo table, plus one row
// holding oemid when oemid is not null. A null QByteArray leaves the table empty, which
// emptySourceStops relies on. Returns false if opening, keying or the SQL fails.
bool makeLicense(const QString &path, const QByteArray &oemid)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // The test only passes null or a fixed literal here, so the value is spliced straight into the
    // SQL text.
    const QByteArray sql = "create table productinfo(id integer, oemid text);" +
                           (oemid.isNull() ? QByteArray() : "insert into productinfo values(1,'" + oemid + "');");
    // The key is set before any statement so the table is written encrypted; 7 is the byte length
    // of the key literal. Because of the &&, the SQL is not run when keying fails.
    const bool ok = sqlite3_key(db, "rdx-vlt", 7) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached on both outcomes once the open succeeded, so the handle is closed whether or not the
    // writes worked.
    sqlite3_close(db);
    return ok;
}

// Today's factory record file of the device the tests write, line by line (one empty line
// when there is no file).
QList<QByteArray> todaysRecordLines(const QString &programDir)
{
    // Splitting on '\n' leaves a trailing empty element after the last newline, so a file with one
    // record line gives a list of two.
    return readAll(
               quillon::oemid::dailyRecordPath(programDir, QStringLiteral("00:1A:2B:3C:4D:5E"), QDate::currentDate()))
        .split('\n');
}

} // namespace

// QtTest runs each private slot as one test, with init before it and cleanup after it, so every
// test starts from a fresh temporary program directory.
class SetOemidTabTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void needsAWay();
    void warnsOnceAndAllowRepeatFollows();
    void searchAndSet();
    void searchAndSetWithAllowRepeatAndH264();
    void noLicenseStopsBeforeAnyDevice();
    void emptySourceStops();
    void uploadButton();
    void uploadKeepsTheWindowLive();
    void passRowsUpdateWhileItRuns();
    void passBoxesWaitTheirTurn();
    void closingTheTabEndsThePass();
    void stopFinishesTheDeviceAtWork();

private:
    // Creates the tab under test with a short flow pause and the license already read.
    std::unique_ptr<SetOEMID> makeTab();
    // Clicks Search and returns only after the search has stopped and the pass that follows has
    // ended.
    void runPass(SetOEMID &tab);
    // Column 2 holds a row's status text and column 3 its further result, such as the OEMID
    // written or the H264 change.
    QString cell(SetOEMID &tab, int row, int column) { return tab.deviceTable()->cellText(row, column); }

    // Temporary program directory holding fleet.json, license.db, Config.ini and the record
    // folders. init replaces it, which removes the previous test's directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every message box raised, as "title/text", in the order they came.
    QStringList m_boxes;
};

void SetOemidTabTest::init()
{
    // The fleet file is written before VANTRY_FLEET is pointed at it, so the simulated devices
    // exist before any tab searches.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("fleet.json")), kFleet));
    qputenv("VANTRY_FLEET", m_dir->filePath(QStringLiteral("fleet.json")).toLocal8Bit());
    qputenv("VANTRY_STATE", "-");
    // Points the program at the temporary directory, so license.db, Config.ini and the record
    // folders are all looked up there.
    qputenv("QUILLON_PROGRAM_DIR", m_dir->path().toLocal8Bit());
    m_boxes.clear();
    // Answers every box at once with 0 and records it, so no box blocks the test and tests can
    // compare the exact sequence.
    CMessageBox::setResponder([this](const BoxRequest &request) {
        m_boxes << request.title + QLatin1Char('/') + request.text;
        return 0;
    });
}

void SetOemidTabTest::cleanup()
{
    // Removes the responder, whose lambda captures this test object, so none stays installed after
    // the test.
    CMessageBox::setResponder({});
}

std::unique_ptr<SetOEMID> SetOemidTabTest::makeTab()
{
    auto tab = std::make_unique<SetOEMID>();
    // A pause of 1 keeps each pass short enough for the waits in these tests.
    tab->setFlowPause(1);
    // Reads the license before the tab is shown; searchAndSet expects the label to show VEL9 from
    // then on.
    tab->readOemidSource();
    tab->show();
    return tab;
}

void SetOemidTabTest::runPass(SetOEMID &tab)
{
    auto *search = tab.findChild<QPushButton *>(QStringLiteral("searchbtn"));
    // The spy is created before the click so that an early searchStopped is not missed.
    QSignalSpy stopped(tab.deviceTable(), &quillon::device::DeviceTable::searchStopped);
    search->click();
    QVERIFY(stopped.wait(10000));
    // The search button stays disabled while the pass runs, so its return to enabled marks the end
    // of the pass, not only of the search.
    QTRY_VERIFY(search->isEnabled());
}

// With neither setoemid nor setconfig checked, Search only warns: no search thread starts and no
// rows appear.
void SetOemidTabTest::needsAWay()
{
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    auto tab = makeTab();
    tab->findChild<QPushButton *>(QStringLiteral("searchbtn"))->click();
    QCOMPARE(m_boxes, QStringList{QStringLiteral("warning/Please choose way")});
    QVERIFY(!tab->searchThread()->isRunning());
    QCOMPARE(tab->deviceTable()->rowCount(), 0);
}

void SetOemidTabTest::warnsOnceAndAllowRepeatFollows()
{
    auto tab = makeTab();
    auto *setoemid = tab->findChild<QCheckBox *>(QStringLiteral("setoemid"));
    auto *allow = tab->findChild<QCheckBox *>(QStringLiteral("checkBox"));
    auto *setconfig = tab->findChild<QCheckBox *>(QStringLiteral("setconfig"));
    // checkBox is the allow-repeat option; it stays disabled until setoemid is checked.
    QVERIFY(!allow->isEnabled());
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("setoemidbtn"))->isHidden());

    // Checking setconfig first shows that it raises no box, so the single warning below comes from
    // setoemid.
    setconfig->click();
    setoemid->click();
    QCOMPARE(m_boxes, QStringList{QStringLiteral("warning/Please be careful")});
    QVERIFY(allow->isEnabled());
    allow->click();
    QVERIFY(allow->isChecked());
    setoemid->click(); // unchecked: allowrepeat is cleared and disabled
    QVERIFY(!allow->isEnabled());
    QVERIFY(!allow->isChecked());
    // Unchecking setoemid raises no second box.
    QCOMPARE(m_boxes.size(), 1);
}

void SetOemidTabTest::searchAndSet()
{
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    auto tab = makeTab();
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("VEL9"));
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    // Drops the careful warning raised by checking setoemid, so that only boxes from the pass are
    // counted.
    m_boxes.clear();
    runPass(*tab);

    QCOMPARE(tab->deviceTable()->rowCount(), 4);
    QCOMPARE(cell(*tab, 0, 2), QStringLiteral("Set OEMID Success"));
    QCOMPARE(cell(*tab, 0, 3), QStringLiteral("VEL9"));
    QCOMPARE(cell(*tab, 1, 2), QStringLiteral("OEMID Repeat(OLD7)"));
    QCOMPARE(cell(*tab, 2, 2), QStringLiteral("dev login failed"));
    QCOMPARE(cell(*tab, 3, 2), QStringLiteral("Set OEMID Failed")); // no ProducerInfo to write
    QCOMPARE(cell(*tab, 0, 3), QStringLiteral("VEL9"));
    QVERIFY(m_boxes.isEmpty());

    // One record line, for the device written.
    const QList<QByteArray> lines = todaysRecordLines(m_dir->path());
    // Only A is written, so there is one record line: A's cloud id, its MAC without colons in
    // lower case, then the OEMID.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.first().startsWith("aaaa1111bbbb2222,001241d00001,VEL9,"));
}

void SetOemidTabTest::searchAndSetWithAllowRepeatAndH264()
{
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    auto tab = makeTab();
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    tab->findChild<QCheckBox *>(QStringLiteral("checkBox"))->click();
    tab->findChild<QCheckBox *>(QStringLiteral("setconfig"))->click();
    runPass(*tab);
    // With allow-repeat, B's OLD7 is overwritten, and setconfig adds the H264 change to column 3.
    QCOMPARE(cell(*tab, 1, 2), QStringLiteral("Set OEMID Success"));
    QCOMPARE(cell(*tab, 1, 3), QStringLiteral("set change H264 success"));
    QCOMPARE(cell(*tab, 2, 2), QStringLiteral("dev login failed"));
    QCOMPARE(cell(*tab, 2, 3), QString()); // no switch without a login
}

void SetOemidTabTest::noLicenseStopsBeforeAnyDevice()
{
    // No license.db is made in this test's directory, so the pass has no OEMID source.
    auto tab = makeTab();
    tab->findChild<QCheckBox *>(QStringLiteral("setconfig"))->click();
    m_boxes.clear();
    runPass(*tab);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("warning/No liscen file")});
    // The search still fills the four rows, but the pass stops at the warning before touching any
    // device, so no row gets a status or a result.
    QCOMPARE(tab->deviceTable()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(cell(*tab, row, 2), QString());
        QCOMPARE(cell(*tab, row, 3), QString());
    }
}

void SetOemidTabTest::emptySourceStops()
{
    // The license has a table but no row, so the source gives no value and the pass ends with an
    // error box before row 0.
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), QByteArray()));
    auto tab = makeTab();
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    m_boxes.clear();
    runPass(*tab);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("error/OEMID no value")});
    QCOMPARE(cell(*tab, 0, 2), QString());
}

void SetOemidTabTest::uploadButton()
{
    // prepareRecordDirs creates the record folders; recordDirs names them, and unupload is where
    // the upload reads its records.
    QVERIFY(quillon::oemid::prepareRecordDirs(m_dir->path()));
    const QString unupload = quillon::oemid::recordDirs(m_dir->path()).unupload;
    QVERIFY(writeAll(unupload + QStringLiteral("/a.log"),
                     "S1,m,O,2021-05-11 10-20-30,P,C\nS2,m,O,2021-05-11 10-20-30,P,C\n"));
    // Nobody listens at the configured server: both records fail and are kept in failed.log.
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("Config.ini")), "[Upload]\r\nHost=127.0.0.1\r\nPort=9\r\n"));
    // A device written by a pass that died before its record: the upload names it first.
    quillon::oemid::FactoryRecord gone{QStringLiteral("S3"), QStringLiteral("001241a01003"), QStringLiteral("O"),
                                       unupload + QStringLiteral("/2021-05-11.log"),
                                       QStringLiteral("S3,001241a01003,O,2021-05-11 10-20-33,P,C")};
    // The pending record makes the upload raise a warning naming its device before the run
    // summary.
    QVERIFY(quillon::oemid::savePendingRecord(m_dir->path(), gone));
    auto tab = makeTab();
    auto *bar = tab->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QList<int> values;
    // Records each progress step: one per uploaded line, then a reset to 0 at the end.
    connect(bar, &QProgressBar::valueChanged, this, [&values](int v) { values << v; });
    tab->findChild<QPushButton *>(QStringLiteral("updatelog"))->click();
    // The run goes on off the GUI thread, with the button disabled until it has ended.
    QVERIFY(!tab->findChild<QPushButton *>(QStringLiteral("updatelog"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(tab->findChild<QPushButton *>(QStringLiteral("updatelog"))->isEnabled(), 30000);
    QCOMPARE(m_boxes.size(), 2);
    QVERIFY2(m_boxes.first().startsWith(QStringLiteral("warning/Unsettled pending record of device 001241a01003, ")),
             qPrintable(m_boxes.first()));
    QCOMPARE(m_boxes.last(), QStringLiteral("load/loaded0item,failed2item,total2item"));
    // Only the two lines of a.log count toward the bar; the pending record adds no step, so the
    // maximum is 2.
    QCOMPARE(values, (QList<int>{1, 2, 0}));
    QCOMPARE(bar->maximum(), 2);
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("updatelog"))->isEnabled());
    // Records that failed to upload are kept in failed.log inside the unupload folder.
    QVERIFY(QFile::exists(unupload + QStringLiteral("/failed.log")));
}

// Each record's server holds the connection about a second: the window goes on handling
// events the whole time, and the summary comes at the end.
void SetOemidTabTest::uploadKeepsTheWindowLive()
{
    const QString cert = m_dir->filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir->filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(cert, key));
    // A local TLS server using the self-signed certificate just written; the upload is pointed at
    // its port below.
    TlsTestServer server(cert, key);
    QVERIFY(server.start());
    TlsTestServer::Behaviour slow;
    slow.kind = TlsTestServer::Behaviour::Trickle;
    // Each scripted reply sends a 200 answer with ret 200, then trickles padding so the connection
    // stays open for a while.
    slow.records = {"HTTP/1.0 200 OK\r\n\r\n{\"ret\":200}", QByteArray(20, ' ')};
    // One behaviour per record, so both records of a.log are answered slowly.
    server.script({slow, slow});
    QVERIFY(quillon::oemid::prepareRecordDirs(m_dir->path()));
    const QString unupload = quillon::oemid::recordDirs(m_dir->path()).unupload;
    QVERIFY(writeAll(unupload + QStringLiteral("/a.log"),
                     "S1,m,O,2021-05-11 10-20-30,P,C\nS2,m,O,2021-05-11 10-20-30,P,C\n"));
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("Config.ini")),
                     QStringLiteral("[Upload]\r\nHost=127.0.0.1\r\nPort=%1\r\n").arg(server.port()).toLatin1()));
    auto tab = makeTab();
    auto *button = tab->findChild<QPushButton *>(QStringLiteral("updatelog"));
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // The ticker fires every 10 ms; at least 5 ticks during the upload show that the GUI event
    // loop kept running.
    ticker.start(10);
    button->click();
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("load/loaded2item,failed0item,total2item")});
    // One request reached the server for each of the two records.
    QCOMPARE(server.requests().size(), 2);
}

// The second and third devices' IP changes each wait the connect time (an answer lost):
// the first device's texts are in its row while the pass is still at work on the others.
void SetOemidTabTest::passRowsUpdateWhileItRuns()
{
    // Overwrites the fleet that init wrote at the same path, before the tab is made, so the search
    // finds these three devices.
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("fleet.json")), R"({
      "searchDelayMs": 0,
      "devices": [
        { "hostName": "A", "ip": "10.9.0.21", "mac": "00:12:41:d0:00:01", "cloudId": "aaaa1111bbbb2222" },
        { "hostName": "B", "ip": "10.9.0.22", "mac": "00:12:41:d0:00:02", "behaviour": { "ipChange": -10005 } },
        { "hostName": "C", "ip": "10.9.0.23", "mac": "00:12:41:d0:00:03", "behaviour": { "ipChange": -10005 } }
      ]
    })"));
    // ModifyIP=1 adds the IP change step that B and C are set to fail.
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("Config.ini")), "[UpgradeInfo]\r\nModifyIP=1\r\n"));
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    auto tab = makeTab();
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    auto *search = tab->findChild<QPushButton *>(QStringLiteral("searchbtn"));
    QSignalSpy stopped(tab->deviceTable(), &quillon::device::DeviceTable::searchStopped);
    // ended fires once per device the pass finishes: 1 after A, 3 when the pass is over.
    QSignalSpy ended(tab->outcomes(), &quillon::device::OutcomeRelay::ended);
    search->click();
    QVERIFY(stopped.wait(10000));
    QVERIFY(tab->passRunning());
    QVERIFY(!search->isEnabled()); // a search would rebuild the rows under the pass
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(cell(*tab, 0, 2), QStringLiteral("Set OEMID Success"));
    QVERIFY(tab->passRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->passRunning(), 60000);
    QCOMPARE(ended.size(), 3);
    QVERIFY(search->isEnabled());
}

// A tab closed while its pass works on a slow device: the pass ends at that device, nothing
// is left pending on the closed tab, and the wait cursor goes.
void SetOemidTabTest::closingTheTabEndsThePass()
{
    // Both devices stall on the IP change, so the pass is still busy when the tab is destroyed.
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("fleet.json")), R"({
      "searchDelayMs": 0,
      "devices": [
        { "hostName": "B", "ip": "10.9.0.22", "mac": "00:12:41:d0:00:02", "behaviour": { "ipChange": -10005 } },
        { "hostName": "C", "ip": "10.9.0.23", "mac": "00:12:41:d0:00:03", "behaviour": { "ipChange": -10005 } }
      ]
    })"));
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("Config.ini")), "[UpgradeInfo]\r\nModifyIP=1\r\n"));
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    auto tab = makeTab();
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    QSignalSpy stopped(tab->deviceTable(), &quillon::device::DeviceTable::searchStopped);
    tab->findChild<QPushButton *>(QStringLiteral("searchbtn"))->click();
    QVERIFY(stopped.wait(10000));
    QVERIFY(tab->passRunning());
    // Destroying the tab while passRunning is true is the case under test.
    tab.reset();
    QVERIFY(!QApplication::overrideCursor());
    QCoreApplication::processEvents(); // events the pass posted to the closed tab are dropped
}

// Record files that cannot be written: each written device's box is answered before the
// pass goes on to the next device, as when the pass held the window.
void SetOemidTabTest::passBoxesWaitTheirTurn()
{
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    // Creating only the root makes each record file fail to open, so every written device raises a
    // file box.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("oemidupload"))); // the root without its folders
    auto tab = makeTab();
    QStringList nextRowAtBox;
    QList<quillon::device::RunTally> tallies;
    // At each box, reads the status of the row after the device being written (row 1 at the first
    // box, row 2 at the second) and the table's tally, to show what state the pass is in while the
    // box is open.
    CMessageBox::setResponder([this, &tab, &nextRowAtBox, &tallies](const BoxRequest &request) {
        m_boxes << request.title + QLatin1Char('/') + request.text;
        nextRowAtBox << cell(*tab, static_cast<int>(nextRowAtBox.size()) + 1, 2);
        tallies << tab->deviceTable()->tally();
        return 0;
    });
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    // With allow-repeat, A and B are both written and C and D are not, so there are exactly two
    // boxes.
    tab->findChild<QCheckBox *>(QStringLiteral("checkBox"))->click();
    m_boxes.clear();
    nextRowAtBox.clear();
    tallies.clear();
    runPass(*tab);
    QCOMPARE(m_boxes,
             (QStringList{QStringLiteral("file/Creat logfile Failed"), QStringLiteral("file/Creat logfile Failed")}));
    QCOMPARE(nextRowAtBox, (QStringList{QString(), QString()})); // the next device not yet begun
    // The summary counts the device being written and those still to do, and the ended ones.
    QCOMPARE(tallies.size(), 2);
    for (int box = 0; box < 2; ++box) {
        QCOMPARE(tallies[box].running, 1);
        // At the first box A is running and B, C and D are queued (3); at the second, B is running
        // with C and D queued (2), and A has ended.
        QCOMPARE(tallies[box].queued, 3 - box);
        QCOMPARE(tallies[box].succeeded + tallies[box].failed, box);
    }
    const quillon::device::RunTally ended = tab->deviceTable()->tally();
    QCOMPARE(ended.queued + ended.running, 0);
    // Each of the four rows has an outcome once the pass has ended.
    QCOMPARE(tab->deviceTable()->lastOutcomes().size(), 4);
    QCOMPARE(cell(*tab, 0, 2), QStringLiteral("Set OEMID Success"));
    QCOMPARE(cell(*tab, 1, 2), QStringLiteral("Set OEMID Success"));
}

// Stop pressed after the first device's write, while its record waits for the record folder:
// that device keeps its record, the rows not begun end cancelled, neither success nor failure.
void SetOemidTabTest::stopFinishesTheDeviceAtWork()
{
    QVERIFY(makeLicense(m_dir->filePath(QStringLiteral("license.db")), "VEL9"));
    auto tab = makeTab();
    tab->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
    auto *stop = tab->findChild<QPushButton *>(QStringLiteral("stopBtn"));
    QVERIFY(stop);
    QCOMPARE(stop->text(), QStringLiteral("Stop"));
    // Stop is enabled only while a pass runs.
    QVERIFY(!stop->isEnabled());
    m_boxes.clear();
    {
        // Holding the record-folder lock keeps A's record waiting; it is released at the end of
        // this block, after Stop is clicked, so A can still finish.
        const quillon::oemid::RecordFolderLock lock(m_dir->path());
        QSignalSpy stopped(tab->deviceTable(), &quillon::device::DeviceTable::searchStopped);
        tab->findChild<QPushButton *>(QStringLiteral("searchbtn"))->click();
        QVERIFY(stopped.wait(10000));
        QTRY_COMPARE_WITH_TIMEOUT(cell(*tab, 0, 2), QStringLiteral("Set OEMID Success"), 30000);
        QVERIFY(stop->isEnabled());
        stop->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!tab->passRunning(), 30000);
    QVERIFY(!stop->isEnabled());
    QVERIFY(m_boxes.isEmpty());
    for (int row = 1; row < 4; ++row)
        QCOMPARE(cell(*tab, row, 2), QStringLiteral("Cancelled"));
    const quillon::device::RunTally tally = tab->deviceTable()->tally();
    QCOMPARE(tally.succeeded, 1);
    QCOMPARE(tally.failed, 0);
    // B, C and D had not begun, so all three end cancelled.
    QCOMPARE(tally.cancelled, 3);
    QCOMPARE(tally.queued + tally.running, 0);

    const QList<QByteArray> lines = todaysRecordLines(m_dir->path());
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.first().startsWith("aaaa1111bbbb2222,001241d00001,VEL9,"));
    // A's pending record was settled into the daily file, so the pending folder is left empty.
    QVERIFY(QDir(quillon::oemid::recordDirs(m_dir->path()).pending).entryList(QDir::Files).isEmpty());
}

// QTEST_MAIN provides main and runs the slots. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(SetOemidTabTest)
#include "SetOemidTabTest.moc"
