// The device tables of the three tabs, driven offscreen against the simulated LAN: search,
// order, filter, selection buttons, manual add and credential change through LoginDlg.

#include "SimLan.h"

#include "device/SearchDeviceThread.h"
#include "device/SearchDevices.h"
#include "device/SeenDevices.h"
#include "device/gui/DeviceTable.h"
#include "device/gui/LoginDlg.h"
#include "logo/gui/UpgradeLogoWidget.h"
#include "oemid/gui/SetOEMID.h"
#include "ui/CMessageBox.h"
#include "upgrade/gui/UpgradeWidget.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using quillon::device::DeviceTable;
using quillon::device::kMaxRows;

namespace {

// Reads one column's cell texts from row 0 downward, so a whole column can be compared at once.
QStringList columnTexts(const DeviceTable &table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.cellText(row, column);
    return texts;
}

// Reads the eight cell texts of a row; each tab's table has eight columns, as searchLayoutPerTab
// checks.
QStringList rowTexts(const DeviceTable &table, int row)
{
    QStringList texts;
    for (int column = 0; column < 8; ++column)
        texts << table.cellText(row, column);
    return texts;
}

// Presses Search and waits until the search thread has reported its end.
void search(QWidget *tab, DeviceTable *table, const char *buttonName)
{
    // The button is found by object name, which differs per tab: SearchButton in two tabs and
    // searchbtn in the OEMID tab.
    auto *button = tab->findChild<QPushButton *>(QString::fromLatin1(buttonName));
    QVERIFY(button);
    // The spy is made before the click so that a search which ends quickly still has its signal
    // caught.
    QSignalSpy stopped(table, &DeviceTable::searchStopped);
    button->click();
    // The button must already be disabled when the click returns, while the search runs.
    QVERIFY(!button->isEnabled());
    QVERIFY(stopped.wait(10000));
    // A tab may work on the rows first (the OEMID tab's pass); the button comes back after.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    // The thread reports its end just before it finishes; the next search waits for that.
    QTRY_VERIFY_WITH_TIMEOUT(!table->searchThread()->isRunning(), 10000);
}

// Answers the next LoginDlg: fills the given fields, presses OK, and if the dialog is still
// open afterwards (the login failed), presses Cancel.
struct LoginAnswer
{
    // Text to type into each field; a null string leaves the field as the dialog filled it.
    QString ip;
    QString port;
    QString user;
    QString password;
    // Set once a LoginDlg was found and answered; it stays false if none appeared within the
    // attempts.
    bool seen = false;
    // True when OK left the dialog visible because the input was refused or the login failed; the
    // helper then pressed Cancel.
    bool stayedOpen = false;
    QString shownIp; // the IP field as the dialog showed it
};

// The answer is queued before the code that opens the dialog runs, because that code blocks in the
// modal dialog's own event loop; the zero timer fires inside that loop. If no LoginDlg is the
// active modal widget yet, it queues itself again, at most 50 more times, and then gives up with
// seen left false. The answer must outlive the dialog, and the tests keep it on their stack across
// the blocking click.
void answerLoginDialog(LoginAnswer *answer, int attempts = 50)
{
    QTimer::singleShot(0, qApp, [answer, attempts] {
        auto *dialog = qobject_cast<LoginDlg *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attempts > 0)
                answerLoginDialog(answer, attempts - 1); // not shown yet
            return;
        }
        answer->seen = true;
        auto field = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(QString::fromLatin1(name)); };
        answer->shownIp = field("lineEditIp")->text();
        // isNull, not isEmpty, so an empty but set string still clears the field.
        if (!answer->ip.isNull())
            field("lineEditIp")->setText(answer->ip);
        if (!answer->port.isNull())
            field("lineEditPort")->setText(answer->port);
        if (!answer->user.isNull())
            field("lineEditUser")->setText(answer->user);
        if (!answer->password.isNull())
            field("lineEditPassword")->setText(answer->password);
        // Boxes raised during OK go to the test's responder and return at once. The click
        // therefore returns with the dialog either closed or still open.
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        if (dialog->isVisible()) {
            answer->stayedOpen = true;
            dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        }
    });
}

SDK_CONFIG_NET_COMMON_V2 syntheticRecord(int n)
{
    SDK_CONFIG_NET_COMMON_V2 record{};
    const unsigned char ip[4] = {10, 1, static_cast<unsigned char>(n / 250), static_cast<unsigned char>(n % 250 + 1)};
    std::memcpy(record.bytes + SEARCH_OFF_IP, ip, 4);
    const QByteArray mac = QStringLiteral("02:00:00:00:%1:%2")
                               .arg(n / 256, 2, 16, QLatin1Char('0'))
                               .arg(n % 256, 2, 16, QLatin1Char('0'))
                               .toLatin1();
    std::memcpy(record.bytes + SEARCH_OFF_MAC, mac.constData(), static_cast<size_t>(mac.size()));
    quillon::device::writeLe32(record.bytes, SEARCH_OFF_DEV_TYPE, 1);
    return record;
}

} // namespace

class TestDeviceTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void searchFillsRowsInOrder();
    void searchLayoutPerTab_data();
    void searchLayoutPerTab();
    void logoTabListsNoIpc();
    void selectAllAndReverse();
    void newSearchLogsOutAndClears();
    void addThroughLoginDlg_data();
    void addThroughLoginDlg();
    void addWhenFullOpensNothing();
    void searchOfALanBeyondTheTable();
    void loginErrorInDialog_data();
    void loginErrorInDialog();
    void loginFieldLimits_data();
    void loginFieldLimits();
    void credentialChange();
    void credentialChangeFailure_data();
    void credentialChangeFailure();
    void credentialChangeOnlyInUpgradeTab();
    void ipChangeSlotUpdatesTheRow_data();
    void ipChangeSlotUpdatesTheRow();
    void summaryCountsEachDeviceOnce();

private:
    // Points QUILLON_PROGRAM_DIR at a temporary directory that is removed with the test object.
    QTemporaryDir m_programDir;
    // Every message box request, recorded in place of showing the box; the list is cleared after
    // each test.
    QList<BoxRequest> m_boxes;
};

void TestDeviceTable::initTestCase()
{
    qputenv("QUILLON_PROGRAM_DIR", m_programDir.path().toLocal8Bit());
    // Answers every box with 0 at once, so no test blocks on a box and each test can check what
    // would have been shown.
    CMessageBox::setResponder([this](const BoxRequest &request) {
        m_boxes << request;
        return 0;
    });
}

void TestDeviceTable::cleanup()
{
    m_boxes.clear();
    quillon::device::forgetSeenDevices(); // the next test is a LAN of its own
}

void TestDeviceTable::searchFillsRowsInOrder()
{
    SimLan lan({
        SimLan::device("10.0.1.1", "00:12:34:56:78:04"),
        SimLan::device("10.0.1.0", "00:12:34:56:78:02"),
        SimLan::device("10.0.0.255", "00:12:34:56:78:03"),
        SimLan::device("10.0.0.254", "00:12:34:56:78:05", {{"behaviour", QJsonObject{{"answersTwice", true}}}}),
        // No cloud ID of its own and no version text.
        SimLan::device("10.0.0.9", "00:12:34:56:78:9a", {{"softwareVersion", ""}}),
    });
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    // The model tester checks the model's consistency on each change the search makes and reports
    // failures through QtTest.
    QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    search(&tab, table, "SearchButton");

    QCOMPARE(columnTexts(*table, 1), (QStringList{"10.0.0.9", "10.0.0.254", "10.0.1.0", "10.0.0.255", "10.0.1.1"}));
    QCOMPARE(columnTexts(*table, 0), (QStringList{"1", "2", "3", "4", "5"}));
    const QString cloudId = quillon::device::cloudIdFromMac(QStringLiteral("00:12:34:56:78:9a"));
    // No version text leaves both version and date empty. The empty own cloud ID is replaced by
    // the one derived from the MAC.
    QCOMPARE(rowTexts(*table, 0), (QStringList{"1", "10.0.0.9", "34567", "", "00:12:34:56:78:9a", cloudId, "", ""}));
    QCOMPARE(rowTexts(*table, 1),
             (QStringList{"2", "10.0.0.254", "34567", "", "00:12:34:56:78:05",
                          quillon::device::cloudIdFromMac(QStringLiteral("00:12:34:56:78:05")), "V1.0", "2021-08-17"}));

    // Every row has its record, indexed by its position, and unchecked check boxes.
    for (int row = 0; row < table->rowCount(); ++row) {
        DEV_INFO record;
        // ReadRowRecord fills the record stored for the row, and its index must match the row's
        // position after sorting.
        QVERIFY(tab.rows().ReadRowRecord(row, 0, &record));
        QCOMPARE(record.nIndex, row);
        QCOMPARE(QString::fromLatin1(record.szIpaddress), table->cellText(row, 1));
        QCOMPARE(table->model()->data(table->model()->index(row, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }
    QVERIFY(table->checkedRows().isEmpty());
}

// Tab 0 is the logo tab, 1 the upgrade tab and 2 the OEMID tab. The logo list has seven widths, so
// its last column's width is not checked. OEMID rows carry no check box.
void TestDeviceTable::searchLayoutPerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("checkable");

    QTest::newRow("logo") << 0 << QStringList{"NO.",     "IP Address", "DevType", "Status",
                                              "Gateway", "CloudID",    "Version", "BuildDate"}
                          << QList<int>{50, 100, 80, 140, 100, 120, 280} << true;
    QTest::newRow("upgrade") << 1 << QStringList{"NO.",         "IP Address", "Port",    "Destribe",
                                                 "Mac Address", "CloudID",    "Version", "BuildDate"}
                             << QList<int>{50, 100, 60, 140, 120, 120, 280, 120} << true;
    QTest::newRow("oemid") << 2 << QStringList{"NO.",         "IP Address", "Destribe",  "Status",
                                               "Mac Address", "Version",    "BuildDate", "CloudID"}
                           << QList<int>{50, 100, 150, 150, 140, 280, 120, 120} << false;
}

void TestDeviceTable::searchLayoutPerTab()
{
    QFETCH(int, tab);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);
    QFETCH(bool, checkable);

    // Type 4 is not an IPC search type, so the logo tab lists it too and every tab ends with one
    // row.
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01", {{"type", 4}})});
    // Owns whichever tab is built below; table points into it and is valid only while it lives.
    std::unique_ptr<QWidget> widget;
    DeviceTable *table = nullptr;
    const char *searchButton = "SearchButton";
    if (tab == 0) {
        auto *logo = new UpgradeLogoWidget;
        table = logo->deviceTable();
        widget.reset(logo);
    } else if (tab == 1) {
        auto *upgrade = new UpgradeWidget;
        table = upgrade->deviceTable();
        widget.reset(upgrade);
    } else {
        auto *oemid = new SetOEMID;
        table = oemid->deviceTable();
        // The OEMID tab searches only with a job chosen; the H.265X switch alone touches no
        // device without a licence file.
        auto *job = oemid->findChild<QCheckBox *>(QStringLiteral("setconfig"));
        QVERIFY(job);
        job->setChecked(true);
        widget.reset(oemid);
        searchButton = "searchbtn";
    }
    // The table drives the tab's own view rather than one of its own.
    QCOMPARE(table->view(), widget->findChild<QTableView *>(QStringLiteral("tableView")));
    QStringList shown;
    for (int column = 0; column < 8; ++column)
        shown << table->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(shown, headers);
    for (int column = 0; column < widths.size(); ++column)
        QCOMPARE(table->view()->columnWidth(column), widths[column]);
    QCOMPARE(table->view()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(table->view()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->view()->editTriggers(), QAbstractItemView::NoEditTriggers);

    search(widget.get(), table, searchButton);
    QCOMPARE(table->rowCount(), 1);
    // Column 0 holds the check box, as searchFillsRowsInOrder reads it through CheckStateRole. No
    // cell is editable in any tab.
    const Qt::ItemFlags flags = table->model()->flags(table->model()->index(0, 0));
    QCOMPARE(flags.testFlag(Qt::ItemIsUserCheckable), checkable);
    QCOMPARE(flags.testFlag(Qt::ItemIsEditable), false);
}

void TestDeviceTable::logoTabListsNoIpc()
{
    QJsonArray devices;
    for (int type = 0; type <= 5; ++type)
        devices.append(SimLan::device(QStringLiteral("192.168.1.%1").arg(10 + type),
                                      QStringLiteral("00:12:41:a0:10:0%1").arg(type), {{"type", type}}));
    SimLan lan(devices);
    UpgradeLogoWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");
    QCOMPARE(columnTexts(*table, 1), (QStringList{"192.168.1.11", "192.168.1.12", "192.168.1.14"}));
    QCOMPARE(columnTexts(*table, 2), (QStringList{"DVR", "DVR", "NVR"}));
    QCOMPARE(columnTexts(*table, 0), (QStringList{"1", "2", "3"}));
    // Column 4 is the gateway in the logo tab, here the one the simulated LAN gives these devices.
    QCOMPARE(columnTexts(*table, 4), (QStringList{"192.168.1.1", "192.168.1.1", "192.168.1.1"}));
}

void TestDeviceTable::selectAllAndReverse()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01"),
                SimLan::device("192.168.1.11", "00:12:41:a0:10:02"),
                SimLan::device("192.168.1.12", "00:12:41:a0:10:03")});
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    auto *selectBtn = tab.findChild<QPushButton *>(QStringLiteral("selectBtn"));
    auto *reverseBtn = tab.findChild<QPushButton *>(QStringLiteral("btnReverse"));
    search(&tab, table, "SearchButton");

    // The one button toggles: it checks every row and then reads UnSelectAll, and the next press
    // unchecks every row.
    selectBtn->click();
    QCOMPARE(table->checkedRows(), (QList<int>{0, 1, 2}));
    QCOMPARE(selectBtn->text(), QStringLiteral("UnSelectAll"));
    selectBtn->click();
    QVERIFY(table->checkedRows().isEmpty());
    QCOMPARE(selectBtn->text(), QStringLiteral("SelectAll"));

    table->setChecked(1, true);
    // Reverse flips each row's check, so a lone row 1 becomes rows 0 and 2, and the next press
    // turns that back.
    reverseBtn->click();
    QCOMPARE(table->checkedRows(), (QList<int>{0, 2}));
    reverseBtn->click();
    QCOMPARE(table->checkedRows(), (QList<int>{1}));

    // After a new search the toggle starts again: its next press checks every row.
    selectBtn->click();
    QCOMPARE(selectBtn->text(), QStringLiteral("UnSelectAll"));
    // The search resets the toggle to SelectAll even though every row was checked.
    search(&tab, table, "SearchButton");
    QCOMPARE(selectBtn->text(), QStringLiteral("SelectAll"));
    selectBtn->click();
    QCOMPARE(table->checkedRows(), (QList<int>{0, 1, 2}));
}

void TestDeviceTable::newSearchLogsOutAndClears()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01")});
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    LoginAnswer answer;
    answerLoginDialog(&answer);
    // The click returns only after the modal dialog has closed, so the row exists on the next
    // line.
    tab.findChild<QPushButton *>(QStringLiteral("addBtn"))->click();
    QCOMPARE(table->rowCount(), 1);
    DEV_INFO record;
    QVERIFY(tab.rows().ReadRowRecord(0, 0, &record));
    const int32_t added = record.lLoginID;
    QVERIFY(added > 0);

    // The search replaces the added row with the searched one, whose record has no login.
    search(&tab, table, "SearchButton");
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(tab.rows().ReadRowRecord(0, 0, &record));
    QCOMPARE(record.lLoginID, 0);
    // The removed row's login was closed: the handle is no longer valid.
    QCOMPARE(SdkLogout(added), int(SDK_ERR_INVALID_HANDLE));
}

// Rows added by hand show Login Success in column 3, and the device's own cloud ID from the login
// rather than one derived from the MAC.
void TestDeviceTable::addThroughLoginDlg_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("texts");

    const QString version = QStringLiteral("V5.0");
    QTest::newRow("upgrade: port and MAC")
        << 1 << QStringList{"1",        "192.168.1.30", "34567",     "Login Success", "00:12:41:a0:10:01",
                            "cloud-30", version,        "2022-01-05"};
    // Login type 2 is "IPC" in the login table (the search table calls type 2 "DVR").
    QTest::newRow("logo: login type name and gateway")
        << 0
        << QStringList{"1", "192.168.1.30", "IPC", "Login Success", "192.168.1.1", "cloud-30", version, "2022-01-05"};
}

void TestDeviceTable::addThroughLoginDlg()
{
    QFETCH(int, tab);
    QFETCH(QStringList, texts);

    SimLan lan({SimLan::device("192.168.1.30", "00:12:41:a0:10:01",
                               {{"type", 2},
                                {"cloudId", "cloud-30"},
                                {"softwareVersion", "V5.0"},
                                {"buildDate", "2022-01-05"},
                                {"users", QJsonObject{{"admin", "pw"}}}})});
    std::unique_ptr<QWidget> widget(tab == 0 ? static_cast<QWidget *>(new UpgradeLogoWidget)
                                             : static_cast<QWidget *>(new UpgradeWidget));
    // Either tab is built, and findChild finds its DeviceTable among the widget's children.
    DeviceTable *table = widget->findChild<DeviceTable *>();
    QVERIFY(table);

    LoginAnswer answer;
    answer.ip = QStringLiteral("192.168.001.030"); // leading zeros read as decimal
    answer.password = QStringLiteral("pw");
    answerLoginDialog(&answer);
    widget->findChild<QPushButton *>(QStringLiteral("addBtn"))->click();
    QVERIFY(answer.seen);
    QVERIFY(!answer.stayedOpen);
    QCOMPARE(answer.shownIp, QStringLiteral("192.168.1.10"));
    // No box appeared, since the login succeeded on the first OK.
    QVERIFY(m_boxes.isEmpty());

    QCOMPARE(rowTexts(*table, 0), texts);
    DEV_INFO record;
    QVERIFY(table->rows().ReadRowRecord(0, 0, &record));
    // The added row keeps its login, the typed password and index 0 as the first row.
    QVERIFY(record.lLoginID > 0);
    QCOMPARE(record.nIndex, 0);
    QCOMPARE(QByteArray(record.cloudId), QByteArray("cloud-30"));
    QCOMPARE(QByteArray(record.szPsw), QByteArray("pw"));
    // The new row is selected and carries a check box like a searched row.
    QCOMPARE(table->view()->selectionModel()->selectedRows(), QModelIndexList{table->model()->index(0, 0)});
    QVERIFY(table->model()->flags(table->model()->index(0, 0)).testFlag(Qt::ItemIsUserCheckable));

    // Cancel adds nothing.
    LoginAnswer cancelled;
    // The second dialog is cancelled directly; seen records that it did open.
    QTimer::singleShot(0, qApp, [&cancelled] {
        auto *dialog = qobject_cast<LoginDlg *>(QApplication::activeModalWidget());
        cancelled.seen = dialog != nullptr;
        if (dialog)
            dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    widget->findChild<QPushButton *>(QStringLiteral("addBtn"))->click();
    QVERIFY(cancelled.seen);
    QCOMPARE(table->rowCount(), 1);
}

void TestDeviceTable::addWhenFullOpensNothing()
{
    // An empty LAN: rows come from fillDeviceTable with synthetic records, not from a search.
    SimLan lan({});
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    for (int n = 0; n < kMaxRows; ++n)
        tab.fillDeviceTable(syntheticRecord(n));
    QCOMPARE(table->rowCount(), kMaxRows);
    // Numbering reaches kMaxRows in the last row.
    QCOMPARE(table->cellText(kMaxRows - 1, 0), QString::number(kMaxRows));
    // One record more gets no row, and the rows there keep theirs.
    tab.fillDeviceTable(syntheticRecord(kMaxRows));
    QCOMPARE(table->rowCount(), kMaxRows);
    QCOMPARE(table->cellText(kMaxRows - 1, 1), quillon::device::searchIp(syntheticRecord(kMaxRows - 1)));

    bool dialogShown = false;
    // If a dialog opened, the click would block in it and this timer would find and reject it.
    // With none, the timer runs in processEvents below and finds no modal widget.
    QTimer::singleShot(0, qApp, [&dialogShown] {
        if (auto *dialog = qobject_cast<LoginDlg *>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    tab.findChild<QPushButton *>(QStringLiteral("addBtn"))->click();
    QCoreApplication::processEvents();
    QVERIFY(!dialogShown);
    QCOMPARE(table->rowCount(), kMaxRows);
}

void TestDeviceTable::searchOfALanBeyondTheTable()
{
    // One device more than a table holds: the search buffer takes a full table, every row
    // gets its own device, and the rest is left out without a fault.
    QJsonArray devices;
    for (int n = 0; n <= kMaxRows; ++n) {
        // Addresses and MACs follow syntheticRecord's scheme under 10.2 and 02:00:00:01, so every
        // device differs.
        devices.append(SimLan::device(QStringLiteral("10.2.%1.%2").arg(n / 250).arg(n % 250 + 1),
                                      QStringLiteral("02:00:00:01:%1:%2")
                                          .arg(n / 256, 2, 16, QLatin1Char('0'))
                                          .arg(n % 256, 2, 16, QLatin1Char('0'))));
    }
    SimLan lan(devices);
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");
    QCOMPARE(table->rowCount(), kMaxRows);
    QSet<QString> macs;
    for (int row = 0; row < kMaxRows; ++row)
        macs.insert(table->cellText(row, 4));
    // kMaxRows distinct MACs show that no row repeats a device.
    QCOMPARE(macs.size(), kMaxRows);
    QCOMPARE(table->cellText(kMaxRows - 1, 0), QString::number(kMaxRows));
    // The devices left out raise no box.
    QVERIFY(m_boxes.isEmpty());
}

// The dialog shows the long form of each text, final stops included; -99 is an unlisted code.
void TestDeviceTable::loginErrorInDialog_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0 << "Network is error";
    QTest::newRow("7") << 7 << "System is busying";
    QTest::newRow("-10005") << -10005 << "Login timeout";
    QTest::newRow("-11301") << -11301 << "Password is error";
    QTest::newRow("-11302") << -11302 << "The user is not existed";
    QTest::newRow("-11303") << -11303 << "The user is locked";
    QTest::newRow("-11304") << -11304 << "The user is in blacklist";
    QTest::newRow("-11305") << -11305 << "The user has logined.";
    QTest::newRow("-11306") << -11306 << "Unknow Error";
    QTest::newRow("-11307") << -11307 << "Cann't find the device.";
    QTest::newRow("-99") << -99 << "Unknow Error";
}

void TestDeviceTable::loginErrorInDialog()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    // The device refuses every login with the code from the data row.
    SimLan lan(
        {SimLan::device("192.168.1.10", "00:12:41:a0:10:01", {{"behaviour", QJsonObject{{"loginError", code}}}})});
    UpgradeWidget tab;
    LoginAnswer answer;
    answerLoginDialog(&answer);
    // The slot is called directly rather than through the button, and it blocks in the dialog as
    // the click does.
    tab.on_addBtn_clicked();
    // The dialog stays open after the box; only Cancel closed it.
    QVERIFY(answer.stayedOpen);
    // Exactly one box appears, with the title Error, the expected text and a single OK button.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, QStringLiteral("Error"));
    QCOMPARE(m_boxes[0].text, text);
    QCOMPARE(m_boxes[0].buttons, QStringList{"OK"});
    QCOMPARE(tab.deviceTable()->rowCount(), 0);
}

void TestDeviceTable::loginFieldLimits_data()
{
    QTest::addColumn<QString>("ip");       // null: the field as the dialog fills it
    QTest::addColumn<QString>("password"); // typed into the field
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("box");

    const QString eleven = QStringLiteral("abcdefghijk");
    const QString noAddress =
        QStringLiteral("Enter the device's IP address as four numbers from 0 to 255, such as 192.168.1.10");
    // clang-format off
    QTest::newRow("11 characters fit the record")   << QString()           << eleven          << "34567" << true  << QString();
    // The password field takes at most 11 characters, so the 12th never reaches the record and the
    // login with the first eleven succeeds.
    QTest::newRow("a 12th character is not taken")  << QString()           << eleven + "l"    << "34567" << true  << QString();
    // Eleven é characters fit the field's character count but take 22 bytes, over the record's
    // 11-byte limit, so the dialog refuses them with a box.
    QTest::newRow("11 characters of 2 bytes each")  << QString()           << QString(11, QChar(0x00E9)) << "34567" << false << "User name and password may be at most 11 bytes long";
    // 70000 is outside 0..65535 and is refused rather than wrapped into range.
    QTest::newRow("port above 65535 refused")       << QString()           << eleven          << "70000" << false << "The port must be a number from 0 to 65535";
    // Names are refused rather than looked up on the GUI thread (localhost: no lookup leaves
    // the machine even where one is made).
    QTest::newRow("a name is refused")              << "localhost"         << eleven          << "34567" << false << noAddress;
    QTest::newRow("three parts are refused")        << "192.168.1"         << eleven          << "34567" << false << noAddress;
    QTest::newRow("a part above 255 is refused")    << "192.168.1.300"     << eleven          << "34567" << false << noAddress;
    // Blanks around the address are trimmed, and the stored address reads 192.168.1.10.
    QTest::newRow("blanks around are dropped")      << " 192.168.1.10 "    << eleven          << "34567" << true  << QString();
    // clang-format on
}

// The dialog takes what the record holds and no more, never lets a port wrap, and takes an
// address only.
void TestDeviceTable::loginFieldLimits()
{
    QFETCH(QString, ip);
    QFETCH(QString, password);
    QFETCH(QString, port);
    QFETCH(bool, added);
    QFETCH(QString, box);

    SimLan lan(
        {SimLan::device("192.168.1.10", "00:12:41:a0:10:01", {{"users", QJsonObject{{"admin", "abcdefghijk"}}}})});
    UpgradeWidget tab;
    LoginAnswer answer;
    answer.ip = ip;
    answer.password = password;
    answer.port = port;
    answerLoginDialog(&answer);
    tab.on_addBtn_clicked();
    QCOMPARE(tab.deviceTable()->rowCount(), added ? 1 : 0);
    QCOMPARE(m_boxes.isEmpty() ? QString() : m_boxes.first().text, box);
    QCOMPARE(m_boxes.size(), box.isEmpty() ? 0 : 1);
    // A refusal keeps the dialog open after the box, so the helper had to press Cancel.
    QCOMPARE(answer.stayedOpen, !added);
    if (added) {
        DEV_INFO record;
        QVERIFY(tab.deviceTable()->rows().ReadRowRecord(0, 0, &record));
        // Even from the 12-character input, the record holds only the eleven characters.
        QCOMPARE(QByteArray(record.szPsw), QByteArray("abcdefghijk"));
        QCOMPARE(QByteArray(record.szIpaddress), QByteArray("192.168.1.10"));
    }
}

// The device has user op with password secret. A double-click on the row opens the dialog that
// changes its credentials.
void TestDeviceTable::credentialChange()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01",
                               {{"users", QJsonObject{{"admin", ""}, {"op", "secret"}}},
                                {"softwareVersion", "V7"},
                                {"buildDate", "2023-02-03"}})});
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");

    LoginAnswer answer;
    answer.ip = QStringLiteral("192.168.1.99"); // ignored in edit mode
    answer.port = QStringLiteral("1");          // ignored too
    answer.user = QStringLiteral("op");
    answer.password = QStringLiteral("secret");
    answerLoginDialog(&answer);
    const QModelIndex index = table->model()->index(0, 3);
    // The view's own signal: the tab's slot is connected to it by object name.
    emit table->view()->doubleClicked(index);
    QVERIFY(answer.seen);
    QCOMPARE(answer.shownIp, QStringLiteral("192.168.1.10"));

    DEV_INFO record;
    QVERIFY(tab.rows().ReadRowRecord(0, 0, &record));
    QVERIFY(record.lLoginID > 0);
    // Address and port keep the searched values although the answer typed others; only user and
    // password change.
    QCOMPARE(QByteArray(record.szIpaddress), QByteArray("192.168.1.10"));
    QCOMPARE(record.nPort, 34567);
    QCOMPARE(QByteArray(record.szUserName), QByteArray("op"));
    QCOMPARE(QByteArray(record.szPsw), QByteArray("secret"));
    QCOMPARE(table->cellText(0, 1), QStringLiteral("192.168.1.10"));
    QCOMPARE(table->cellText(0, 3), QStringLiteral("Login Success"));
    // Version and build date come from the simulated device after the login.
    QCOMPARE(table->cellText(0, 6), QStringLiteral("V7"));
    QCOMPARE(table->cellText(0, 7), QStringLiteral("2023-02-03"));
}

void TestDeviceTable::credentialChangeFailure_data()
{
    // Each data row gives the LAN, the table row to edit and its expected status text.
    QTest::addColumn<QJsonArray>("devices");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("status");

    QTest::newRow("the login fails: the tab's form of the text, without the final stop")
        << QJsonArray{SimLan::device("192.168.1.10", "00:12:41:a0:10:01",
                                     {{"behaviour", QJsonObject{{"loginError", int(SDK_ERR_DEVICE_NOT_FOUND)}}}})}
        << 0 << "Cann't find the device";
    // Both answer at one address, and the login reaches the first: the second row must not
    // take its version or keep its login.
    QTest::newRow("another device answers at the row's address")
        << QJsonArray{SimLan::device("192.168.1.10", "00:12:41:a0:10:01",
                                     {{"softwareVersion", "V9-FIRST"}, {"users", QJsonObject{{"admin", "x"}}}}),
                      SimLan::device("192.168.1.10", "00:12:41:a0:10:02")}
        << 1 << "Another device answered at this address";
}

void TestDeviceTable::credentialChangeFailure()
{
    QFETCH(QJsonArray, devices);
    QFETCH(int, row);
    QFETCH(QString, status);

    SimLan lan(devices);
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");
    LoginAnswer answer;
    answer.password = QStringLiteral("x");
    answerLoginDialog(&answer);
    // The slot is called directly with the row's index. It opens the dialog, which the helper
    // answers with password x.
    tab.on_tableView_doubleClicked(table->model()->index(row, 0));
    QVERIFY(answer.seen);
    // The failure shows in the status column only, with no box.
    QCOMPARE(table->cellText(row, 3), status);
    QVERIFY(table->cellText(row, 6) != QLatin1String("V9-FIRST"));
    QVERIFY(m_boxes.isEmpty());
    DEV_INFO record;
    QVERIFY(tab.rows().ReadRowRecord(row, 0, &record));
    // No login is kept on failure, yet the typed password is stored in the record.
    QVERIFY(record.lLoginID <= 0);
    QCOMPARE(QByteArray(record.szPsw), QByteArray("x"));
}

void TestDeviceTable::credentialChangeOnlyInUpgradeTab()
{
    SimLan lan({SimLan::device("192.168.1.10", "00:12:41:a0:10:01")});
    UpgradeLogoWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");
    bool dialogShown = false;
    QTimer::singleShot(0, qApp, [&dialogShown] {
        if (auto *dialog = qobject_cast<LoginDlg *>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    // In the logo tab a double-click opens no LoginDlg.
    tab.on_tableView_doubleClicked(table->model()->index(0, 0));
    // processEvents lets the timer run; with no modal dialog open it finds nothing.
    QCoreApplication::processEvents();
    QVERIFY(!dialogShown);
}

void TestDeviceTable::ipChangeSlotUpdatesTheRow_data()
{
    QTest::addColumn<int>("sharing"); // devices on the factory address
    QTest::newRow("two: neither shares afterwards") << 2;
    QTest::newRow("three: the other two still share") << 3;
}

// The moved row shows its new address and loses the shared-address mark; the others keep the
// mark while they still share.
void TestDeviceTable::ipChangeSlotUpdatesTheRow()
{
    QFETCH(int, sharing);
    QJsonArray devices;
    for (int i = 1; i <= sharing; ++i)
        devices.append(SimLan::device("192.168.1.10", QStringLiteral("00:12:41:a0:10:0%1").arg(i)));
    SimLan lan(devices);
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");
    // ipStartIndex is 20 here, and ModifyIP(1, 1) below moves row 1 to 192.168.1.21.
    QCOMPARE(tab.ipStartIndex(), 20);
    // Every device at the one address is marked as sharing it.
    for (int row = 0; row < sharing; ++row)
        QVERIFY(table->sharesAddress(row));
    // From a dispatcher thread, as the upgrade run calls it.
    int result = 0;
    // ModifyIP runs on another thread and the row update reaches the GUI thread later, so the
    // checks after the join use QTRY.
    std::thread dispatcher([&tab, &result] { result = tab.ModifyIP(1, 1); });
    dispatcher.join();
    // 1 is the success result.
    QCOMPARE(result, 1);
    QTRY_COMPARE(table->cellText(1, 1), QStringLiteral("192.168.1.21"));
    QCOMPARE(table->cellText(0, 1), QStringLiteral("192.168.1.10"));
    QTRY_VERIFY(!table->sharesAddress(1));
    // The mark's tooltip goes with the mark.
    QVERIFY(table->model()->index(1, 1).data(Qt::ToolTipRole).toString().isEmpty());
    // With two devices, row 0 is alone afterwards; with three, rows 0 and 2 still share
    // 192.168.1.10.
    for (int row : {0, 2}) {
        if (row < sharing)
            QCOMPARE(table->sharesAddress(row), sharing > 2);
    }
}

void TestDeviceTable::summaryCountsEachDeviceOnce()
{
    // A device pressed again while its run goes on ends twice: the summary counts it once, by
    // its last outcome.
    SimLan lan({SimLan::device("10.0.2.1", "00:12:34:56:79:01"), SimLan::device("10.0.2.2", "00:12:34:56:79:02")});
    UpgradeWidget tab;
    DeviceTable *table = tab.deviceTable();
    search(&tab, table, "SearchButton");
    QCOMPARE(table->rowCount(), 2);
    // countRun registers rows 0 and 1 as the run's devices before any outcome is recorded.
    table->countRun(table->selectionOf({0, 1}));
    table->setRunActive(true);
    auto end = [table](int row, quillon::device::OutcomeKind kind) {
        quillon::device::DeviceOutcome outcome;
        outcome.row = row;
        outcome.kind = kind;
        table->recordOutcome(outcome);
    };
    // Row 0 ends twice with LoginFailed and counts once as failed. Row 1 ends with TransferError,
    // then Success, and counts by the last as succeeded.
    end(0, quillon::device::OutcomeKind::LoginFailed);
    end(0, quillon::device::OutcomeKind::LoginFailed);
    end(1, quillon::device::OutcomeKind::TransferError);
    end(1, quillon::device::OutcomeKind::Success);
    const quillon::device::RunTally tally = table->tally();
    QCOMPARE(tally.failed, 1);
    QCOMPARE(tally.succeeded, 1);
}

// QTEST_MAIN makes a full application here, since these tests build widgets and modal dialogs.
QTEST_MAIN(TestDeviceTable)
#include "tst_device_table.moc"
