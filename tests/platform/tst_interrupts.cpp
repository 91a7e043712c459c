// Ctrl-C and SIGTERM arrive as events while an InterruptNotifier lives, counted, and the
// handlers that were there before come back after it.
#include "platform/Interrupts.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {
// A handler of the test's own that does nothing; it is installed before the notifier so that, once
// the notifier is gone, the test can check that this is the handler put back.
void before(int) {}
} // namespace

class TestInterrupts : public QObject
{
    Q_OBJECT

private slots:
    void signalsBecomeEvents();
};

void TestInterrupts::signalsBecomeEvents()
{
    struct sigaction mine = {};
    mine.sa_handler = before;
    struct sigaction saved[2];
    QCOMPARE(::sigaction(SIGINT, &mine, &saved[0]), 0);
    QCOMPARE(::sigaction(SIGTERM, &mine, &saved[1]), 0);
    {
        quillon::platform::InterruptNotifier notifier;
        QSignalSpy spy(&notifier, &quillon::platform::InterruptNotifier::interrupted);
        // No signal has been seen yet, so firstSignal reads 0.
        QCOMPARE(notifier.firstSignal(), 0);
        ::raise(SIGINT);
        ::raise(SIGINT);
        ::raise(SIGTERM);
        // QTRY_COMPARE keeps processing events until three emissions are counted or it times out,
        // so the signals may reach the spy through the event loop after raise returns.
        QTRY_COMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(0).toInt(), SIGINT);
        // The second emission's second argument is 2, matching its place among the three signals
        // counted by count().
        QCOMPARE(spy.at(1).at(1).toInt(), 2);
        QCOMPARE(spy.at(2).at(0).toInt(), SIGTERM);
        QCOMPARE(notifier.count(), 3);
        QCOMPARE(notifier.firstSignal(), SIGINT);
    }
    // The notifier's scope has ended, so both signals must again be handled by before.
    for (int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction now = {};
        QCOMPARE(::sigaction(signalNumber, nullptr, &now), 0);
        QVERIFY(now.sa_handler == before);
    }
    ::sigaction(SIGINT, &saved[0], nullptr);
    ::sigaction(SIGTERM, &saved[1], nullptr);
}

QTEST_GUILESS_MAIN(TestInterrupts)
#include "tst_interrupts.moc"
