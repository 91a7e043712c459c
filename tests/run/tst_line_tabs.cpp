// The "Line mode" switch of each tab, offscreen against the simulated LAN: every device that
// appears gets the tab's job once, a device that failed recoverably is retried where the shared
// search saw it last, and what another job did today does not count as done.

#include "device/TabPolicy.h"
#include "device/gui/DeviceTable.h"
#include "logo/gui/UpgradeLogoWidget.h"
#include "oemid/gui/SetOEMID.h"
#include "run/LineLog.h"
#include "run/LineMode.h"
#include "run/MacWatcher.h"
#include "run/gui/LineSwitch.h"
#include "ui/CMessageBox.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "FakeClock.h"
#include "PictureFactory.h"
#include "tests/upgrade/FleetFixture.h"
#include "tests/upgrade/ZipFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

using quillon::TabKind;

namespace {

constexpr int kDevices = 2;
constexpr int kMover = 0; // busy at its first login, then found at another address
const QString kNewAddress = QStringLiteral("10.0.0.99");

QString macOf(int device)
{
    return QStringLiteral("00:12:41:c0:00:%1").arg(device, 2, 10, QLatin1Char('0'));
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// The OEMID source the provision job writes from.
bool makeLicense(const QString &path, const QByteArray &oemid)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray sql =
        "create table productinfo(id integer, oemid text);insert into productinfo values(1,'" + oemid + "');";
    const bool ok = sqlite3_key(db, "rdx-vlt", 7) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A tab as line mode sees it.
struct LineTab
{
    std::unique_ptr<QWidget> widget;
    quillon::device::DeviceTable *table = nullptr;
    std::function<quillon::run::LineMode *()> line;
};

} // namespace

Q_DECLARE_METATYPE(TabKind)

class TestLineTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void switchDoesEachDeviceOnce_data();
    void switchDoesEachDeviceOnce();

private:
    LineTab makeTab(TabKind kind);
    bool moveDevice(const QString &mac, const QString &ip);

    QTemporaryDir m_dir;
    QString m_program;
    QString m_boot;
    QList<BoxRequest> m_boxes;
};

void TestLineTabs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("Config.ini")), "[UpgradeInfo]\nVerifySeconds=0\nRetries=1\n"));
    std::vector<SimDevice> devices(kDevices);
    devices[0].name = QStringLiteral("mover");
    devices[0].behaviour = {{QStringLiteral("loginError"), 7}, {QStringLiteral("faultTimes"), 1}};
    devices[1].name = QStringLiteral("plain");
    QVERIFY(writeFleet(m_dir.filePath(QStringLiteral("fleet.json")), devices));
    // A state file of the test's: writing it moves a device, as its reboot or a new lease would.
    qputenv("VANTRY_STATE", QFile::encodeName(m_dir.filePath(QStringLiteral("state.json"))));
    m_program = m_dir.filePath(QStringLiteral("HW-A.bin"));
    QVERIFY(writeProgram(m_program, "HW-A"));
    m_boot = m_dir.filePath(QStringLiteral("boot.jpg"));
    QVERIFY(writeFile(m_boot, quillon::logo::testing::makeJpeg({160, 120})));
    QVERIFY(makeLicense(m_dir.filePath(QStringLiteral("license.db")), "VEL9"));
    CMessageBox::setResponder([this](const BoxRequest &request) {
        m_boxes.append(request);
        return 0;
    });
    UpgradeWidget::setRunTiming({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    UpgradeLogoWidget::setRunTiming({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
}

void TestLineTabs::init()
{
    m_boxes.clear();
    // Every device at its first address, and a day on which nothing was done yet.
    QFile::remove(m_dir.filePath(QStringLiteral("state.json")));
    QDir(m_dir.filePath(QStringLiteral("reports"))).removeRecursively();
}

bool TestLineTabs::moveDevice(const QString &mac, const QString &ip)
{
    return writeFile(m_dir.filePath(QStringLiteral("state.json")),
                     QStringLiteral("{\"devices\": {\"%1\": {\"ip\": \"%2\"}}}").arg(mac, ip).toUtf8());
}

LineTab TestLineTabs::makeTab(TabKind kind)
{
    LineTab tab;
    switch (kind) {
    case TabKind::Upgrade: {
        auto *upgrade = new UpgradeWidget;
        upgrade->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"))->setText(m_program);
        tab.table = upgrade->deviceTable();
        tab.line = [upgrade] { return upgrade->lineMode(); };
        tab.widget.reset(upgrade);
        break;
    }
    case TabKind::Logo: {
        auto *logo = new UpgradeLogoWidget;
        logo->findChild<QLineEdit *>(QStringLiteral("lineEditBoot"))->setText(m_boot);
        tab.table = logo->deviceTable();
        tab.line = [logo] { return logo->lineMode(); };
        tab.widget.reset(logo);
        break;
    }
    case TabKind::Oemid: {
        auto *oemid = new SetOEMID;
        oemid->readOemidSource();
        oemid->findChild<QCheckBox *>(QStringLiteral("setoemid"))->click();
        tab.table = oemid->deviceTable();
        tab.line = [oemid] { return oemid->lineMode(); };
        tab.widget.reset(oemid);
        break;
    }
    }
    return tab;
}

void TestLineTabs::switchDoesEachDeviceOnce_data()
{
    QTest::addColumn<TabKind>("kind");
    QTest::addColumn<QString>("job");
    QTest::newRow("upgrade") << TabKind::Upgrade << QStringLiteral("upgrade");
    QTest::newRow("logo") << TabKind::Logo << QStringLiteral("logo-upgrade");
    QTest::newRow("provision") << TabKind::Oemid << QStringLiteral("provision");
}

// The mover fails recoverably at its first address and then answers the search at another
// one: its retry goes there, and its row shows where it was done. Both devices were done today
// by another job, which leaves this job's work to do.
void TestLineTabs::switchDoesEachDeviceOnce()
{
    QFETCH(TabKind, kind);
    QFETCH(QString, job);
    {
        quillon::run::LineLog log(m_dir.filePath(QStringLiteral("reports")));
        QString error;
        QVERIFY2(log.open(&error, nullptr), qPrintable(error));
        for (int device = 0; device < kDevices; ++device) {
            quillon::run::LineEntry entry;
            entry.time = QDateTime::currentDateTimeUtc();
            entry.job = job == QLatin1String("upgrade") ? QStringLiteral("provision") : QStringLiteral("upgrade");
            entry.mac = macOf(device);
            entry.result = QStringLiteral("success");
            entry.done = true;
            QVERIFY(log.append(entry, &error));
        }
    }

    auto clock = std::make_shared<FakeClock>();
    quillon::run::LineSwitch::setInterval(std::chrono::milliseconds(100));
    quillon::run::LineSwitch::setClock(clock);
    LineTab tab = makeTab(kind);
    m_boxes.clear(); // the OEMID option's warning
    quillon::run::LineSwitch::setInterval(quillon::run::kDefaultLineInterval);
    quillon::run::LineSwitch::setClock(nullptr);
    auto *lineSwitch = tab.widget->findChild<QCheckBox *>(QStringLiteral("lineMode"));
    QVERIFY(lineSwitch);
    lineSwitch->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab.line(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tab.line()->counts().done == 1 && tab.line()->counts().retrying == 1, 30000);
    const int ipColumn = tab.table->policy().ipColumn;
    int moverRow = -1;
    for (int row = 0; row < tab.table->rowCount(); ++row) {
        if (tab.table->cellText(row, ipColumn) == simIp(kMover))
            moverRow = row;
    }
    QVERIFY(moverRow >= 0);

    QVERIFY(moveDevice(macOf(kMover), kNewAddress));
    const std::shared_ptr<quillon::run::MacWatcher> watcher = quillon::run::sharedMacWatcher();
    const auto seenAt = [&watcher](const QString &mac) {
        const quillon::run::LanSnapshot snapshot = watcher->latest();
        const SDK_CONFIG_NET_COMMON_V2 *found = snapshot.find(mac);
        return found ? quillon::device::searchIp(*found) : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(seenAt(macOf(kMover)), kNewAddress, 20000);
    clock->advance(std::chrono::hours(1)); // the backoff is over
    QTRY_COMPARE_WITH_TIMEOUT(tab.line()->counts().done, kDevices, 30000);
    QCOMPARE(tab.line()->counts().failed, 0);
    QCOMPARE(tab.table->rowCount(), kDevices);
    QCOMPARE(tab.table->cellText(moverRow, ipColumn), kNewAddress);

    lineSwitch->click();
    QVERIFY(!tab.line());
    QTRY_VERIFY(!tab.table->runActive());
    // The mover's failure, then one end per device done.
    QFile log(m_dir.filePath(
        QStringLiteral("reports/line-%1.jsonl").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    QVERIFY(log.open(QIODevice::ReadOnly));
    int ends = 0;
    for (const quillon::run::LineEntry &entry : quillon::run::parseLineLog(log.readAll(), nullptr))
        ends += entry.job == job ? 1 : 0;
    QCOMPARE(ends, kDevices + 1);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes.first().text));
}

QTEST_MAIN(TestLineTabs)
#include "tst_line_tabs.moc"
