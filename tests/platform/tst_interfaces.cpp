// The interface list read from the system must agree with Qt Network's own listing (the
// toolkit's view of the PC), and the PC MAC must be the one the toolkit's listing gives.

#include "platform/Platform.h"

#include <QNetworkInterface>
#include <QTest>

using namespace quillon::platform;

class TestInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void listMatchesToolkit();
    void pcMacIsFirstRunningRealAddress();
};

void TestInterfaces::listMatchesToolkit()
{
    const QList<NetworkInterface> ours = networkInterfaces();
    const QList<QNetworkInterface> theirs = QNetworkInterface::allInterfaces();
    QVERIFY(!ours.isEmpty()); // loopback exists even in an empty network namespace
    QCOMPARE(ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i) {
        const NetworkInterface &a = ours.at(i);
        const QNetworkInterface &b = theirs.at(i);
        QCOMPARE(a.name, b.name());
        QCOMPARE(a.hardwareAddress, b.hardwareAddress().toUpper());
        QCOMPARE(a.up, b.flags().testFlag(QNetworkInterface::IsUp));
        QCOMPARE(a.running, b.flags().testFlag(QNetworkInterface::IsRunning));
        QCOMPARE(a.loopback, b.flags().testFlag(QNetworkInterface::IsLoopBack));
    }
}

void TestInterfaces::pcMacIsFirstRunningRealAddress()
{
    const QByteArray saved = qgetenv("QUILLON_PC_MAC");
    qunsetenv("QUILLON_PC_MAC");
    QString expected;
    const QList<QNetworkInterface> theirs = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : theirs) {
        const auto flags = iface.flags();
        const QString mac = iface.hardwareAddress().toUpper();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && mac.size() == 17 &&
            mac != QLatin1String("00:00:00:00:00:00")) {
            expected = mac;
            break;
        }
    }
    const QString actual = pcMacAddress();
    qputenv("QUILLON_PC_MAC", saved);
    QCOMPARE(actual, expected);
}

QTEST_APPLESS_MAIN(TestInterfaces)
#include "tst_interfaces.moc"
