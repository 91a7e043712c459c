// The one guarded login against the simulated LAN: the password rule, the failure texts and
// outcomes, another device answering at a shared address, and the logout on every way out.

#include "SimLan.h"
#include "tests/support/RecordingRows.h"

#include "device/DeviceSession.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"

#include <QTest>

using namespace quillon::device;

namespace {

constexpr int kText = 3;

// Row 0: the device at 10.1.0.10; row 1: a second device behind the same address (the first
// answers every login there); row 2: a locked user.
QJsonArray lan()
{
    return {SimLan::device("10.1.0.10", "00:12:41:d0:00:01"), SimLan::device("10.1.0.10", "00:12:41:d0:00:02"),
            SimLan::device("10.1.0.11", "00:12:41:d0:00:03", {{"behaviour", QJsonObject{{"loginError", -11303}}}})};
}

DEV_INFO recordOf(const QString &mac)
{
    for (const auto &found : searchDevices(5000)) {
        if (searchMac(found).compare(mac, Qt::CaseInsensitive) == 0)
            return recordFromSearch(found);
    }
    return {};
}

// True while the handle is a live session on its device.
bool live(int32_t handle)
{
    char info[UPGRADE_INFO_SIZE] = {};
    uint32_t returned = 0;
    return handle > 0 && SdkGetDevConfig(handle, SDK_CMD_UPGRADE_INFO, -1, info, sizeof info, &returned, 2000) >= 1;
}

} // namespace

class TestDeviceSession : public QObject
{
    Q_OBJECT

private slots:
    void opens_data();
    void opens();
    void keptLogin_data();
    void keptLogin();
};

void TestDeviceSession::opens_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text"); // the row's text after opening; empty: none written
    QTest::addColumn<int>("sdkCode");

    QTest::newRow("its own device") << "00:12:41:d0:00:01" << int(DeviceSession::State::Open) << QString() << 0;
    QTest::newRow("another device answers")
        << "00:12:41:d0:00:02" << int(DeviceSession::State::OtherDevice) << QStringLiteral("another one") << 0;
    QTest::newRow("a locked user") << "00:12:41:d0:00:03" << int(DeviceSession::State::NoLogin)
                                   << QStringLiteral("The user is locked") << -11303;
}

void TestDeviceSession::opens()
{
    QFETCH(QString, mac);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(int, sdkCode);

    const SimLan sim(lan());
    RecordingRows rows;
    DEV_INFO record = recordOf(mac);
    record.nIndex = 0;
    rows.setRecord(0, record);
    SessionRule rule;
    rule.password = "";
    rule.textColumn = kText;
    rule.otherDeviceText = QStringLiteral("another one");
    DeviceOutcome outcome;
    outcome.kind = OutcomeKind::Success;
    int32_t handle = 0;
    {
        const DeviceSession session(&rows, record, rule, &outcome);
        QCOMPARE(int(session.state()), state);
        handle = session.handle();
        QCOMPARE(live(handle), session.ok());
        QCOMPARE(rows.text(0, kText), text);
        QCOMPARE(outcome.stage, RunStage::Login);
        if (!session.ok()) {
            QCOMPARE(outcome.kind, OutcomeKind::LoginFailed);
            QCOMPARE(outcome.statusText, text);
            QCOMPARE(outcome.sdkCode, sdkCode);
            QCOMPARE(record.lLoginID, 0);
        }
    }
    // Every way out ends the login the session made.
    QVERIFY(!live(handle));
    QCOMPARE(record.lLoginID, 0);
}

void TestDeviceSession::keptLogin_data()
{
    QTest::addColumn<int>("kept"); // SessionRule::KeptLogin
    QTest::addColumn<bool>("keptLive");
    QTest::addColumn<bool>("sameHandle");

    QTest::newRow("reused") << int(SessionRule::KeptLogin::Reuse) << true << true;
    QTest::newRow("left to its owner") << int(SessionRule::KeptLogin::Fresh) << true << false;
    QTest::newRow("ended first") << int(SessionRule::KeptLogin::End) << false << false;
}

void TestDeviceSession::keptLogin()
{
    QFETCH(int, kept);
    QFETCH(bool, keptLive);
    QFETCH(bool, sameHandle);

    const SimLan sim(lan());
    DEV_INFO record = recordOf(QStringLiteral("00:12:41:d0:00:01"));
    DEV_INFO copy = record;
    const int32_t keptHandle = login(copy).handle;
    QVERIFY(keptHandle > 0);
    record.lLoginID = keptHandle;
    SessionRule rule;
    rule.keptLogin = static_cast<SessionRule::KeptLogin>(kept);
    {
        DeviceSession session(nullptr, record, rule);
        QVERIFY(session.ok());
        QCOMPARE(session.handle() == keptHandle, sameHandle);
        QCOMPARE(session.ownLogin(), !sameHandle);
        QCOMPARE(live(keptHandle), keptLive);
        // Handed on: the session leaves it open.
        session.release();
    }
    QVERIFY(live(record.lLoginID));
    SdkLogout(record.lLoginID);
    if (keptLive && !sameHandle)
        SdkLogout(keptHandle);
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_device_session.moc"
