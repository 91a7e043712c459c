/*
 * Drives one tab's device table: the view over a RowStore and a DeviceTableModel shaped by the
 * tab's TabPolicy, LAN searches through CSearchDeviceThread, and each row's job outcome. The
 * thread's records arrive queued, wait in m_searchRecords, and a zero-interval timer hands them to
 * fillDeviceTable (or a sink) in short slices. The stop is handled only once that queue is empty.
 * While a run is active, Search and Add are refused. recordOutcome colours the status cells, feeds
 * the ledger and summary, and keeps the outcomes that Select failed and Export read. Rows that
 * share an IP are marked through m_shared.
 */
#include "device/gui/DeviceTable.h"

#include "device/LoginErrors.h"
#include "device/SdkSession.h"
#include "device/SearchDeviceThread.h"
#include "device/SearchDevices.h"
#include "device/gui/LoginDlg.h"
#include "ui/CMessageBox.h"

#include "Vantry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace quillon::device {

namespace {
// paintStatus uses the first two colours by outcome; markRunning uses the third while a run is
// active.
const QColor kSucceededColour(205, 240, 205);
const QColor kFailedColour(250, 210, 210);
const QColor kRunningColour(255, 244, 200);

// A function-local static, so setSavePicker replaces it for every table in the process. The
// default opens QFileDialog's save dialog.
DeviceTable::SavePicker &savePicker()
{
    static DeviceTable::SavePicker picker = [](QWidget *parent, const QString &caption, const QString &path,
                                               const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, path, filter);
    };
    return picker;
}

// Tells the table when a mouse release toggled a check box; the view emits clicked after it.
class TickDelegate : public QStyledItemDelegate
{
public:
    // ticked points at the table's m_clickTicked, which the table's event filter resets on each
    // press and release.
    TickDelegate(bool *ticked, QObject *parent) : QStyledItemDelegate(parent), m_ticked(ticked) {}

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // For a checkable cell, the base editorEvent toggles the check state and returns true. A
        // release that it handles is therefore a tick.
        const bool handled = QStyledItemDelegate::editorEvent(event, model, option, index);
        if (handled && event->type() == QEvent::MouseButtonRelease)
            *m_ticked = true;
        return handled;
    }

private:
    bool *m_ticked;
};

} // namespace

// Creates the table view and four named buttons parented to the tab, then adds the view and the
// button row to layout in that order. The layout takes the row. Nothing is connected here;
// attachControls later hands the search, select-all and add buttons to a DeviceTable.
DeviceControls addDeviceControls(QWidget *tab, QBoxLayout *layout, const DeviceCaptions &captions)
{
    DeviceControls controls;
    controls.tableView = new QTableView(tab);
    controls.tableView->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(controls.tableView);

    auto button = [tab](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, tab);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    controls.buttonRow = new QHBoxLayout;
    controls.buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
    controls.selectBtn = button(captions.select, "selectBtn");
    controls.btnReverse = button(captions.reverse, "btnReverse");
    controls.searchButton = button(captions.search, "SearchButton");
    controls.addBtn = button(captions.add, "addBtn");
    controls.buttonRow->addWidget(controls.selectBtn);
    controls.buttonRow->addWidget(controls.btnReverse);
    controls.buttonRow->addWidget(controls.searchButton);
    controls.buttonRow->addWidget(controls.addBtn);
    layout->addLayout(controls.buttonRow);
    return controls;
}

// m_policy refers to a static returned by tabPolicy, so it outlives this table. The store and
// model are children of this object; the search thread is a child of the tab.
DeviceTable::DeviceTable(TabKind kind, QTableView *view, QWidget *tab)
    : QObject(tab), m_policy(tabPolicy(kind)), m_tab(tab), m_view(view), m_rows(new RowStore(this)),
      m_model(new DeviceTableModel(m_rows, m_policy, this)), m_searchThread(new CSearchDeviceThread(tab))
{
    m_searchThread->setWaitTime(kSearchWaitMs);

    m_view->setModel(m_model);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Only positive widths are applied, so a 0 in the policy keeps the view's default.
    for (int column = 0; column < kColumnCount; ++column) {
        if (m_policy.columns[static_cast<size_t>(column)].width > 0)
            m_view->setColumnWidth(column, m_policy.columns[static_cast<size_t>(column)].width);
    }
    // The outcome texts are the reason for the table: their column takes the free width, and
    // rows have room for two lines. "NO." already numbers the rows.
    m_view->horizontalHeader()->setSectionResizeMode(m_policy.statusColumn, QHeaderView::Stretch);
    m_view->verticalHeader()->hide();
    // Two text lines plus 8 pixels: with a line spacing of 16, rows are 40 pixels high.
    m_view->verticalHeader()->setDefaultSectionSize(2 * m_view->fontMetrics().lineSpacing() + 8);
    m_view->setWordWrap(true);

    m_summaryLabel = new QLabel(tab);
    m_summaryLabel->setObjectName(QStringLiteral("labelSummary"));
    m_summaryTimer = new QTimer(this);
    // Refreshes the summary once a second, but only between setRunActive(true) and
    // setRunActive(false).
    m_summaryTimer->setInterval(1000);
    connect(m_summaryTimer, &QTimer::timeout, this, &DeviceTable::refreshSummary);

    m_menu = new QMenu(m_view);
    m_exportAction = m_menu->addAction(QCoreApplication::translate("DeviceTable", "Export results…"));
    m_exportAction->setObjectName(QStringLiteral("actionExportResults"));
    connect(m_exportAction, &QAction::triggered, this, &DeviceTable::exportWithDialog);
    // Only checkable tabs get Select failed; showContextMenu tests for the action before enabling
    // it.
    if (m_policy.checkableRows) {
        m_selectFailedAction = m_menu->addAction(QCoreApplication::translate("DeviceTable", "Select failed"));
        m_selectFailedAction->setObjectName(QStringLiteral("actionSelectFailed"));
        connect(m_selectFailedAction, &QAction::triggered, this, &DeviceTable::selectFailed);
    }
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &DeviceTable::showContextMenu);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(true);
    m_view->setAlternatingRowColors(true);
    // The delegate writes into m_clickTicked, which the event filter below resets on each press
    // and release.
    m_view->setItemDelegate(new TickDelegate(&m_clickTicked, this));
    m_viewport = m_view->viewport();
    m_viewport->installEventFilter(this);

    // Two handlers watch cell changes: markRunning colours the status cell during a run, and a
    // change of the IP cell re-checks which rows share an address.
    connect(m_rows, &RowStore::cellTextChanged, this, &DeviceTable::markRunning);
    connect(m_rows, &RowStore::cellTextChanged, this, [this](int row, int column) {
        if (column == m_policy.ipColumn)
            addressChanged(row);
    });

    // The search thread's records arrive in one burst: queued here, handed on in slices.
    m_searchFeed = new QTimer(this);
    m_searchFeed->setSingleShot(true);
    m_searchFeed->setInterval(0);
    connect(m_searchFeed, &QTimer::timeout, this, &DeviceTable::feedSearch);
    // Queued, so records from the search thread are copied and handled on this object's thread,
    // one event each.
    connect(m_searchThread, &CSearchDeviceThread::deviceSearch, this, &DeviceTable::takeSearchRecord,
            Qt::QueuedConnection);
    connect(m_searchThread, &CSearchDeviceThread::stop, this, &DeviceTable::takeSearchStop, Qt::QueuedConnection);
}

DeviceTable::~DeviceTable()
{
    // shutdown waits for the search thread before logging rows out; restoreCursor then pops any
    // wait cursor this table pushed.
    shutdown();
    restoreCursor();
}

bool DeviceTable::eventFilter(QObject *watched, QEvent *event)
{
    // Each press and release starts undecided; the delegate marks a release that ticked.
    // Compared with the pointer kept at installation: while the view is being destroyed its
    // viewport still sends events, and the view may no longer be asked for it.
    if (watched == m_viewport &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        m_clickTicked = false;
    // The event is always passed on, never swallowed.
    return QObject::eventFilter(watched, event);
}

void DeviceTable::shutdown()
{
    // Calling this twice is harmless: logoutAll zeroes each handle it logs out, so a second pass
    // finds none.
    m_searchThread->wait();
    logoutAll();
}

void DeviceTable::attachControls(const DeviceControls &controls)
{
    // The reverse button is not attached here.
    setSearchButton(controls.searchButton);
    setSelectAllButton(controls.selectBtn);
    setAddButton(controls.addBtn);
}

namespace {
QString runWaitText()
{
    return QCoreApplication::translate("DeviceTable", "Search and Add wait until every device of the running job has "
                                                      "ended, so that each result stays on its own device.");
}
} // namespace

void DeviceTable::setRunActive(bool active)
{
    // A repeated value returns early, so runActiveChanged is emitted only on a real change.
    if (m_runActive == active)
        return;
    m_runActive = active;
    if (active) {
        m_summaryTimer->start();
    } else {
        // Ending a run stops the ledger's clock and clears m_counting, so the next run's first
        // countRun starts a fresh ledger.
        m_ledger.stopClock();
        m_counting = false;
        m_summaryTimer->stop();
    }
    refreshSummary();
    emit runActiveChanged(active);
    const QString reason = active ? runWaitText() : QString();
    if (m_searchButton) {
        // Search stays disabled after a run if a search is still in progress.
        m_searchButton->setEnabled(!active && !searching());
        m_searchButton->setToolTip(reason);
    }
    if (m_addButton) {
        m_addButton->setEnabled(!active);
        m_addButton->setToolTip(reason);
    }
}

void DeviceTable::explainRunWait()
{
    CMessageBox::showInformation(m_tab, QCoreApplication::translate("DeviceTable", "Tips"), runWaitText());
}

int DeviceTable::rowCount() const
{
    return m_rows->rowCount();
}

// Refused with a message during a run, and silently while a search is still in progress. Otherwise
// it clears every row (logging out their handles), resets the select-all toggle and starts the
// thread.
bool DeviceTable::startSearch()
{
    if (m_runActive) {
        explainRunWait();
        return false;
    }
    if (searching())
        return false;
    if (m_selectAllButton)
        m_selectAllButton->setText(QCoreApplication::translate("DeviceTable", "SelectAll"));
    m_allSelected = false;
    removeAllRows();
    if (m_searchButton)
        m_searchButton->setEnabled(false);
    m_searchThread->start();
    // The flag keeps one wait cursor at most on the override stack, since restoreCursor pops only
    // one.
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    return true;
}

// Handles one search record. It re-enables Search (unless a run is active), skips IPC types on
// tabs that hide them, and returns -1 for those. The row's number is the row count before
// appending. The wait cursor goes once the first row arrives. Returns the new row, or a negative
// value when the store refuses it.
int DeviceTable::fillDeviceTable(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    if (m_searchButton)
        m_searchButton->setEnabled(!m_runActive);
    if (m_policy.hideIpcTypes && isIpcSearchType(searchDeviceType(record)))
        return -1;
    QList<int> sharing;
    const int row =
        appendRow(recordFromSearch(record), rowTextsFromSearch(m_policy, m_rows->rowCount(), record), &sharing);
    markSharedAddress(sharing);
    restoreCursor();
    return row;
}

bool DeviceTable::searching() const
{
    // A search counts until the thread has ended, the stop has been handled and every queued
    // record is shown. So Search stays off until the last row is in.
    return m_searchThread->isRunning() || m_searchStopWaiting || !m_searchRecords.empty();
}

void DeviceTable::setSearchSinks(std::function<void(const SDK_CONFIG_NET_COMMON_V2 &)> record,
                                 std::function<void()> stop)
{
    // A set sink replaces fillDeviceTable or stopSearch; an empty function keeps the default.
    m_recordSink = std::move(record);
    m_stopSink = std::move(stop);
}

void DeviceTable::takeSearchRecord(const SDK_CONFIG_NET_COMMON_V2 &record)
{
    m_searchRecords.push_back(record);
    // Restarting the zero-interval single-shot timer coalesces a burst of records into one
    // feedSearch call.
    m_searchFeed->start();
}

void DeviceTable::takeSearchStop()
{
    m_searchStopWaiting = true;
    m_searchFeed->start();
}

void DeviceTable::feedSearch()
{
    // A slice well under one frame; the rest waits for the next turn of the event loop.
    constexpr qint64 kSliceNs = 4'000'000;
    QElapsedTimer slice;
    slice.start();
    // At least one record is handled per call, since the slice starts under its limit. 4 ms is
    // about a quarter of a 60 Hz frame.
    while (!m_searchRecords.empty() && slice.nsecsElapsed() < kSliceNs) {
        const SDK_CONFIG_NET_COMMON_V2 record = m_searchRecords.front();
        m_searchRecords.pop_front();
        if (m_recordSink)
            m_recordSink(record);
        else
            fillDeviceTable(record);
    }
    // Leftover records re-arm the timer, so the event loop paints and takes input between slices.
    if (!m_searchRecords.empty()) {
        m_searchFeed->start();
        return;
    }
    // The stop waits until the queue is empty, so searchStopped follows the last row.
    if (m_searchStopWaiting) {
        m_searchStopWaiting = false;
        if (m_stopSink)
            m_stopSink();
        else
            stopSearch();
    }
}

void DeviceTable::stopSearch()
{
    if (m_searchButton)
        m_searchButton->setEnabled(!m_runActive);
    restoreCursor();
    emit searchStopped();
}

void DeviceTable::selectAll()
{
    // Flips the stored toggle and applies it to every row; the caption then offers the opposite
    // action.
    m_allSelected = !m_allSelected;
    for (int row = 0; row < m_rows->rowCount(); ++row)
        setChecked(row, m_allSelected);
    if (m_selectAllButton)
        m_selectAllButton->setText(m_allSelected ? QCoreApplication::translate("DeviceTable", "UnSelectAll")
                                                 : QCoreApplication::translate("DeviceTable", "SelectAll"));
}

// Inverts each row's tick on its own, so a mixed selection stays mixed, inverted.
void DeviceTable::reverseSelection()
{
    for (int row = 0; row < m_rows->rowCount(); ++row)
        setChecked(row, !isChecked(row));
}

bool DeviceTable::isChecked(int row) const
{
    return m_model->isChecked(row);
}

void DeviceTable::setChecked(int row, bool checked)
{
    m_model->setChecked(row, checked);
}

QList<int> DeviceTable::checkedRows() const
{
    QList<int> rows;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (isChecked(row))
            rows << row;
    }
    return rows;
}

run::Selection DeviceTable::tickedSelection() const
{
    return selectionOf(checkedRows());
}

// Lists every row whose record can be read, then lets run::selectRows pick the given rows from
// that list. Rows with unreadable records are not listed.
run::Selection DeviceTable::selectionOf(const QList<int> &rows) const
{
    QList<run::ListedDevice> listed;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        DEV_INFO record;
        if (m_rows->ReadRowRecord(row, kRecordColumn, &record))
            listed << run::listedDevice(row, record);
    }
    return run::selectRows(listed, rows);
}

// The first count of a run starts the ledger; later counts in the same run add their devices to
// it. An empty selection changes nothing.
void DeviceTable::countRun(const run::Selection &selection)
{
    if (selection.rows.isEmpty())
        return;
    if (m_counting) {
        m_ledger.take(selection.macByRow);
    } else {
        m_ledger.start(selection.macByRow);
        m_counting = true;
    }
    refreshSummary();
}

// Allowed only on tabs with manualAdd and under kMaxRows, and refused with a message during a run.
// The dialog logs the device in, and the row's texts come from that login.
int DeviceTable::addDevice()
{
    if (!m_policy.manualAdd || m_rows->rowCount() >= kMaxRows)
        return -1;
    if (m_runActive) {
        explainRunWait();
        return -1;
    }
    LoginDlg dialog(m_tab);
    dialog.setDevInfo(DEV_INFO{}, false);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    const DEV_INFO record = dialog.devInfo(); // logged in by the dialog's add
    // No sharing list is asked for, so a manual row never gets the shared-address mark, though
    // m_shared still records its address.
    const int row = appendRow(record, rowTextsFromLogin(m_policy, m_rows->rowCount(), record));
    if (row < 0) {
        // Cannot happen while the dialog is modal; do not leak the device's login.
        SdkLogout(record.lLoginID);
        return -1;
    }
    m_view->selectRow(row);
    return row;
}

// Only on credential-change tabs, and only for a row whose record can be read.
// changeRowCredentials applies the new user and password to that row.
void DeviceTable::changeCredentials(const QModelIndex &index)
{
    if (!m_policy.credentialChange || !index.isValid())
        return;
    const int row = index.row();
    DEV_INFO record;
    if (!m_rows->ReadRowRecord(row, 0, &record))
        return;
    LoginDlg dialog(m_tab);
    dialog.setDevInfo(record, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog only collects the new user name and password.
    const DEV_INFO &edited = dialog.devInfo();
    // Reads up to the first NUL inside the fixed array. A full array without a NUL yields all size
    // bytes.
    auto field = [](const char *text, size_t size) {
        return QByteArray(text, static_cast<int>(qstrnlen(text, static_cast<uint>(size))));
    };
    changeRowCredentials(*m_rows, m_policy, row, field(edited.szUserName, sizeof edited.szUserName),
                         field(edited.szPsw, sizeof edited.szPsw));
}

void DeviceTable::logoutAll()
{
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        int32_t handle = 0;
        // The handle is read and zeroed inside the store's update, and logged out afterwards, so
        // no later pass can log it out again.
        m_rows->UpdateRowRecord(row, [&handle](DEV_INFO &record) {
            handle = record.lLoginID;
            if (handle > 0)
                record.lLoginID = 0;
        });
        if (handle > 0)
            SdkLogout(handle);
    }
}

// sharing comes from appendRow and lists every row at the new row's address. Fewer than two means
// the address is its own. With three rows at one IP, each gets the status "Address shared by 3
// devices" and the hint.
void DeviceTable::markSharedAddress(const QList<int> &sharing)
{
    if (sharing.size() < 2)
        return;
    // Every listed row holds this address, so the first row's cell serves for all.
    const QString address = cellText(sharing.first(), m_policy.ipColumn);
    const QString status =
        QCoreApplication::translate("DeviceTable", "Address shared by %1 devices").arg(sharing.size());
    const QString hint =
        QCoreApplication::translate(
            "DeviceTable", "Several devices answer at %1, and every login there reaches the first of them: the "
                           "others cannot be worked on at this address. With ModifyIP=1 in the [UpgradeInfo] "
                           "section of Config.ini each device gets an address of its own before its job.")
            .arg(address);
    for (int shared : sharing) {
        m_model->setCellData(shared, m_policy.ipColumn, kSharedAddressRole, true);
        m_model->setCellData(shared, m_policy.ipColumn, Qt::ToolTipRole, hint);
        m_model->setCellData(shared, m_policy.ipColumn, Qt::BackgroundRole, QColor(255, 224, 160));
        m_rows->SetCellText(shared, m_policy.statusColumn, status);
        m_model->setCellData(shared, m_policy.statusColumn, Qt::ToolTipRole, hint);
    }
}

// A row that has an address of its own now (the IP change moved it, or the others away from
// it) loses the shared-address mark; its status text is the job's by then.
void DeviceTable::addressChanged(int row)
{
    DEV_INFO record;
    if (!m_rows->ReadRowRecord(row, kRecordColumn, &record))
        return;
    // m_shared.move re-files the row under its new address and returns the rows now alone. Only
    // their IP-cell marks are cleared; the status texts stay.
    for (const int alone : m_shared.move(row, run::listedDevice(row, record).address)) {
        for (int role : {kSharedAddressRole, int(Qt::ToolTipRole), int(Qt::BackgroundRole)})
            m_model->setCellData(alone, m_policy.ipColumn, role, QVariant());
    }
}

void DeviceTable::setSavePicker(SavePicker picker)
{
    savePicker() = std::move(picker);
}

void DeviceTable::paintStatus(int row, const QColor &colour)
{
    // An invalid colour removes the background instead of setting one.
    m_model->setCellData(row, m_policy.statusColumn, Qt::BackgroundRole,
                         colour.isValid() ? QVariant(colour) : QVariant());
}

void DeviceTable::recordOutcome(const DeviceOutcome &outcome)
{
    DEV_INFO record;
    // Ignores outcomes for rows out of range or whose record cannot be read.
    if (outcome.row < 0 || outcome.row >= m_rows->rowCount() || !m_rows->ReadRowRecord(outcome.row, 0, &record))
        return;
    const QString mac = readText(record.netBlock, NET_OFF_MAC, NET_LEN_MAC);
    if (!outcome.device.mac.isEmpty() && mac.compare(outcome.device.mac, Qt::CaseInsensitive) != 0)
        return; // the row holds another device since
    // A later outcome for the same row replaces the earlier one.
    m_outcomes.insert(outcome.row, outcome);
    m_ledger.deviceEnded(outcome);
    // An outcome that neither succeeded nor failed, for example a cancelled one, clears the
    // background.
    paintStatus(outcome.row, outcome.succeeded() ? kSucceededColour : outcome.failed() ? kFailedColour : QColor());
    // The status text stays short; why it failed, or where its output went, is one hover away.
    m_model->setCellData(outcome.row, m_policy.statusColumn, Qt::ToolTipRole,
                         outcome.detail.isEmpty() ? QVariant()
                                                  : QVariant(cellText(outcome.row, m_policy.statusColumn).trimmed() +
                                                             QLatin1Char('\n') + outcome.detail));
    refreshSummary();
}

QList<DeviceOutcome> DeviceTable::lastOutcomes() const
{
    return m_outcomes.values(); // QMap: in row order
}

void DeviceTable::refreshSummary()
{
    const RunTally t = tally();
    // The label stays empty when no run is active and nothing has been counted; otherwise it shows
    // summaryText.
    if (!m_runActive && t.succeeded == 0 && t.failed == 0 && t.cancelled == 0) {
        m_summaryLabel->clear();
        return;
    }
    m_summaryLabel->setText(summaryText(t));
}

bool DeviceTable::exportResults(const QString &path, QString *error) const
{
    // Writes the outcomes in row order; writeReport decides the file's form.
    return writeReport(path, lastOutcomes(), error);
}

int DeviceTable::selectFailed()
{
    int ticked = 0;
    // Rows without a failed outcome are unticked, so afterwards only failed rows are ticked.
    // Returns how many.
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const auto it = m_outcomes.constFind(row);
        const bool failed = it != m_outcomes.cend() && it->failed();
        setChecked(row, failed);
        ticked += failed ? 1 : 0;
    }
    return ticked;
}

void DeviceTable::showContextMenu(const QPoint &pos)
{
    // Both actions are enabled only once at least one outcome has been recorded.
    m_exportAction->setEnabled(!m_outcomes.isEmpty());
    if (m_selectFailedAction)
        m_selectFailedAction->setEnabled(!m_outcomes.isEmpty());
    m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

void DeviceTable::exportWithDialog()
{
    const QString suggested =
        QDir::home().filePath(QStringLiteral("quillon-results-%1.csv")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = savePicker()(m_tab, QCoreApplication::translate("DeviceTable", "Export results"), suggested,
                                      QCoreApplication::translate("DeviceTable", "CSV (*.csv);;JSON (*.json)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportResults(path, &error))
        CMessageBox::showCritical(
            m_tab, QCoreApplication::translate("DeviceTable", "Tips"),
            QCoreApplication::translate("DeviceTable", "The results could not be written: %1").arg(error));
}

QString DeviceTable::cellText(int row, int column) const
{
    return m_rows->cellText(row, column);
}

void DeviceTable::markRunning(int row, int column)
{
    // Acts only on the status column, only during a run, and only for rows whose device has not
    // ended. An ended row keeps its outcome colour.
    if (column != m_policy.statusColumn || !m_runActive || m_ledger.hasEnded(row))
        return;
    const QModelIndex cell = m_model->index(row, column);
    // The colour is written only when the cell lacks it, so repeated status texts leave the model
    // untouched.
    if (m_model->data(cell, Qt::BackgroundRole) != QVariant(kRunningColour))
        m_model->setCellData(row, column, Qt::BackgroundRole, kRunningColour);
}

int DeviceTable::appendRow(const DEV_INFO &record, const QStringList &texts, QList<int> *sharing)
{
    const int row = m_rows->appendRecord(record, texts);
    // A refused row registers no address in m_shared.
    if (row < 0)
        return row;
    const QList<int> atAddress = m_shared.add(row, run::listedDevice(row, record).address);
    if (sharing)
        *sharing = atAddress;
    return row;
}

void DeviceTable::removeAllRows()
{
    // Outcomes, ledger and counting are reset before the rows go, so the summary reflects an empty
    // table.
    m_outcomes.clear();
    m_ledger.start({});
    m_ledger.stopClock();
    m_counting = false;
    refreshSummary();
    // The model empties with the store.
    m_shared.clear();
    // The store returns the login handles of the rows it dropped; each is logged out after the
    // rows are gone.
    const std::vector<int32_t> handles = m_rows->clear();
    for (const int32_t handle : handles)
        SdkLogout(handle);
}

void DeviceTable::restoreCursor()
{
    // Pops only the cursor this table pushed in startSearch.
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    // Also releases any mouse grab, so no widget stays holding the mouse after a search.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

} // namespace quillon::device
