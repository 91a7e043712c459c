#pragma once

// The device table of a tab: the 8-column model over the tab's RowStore, the search, the
// selection buttons, the manual add and the credential change. One implementation for the
// three tabs; what differs is the tab's TabPolicy (device/TabPolicy.h).

#include "device/DevInfo.h"
#include "device/DeviceOutcome.h"
#include "device/RowStore.h"
#include "device/RunReport.h"
#include "device/SearchDeviceThread.h"
#include "device/TabPolicy.h"
#include "device/gui/DeviceTableModel.h"
#include "run/RunLedger.h"
#include "run/Selection.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <utility>

class QAbstractButton;
class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QTimer;
class QHBoxLayout;
class QModelIndex;
class QPushButton;
class QTableView;
class QWidget;

namespace quillon::device {

// The table view and the row of selection and search buttons of the upgrade and logo tabs,
// with the object names their slots are connected by.
struct DeviceControls
{
    QTableView *tableView = nullptr; // "tableView"
    QHBoxLayout *buttonRow = nullptr;
    QPushButton *selectBtn = nullptr;    // "selectBtn"
    QPushButton *btnReverse = nullptr;   // "btnReverse"
    QPushButton *searchButton = nullptr; // "SearchButton"
    QPushButton *addBtn = nullptr;       // "addBtn"
};

// Button captions, translated in the tab's own context.
struct DeviceCaptions
{
    QString select, reverse, search, add;
};

// Adds the view and the button row to the tab's layout.
DeviceControls addDeviceControls(QWidget *tab, QBoxLayout *layout, const DeviceCaptions &captions);

class DeviceTable : public QObject
{
    Q_OBJECT

public:
    // The table belongs to the tab: its model, store and search thread are children of it.
    DeviceTable(TabKind kind, QTableView *view, QWidget *tab);
    // Logs out every row that is logged in and waits for a running search.
    ~DeviceTable() override;

    const TabPolicy &policy() const { return m_policy; }
    QTableView *view() const { return m_view; }
    // The view's model over the store (texts) with the check boxes and marks.
    DeviceTableModel *model() const { return m_model; }
    // The tab's row helpers (any thread).
    RowStore &rows() { return *m_rows; }
    CSearchDeviceThread *searchThread() const { return m_searchThread; }

    // Uses the search and select-all buttons of the controls.
    void attachControls(const DeviceControls &controls);
    // The buttons the table enables and relabels (either may be null).
    void setSearchButton(QAbstractButton *button) { m_searchButton = button; }
    void setSelectAllButton(QAbstractButton *button) { m_selectAllButton = button; }
    void setAddButton(QAbstractButton *button) { m_addButton = button; }

    // While a run works on the rows they keep their places: a search (which rebuilds the
    // table) and a manual add wait until the run has ended; pressing them meanwhile says why.
    void setRunActive(bool active);
    bool runActive() const { return m_runActive; }
    // How many rows the running job holds, and how many of them are at work (the rest wait
    // their turn): read for the summary line while a run is active.
    void setRunCounts(std::function<std::pair<int, int>()> counts) { m_ledger.setCounts(std::move(counts)); }

    // The devices of the ticked rows, or of `rows`, as a run takes them (run/Selection.h).
    run::Selection tickedSelection() const;
    run::Selection selectionOf(const QList<int> &rows) const;
    // A job takes these devices: the summary line counts them in the run's ledger. The first
    // take after a run has ended begins a new count; later ones while it runs add to it.
    void countRun(const run::Selection &selection);

    // The outcome of a device of this table's jobs (GUI thread): kept as the row's last
    // outcome, shown by the status cell's colour and counted in the run's ledger. An outcome
    // for a row that now holds another device (a new search) is dropped.
    void recordOutcome(const quillon::device::DeviceOutcome &outcome);
    // The rows' last outcomes, in table order.
    QList<DeviceOutcome> lastOutcomes() const;
    // The live summary of the running job, or the final one of the last (a tab places it).
    QLabel *summaryLabel() const { return m_summaryLabel; }
    RunTally tally() const { return m_ledger.tally(); }

    // Context menu: "Export results…" writes lastOutcomes() as a run report (CSV or JSON by
    // the chosen name); "Select failed" ticks exactly the rows whose last outcome failed.
    bool exportResults(const QString &path, QString *error = nullptr) const;
    int selectFailed();
    QAction *exportAction() const { return m_exportAction; }
    QAction *selectFailedAction() const { return m_selectFailedAction; }
    // The save dialog of "Export results…"; tests replace it.
    using SavePicker =
        std::function<QString(QWidget *parent, const QString &caption, const QString &path, const QString &filter)>;
    static void setSavePicker(SavePicker picker);

    // GUI thread from here on.
    int rowCount() const;
    // Logs out every logged-in row, removes all rows, then starts the search thread. During a
    // run it only says why it waits, and returns false.
    bool startSearch();
    // Adds the row of one search record (the logo tab skips IPC types). Returns the row or -1.
    int fillDeviceTable(const SDK_CONFIG_NET_COMMON_V2 &record);
    void stopSearch();
    // The select-all toggle: checks every row, then unchecks every row.
    void selectAll();
    void reverseSelection();
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    // Rows whose column-0 item is checked, in table order.
    QList<int> checkedRows() const;
    // Manual add through LoginDlg (add mode). Returns the new row, or -1 (full, cancelled).
    int addDevice();
    // Credential change through LoginDlg (edit mode) for the row of the index, then a login.
    void changeCredentials(const QModelIndex &index);
    // Logs out every row that is logged in (the tab's destruction, a new search).
    void logoutAll();
    // For the tab's destructor, before its SDK session ends: waits for a running search and logs
    // out every row.
    void shutdown();
    // The cell's current text (the store's).
    QString cellText(int row, int column) const;
    // True when another row's device is at the row's address (the row is marked, with a hint
    // that the IP change on a job resolves it).
    bool sharesAddress(int row) const { return m_shared.shared(row); }
    static constexpr int kSharedAddressRole = Qt::UserRole + 1; // on the IP cell
    // True while the view handles a mouse click that toggled a row's check box: a tab's
    // clicked handler leaves such a click alone, so ticking a row only ticks it.
    bool clickTicked() const { return m_clickTicked; }

    // Where the search thread's records and its end go, in their order (the tab's
    // fillDeviceTable and stopSearch slots, see connectSearchSlots).
    void setSearchSinks(std::function<void(const SDK_CONFIG_NET_COMMON_V2 &)> record, std::function<void()> stop);

signals:
    void searchStopped();
    // A run took the rows, or gave the last one back (a tab's Stop control follows it).
    void runActiveChanged(bool active);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void markRunning(int row, int column);
    void showContextMenu(const QPoint &pos);
    void exportWithDialog();
    void refreshSummary();

private:
    // Adds the row; `sharing` gets the rows at its address when others are there too.
    int appendRow(const DEV_INFO &record, const QStringList &texts, QList<int> *sharing = nullptr);
    void removeAllRows();
    void markSharedAddress(const QList<int> &sharing);
    void addressChanged(int row);
    // The search thread runs, or its records or its end wait to be handed on.
    bool searching() const;
    void takeSearchRecord(const SDK_CONFIG_NET_COMMON_V2 &record);
    void takeSearchStop();
    void feedSearch();
    void paintStatus(int row, const QColor &colour);
    void explainRunWait();
    void restoreCursor();

    const TabPolicy &m_policy;
    QWidget *m_tab;
    QTableView *m_view;
    RowStore *m_rows;
    DeviceTableModel *m_model;
    CSearchDeviceThread *m_searchThread;
    QAbstractButton *m_searchButton = nullptr;
    QAbstractButton *m_selectAllButton = nullptr;
    QAbstractButton *m_addButton = nullptr;
    bool m_allSelected = false;
    bool m_runActive = false;
    QMap<int, DeviceOutcome> m_outcomes; // the rows' last outcomes, for colours and the export
    run::RunLedger m_ledger;             // the tally of the current (or last) run
    bool m_counting = false;             // a run has taken rows since the last one ended
    QLabel *m_summaryLabel = nullptr;
    QTimer *m_summaryTimer = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_selectFailedAction = nullptr;
    bool m_waitCursor = false;
    bool m_clickTicked = false;
    QObject *m_viewport = nullptr; // the view's viewport, whose mouse events are watched
    // The rows at each address, kept as rows are added and devices change address.
    run::SharedAddresses m_shared;
    // A search's records wait here and are handed on in slices of a few milliseconds, so a
    // LAN of thousands of devices fills the table while the window keeps answering.
    std::deque<SDK_CONFIG_NET_COMMON_V2> m_searchRecords;
    bool m_searchStopWaiting = false;
    QTimer *m_searchFeed = nullptr;
    std::function<void(const SDK_CONFIG_NET_COMMON_V2 &)> m_recordSink;
    std::function<void()> m_stopSink;
};

// Hands the search thread's records and its end to the tab's fillDeviceTable and stopSearch
// slots, on the GUI thread, in their order.
template <class Tab> void connectSearchSlots(DeviceTable *table, Tab *tab)
{
    table->setSearchSinks([tab](const SDK_CONFIG_NET_COMMON_V2 &record) { tab->fillDeviceTable(record); },
                          [tab] { tab->stopSearch(); });
}

} // namespace quillon::device
