// Cell texts written from many threads at once: the store holds each cell's last text at once,
// for every thread; the model hears of them on the GUI thread only, in the order written per
// row, with bursts to one cell coalesced. Runs under ThreadSanitizer too.

#include "device/TabPolicy.h"
#include "device/gui/DeviceTable.h"

#include "Vantry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <mutex>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using quillon::device::DeviceTable;
using quillon::device::RowStore;

namespace {

constexpr int kThreads = 32;
constexpr int kWrites = 200;
const int kStatus = quillon::device::tabPolicy(quillon::TabKind::Upgrade).statusColumn;
const int kVersion = quillon::device::tabPolicy(quillon::TabKind::Upgrade).versionColumn;

SDK_CONFIG_NET_COMMON_V2 record(int n)
{
    SDK_CONFIG_NET_COMMON_V2 r{};
    const unsigned char ip[4] = {10, 0, 0, static_cast<unsigned char>(n + 1)};
    std::memcpy(r.bytes + SEARCH_OFF_IP, ip, 4);
    const QByteArray mac = QStringLiteral("02:00:00:00:00:%1").arg(n, 2, 16, QLatin1Char('0')).toLatin1();
    std::memcpy(r.bytes + SEARCH_OFF_MAC, mac.constData(), static_cast<size_t>(mac.size()));
    return r;
}

// What one worker writes to its row: a status text per step, and now and then a second cell.
void writeRow(RowStore *rows, int row)
{
    for (int step = 0; step < kWrites; ++step) {
        rows->SetCellText(row, kStatus, QStringLiteral("%1").arg(step));
        if (step % 50 == 49)
            rows->SetCellText(row, kVersion, QStringLiteral("%1").arg(step));
    }
}

} // namespace

class TestDeviceCells : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void burstIsCoalescedInOrder();
    void concurrentWritesWhileGuiReads();
    void guiThreadWriteAppliesAtOnceAfterEarlierTexts();
    void listenerHearsEveryTextInOrder();

private:
    // Every text that reached the GUI thread, per row, as its step number.
    QList<QList<int>> m_applied;
    QWidget *m_tab = nullptr;
    DeviceTable *m_table = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestDeviceCells::init()
{
    m_tab = new QWidget;
    auto *view = new QTableView(m_tab);
    m_table = new DeviceTable(quillon::TabKind::Upgrade, view, m_tab);
    // Checks every row the store appends and every clear against the model's rules.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_table->model(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int n = 0; n < kThreads; ++n)
        QCOMPARE(m_table->fillDeviceTable(record(n)), n);
    m_applied = QList<QList<int>>(kThreads);
    connect(&m_table->rows(), &RowStore::cellTextChanged, this, [this](int row, int, const QString &text) {
        QVERIFY(QThread::currentThread() == thread());
        m_applied[row] << text.toInt();
    });
}

void TestDeviceCells::cleanup()
{
    // A new search empties the table: the model resets with the store.
    QVERIFY(m_table->rows().clear().empty());
    QCOMPARE(m_table->model()->rowCount(), 0);
    QCOMPARE(m_table->cellText(0, kStatus), QString());
    m_tester.reset();
    delete m_tab;
    m_tab = nullptr;
}

void TestDeviceCells::burstIsCoalescedInOrder()
{
    QAbstractItemModelTester tester(m_table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The GUI thread is busy (not running its event loop) while all threads write.
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back(writeRow, &m_table->rows(), t);
    for (auto &worker : workers)
        worker.join();
    // The store has every cell's last text already; the model has heard of none yet.
    for (int row = 0; row < kThreads; ++row) {
        QCOMPARE(m_table->cellText(row, kStatus), QString::number(kWrites - 1));
        QVERIFY(m_applied[row].isEmpty());
    }

    QSignalSpy changes(m_table->model(), &QAbstractItemModel::dataChanged);
    QCoreApplication::processEvents();
    // One text per cell: the last one; the row keeps its written order (199 after 149).
    for (int row = 0; row < kThreads; ++row) {
        QCOMPARE(m_table->cellText(row, kStatus), QString::number(kWrites - 1));
        QCOMPARE(m_table->cellText(row, kVersion), QString::number(kWrites - 1));
        QCOMPARE(m_applied[row], (QList<int>{kWrites - 1, kWrites - 1}));
    }
    QCOMPARE(changes.size(), 2 * kThreads);
}

void TestDeviceCells::concurrentWritesWhileGuiReads()
{
    QAbstractItemModelTester tester(m_table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([this, t, &running] {
            writeRow(&m_table->rows(), t);
            --running;
        });
    }
    // The GUI thread keeps reading the model while the texts arrive.
    qint64 seen = 0;
    while (running > 0) {
        QCoreApplication::processEvents();
        for (int row = 0; row < kThreads; ++row)
            seen += m_table->model()->data(m_table->model()->index(row, kStatus)).toString().size();
    }
    for (auto &worker : workers)
        worker.join();
    QCoreApplication::processEvents();
    Q_UNUSED(seen);

    for (int row = 0; row < kThreads; ++row) {
        QCOMPARE(m_table->cellText(row, kStatus), QString::number(kWrites - 1));
        QCOMPARE(m_table->cellText(row, kVersion), QString::number(kWrites - 1));
        // Texts of a row arrive in the order written: steps never go back.
        const QList<int> &applied = m_applied[row];
        QVERIFY(!applied.isEmpty());
        for (int i = 1; i < applied.size(); ++i)
            QVERIFY2(applied[i] >= applied[i - 1], qPrintable(QStringLiteral("row %1").arg(row)));
    }
}

void TestDeviceCells::guiThreadWriteAppliesAtOnceAfterEarlierTexts()
{
    QSignalSpy changes(m_table->model(), &QAbstractItemModel::dataChanged);
    std::thread worker([this] { m_table->rows().SetCellText(3, kStatus, QStringLiteral("7")); });
    worker.join();
    // The store has the text at once; the model still waits for the event loop...
    QCOMPARE(m_table->rows().cellText(3, kStatus), QStringLiteral("7"));
    QCOMPARE(changes.size(), 0);
    QVERIFY(m_applied[3].isEmpty());
    // ...until the GUI thread writes to the row: the earlier text goes first, then its own.
    m_table->rows().SetCellText(3, kVersion, QStringLiteral("8"));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(m_table->cellText(3, kStatus), QStringLiteral("7"));
    QCOMPARE(m_table->cellText(3, kVersion), QStringLiteral("8"));
    QCOMPARE(m_applied[3], (QList<int>{7, 8}));
    // The queued flush finds nothing left to do.
    QCoreApplication::processEvents();
    QCOMPARE(m_applied[3], (QList<int>{7, 8}));
}

namespace {
// Keeps every text it hears, per row, as step numbers.
class StepListener : public quillon::device::CellTextListener
{
public:
    void cellTextWritten(int row, int, const QString &text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        heard[row] << text.toInt();
    }
    std::mutex mutex;
    QHash<int, QList<int>> heard;
};
} // namespace

void TestDeviceCells::listenerHearsEveryTextInOrder()
{
    StepListener listener;
    m_table->rows().setListener(&listener);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([this, t] { writeRow(&m_table->rows(), t); });
    for (auto &worker : workers)
        worker.join();
    m_table->rows().setListener(nullptr);
    // Nothing merged: every status text and every version text, in written order.
    QList<int> expected;
    for (int step = 0; step < kWrites; ++step) {
        expected << step;
        if (step % 50 == 49)
            expected << step;
    }
    for (int row = 0; row < kThreads; ++row)
        QCOMPARE(listener.heard.value(row), expected);
}

QTEST_MAIN(TestDeviceCells)
#include "tst_device_cells.moc"
