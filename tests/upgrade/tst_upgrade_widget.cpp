// The upgrade tab offscreen against the simulated LAN: its widgets, the pickers, every
// message of the "Upgrade" press in its order, and a whole run through the real table.

#include "device/TabPolicy.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "device/gui/DeviceTable.h"
#include "run/LineMode.h"
#include "run/gui/LineSwitch.h"
#include "sim/VantrySimStats.h"
#include "tests/support/FileBytes.h"
#include "ui/CMessageBox.h"

#include "FleetFixture.h"
#include "ZipFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Upgrade).statusColumn;
constexpr int kDevices = 4;

// Transfers the simulated LAN runs now (its peak counted afresh from those running).
int transfersRunning()
{
    VantrySimTransferPeak(1);
    return VantrySimTransferPeak(0);
}
} // namespace

class TestUpgradeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void widgetsAndNames();
    void pickers();
    void pressMessages_data();
    void pressMessages();
    void pressUnpacksOffTheGuiThread();
    void wholeRunThroughTheTable();
    void closingDuringARun();
    void searchDuringARunKeepsResultsOnTheirDevices();
    void resultsSummaryExportAndSelectFailed();
    void stopCancelsTheQueuedDevices();
    void aProgramPerHardware_data();
    void aProgramPerHardware();
    void lineModeDoesEachDeviceOnce();
    void uploadWithNoRecords();

private:
    std::unique_ptr<UpgradeWidget> makeTab();
    void searchAndTickAll(UpgradeWidget &tab);
    void press(UpgradeWidget &tab);

    QTemporaryDir m_dir;
    QString m_program;
    QList<BoxRequest> m_boxes;
};

void TestUpgradeWidget::initTestCase()
{
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    // The runs here end at "Upgrade Success": no check after the reboot.
    QFile config(m_dir.filePath(QStringLiteral("Config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly) && config.write("[UpgradeInfo]\nVerifySeconds=0\n") > 0);
    config.close();
    std::vector<SimDevice> devices(kDevices);
    for (int i = 0; i < kDevices; ++i)
        devices[static_cast<size_t>(i)].name = QStringLiteral("dev%1").arg(i);
    devices[1].extra = {{QStringLiteral("users"), QJsonObject{{QStringLiteral("admin"), QStringLiteral("pw")}}}};
    devices[3].behaviour = {{QStringLiteral("upgrade"), -11807}};
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), devices));
    m_program = m_dir.filePath(QStringLiteral("HW-A.bin"));
    QVERIFY(writeProgram(m_program, "HW-A", 32 * 1024));
    CMessageBox::setResponder([this](const BoxRequest &request) {
        m_boxes.append(request);
        return 0;
    });
    UpgradeWidget::setFilePicker(
        [](QWidget *, const QString &, const QString &, const QString &, bool) { return QStringList(); });
}

void TestUpgradeWidget::init()
{
    m_boxes.clear();
}

void TestUpgradeWidget::cleanup()
{
    QDir(m_dir.filePath(QStringLiteral("Temp"))).removeRecursively();
}

std::unique_ptr<UpgradeWidget> TestUpgradeWidget::makeTab()
{
    auto tab = std::make_unique<UpgradeWidget>();
    // Quick spacing is a property of the run engine; the tab's own engine keeps the real
    // one-second spacing, which these few devices can afford.
    return tab;
}

void TestUpgradeWidget::searchAndTickAll(UpgradeWidget &tab)
{
    tab.findChild<QPushButton *>(QStringLiteral("SearchButton"))->click();
    QTRY_COMPARE(tab.deviceTable()->rowCount(), kDevices);
    tab.findChild<QPushButton *>(QStringLiteral("selectBtn"))->click();
    QCOMPARE(tab.deviceTable()->checkedRows().size(), kDevices);
}

// Presses "Upgrade" and waits until the press has ended: the program is unpacked off the GUI
// thread, so the press's message comes later, from the event loop.
void TestUpgradeWidget::press(UpgradeWidget &tab)
{
    auto *button = tab.findChild<QPushButton *>(QStringLiteral("upgradeBtn"));
    button->click();
    QVERIFY(!button->isEnabled());
    QVERIFY(m_boxes.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!tab.pressing(), 10000);
    QVERIFY(button->isEnabled());
}

void TestUpgradeWidget::widgetsAndNames()
{
    auto tab = makeTab();
    const QList<QPair<QString, QString>> buttons = {{QStringLiteral("selectBtn"), QStringLiteral("Select")},
                                                    {QStringLiteral("btnReverse"), QStringLiteral("Reverse")},
                                                    {QStringLiteral("SearchButton"), QStringLiteral("Search")},
                                                    {QStringLiteral("addBtn"), QStringLiteral("Add")},
                                                    {QStringLiteral("BtnUpload"), QStringLiteral("upload")},
                                                    {QStringLiteral("browseCfgBtn"), QStringLiteral("Browse")},
                                                    {QStringLiteral("browseBtn"), QStringLiteral("Browse")},
                                                    {QStringLiteral("upgradeBtn"), QStringLiteral("Upgrade")}};
    for (const auto &b : buttons) {
        auto *button = tab->findChild<QPushButton *>(b.first);
        QVERIFY2(button, qPrintable(b.first));
        QCOMPARE(button->text(), b.second);
    }
    QCOMPARE(tab->findChild<QCheckBox *>(QStringLiteral("setOEMID"))->text(), QStringLiteral("setOEMID"));
    QCOMPARE(tab->findChild<QCheckBox *>(QStringLiteral("checkBox"))->text(), QStringLiteral("can repeat"));
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("Password"));
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("label_3"))->text(), QStringLiteral("ConfigFile"));
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("FileName"));
    QVERIFY(tab->findChild<QLabel *>(QStringLiteral("labelOEMID")));
    QCOMPARE(tab->findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 0);
    QCOMPARE(tab->findChild<QLineEdit *>(QStringLiteral("lineEditPassword"))->echoMode(), QLineEdit::Password);
    QVERIFY(tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->isReadOnly());
    QVERIFY(tab->findChild<QLineEdit *>(QStringLiteral("lineEditCfg")));
    QVERIFY(tab->findChild<QTableView *>(QStringLiteral("tableView")));
    for (const char *layout :
         {"verticalLayout", "horizontalLayout", "horizontalLayout_2", "horizontalLayout_3", "horizontalLayout_4"})
        QVERIFY2(tab->findChild<QLayout *>(QLatin1String(layout)), layout);
    QCOMPARE(tab->size(), QSize(745, 387));
}

void TestUpgradeWidget::pickers()
{
    auto tab = makeTab();
    QStringList asked;
    QStringList answer{QStringLiteral("/tmp/x.bin")};
    UpgradeWidget::setFilePicker(
        [&](QWidget *, const QString &caption, const QString &dir, const QString &filter, bool several) {
            asked << caption + QLatin1Char('|') + dir + QLatin1Char('|') + filter +
                         (several ? QStringLiteral("|several") : QString());
            return answer;
        });
    auto *fileName = tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"));
    tab->findChild<QPushButton *>(QStringLiteral("browseBtn"))->click();
    QCOMPARE(fileName->text(), QStringLiteral("/tmp/x.bin"));
    answer.clear(); // cancelled: nothing changes
    tab->findChild<QPushButton *>(QStringLiteral("browseBtn"))->click();
    QCOMPARE(fileName->text(), QStringLiteral("/tmp/x.bin"));
    answer = QStringList{QStringLiteral("/tmp/a.bin"), QStringLiteral("/tmp/b.bin")};
    tab->findChild<QPushButton *>(QStringLiteral("browseBtn"))->click();
    QCOMPARE(fileName->text(), QStringLiteral("/tmp/a.bin; /tmp/b.bin"));
    answer = QStringList{QStringLiteral("/tmp/a.cfg")};
    tab->findChild<QPushButton *>(QStringLiteral("browseCfgBtn"))->click();
    QCOMPARE(tab->findChild<QLineEdit *>(QStringLiteral("lineEditCfg"))->text(), QStringLiteral("/tmp/a.cfg"));
    const QString programAsked = QStringLiteral("Choose a file to open|/home|Upgrade File(*.bin);;Files(*.*)|several");
    QCOMPARE(asked, QStringList({programAsked, programAsked, programAsked,
                                 QStringLiteral("Choose a file to open|/home|Config File(*.cfg)")}));
    UpgradeWidget::setFilePicker(
        [](QWidget *, const QString &, const QString &, const QString &, bool) { return QStringList(); });
}

void TestUpgradeWidget::pressMessages_data()
{
    // "" none, "zip", "nocfg" (with a configuration file that is not there), "nozip", "nodesc",
    // "deepdesc", "baddesc", "nohw", "twice" (the same program chosen twice)
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("setOemid");
    QTest::addColumn<QString>("sourceStatus");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // empty: no box, the run starts

    const int info = BoxRequest::Information;
    const int error = BoxRequest::Critical;
    // clang-format off
    QTest::newRow("no program, source missing but not asked") << "" << false << "nofile" << true << error << "Prompt" << "Please Select a Program";
    QTest::newRow("OEMID asked, no source file")    << "zip"    << true  << "nofile"  << true  << info  << "Tips"   << "No liscen file";
    QTest::newRow("OEMID asked, no value")          << "zip"    << true  << "novalue" << true  << info  << "Tips"   << "OEMID no value";
    QTest::newRow("OEMID asked, no data")           << "zip"    << true  << "nodata"  << true  << info  << "Tips"   << "OEMID no value";
    QTest::newRow("OEMID asked, source error")      << "zip"    << true  << "others"  << true  << info  << "Tips"   << "file is not a database";
    QTest::newRow("configuration file missing")     << "nocfg"  << false << "nofile"  << true  << error << "Prompt" << "The configuration file /nonexistent/c.cfg does not exist";
    QTest::newRow("not a zip")                      << "nozip"  << false << "nofile"  << true  << error << "Prompt" << "UnZip Program Fail";
    QTest::newRow("zip without InstallDesc")        << "nodesc" << false << "nofile"  << true  << error << "Prompt" << "Open InstallDesc Fail";
    QTest::newRow("InstallDesc nested too deep")    << "deepdesc" << false << "nofile" << true << error << "Prompt" << "The program's description (InstallDesc) could not be read: Exceeded stackLimit in readValue().";
    QTest::newRow("InstallDesc not JSON")           << "baddesc" << false << "nofile" << true  << error << "Prompt" << "The program's description (InstallDesc) could not be read: the description is no JSON object";
    QTest::newRow("nothing ticked")                 << "zip"    << false << "nofile"  << false << error << "Prompt" << "Please Select a Device";
    QTest::newRow("InstallDesc without Hardware runs") << "nohw" << false << "nofile" << true  << 0     << ""       << "";
    QTest::newRow("two programs for one hardware") << "twice" << false << "nofile" << true << error << "Prompt"
                                                   << m_program + " and " + m_program + " are both for hardware HW-A: give one program per hardware";
    // clang-format on
}

void TestUpgradeWidget::pressMessages()
{
    QFETCH(QString, program);
    QFETCH(bool, setOemid);
    QFETCH(QString, sourceStatus);
    QFETCH(bool, tick);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QString path;
    if (program == QLatin1String("zip") || program == QLatin1String("nocfg")) {
        path = m_program;
    } else if (program == QLatin1String("twice")) {
        path = m_program + QStringLiteral("; ") + m_program;
    } else if (!program.isEmpty()) {
        path = m_dir.filePath(program + QStringLiteral(".bin"));
        if (program == QLatin1String("nozip")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("MZ not a zip");
        } else if (program == QLatin1String("nodesc")) {
            QVERIFY(writeZip(path, {{"sub/InstallDesc", "{}"}, {"romfs-x.cramfs.img", "x"}}));
        } else if (program == QLatin1String("deepdesc")) {
            const QByteArray deep = "{\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + ",\"Hardware\":\"HW-A\"}";
            QVERIFY(writeZip(path, {{"InstallDesc", deep}, {"romfs-x.cramfs.img", "x"}}));
        } else if (program == QLatin1String("baddesc")) {
            QVERIFY(writeZip(path, {{"InstallDesc", "[\"Hardware\", \"HW-A\"]"}, {"romfs-x.cramfs.img", "x"}}));
        } else {
            QVERIFY(writeZip(path, {{"InstallDesc", "{\"Vendor\":\"General\"}"}, {"romfs-x.cramfs.img", "x"}}));
        }
    }

    auto tab = makeTab();
    tab->setOemidSource({sourceStatus, QByteArray("file is not a database"), QStringLiteral("VEL01")});
    searchAndTickAll(*tab);
    if (!tick)
        tab->findChild<QPushButton *>(QStringLiteral("selectBtn"))->click(); // "UnSelectAll"
    tab->findChild<QCheckBox *>(QStringLiteral("setOEMID"))->setChecked(setOemid);
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(path);
    if (program == QLatin1String("nocfg"))
        tab->findChild<QLineEdit *>(QStringLiteral("lineEditCfg"))->setText(QStringLiteral("/nonexistent/c.cfg"));
    press(*tab);

    if (text.isEmpty()) {
        QVERIFY(m_boxes.isEmpty());
        QTRY_VERIFY(tab->runner().workersStarted() >= 1);
        QCOMPARE(tab->installHardware(), QString());
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().kind, kind);
        QCOMPARE(m_boxes.first().title, title);
        QCOMPARE(m_boxes.first().text, text);
        QCOMPARE(m_boxes.first().buttons, QStringList({QStringLiteral("OK")}));
        QCOMPARE(tab->runner().workersStarted(), 0);
        QVERIFY(!tab->runner().dispatcherRunning());
    }
    // The scratch folder exists only during the press.
    QVERIFY(!QDir(m_dir.filePath(QStringLiteral("Temp"))).exists());
}

// A program that unpacks slowly holds neither the window nor the order of the messages:
// while it unpacks the event loop runs, the button is disabled (a second press starts
// nothing), and the device check's message comes only after the unpacking.
void TestUpgradeWidget::pressUnpacksOffTheGuiThread()
{
    auto tab = makeTab();
    searchAndTickAll(*tab);
    tab->findChild<QPushButton *>(QStringLiteral("selectBtn"))->click(); // nothing ticked
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);

    // Every preparation waits until released.
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        std::atomic<int> preparations{0};
        void release()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            changed.notify_all();
        }
    };
    auto hold = std::make_shared<Hold>();
    UpgradeWidget::setPressPreparation([hold](const quillon::upgrade::SetupInput &input) {
        ++hold->preparations;
        quillon::upgrade::SetupResult result = quillon::upgrade::prepareUpgrade(input);
        std::unique_lock<std::mutex> lock(hold->mutex);
        hold->changed.wait(lock, [&] { return hold->released; });
        return result;
    });
    // However the test ends: released before the tab goes (it waits for its preparation),
    // and the real preparation back for the tests that follow.
    struct Restore
    {
        std::shared_ptr<Hold> hold;
        ~Restore()
        {
            hold->release();
            UpgradeWidget::setPressPreparation({});
        }
    } restore{hold};

    auto *button = tab->findChild<QPushButton *>(QStringLiteral("upgradeBtn"));
    button->click();
    QVERIFY(!button->isEnabled());
    tab->on_upgradeBtn_clicked(); // a second press while the first one unpacks

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(5);
    QTRY_VERIFY(ticks >= 5);
    QVERIFY(tab->pressing());
    QVERIFY(!button->isEnabled());
    QVERIFY(m_boxes.isEmpty());

    hold->release();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->pressing(), 10000);
    QCOMPARE(hold->preparations.load(), 1);
    QVERIFY(button->isEnabled());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("Please Select a Device"));
    QCOMPARE(tab->runner().workersStarted(), 0);
}

void TestUpgradeWidget::wholeRunThroughTheTable()
{
    auto tab = makeTab();
    searchAndTickAll(*tab);
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
    press(*tab);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(tab->installHardware(), QStringLiteral("HW-A"));

    quillon::device::DeviceTable *table = tab->deviceTable();
    QTRY_COMPARE_WITH_TIMEOUT(table->cellText(0, kStatus), QStringLiteral("Upgrade Success  "), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(table->cellText(1, kStatus), QStringLiteral("Password is error"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(table->cellText(2, kStatus), QStringLiteral("Upgrade Success  "), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(table->cellText(3, kStatus), QStringLiteral("Invalid hardware"), 20000);
    // A second press while nothing runs starts a new run.
    QTRY_VERIFY(!tab->runner().dispatcherRunning());
}

// Closing the tab mid-run: the dispatcher stops, the workers are joined before the tab goes,
// and the transfers still running end without reaching the rows of the tab that is gone.
void TestUpgradeWidget::closingDuringARun()
{
    auto tab = makeTab();
    searchAndTickAll(*tab);
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
    tab->findChild<QPushButton *>(QStringLiteral("upgradeBtn"))->click();
    QTRY_VERIFY(tab->runner().workersStarted() >= 1);
    const std::shared_ptr<quillon::upgrade::RunnerShared> shared = tab->runner().shared();
    QPointer<quillon::device::DeviceTable> table = tab->deviceTable();
    tab.reset();
    QVERIFY(table.isNull());
    auto closed = [&shared] {
        std::lock_guard<std::mutex> lock(shared->gateMutex);
        return shared->stopping && !shared->open && shared->gateUsers == 0;
    };
    // The destructor has returned: no worker runs and the callbacks' way to the rows is shut.
    QVERIFY(closed());
    // The transfers that were running report their ends to nobody, and it stays shut.
    QTRY_COMPARE_WITH_TIMEOUT(transfersRunning(), 0, 30000);
    QVERIFY(closed());
}

// A search would rebuild the table under the workers: during a run it waits, says why, and
// every final text lands on the device it belongs to.
void TestUpgradeWidget::searchDuringARunKeepsResultsOnTheirDevices()
{
    auto tab = makeTab();
    searchAndTickAll(*tab);
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
    tab->findChild<QPushButton *>(QStringLiteral("upgradeBtn"))->click();
    QTRY_VERIFY(tab->runner().workersStarted() >= 1);
    quillon::device::DeviceTable *table = tab->deviceTable();
    QVERIFY(table->runActive());
    QVERIFY(!tab->findChild<QPushButton *>(QStringLiteral("SearchButton"))->isEnabled());
    QVERIFY(!tab->findChild<QPushButton *>(QStringLiteral("addBtn"))->isEnabled());
    tab->on_SearchButton_clicked();
    tab->on_addBtn_clicked();
    QCOMPARE(m_boxes.size(), 2);
    QVERIFY(m_boxes.first().text.startsWith(QStringLiteral("Search and Add wait")));
    QCOMPARE(table->rowCount(), kDevices);

    // By MAC (column 4): the fleet writer numbers the devices in table order.
    const QHash<QString, QString> expected{{QStringLiteral("00:12:41:c0:00:00"), QStringLiteral("Upgrade Success  ")},
                                           {QStringLiteral("00:12:41:c0:00:01"), QStringLiteral("Password is error")},
                                           {QStringLiteral("00:12:41:c0:00:02"), QStringLiteral("Upgrade Success  ")},
                                           {QStringLiteral("00:12:41:c0:00:03"), QStringLiteral("Invalid hardware")}};
    QTRY_VERIFY_WITH_TIMEOUT(!table->runActive(), 30000);
    for (int row = 0; row < kDevices; ++row)
        QCOMPARE(table->cellText(row, kStatus), expected.value(table->cellText(row, 4)));
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("SearchButton"))->isEnabled());
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("addBtn"))->isEnabled());
}

// After a mixed run: the summary line counts it, the status cells are coloured by outcome,
// the export writes one report row per device, and "Select failed" ticks the failed alone.
void TestUpgradeWidget::resultsSummaryExportAndSelectFailed()
{
    auto tab = makeTab();
    searchAndTickAll(*tab);
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
    tab->findChild<QPushButton *>(QStringLiteral("upgradeBtn"))->click();
    quillon::device::DeviceTable *table = tab->deviceTable();
    auto *summary = tab->findChild<QLabel *>(QStringLiteral("labelSummary"));
    QVERIFY(summary);
    QTRY_VERIFY(summary->text().startsWith(QStringLiteral("Queued ")));
    QTRY_VERIFY_WITH_TIMEOUT(!table->runActive(), 30000);
    QVERIFY2(summary->text().startsWith(QStringLiteral("Queued 0 · Running 0 · Succeeded 2 · Failed 2 · ")),
             qPrintable(summary->text()));

    const QList<int> failedRows{1, 3}; // wrong password, hardware refused by the device
    for (int row = 0; row < kDevices; ++row) {
        const QModelIndex cell = table->model()->index(row, kStatus);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), cell.data().toString());
        const QColor colour = cell.data(Qt::BackgroundRole).value<QColor>();
        QVERIFY2(failedRows.contains(row) ? colour.red() > colour.green() : colour.green() > colour.red(),
                 qPrintable(QString::number(row)));
    }

    const QString report = m_dir.filePath(QStringLiteral("results.csv"));
    quillon::device::DeviceTable::setSavePicker(
        [&report](QWidget *, const QString &, const QString &, const QString &) { return report; });
    table->exportAction()->trigger();
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.first().startsWith("\xEF\xBB\xBFmac,ip,"));
    QCOMPARE(lines.size(), kDevices + 2); // header, four devices, the final line end
    QVERIFY(lines.at(2).startsWith("00:12:41:c0:00:01,10.0.0.11,"));
    QVERIFY(lines.at(2).contains(",login-failed,"));

    table->selectFailedAction()->trigger();
    QCOMPARE(table->checkedRows(), failedRows);
}

// Stop while the first device works and the others wait their turn: the waiting ones end as
// cancelled (neither success nor failure), the summary counts them, and the tab takes a new press.
void TestUpgradeWidget::stopCancelsTheQueuedDevices()
{
    // Workers far apart: the later devices are surely queued when Stop comes.
    UpgradeWidget::setRunTiming({std::chrono::seconds(30), quillon::upgrade::kIpChangeWait});
    auto tab = makeTab();
    UpgradeWidget::setRunTiming({});
    searchAndTickAll(*tab);
    auto *stop = tab->findChild<QPushButton *>(QStringLiteral("stopBtn"));
    QVERIFY(stop && !stop->isEnabled());
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
    press(*tab);
    QTRY_VERIFY(tab->runner().workersStarted() >= 1);
    QVERIFY(stop->isEnabled());
    stop->click();

    quillon::device::DeviceTable *table = tab->deviceTable();
    QTRY_VERIFY_WITH_TIMEOUT(!table->runActive(), 30000);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(tab->runner().workersStarted(), 1);
    // The first device was reached at its next step, or had its program already.
    QVERIFY2(QStringList({QStringLiteral("Cancelled"), QStringLiteral("Upgrade Success  ")})
                 .contains(table->cellText(0, kStatus)),
             qPrintable(table->cellText(0, kStatus)));
    int cancelled = 0;
    for (const quillon::device::DeviceOutcome &outcome : table->lastOutcomes()) {
        QVERIFY(!outcome.failed());
        cancelled += outcome.kind == quillon::device::OutcomeKind::Cancelled ? 1 : 0;
        if (outcome.row > 0)
            QCOMPARE(table->cellText(outcome.row, kStatus), QStringLiteral("Cancelled"));
    }
    QCOMPARE(table->lastOutcomes().size(), kDevices);
    QVERIFY(cancelled >= kDevices - 1);
    auto *summary = tab->findChild<QLabel *>(QStringLiteral("labelSummary"));
    const QString expected = QStringLiteral("Queued 0 · Running 0 · Succeeded %1 · Failed 0 · Cancelled %2 · ")
                                 .arg(kDevices - cancelled)
                                 .arg(cancelled);
    QVERIFY2(summary->text().startsWith(expected), qPrintable(summary->text()));

    // The next press runs again (the first device alone, not to wait out the spacing).
    table->selectFailedAction()->trigger(); // ticks none: cancelled is no failure
    QVERIFY(table->checkedRows().isEmpty());
    table->setChecked(2, true);
    press(*tab);
    QTRY_COMPARE_WITH_TIMEOUT(table->cellText(2, kStatus), QStringLiteral("Upgrade Success  "), 20000);
}

void TestUpgradeWidget::aProgramPerHardware_data()
{
    QTest::addColumn<bool>("line");
    QTest::newRow("press") << false;
    QTest::newRow("line mode") << true;
}

// Two programs chosen at once for a mixed line: each device is upgraded with the program of its
// own hardware (the simulated device refuses another's), and a hardware neither names is said.
void TestUpgradeWidget::aProgramPerHardware()
{
    QFETCH(bool, line);
    // A LAN and program folder of this test's own; the shared ones back for the tests after.
    QTemporaryDir dir;
    struct Restore
    {
        QByteArray programDir = qgetenv("QUILLON_PROGRAM_DIR");
        QByteArray fleet = qgetenv("VANTRY_FLEET");
        ~Restore()
        {
            qputenv("QUILLON_PROGRAM_DIR", programDir);
            qputenv("VANTRY_FLEET", fleet);
            UpgradeWidget::setFilePicker(
                [](QWidget *, const QString &, const QString &, const QString &, bool) { return QStringList(); });
        }
    } restore;
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(dir.path()));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("Config.ini")), "[UpgradeInfo]\nVerifySeconds=0\n"));
    std::vector<SimDevice> devices(3);
    const QStringList hardware{QStringLiteral("HW-A"), QStringLiteral("HW-B"), QStringLiteral("HW-C")};
    for (size_t i = 0; i < devices.size(); ++i) {
        devices[i].name = QStringLiteral("mixed%1").arg(i);
        devices[i].hardware = hardware.at(int(i));
    }
    QVERIFY(writeFleet(dir.filePath(QStringLiteral("fleet.json")), devices));
    const QStringList programs{dir.filePath(QStringLiteral("b.bin")), dir.filePath(QStringLiteral("a.bin"))};
    QVERIFY(writeProgram(programs.at(0), "HW-B"));
    QVERIFY(writeProgram(programs.at(1), "HW-A"));
    UpgradeWidget::setFilePicker(
        [&programs](QWidget *, const QString &, const QString &, const QString &, bool) { return programs; });

    quillon::run::LineSwitch::setInterval(std::chrono::milliseconds(100));
    auto tab = makeTab();
    quillon::run::LineSwitch::setInterval(quillon::run::kDefaultLineInterval);
    tab->findChild<QPushButton *>(QStringLiteral("browseBtn"))->click();
    quillon::device::DeviceTable *table = tab->deviceTable();
    if (line) {
        auto *lineBox = tab->findChild<QCheckBox *>(QStringLiteral("lineMode"));
        lineBox->click();
        QTRY_VERIFY_WITH_TIMEOUT(tab->lineMode(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tab->lineMode()->counts().done == 2 && tab->lineMode()->counts().failed == 1, 60000);
        lineBox->click();
    } else {
        tab->findChild<QPushButton *>(QStringLiteral("SearchButton"))->click();
        QTRY_COMPARE(table->rowCount(), 3);
        tab->findChild<QPushButton *>(QStringLiteral("selectBtn"))->click();
        press(*tab);
    }
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(tab->installHardware(), QStringLiteral("HW-B; HW-A"));
    QTRY_VERIFY_WITH_TIMEOUT(!table->runActive(), 30000);
    // By MAC (column 4): the fleet writer numbers the devices in table order.
    const QHash<QString, QString> expected{
        {QStringLiteral("00:12:41:c0:00:00"), QStringLiteral("Upgrade Success  ")},
        {QStringLiteral("00:12:41:c0:00:01"), QStringLiteral("Upgrade Success  ")},
        {QStringLiteral("00:12:41:c0:00:02"), QStringLiteral("No program for hardware HW-C")}};
    QCOMPARE(table->rowCount(), 3);
    for (int row = 0; row < table->rowCount(); ++row)
        QCOMPARE(table->cellText(row, kStatus), expected.value(table->cellText(row, 4)));
}

// Line mode with no search pressed: every device on the LAN gets its row and the job once
// (the wrong password and the other hardware are final), each end goes to the day's line log,
// and the rows stay in place until the switch goes off.
void TestUpgradeWidget::lineModeDoesEachDeviceOnce()
{
    quillon::run::LineSwitch::setInterval(std::chrono::milliseconds(100));
    auto tab = makeTab();
    quillon::run::LineSwitch::setInterval(quillon::run::kDefaultLineInterval);
    tab->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
    auto *line = tab->findChild<QCheckBox *>(QStringLiteral("lineMode"));
    line->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab->lineMode(), 10000);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!tab->findChild<QPushButton *>(QStringLiteral("upgradeBtn"))->isEnabled());
    quillon::device::DeviceTable *table = tab->deviceTable();
    QTRY_VERIFY_WITH_TIMEOUT(tab->lineMode()->counts().done == 2 && tab->lineMode()->counts().failed == 2, 60000);
    QCOMPARE(table->rowCount(), kDevices);
    const QHash<QString, QString> expected{{QStringLiteral("00:12:41:c0:00:00"), QStringLiteral("Upgrade Success  ")},
                                           {QStringLiteral("00:12:41:c0:00:01"), QStringLiteral("Password is error")},
                                           {QStringLiteral("00:12:41:c0:00:02"), QStringLiteral("Upgrade Success  ")},
                                           {QStringLiteral("00:12:41:c0:00:03"), QStringLiteral("Invalid hardware")}};
    for (int row = 0; row < kDevices; ++row)
        QCOMPARE(table->cellText(row, kStatus), expected.value(table->cellText(row, 4)));
    // Later searches find the same devices and redo none of them.
    const int started = tab->runner().workersStarted();
    QCOMPARE(started, kDevices);
    const std::shared_ptr<quillon::run::MacWatcher> watcher = quillon::run::sharedMacWatcher();
    std::atomic<int> searches{0};
    const int subscription = watcher->subscribe(std::chrono::milliseconds(100),
                                                [&searches](const quillon::run::LanSnapshot &) { ++searches; });
    QTRY_VERIFY_WITH_TIMEOUT(searches >= 3, 20000);
    watcher->unsubscribe(subscription);
    QCoreApplication::processEvents(); // the devices these searches handed to the tab
    QCOMPARE(tab->runner().workersStarted(), started);
    QVERIFY(table->runActive());
    QVERIFY(!tab->findChild<QPushButton *>(QStringLiteral("SearchButton"))->isEnabled());

    line->click();
    QVERIFY(!tab->lineMode());
    QTRY_VERIFY(!table->runActive());
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("upgradeBtn"))->isEnabled());
    QFile log(m_dir.filePath(
        QStringLiteral("reports/line-%1.jsonl").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count('\n'), kDevices);
}

void TestUpgradeWidget::uploadWithNoRecords()
{
    auto tab = makeTab();
    tab->findChild<QPushButton *>(QStringLiteral("BtnUpload"))->click();
    QTRY_COMPARE(m_boxes.size(), 1);
    QTRY_VERIFY(tab->findChild<QPushButton *>(QStringLiteral("BtnUpload"))->isEnabled());
    QCOMPARE(m_boxes.first().text, QStringLiteral("the dir is empty"));
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("BtnUpload"))->isEnabled());
}

QTEST_MAIN(TestUpgradeWidget)
#include "tst_upgrade_widget.moc"
