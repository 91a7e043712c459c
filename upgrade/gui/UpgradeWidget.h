#pragma once

#include "device/DevInfo.h"

#include <QDialog>

class CSearchDeviceThread;
class QHBoxLayout;
class QModelIndex;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace quillon::device {
class DeviceTable;
class RowAccess;
} // namespace quillon::device

// The upgrade tab (tab 1 of the main window).
class UpgradeWidget : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeWidget(QWidget *parent = nullptr);
    ~UpgradeWidget() override;

    // The device table: rows, check states (checkedRows()), cells, search and manual add.
    quillon::device::DeviceTable *deviceTable() const { return m_deviceTable; }
    // The row helpers for worker threads and SDK callbacks (SetCellText, ReadRowRecord, ...).
    quillon::device::RowAccess &rows();
    CSearchDeviceThread *searchThread() const;
    // Config.ini UpgradeInfo/StartIndex, read at construction.
    int ipStartIndex() const { return m_ipStartIndex; }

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
    QVBoxLayout *m_layout = nullptr; // "verticalLayout": the table, then the rows below it

    // Device table and its buttons (row "horizontalLayout" under the table).
    QTableView *m_tableView = nullptr;
    QHBoxLayout *m_deviceButtonRow = nullptr;
    QPushButton *m_selectBtn = nullptr;
    QPushButton *m_btnReverse = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_addBtn = nullptr;
    quillon::device::DeviceTable *m_deviceTable = nullptr;
    int m_ipStartIndex = 20;

private:
    void setupDeviceTable();
};
