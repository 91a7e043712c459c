// The logo tab offscreen against the simulated LAN: its screen, its Config.ini keys, the
// press checks in their order, the app-link probe driving the link controls (newest click wins),
// GetLogoPrograms showing each package, Modify releasing the wait cursor, and thumbnails.

#include "device/TabPolicy.h"
#include "logo/gui/UpgradeLogoWidget.h"

#include "config/Settings.h"
#include "device/gui/DeviceTable.h"
#include "oemid/LicenseDb.h"
#include "platform/FileManager.h"
#include "platform/IniSettings.h"
#include "ui/CMessageBox.h"

#include "PackagePeers.h"
#include "PictureFactory.h"
#include "tests/support/Gate.h"
#include "tests/upgrade/FleetFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using quillon::logo::LogoSlot;

namespace {

// Column index of the status cell, taken from the logo tab's own policy so every status check
// follows the column the tab really uses.
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Logo).statusColumn;
// Each value indexes both the simulated fleet built in initTestCase and the hostname list in
// rowOf, so the order must match in both places; DeviceCount is the fleet size and the row count a
// full search must reach.
enum Device { NewIos, Old, Boundary, SlowIp, Plain, DeviceCount };

// Builds a JSON object from key/value pairs in the order given, for the fleet's extra and
// behaviour fields; a repeated key keeps its last value, because insert replaces. For example,
// {{"appLinkIos", 1}} gives {"appLinkIos": 1}.
QJsonObject members(std::initializer_list<std::pair<const char *, QJsonValue>> list)
{
    QJsonObject o;
    for (const auto &m : list)
        o.insert(QLatin1String(m.first), m.second);
    return o;
}

// Writes test fixtures byte for byte. A failed check here marks the test failed but returns only
// from this helper, so the caller carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Comparing the written count with the size catches a short write as well as an open failure.
    QCOMPARE(file.write(bytes), bytes.size());
}

// Holds the tab's app-link probes at the gate before they start.
void holdProbesAt(Gate &gate)
{
    // The hook captures the gate by reference, so the gate must outlive every probe that may still
    // call it; cleanup puts the real prober back after each test.
    UpgradeLogoWidget::setAppLinkProber(
        [&gate](quillon::device::RowAccess &rows, const quillon::logo::AppLinkProbeInput &input) {
            gate.pass();
            // Once the gate lets it through, the real probe runs unchanged, so a held probe ends
            // just as an unhooked one would.
            return quillon::logo::probeAppLink(rows, input);
        });
}

} // namespace

// Static hooks (box responder, file picker, timings, file manager opener) are installed once for
// the whole run, while m_boxes, m_opened and the program folder's Config.ini and working folders
// are reset before each test.
class LogoWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void screen();
    void configKeysReadAndSaved();
    void pressChecks_data();
    void pressChecks();
    void linksSavedByModifyOnly();
    void licenseDbFoundAtTheNextPress();
    void appLinkProbeDrivesTheLinkControls();
    void newestClickWins();
    void pressWaitsForTheClickedRow_data();
    void pressWaitsForTheClickedRow();
    void tickOnlyTicks_data();
    // QtTest pairs a _data slot with its test by name, not by position, so this slot sitting
    // between tickOnlyTicks_data and tickOnlyTicks does not break the pairing.
    void splitRemembered();
    void tickOnlyTicks();
    void getLogoProgramsShowsEachPackage();
    void withoutFileManagerOneMessageNamesTheFolder();
    void modifyReleasesTheWaitCursor();
    void stopCancelsTheQueuedDevices();
    void thumbnailsWithVerdicts();
    void uploadBoxesAreTips();

private:
    // Each test gets a fresh tab that reads Config.ini from the program folder when it is built
    // and writes its keys back when it is destroyed, as configKeysReadAndSaved and splitRemembered
    // show.
    std::unique_ptr<UpgradeLogoWidget> makeTab();
    void searchAll(UpgradeLogoWidget &tab);
    void tick(UpgradeLogoWidget &tab, const QList<int> &devices);
    void click(UpgradeLogoWidget &tab, int device);
    int rowOf(UpgradeLogoWidget &tab, int device) const;
    // Returns null when no line edit carries that object name, which screen uses to check that
    // each edit exists.
    QLineEdit *edit(UpgradeLogoWidget &tab, const char *name)
    {
        return tab.findChild<QLineEdit *>(QLatin1String(name));
    }
    // QAbstractButton::click emits clicked synchronously, so the tab's press handler has run, and
    // any box it raised is in m_boxes, by the time this returns.
    void press(UpgradeLogoWidget &tab, const char *button)
    {
        tab.findChild<QPushButton *>(QLatin1String(button))->click();
    }

    // Serves as the program folder through QUILLON_PROGRAM_DIR: it holds fleet.json, the picture
    // fixtures, Config.ini, license.db and the working folders, and QTemporaryDir deletes it when
    // the test object goes.
    QTemporaryDir m_dir;
    // Picture fixtures written once in initTestCase: a 160x120 JPEG, bytes that decode as no
    // picture, a one-frame GIF, and PNG bytes saved under a .gif name.
    QString m_boot, m_badBoot, m_gif, m_notGif;
    // Every message box request the tab makes, in order, recorded by the responder; tests count
    // these to see whether a press was refused and with which text.
    QList<BoxRequest> m_boxes;
    // Each path the tab asked the file manager opener to show.
    QStringList m_opened;
};

void LogoWidgetTest::initTestCase()
{
    // Set before any tab exists, so every tab looks for its files in the temporary folder rather
    // than beside the test binary.
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    // One simulated device per Device value, so a device's index in this vector is its enum value.
    std::vector<SimDevice> devices(DeviceCount);
    devices[NewIos].name = QStringLiteral("new-ios");
    // Carries the iOS app link flag; appLinkProbeDrivesTheLinkControls expects clicking this
    // device to show the iOS controls.
    devices[NewIos].extra = members({{"appLinkIos", 1}});
    devices[Old].name = QStringLiteral("old");
    // Built before 2020-01-13, the date in the tab's red note; the probe reports no app link
    // support for it.
    devices[Old].extra = members({{"buildDate", QStringLiteral("2019-11-26")}});
    devices[Boundary].name = QStringLiteral("boundary");
    // Built exactly on 2020-01-13; the probe tests expect this date to count as supported, with
    // the iOS controls hidden.
    devices[Boundary].extra = members({{"buildDate", QStringLiteral("2020-01-13")}});
    devices[SlowIp].name = QStringLiteral("slow-ip");
    devices[SlowIp].extra = members({{"appLinkIos", 1}});
    // This behaviour entry is what makes the device's IP change answer late in newestClickWins,
    // after the click on the old device has already answered.
    devices[SlowIp].behaviour = members({{"ipChange", -10005}});
    devices[Plain].name = QStringLiteral("plain");
    // The Search button finds these devices on the simulated LAN; a failed write leaves every
    // search-based test with no rows.
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), devices));

    m_boot = m_dir.filePath(QStringLiteral("boot.jpg"));
    // The 160x120 size matters: thumbnailsWithVerdicts expects a 120x90 thumbnail, the same 4:3
    // shape.
    writeBytes(m_boot, quillon::logo::testing::makeJpeg({160, 120}));
    m_badBoot = m_dir.filePath(QStringLiteral("bad.jpg"));
    // Plain text under a .jpg name, so decoding fails; it drives the "Boot logo is abnormal" and
    // "Shutdown logo is abnormal" cases.
    writeBytes(m_badBoot, "not a picture");
    m_gif = m_dir.filePath(QStringLiteral("loss.gif"));
    quillon::logo::testing::GifParams gif;
    gif.frames.push_back({});
    // A single frame whose 16 pixel bytes are all 1, enough for the tab to accept it as the
    // channel background.
    gif.frames.back().pixels = std::vector<uint8_t>(16, 1);
    writeBytes(m_gif, quillon::logo::testing::makeGif(gif));
    m_notGif = m_dir.filePath(QStringLiteral("png.gif"));
    // The PNG file signature padded with 64 filler bytes and saved as .gif, so the extension and
    // the content disagree and the blind logo check rejects it.
    writeBytes(m_notGif, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));

    // Every box is logged and answered at once with 0, so no dialog blocks the offscreen run and
    // tests can read title, text and kind afterwards.
    CMessageBox::setResponder([this](const BoxRequest &request) {
        m_boxes.append(request);
        return 0;
    });
    // The picker returns an empty path, so no file dialog ever opens during a test.
    UpgradeLogoWidget::setFilePicker(
        [](QWidget *, const QString &, const QString &, const QString &) { return QString(); });
    // Short timings keep runs quick; stopCancelsTheQueuedDevices raises the first value to space
    // worker starts and lowers it again straight after building its tab.
    UpgradeLogoWidget::setRunTiming({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    // Shortens how long a probe waits on an IP change, which newestClickWins and tickOnlyTicks
    // depend on to finish within their timeouts.
    UpgradeLogoWidget::setAppLinkProbeIpWait(std::chrono::milliseconds(10));
    // The default opener records each path and reports success;
    // withoutFileManagerOneMessageNamesTheFolder swaps in one that reports failure and restores
    // this one afterwards.
    quillon::platform::setFileManagerOpener([this](const QString &path) {
        m_opened << path;
        return true;
    });
}

// Every test starts without Config.ini and without the working folders, so keys, split sizes and
// packages from earlier tests cannot leak in; pressChecks relies on this when it asserts those
// folders are absent.
void LogoWidgetTest::init()
{
    m_boxes.clear();
    m_opened.clear();
    QFile::remove(m_dir.filePath(QStringLiteral("Config.ini")));
    // The folder list matches the working folders the tab creates during runs; removeRecursively
    // on a missing folder is harmless.
    for (const char *folder : {"Logo", "Image", "LogoTmp", "LogoBin", "LogoBinTmp"})
        QDir(m_dir.filePath(QLatin1String(folder))).removeRecursively();
}

// Restoring the real prober here keeps a test's gate hook from reaching a Gate that no longer
// exists in a later test.
void LogoWidgetTest::cleanup()
{
    UpgradeLogoWidget::setAppLinkProber(quillon::logo::probeAppLink);
    QFile::remove(m_dir.filePath(QStringLiteral("Config.ini")));
}

std::unique_ptr<UpgradeLogoWidget> LogoWidgetTest::makeTab()
{
    // The tab loads Config.ini in its constructor, so any keys a test wants it to read must be
    // written before this call.
    auto tab = std::make_unique<UpgradeLogoWidget>();
    // Decodes of pictures named in Config.ini finish before the test looks.
    return tab;
}

void LogoWidgetTest::searchAll(UpgradeLogoWidget &tab)
{
    // The search scans the simulated LAN asynchronously; QTRY_COMPARE polls, five seconds by
    // default, until all five devices have rows.
    press(tab, "SearchButton");
    QTRY_COMPARE(tab.deviceTable()->rowCount(), int(DeviceCount));
}

// Matches by the hostname stored in each row's record, 64 characters read from NET_OFF_HOSTNAME,
// and the name list must stay in Device order.
int LogoWidgetTest::rowOf(UpgradeLogoWidget &tab, int device) const
{
    // Devices sit on 10.0.0.10 + index; an IP change moves them, so look the address up.
    for (int row = 0; row < tab.deviceTable()->rowCount(); ++row) {
        DEV_INFO record;
        // Rows whose record cannot be read are skipped rather than failing the lookup.
        if (tab.rows().ReadRowRecord(row, 0, &record) &&
            quillon::device::readText(record.netBlock, NET_OFF_HOSTNAME, 64) ==
                std::vector<QString>{"new-ios", "old", "boundary", "slow-ip", "plain"}[size_t(device)])
            return row;
    }
    // -1 means no row carries that name, for example before a search has run.
    return -1;
}

void LogoWidgetTest::tick(UpgradeLogoWidget &tab, const QList<int> &devices)
{
    // Only sets the check state through the table; as tickOnlyTicks shows, a tick on its own
    // starts no probe.
    for (int device : devices)
        tab.deviceTable()->setChecked(rowOf(tab, device), true);
}

void LogoWidgetTest::click(UpgradeLogoWidget &tab, int device)
{
    auto *view = tab.findChild<QTableView *>(QStringLiteral("tableView"));
    // Emits clicked for the address column directly, bypassing mouse hit-testing; this is how the
    // tab is told to probe the row's app link support.
    emit view->clicked(view->model()->index(rowOf(tab, device), 1));
}

// Checks the tab's widgets by object name, since the style sheet and the tests address them by
// those names, then the enable and visibility state at construction.
void LogoWidgetTest::screen()
{
    auto tab = makeTab();
    struct Expected
    {
        const char *name;
        QString text;
    };
    // Pairs each button's object name with its caption; the three Select Logo buttons share a
    // caption and differ only by name.
    const Expected buttons[] = {{"SearchButton", "Search"},        {"selectBtn", "Select"},
                                {"btnReverse", "Reverse"},         {"addBtn", "Add"},
                                {"btnSelectBoot", "Select Logo"},  {"btnCheckBoot", "Check Logo"},
                                {"btnSelectLoss", "Select Logo"},  {"btnSelectClose", "Select Logo"},
                                {"btnSelectBlind", "Select Logo"}, {"BtnUpload", "UploadLog"},
                                {"btnGeneral", "GetLogoPrograms"}, {"BtnModify", "Modify"}};
    for (const Expected &b : buttons) {
        auto *button = tab->findChild<QPushButton *>(QLatin1String(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.text);
    }
    QVERIFY(!tab->findChild<QPushButton *>(QStringLiteral("btnModify"))); // renamed for the style sheet
    const Expected groups[] = {{"groupBox", "Boot logo"},           {"groupBox_2", "Channel background"},
                               {"groupBox_3", "Shutdown logo"},     {"groupBox_5", "Blind logo"},
                               {"groupBoxLink", "AppDownloadLink"}, {"groupBox_4", "OEMID"}};
    for (const Expected &g : groups) {
        auto *group = tab->findChild<QGroupBox *>(QLatin1String(g.name));
        QVERIFY2(group, g.name);
        QCOMPARE(group->title(), g.text);
    }
    // The boot logo group alone has the red border and title, marking the one picture that Modify
    // requires.
    QCOMPARE(tab->findChild<QGroupBox *>(QStringLiteral("groupBox"))->styleSheet(),
             QStringLiteral(
                 "QGroupBox{border:1px solid;border-color: rgb(255, 0, 0);color:rgb(255,0,0); margin-top: 6 px;}\n"));
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("Device Password"));
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("label_7"))->text(),
             QStringLiteral(
                 "Steps:1.Search And Select NVR,Input Passward 2.Select Logo You Need 3.Input AppLink 4.Click Modify"));
    // The device password is masked.
    QCOMPARE(edit(*tab, "lineEditPassword")->echoMode(), QLineEdit::Password);
    for (const char *name :
         {"lineEditBoot", "lineEditLoss", "lineEditClose", "lineEditBlind", "lineEditIOS", "lineEditAndroid"})
        QVERIFY2(edit(*tab, name), name);
    // Red labels whose object name ends in Verdict are skipped, so only the fixed notes are
    // compared; sorting removes any dependence on widget order.
    QStringList red;
    for (QLabel *label : tab->findChildren<QLabel *>()) {
        if (label->styleSheet() == QLatin1String("color: rgb(255, 0, 0);") &&
            !label->objectName().endsWith(QLatin1String("Verdict")))
            red << label->text();
    }
    red.sort();
    QCOMPARE(red, QStringList({"b.Only support device version after 20200113", "c.Use boot logo when not exist",
                               "d.You must select a boot logo before performing modification operations"}));
    QCOMPARE(tab->findChild<QCheckBox *>(QStringLiteral("checkBoxSetOEMID"))->text(), QStringLiteral("setOEMID"));
    QCOMPARE(tab->findChild<QCheckBox *>(QStringLiteral("checkBoxRepeat"))->text(), QStringLiteral("AllowRepeat"));
    // At construction: link group off, iOS controls hidden, repeat follows setOEMID, no bar.
    tab->show();
    QVERIFY(!tab->findChild<QGroupBox *>(QStringLiteral("groupBoxLink"))->isEnabled());
    // isVisible needs the top-level widget shown, which is why show() comes before these checks.
    for (const char *name : {"labelIOS", "labelIosLink"})
        QVERIFY2(!tab->findChild<QLabel *>(QLatin1String(name))->isVisible(), name);
    QVERIFY(!edit(*tab, "lineEditIOS")->isVisible());
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("labelAndroid"))->text(), QStringLiteral("App Link"));
    QVERIFY(!tab->findChild<QCheckBox *>(QStringLiteral("checkBoxRepeat"))->isEnabled());
    QVERIFY(!tab->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisible());
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("labelOEMID"))->text(), QStringLiteral("OEMID:000"));
    // Turning setOEMID on is what enables AllowRepeat.
    tab->findChild<QCheckBox *>(QStringLiteral("checkBoxSetOEMID"))->click();
    QVERIFY(tab->findChild<QCheckBox *>(QStringLiteral("checkBoxRepeat"))->isEnabled());
}

// Writes keys first, lets one tab read and edit them, then checks what that tab wrote back when it
// was destroyed.
void LogoWidgetTest::configKeysReadAndSaved()
{
    const QString ini = m_dir.filePath(QStringLiteral("Config.ini"));
    {
        // The settings object lives only in this block, so the keys are stored before the tab
        // reads the file.
        quillon::platform::IniSettings settings(ini);
        settings.setValue(QStringLiteral("Logo/Boot"), m_boot);
        settings.setValue(QStringLiteral("Logo/Loss"), m_gif);
        settings.setValue(QStringLiteral("AppLink/Android"), QStringLiteral("https://play.example/app"));
        settings.setValue(QStringLiteral("OEMID/SetEn"), 1);
        settings.setValue(QStringLiteral("OEMID/RepeatEn"), 1);
    }
    {
        // This tab is destroyed at the end of the block, and the checks below show that
        // destruction is when the edited values reach Config.ini.
        auto tab = makeTab();
        QCOMPARE(edit(*tab, "lineEditBoot")->text(), m_boot);
        QCOMPARE(edit(*tab, "lineEditLoss")->text(), m_gif);
        QCOMPARE(edit(*tab, "lineEditAndroid")->text(), QStringLiteral("https://play.example/app"));
        auto *setOemid = tab->findChild<QCheckBox *>(QStringLiteral("checkBoxSetOEMID"));
        auto *repeat = tab->findChild<QCheckBox *>(QStringLiteral("checkBoxRepeat"));
        QVERIFY(setOemid->isChecked());
        // A saved tick shows, but repeats wait until the operator ticks setOEMID again.
        QVERIFY(repeat->isChecked());
        QVERIFY(!repeat->isEnabled());
        QVERIFY(!tab->repeatAllowed());
        edit(*tab, "lineEditClose")->setText(m_boot);
        // Clearing the channel background stores an empty value for Logo/Loss rather than leaving
        // the old path in place.
        edit(*tab, "lineEditLoss")->clear();
        edit(*tab, "lineEditIOS")->setText(QStringLiteral("id42"));
    }
    // Read only after the tab is gone, so these values are the ones it saved on destruction.
    quillon::platform::IniSettings settings(ini);
    QCOMPARE(settings.value(QStringLiteral("Logo/Close")).toString(), m_boot);
    QCOMPARE(settings.value(QStringLiteral("Logo/Loss")).toString(), QString());
    QCOMPARE(settings.value(QStringLiteral("AppLink/IOS")).toString(), QStringLiteral("id42"));
    // The flags come back as the text "1" through QSettings-style storage, so they are compared as
    // strings.
    QCOMPARE(settings.value(QStringLiteral("OEMID/SetEn")).toString(), QStringLiteral("1"));
    QCOMPARE(settings.value(QStringLiteral("OEMID/RepeatEn")).toString(), QStringLiteral("1"));

    // Ticking setOEMID afresh offers AllowRepeat, which the operator then ticks.
    auto tab = makeTab();
    auto *setOemid = tab->findChild<QCheckBox *>(QStringLiteral("checkBoxSetOEMID"));
    auto *repeat = tab->findChild<QCheckBox *>(QStringLiteral("checkBoxRepeat"));
    setOemid->click(); // off: AllowRepeat loses its tick
    QVERIFY(!repeat->isEnabled());
    QVERIFY(!repeat->isChecked());
    // Back on, AllowRepeat is enabled again but stays unticked, since the previous click cleared
    // it.
    setOemid->click();
    QVERIFY(repeat->isEnabled());
    QVERIFY(!tab->repeatAllowed());
    // Only the operator's own tick makes repeats allowed.
    repeat->click();
    QVERIFY(tab->repeatAllowed());
}

// Rows follow the order of the press checks: each row passes every earlier check, so the single
// box names the first check that fails. The last row gives GetLogoPrograms a missing license file
// and still reaches the device prompt, so that button never checks the OEMID.
void LogoWidgetTest::pressChecks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("oemidStatus"); // empty: setOEMID off
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("no boot logo")            << "BtnModify"  << ""         << ""        << true  << "Tips"   << "Please select logo first";
    QTest::newRow("boot logo fails")         << "BtnModify"  << "bad"      << ""        << true  << "Tips"   << "Boot logo is abnormal";
    QTest::newRow("no license file")         << "BtnModify"  << "good"     << "nofile"  << true  << "Tips"   << "No liscen file";
    QTest::newRow("no OEMID value")          << "BtnModify"  << "good"     << "novalue" << true  << "Tips"   << "OEMID no value";
    QTest::newRow("nothing ticked")          << "BtnModify"  << "good"     << ""        << false << "Prompt" << "Please Select a Device";
    QTest::newRow("programs skip the OEMID") << "btnGeneral" << "good"     << "nofile"  << false << "Prompt" << "Please Select a Device";
    // clang-format on
}

// A refused press must raise exactly one box, start no worker or dispatcher, create no working
// folder and write no status.
void LogoWidgetTest::pressChecks()
{
    QFETCH(QString, button);
    QFETCH(QString, boot);
    QFETCH(QString, oemidStatus);
    QFETCH(bool, tick);
    QFETCH(QString, title);
    QFETCH(QString, text);

    auto tab = makeTab();
    searchAll(*tab);
    // this-> is needed because the local bool named tick from QFETCH hides the member function.
    if (tick)
        this->tick(*tab, {Plain});
    // The tag maps to a path: "good" gives the valid JPEG, "bad" the undecodable one, and anything
    // else leaves the boot logo empty.
    edit(*tab, "lineEditBoot")
        ->setText(boot == QLatin1String("good")  ? m_boot
                  : boot == QLatin1String("bad") ? m_badBoot
                                                 : QString());
    // An empty status leaves setOEMID off; otherwise the tab is given an OEMID source with that
    // status, so the license checks run.
    if (!oemidStatus.isEmpty()) {
        tab->findChild<QCheckBox *>(QStringLiteral("checkBoxSetOEMID"))->setChecked(true);
        tab->setOemidSource({oemidStatus, {}, QStringLiteral("000")});
    }
    tab->findChild<QPushButton *>(button)->click();
    // Exactly one box shows that the checks stop at the first failure instead of reporting every
    // problem.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, title);
    QCOMPARE(m_boxes.first().text, text);
    // A refused press starts nothing and leaves the working folders alone.
    QCOMPARE(tab->runner().workersStarted(), 0);
    QVERIFY(!tab->runner().dispatcherRunning());
    // init removed these folders, so any one existing here would have been made by the refused
    // press.
    for (const char *folder : {"Logo", "LogoBin", "LogoBinTmp"})
        QVERIFY2(!QFileInfo::exists(m_dir.filePath(QLatin1String(folder))), folder);
    // Every row is checked, ticked or not, so a refused press must not have written status
    // anywhere.
    for (int device = 0; device < DeviceCount; ++device)
        QCOMPARE(tab->deviceTable()->cellText(rowOf(*tab, device), kStatus), QString());
}

// Links reach Config.ini only through Modify: GetLogoPrograms leaves them unsaved.
void LogoWidgetTest::linksSavedByModifyOnly()
{
    const QString ini = m_dir.filePath(QStringLiteral("Config.ini"));
    auto tab = makeTab();
    edit(*tab, "lineEditBoot")->setText(m_boot);
    edit(*tab, "lineEditAndroid")->setText(QStringLiteral("https://play.example/a"));
    press(*tab, "btnGeneral"); // refused for want of devices, after the links would be stored
    QVERIFY(!quillon::platform::IniSettings(ini).contains(QStringLiteral("AppLink/Android")));
    // Modify is refused too, as nothing was searched or ticked, yet the Android link is saved, so
    // Modify stores the links before its device check.
    press(*tab, "BtnModify");
    QCOMPARE(quillon::platform::IniSettings(ini).value(QStringLiteral("AppLink/Android")).toString(),
             QStringLiteral("https://play.example/a"));
    // Two boxes, one refusal per press.
    QCOMPARE(m_boxes.size(), 2);
}

// A license.db put beside the program while the tab is open counts at the next press.
void LogoWidgetTest::licenseDbFoundAtTheNextPress()
{
    // The file sits in the program folder, where the tab looks for it; the scope guard removes it
    // even when a check fails, so later tests still see no license.
    const QString db = m_dir.filePath(QStringLiteral("license.db"));
    const auto removeDb = qScopeGuard([db] { QFile::remove(db); });
    auto tab = makeTab();
    searchAll(*tab);
    tick(*tab, {Plain});
    edit(*tab, "lineEditBoot")->setText(m_boot);
    tab->findChild<QCheckBox *>(QStringLiteral("checkBoxSetOEMID"))->setChecked(true);
    // OEMID writing is on and no license file exists yet, so this press stops at the license
    // check.
    press(*tab, "BtnModify");
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("No liscen file"));

    QString error;
    // On failure the error text is shown in the test log.
    QVERIFY2(quillon::oemid::writeLicenseDb(db, QStringLiteral("VEL07"), &error), qPrintable(error));
    m_boxes.clear();
    press(*tab, "BtnModify");
    // The second press passes every check, so the file written after the tab was opened has been
    // found at this press.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(tab->oemidWriteEnabled());
    QVERIFY(tab->findChild<QLabel *>(QStringLiteral("labelOEMID"))->text().contains(QLatin1String("VEL07")));
    // The single ticked device gets up to 60 seconds to finish its real run.
    QTRY_COMPARE_WITH_TIMEOUT(tab->finishedCount(), 1, 60000);
}

void LogoWidgetTest::appLinkProbeDrivesTheLinkControls()
{
    auto tab = makeTab();
    // Shown, because the iOS controls' visibility is checked below.
    tab->show();
    searchAll(*tab);
    // The probe runs asynchronously; each click yields one finished signal, which the loop waits
    // for before checking state.
    QSignalSpy finished(tab.get(), &UpgradeLogoWidget::appLinkProbeFinished);
    auto *group = tab->findChild<QGroupBox *>(QStringLiteral("groupBoxLink"));
    auto *android = tab->findChild<QLabel *>(QStringLiteral("labelAndroid"));

    struct Step
    {
        int device;
        bool supports;
        bool iosShown;
        const char *androidCaption;
    };
    // An old device after a new one clears the support flag; the iOS controls follow the
    // last device whose app link record was read.
    const Step steps[] = {{NewIos, true, true, "Android App Link"},
                          {Old, false, true, "Android App Link"},
                          {Boundary, true, false, "App Link"}};
    // The steps depend on each other, as each click changes the link controls left by the previous
    // one.
    for (const Step &step : steps) {
        finished.clear();
        click(*tab, step.device);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(tab->deviceSupportsAppLink(), step.supports);
        QCOMPARE(group->isEnabled(), step.supports);
        QCOMPARE(tab->iosControlsShown(), step.iosShown);
        QCOMPARE(edit(*tab, "lineEditIOS")->isVisible(), step.iosShown);
        QCOMPARE(android->text(), QLatin1String(step.androidCaption));
        // Every probed row shows "Login Success", the old device included, since the probe logs in
        // whether or not the link is supported.
        QCOMPARE(tab->deviceTable()->cellText(rowOf(*tab, step.device), kStatus), QStringLiteral("Login Success"));
        DEV_INFO record;
        QVERIFY(tab->rows().ReadRowRecord(rowOf(*tab, step.device), 0, &record));
        // A login ID of 0 shows the probe logged out again and left no login on the row.
        QCOMPARE(record.lLoginID, 0); // logged out again
    }

    // An iOS text while the iOS controls are hidden asks for no link.
    edit(*tab, "lineEditBoot")->setText(m_boot);
    edit(*tab, "lineEditIOS")->setText(QStringLiteral("id1"));
    // Nothing is ticked, so each press ends in the device prompt; appLinkRequested still changes
    // between the two presses, so the link decision is made before the device check.
    press(*tab, "btnGeneral");
    QVERIFY(!tab->appLinkRequested());
    edit(*tab, "lineEditAndroid")->setText(QStringLiteral("https://play.example/a"));
    press(*tab, "btnGeneral");
    // With the Android text filled, a link is asked for even with the iOS controls hidden.
    QVERIFY(tab->appLinkRequested());
}

void LogoWidgetTest::newestClickWins()
{
    // With IP change on, the slow device's change waits out the connect time before it is
    // taken as done: the click on the old device after it answers first and must stay.
    quillon::platform::IniSettings(m_dir.filePath(QStringLiteral("Config.ini")))
        .setValue(QStringLiteral("UpgradeInfo/ModifyIP"), 1);
    // ModifyIP was written before construction, so this tab runs probes with IP change on.
    auto tab = makeTab();
    searchAll(*tab);
    QSignalSpy finished(tab.get(), &UpgradeLogoWidget::appLinkProbeFinished);
    const int slowRow = rowOf(*tab, SlowIp);
    // The two clicks are back to back, so the slow device's probe is still running when the old
    // device's starts.
    click(*tab, SlowIp);
    click(*tab, Old);
    // The finished signal carries the row first and whether the answer was applied second; 30
    // seconds allows for the slow device's IP change.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QCOMPARE(finished.at(0).at(1).toBool(), true);   // the old device's answer, applied
    QCOMPARE(finished.at(1).at(0).toInt(), slowRow); // the slow one, dropped
    QCOMPARE(finished.at(1).at(1).toBool(), false);
    // The final state follows the old device, the last clicked, not the slow one that answered
    // last.
    QVERIFY(!tab->deviceSupportsAppLink());
    QVERIFY(!tab->iosControlsShown());
    // The slow device's own row still shows its answer.
    QCOMPARE(tab->deviceTable()->cellText(slowRow, kStatus), QStringLiteral("Login Success"));
}

void LogoWidgetTest::tickOnlyTicks_data()
{
    // Column 0 holds the check box; the second row clicks column 0 away from the box, and the
    // third clicks the address.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("onCheckBox");
    QTest::newRow("check box") << 0 << true;
    QTest::newRow("number beside the check box") << 0 << false;
    QTest::newRow("address") << 1 << false;
}

// A tick must never start a probe, while a click anywhere else in the row must; ModifyIP is on so
// that a stray probe would also show up as a changed address.
void LogoWidgetTest::tickOnlyTicks()
{
    // With IP change on, a device test also moves the device: a tick must reach no device.
    QFETCH(int, column);
    QFETCH(bool, onCheckBox);
    quillon::platform::IniSettings(m_dir.filePath(QStringLiteral("Config.ini")))
        .setValue(QStringLiteral("UpgradeInfo/ModifyIP"), 1);
    auto tab = makeTab();
    tab->show();
    // The view needs real geometry for visualRect and for the synthetic mouse clicks, so the
    // window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    searchAll(*tab);
    QSignalSpy started(tab.get(), &UpgradeLogoWidget::appLinkProbeStarted);
    QSignalSpy finished(tab.get(), &UpgradeLogoWidget::appLinkProbeFinished);
    auto *view = tab->findChild<QTableView *>(QStringLiteral("tableView"));
    const int row = rowOf(*tab, Plain);
    const QString address = tab->deviceTable()->cellText(row, 1);
    const QModelIndex index = view->model()->index(row, column);
    QPoint point = view->visualRect(index).center();
    // Builds the same style option the view would use for the cell, so the style reports where it
    // draws the check indicator.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    const QRect checkBox = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    if (column == 0)
        point = onCheckBox ? checkBox.center() : QPoint(option.rect.right() - 3, option.rect.center().y());
    // Guards the case setup: a click meant to miss the indicator must not land inside it.
    QVERIFY(!checkBox.contains(point) || onCheckBox);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    // Only a click on the indicator changes the tick; clicks on the number or the address leave
    // the row unticked.
    QCOMPARE(tab->deviceTable()->isChecked(row), onCheckBox);
    if (onCheckBox) {
        // The tick alone started no probe.
        QCOMPARE(started.size(), 0);
        // A click elsewhere in the row afterwards still tests the device.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 1)).center());
        QVERIFY(tab->deviceTable()->isChecked(row));
    }
    // In every case exactly one probe starts, for the clicked row.
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().first().toInt(), row);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(tab->deviceTable()->cellText(row, kStatus), QStringLiteral("Login Success"));
    // The probe moved the device, so the address cell no longer holds the address read before the
    // click.
    QVERIFY(tab->deviceTable()->cellText(row, 1) != address); // the test's IP change
}

// The table takes at least half of the split by default; the operator's drag of the handle is
// saved in Config.ini and the next tab opens with it.
void LogoWidgetTest::splitRemembered()
{
    // Both tabs get the same size so their splitter layouts, and so their sizes, are comparable.
    const QSize window(1200, 900);
    QList<int> dragged;
    {
        auto tab = makeTab();
        tab->resize(window);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        auto *splitter = tab->findChild<QSplitter *>(QStringLiteral("splitterLogo"));
        auto *view = tab->findChild<QTableView *>(QStringLiteral("tableView"));
        QVERIFY(splitter && view);
        // The table pane takes at least half of the splitter's height.
        QVERIFY2(view->height() * 2 >= splitter->height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(view->height()).arg(splitter->height())));

        // Drag the handle 120 pixels up.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint to = from - QPoint(0, 120);
        // Synthetic press, move and release events go straight to the handle in its own
        // coordinates, so no real pointer is needed.
        auto send = [handle](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &event);
        };
        const int before = splitter->sizes().first();
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        dragged = splitter->sizes();
        // The first pane shrinks by exactly the 120 pixels dragged.
        QCOMPARE(dragged.first(), before - 120);
    }
    // The first tab is gone at this point, and its destruction saved the dragged sizes under the
    // key that Settings::logoSplit reads.
    QCOMPARE(quillon::config::Settings(m_dir.filePath(QStringLiteral("Config.ini"))).logoSplit(), dragged);
    auto tab = makeTab();
    tab->resize(window);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    // The second tab restores the saved sizes at the same window size.
    QCOMPARE(tab->findChild<QSplitter *>(QStringLiteral("splitterLogo"))->sizes(), dragged);
}

void LogoWidgetTest::pressWaitsForTheClickedRow_data()
{
    // Both buttons must wait for a pending probe in the same way.
    QTest::addColumn<QString>("button");
    QTest::newRow("Modify") << "BtnModify";
    QTest::newRow("GetLogoPrograms") << "btnGeneral";
}

// A press right after a row click, before that row's probe has answered: it must not build with
// the previous device's link decision, nor copy the login the probe is about to log out.
void LogoWidgetTest::pressWaitsForTheClickedRow()
{
    QFETCH(QString, button);
    auto tab = makeTab();
    searchAll(*tab);
    QSignalSpy finished(tab.get(), &UpgradeLogoWidget::appLinkProbeFinished);
    // The first probe completes normally, leaving link support on and the iOS controls shown for
    // the new device.
    click(*tab, NewIos);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(tab->deviceSupportsAppLink());
    QVERIFY(tab->iosControlsShown());

    edit(*tab, "lineEditBoot")->setText(m_boot);
    edit(*tab, "lineEditAndroid")->setText(QStringLiteral("https://play.example/a"));
    tick(*tab, {Old});
    const QString linkFile = m_dir.filePath(QStringLiteral("Logo/AppDowloadLink.custom"));
    Gate gate; // opens before the tab is destroyed
    holdProbesAt(gate);
    click(*tab, Old); // built before 2020-01-13: no link file
    // Waiting until the probe reaches the gate makes sure it has started and is held, so the press
    // below always meets a pending probe.
    QTRY_COMPARE(gate.arrived(), 1);
    // qPrintable's buffer lasts to the end of the statement, which is long enough because press
    // uses the name at once.
    press(*tab, qPrintable(button));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("Tips"));
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("The clicked device is still being read; press again when its row shows the result"));
    // The refused press started no run and wrote no link file.
    QVERIFY(!tab->runner().active());
    QVERIFY(!QFileInfo::exists(linkFile));

    gate.open();
    QTRY_COMPARE(finished.size(), 2);
    // With the gate open, the old device's answer arrives and is applied, turning link support
    // off.
    QVERIFY(finished.last().at(1).toBool());
    QVERIFY(!tab->deviceSupportsAppLink());
    m_boxes.clear();
    // The probe has answered, so this press goes ahead with no box.
    press(*tab, qPrintable(button));
    QVERIFY(m_boxes.isEmpty());
    // A link is still asked for, since the Android text is filled; whether the link file is
    // written depends on the clicked device's support.
    QVERIFY(tab->appLinkRequested());
    QVERIFY(!QFileInfo::exists(linkFile)); // the old device's decision, not the new one's
    // The one ticked device gets up to 60 seconds to finish before the runner is expected idle.
    QTRY_COMPARE_WITH_TIMEOUT(tab->finishedCount(), 1, 60000);
    QTRY_VERIFY(!tab->runner().active());
}

void LogoWidgetTest::getLogoProgramsShowsEachPackage()
{
    auto tab = makeTab();
    searchAll(*tab);
    // A link file left by an earlier run goes when no link is asked for.
    QDir().mkpath(m_dir.filePath(QStringLiteral("Logo")));
    writeBytes(m_dir.filePath(QStringLiteral("Logo/AppDowloadLink.custom")), "{}");
    edit(*tab, "lineEditBoot")->setText(m_boot);
    edit(*tab, "lineEditLoss")->setText(m_gif);
    // These three devices need three different package names, so three packages are built and each
    // one is opened.
    tick(*tab, {NewIos, Old, Boundary}); // three different package names
    press(*tab, "btnGeneral");
    // No check refused the press.
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 3, 30000);
    QTRY_COMPARE(tab->finishedCount(), 3);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Logo/AppDowloadLink.custom"))));
    // GetLogoPrograms only builds packages and opens them: no worker starts and no device is
    // written to.
    QCOMPARE(tab->runner().workersStarted(), 0); // nothing is pushed
    QStringList names;
    // Each opened path is a real file directly in LogoBin.
    for (const QString &package : m_opened) {
        QVERIFY2(QFileInfo(package).isFile(), qPrintable(package));
        QCOMPARE(QFileInfo(package).absolutePath(), m_dir.filePath(QStringLiteral("LogoBin")));
        names << QFileInfo(package).fileName();
    }
    names.sort();
    // LogoBin holds exactly the opened packages and nothing else; both lists are sorted by name
    // before comparing.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("LogoBin"))).entryList(QDir::Files, QDir::Name), names);
    // Without the peer tools the rest is skipped, after the package checks above have already
    // passed.
    if (!missingPeers().isEmpty())
        QSKIP(qPrintable(QStringLiteral("peer tools missing: ") + missingPeers().join(QLatin1Char(' '))));
    for (const QString &package : m_opened) {
        // A non-empty string is the peer tools' refusal, shown in the failure message.
        const QString refusal = checkPackageWithPeers(package);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    }
}

void LogoWidgetTest::withoutFileManagerOneMessageNamesTheFolder()
{
    // This opener still records each path but reports failure for every attempt.
    quillon::platform::setFileManagerOpener([this](const QString &path) {
        m_opened << path;
        return false;
    });
    // The scope guard puts the succeeding opener back even when a check fails, so later tests open
    // packages normally.
    const auto restore = qScopeGuard([this] {
        quillon::platform::setFileManagerOpener([this](const QString &path) {
            m_opened << path;
            return true;
        });
    });
    auto tab = makeTab();
    searchAll(*tab);
    edit(*tab, "lineEditBoot")->setText(m_boot);
    const QList<int> devices{NewIos, Old, Boundary};
    tick(*tab, devices);
    press(*tab, "btnGeneral");
    // All three devices finish and each package was offered to the opener, every attempt failing.
    QTRY_COMPARE_WITH_TIMEOUT(tab->finishedCount(), 3, 30000);
    QTRY_COMPARE(m_opened.size(), 3);
    // Three failed opens raise a single box, which names the LogoBin folder in the platform's
    // native separators.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("No file manager could be opened. The logo programs are in ") +
                                       QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("LogoBin"))));
    // Each row names its own package when hovered, below its status text.
    QSet<QString> named;
    for (int device : devices) {
        // The status cell's tool tip holds the status text, a newline, then the package path.
        const QStringList tip = tab->deviceTable()
                                    ->model()
                                    ->index(rowOf(*tab, device), kStatus)
                                    .data(Qt::ToolTipRole)
                                    .toString()
                                    .split(QLatin1Char('\n'));
        QCOMPARE(tip.first(), QStringLiteral("Login Success"));
        named << tip.last();
    }
    // As a set, the tool tips name exactly the packages that were offered to the opener, one per
    // device.
    QCOMPARE(named, QSet<QString>(m_opened.begin(), m_opened.end()));
}

void LogoWidgetTest::modifyReleasesTheWaitCursor()
{
    // The run ends at "Upgrade Success": no check after the reboot.
    quillon::platform::IniSettings(m_dir.filePath(QStringLiteral("Config.ini")))
        .setValue(QStringLiteral("UpgradeInfo/VerifySeconds"), 0);
    auto tab = makeTab();
    searchAll(*tab);
    edit(*tab, "lineEditBoot")->setText(m_boot);
    // Two devices, so the queue and the finished count can be checked against two.
    tick(*tab, {Plain, Old});
    // releaseMouseSignal marks the end of the run, when the wait cursor goes.
    QSignalSpy released(tab.get(), &UpgradeLogoWidget::releaseMouseSignal);
    press(*tab, "BtnModify");
    QVERIFY(m_boxes.isEmpty());
    // The press sets the wait cursor and queues both devices before returning.
    QCOMPARE(tab->cursor().shape(), Qt::WaitCursor);
    QCOMPARE(tab->queuedCount(), 2);
    // A second press while the run goes on would empty the folders under its transfers.
    press(*tab, "BtnModify");
    // The second press only raises this box; the run keeps going.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("The last logo run has not ended yet; press again when every device has its result"));
    // Released once, after both devices finish, with up to 60 seconds allowed.
    QTRY_COMPARE_WITH_TIMEOUT(released.size(), 1, 60000);
    QCOMPARE(tab->finishedCount(), 2);
    QCOMPARE(tab->cursor().shape(), Qt::ArrowCursor);
    for (int device : {Plain, Old})
        QCOMPARE(tab->deviceTable()->cellText(rowOf(*tab, device), kStatus), QStringLiteral("Upgrade Success"));
    // Modify builds its package in LogoBinTmp under this fixed name.
    QCOMPARE(tab->packagePath(), m_dir.filePath(QStringLiteral("LogoBinTmp/HW-A_Logo.bin")));
    // Unlike GetLogoPrograms, Modify never opens a file manager.
    QVERIFY(m_opened.isEmpty());
}

// Stop while the first device works and the others wait their turn: the waiting ones end as
// cancelled, the wait cursor goes, and the summary counts them.
void LogoWidgetTest::stopCancelsTheQueuedDevices()
{
    quillon::platform::IniSettings(m_dir.filePath(QStringLiteral("Config.ini")))
        .setValue(QStringLiteral("UpgradeInfo/VerifySeconds"), 0);
    // Workers far apart: the later devices are surely queued when Stop comes.
    UpgradeLogoWidget::setRunTiming({std::chrono::seconds(30), std::chrono::milliseconds(10)});
    auto tab = makeTab();
    // Reset straight after construction: the test relies on this tab keeping the 30-second spacing
    // it was built with, and later tabs get the short timing again.
    UpgradeLogoWidget::setRunTiming({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    searchAll(*tab);
    edit(*tab, "lineEditBoot")->setText(m_boot);
    const QList<int> devices{Plain, Old, NewIos};
    tick(*tab, devices);
    auto *stop = tab->findChild<QPushButton *>(QStringLiteral("btnStop"));
    // Stop is off while no run is active.
    QVERIFY(stop && !stop->isEnabled());
    QSignalSpy released(tab.get(), &UpgradeLogoWidget::releaseMouseSignal);
    press(*tab, "BtnModify");
    // Waiting for the first worker makes Stop land while that device works and the others are
    // still queued.
    QTRY_VERIFY(tab->runner().workersStarted() >= 1);
    QVERIFY(stop->isEnabled());
    press(*tab, "btnStop");
    QTRY_COMPARE_WITH_TIMEOUT(released.size(), 1, 30000);
    QTRY_VERIFY(!tab->deviceTable()->runActive());
    QVERIFY(!stop->isEnabled());
    // Cancelled devices count as finished, so all three are counted.
    QCOMPARE(tab->finishedCount(), 3);
    QCOMPARE(tab->cursor().shape(), Qt::ArrowCursor);
    // Only the first device's worker ever started; Stop kept the queued ones from starting.
    QCOMPARE(tab->runner().workersStarted(), 1);
    int cancelled = 0;
    for (const quillon::device::DeviceOutcome &outcome : tab->deviceTable()->lastOutcomes()) {
        // Stopping fails no device; each one either completed or was cancelled.
        QVERIFY(!outcome.failed());
        if (outcome.kind == quillon::device::OutcomeKind::Cancelled) {
            ++cancelled;
            QCOMPARE(tab->deviceTable()->cellText(outcome.row, kStatus), QStringLiteral("Cancelled"));
        }
    }
    // At least the two queued devices end as cancelled; the one already working may end either
    // way.
    QVERIFY(cancelled >= 2);
    const QString summary = tab->findChild<QLabel *>(QStringLiteral("labelSummary"))->text();
    // The summary's cancelled count matches the outcomes counted here, with no failures.
    QVERIFY2(summary.contains(QStringLiteral(" · Failed 0 · Cancelled %1 · ").arg(cancelled)), qPrintable(summary));
}

void LogoWidgetTest::thumbnailsWithVerdicts()
{
    auto tab = makeTab();
    // Setting a path starts a decode; pictureShown marks when its verdict and thumbnail are ready.
    QSignalSpy shown(tab.get(), &UpgradeLogoWidget::pictureShown);
    struct Pick
    {
        const char *edit;
        LogoSlot slot;
        QString path;
        QString verdict;
        bool thumbnail;
    };
    const Pick picks[] = {
        {"lineEditBoot", LogoSlot::Boot, m_boot, QStringLiteral("Logo meets requirements"), true},
        {"lineEditLoss", LogoSlot::Loss, m_gif, QStringLiteral("Logo meets requirements"), true},
        {"lineEditBlind", LogoSlot::Blind, m_notGif, QStringLiteral("Blind logo is abnormal"), false},
        {"lineEditClose", LogoSlot::Close, m_badBoot, QStringLiteral("Shutdown logo is abnormal"), false}};
    // The slots are tested one at a time, each waiting for its own decode, so verdicts cannot mix.
    for (const Pick &pick : picks) {
        shown.clear();
        edit(*tab, pick.edit)->setText(pick.path);
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(tab->pictureVerdict(pick.slot), pick.verdict);
        // A rejected picture leaves no thumbnail.
        QCOMPARE(!tab->pictureThumbnail(pick.slot).isNull(), pick.thumbnail);
    }
    // The boot logo's thumbnail keeps its shape within the frame.
    const QImage boot = tab->pictureThumbnail(LogoSlot::Boot);
    // 160x120 scaled by 0.75 gives 120x90, the 4:3 shape kept.
    QCOMPARE(boot.size(), QSize(120, 90));
}

// The upload's boxes come in the program's own box, every one titled "Tips".
void LogoWidgetTest::uploadBoxesAreTips()
{
    QDir(m_dir.filePath(QStringLiteral("oemidupload"))).removeRecursively(); // no record file to upload
    auto tab = makeTab();
    // The upload may answer after the click returns, hence QTRY below.
    press(*tab, "BtnUpload");
    QTRY_COMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("Tips"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("the dir is empty"));
    // standard false marks the box as the program's own kind, not a stock one.
    QVERIFY(!m_boxes.first().standard);
}

// QTEST_MAIN creates the application object and runs the private slots in declaration order; the
// moc include is needed because this Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(LogoWidgetTest)
#include "tst_logo_widget.moc"
