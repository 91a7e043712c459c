#pragma once

// The page the upgrade and logo tabs share: a dialog whose "verticalLayout" starts with the
// device table and its selection and search buttons, with the table slots, the row helpers
// and the IP change. What differs between the two tabs is their TabPolicy.

#include "device/DevInfo.h"
#include "device/OutcomeRelay.h"
#include "device/SdkSession.h"
#include "device/TabKind.h"
#include "device/gui/DeviceTable.h"

#include <QDialog>

#include <functional>
#include <memory>

class CSearchDeviceThread;
class QHBoxLayout;
class QModelIndex;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace quillon::device {

class DeviceTableTab : public QDialog
{
    Q_OBJECT

public:
    // Logs out the rows and releases this tab's SDK initialisation. A subclass stops its own
    // workers first, in its destructor.
    ~DeviceTableTab() override;

    // The device table: rows, check states (checkedRows()), cells, search and manual add.
    DeviceTable *deviceTable() const { return m_deviceTable; }
    // The row helpers for worker threads and SDK callbacks (SetCellText, ReadRowRecord, ...).
    RowAccess &rows();
    CSearchDeviceThread *searchThread() const;
    // Config.ini UpgradeInfo/StartIndex, read at construction.
    int ipStartIndex() const { return m_ipStartIndex; }
    // The outcome of every device that ends in this tab's runs arrives here, on the GUI thread
    // (OutcomeRelay::ended): counters, summaries and retries connect to it.
    OutcomeRelay *outcomes() const { return m_outcomes.get(); }

    // For a run engine's activity handler (any thread): the table then asks `active` on the
    // GUI thread whether a run still works on its rows, and keeps them in place while it does.
    std::function<void(bool)> runActivityHandler(std::function<bool()> active);

public slots:
    void on_SearchButton_clicked();
    void on_addBtn_clicked();
    void fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record);
    void SelectDevice();
    void stopSearch();
    void on_tableView_doubleClicked(const QModelIndex &index);
    int ModifyIP(int nIndex, int nType);
    void on_btnReverse_clicked();

protected:
    // A page of the main window never closes: Escape (QDialog's reject) leaves it shown. A
    // page shown as a window of its own closes as a dialog does.
    void reject() override;

    // Initialises the SDK for this tab and builds the table part. The subclass adds its own
    // widgets below and then connects its slots by name.
    DeviceTableTab(TabKind kind, const DeviceCaptions &captions, QWidget *parent);

    const TabKind m_kind;
    QVBoxLayout *m_layout = nullptr; // "verticalLayout": the table, then the tab's own rows
    QTableView *m_tableView = nullptr;
    QHBoxLayout *m_deviceButtonRow = nullptr;
    QPushButton *m_selectBtn = nullptr;
    QPushButton *m_btnReverse = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_addBtn = nullptr;
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkSession m_sdk;
    DeviceTable *m_deviceTable = nullptr;
    int m_ipStartIndex = 20;
    // Shared with the runs (a transfer may end after the tab has gone); no parent.
    std::shared_ptr<OutcomeRelay> m_outcomes = std::make_shared<OutcomeRelay>();
};

} // namespace quillon::device
