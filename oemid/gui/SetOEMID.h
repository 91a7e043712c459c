#pragma once

#include "device/DevInfo.h"

#include <QWidget>

class CSearchDeviceThread;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace quillon::device {
class DeviceTable;
class RowAccess;
} // namespace quillon::device

// The OEMID tab (tab 2 of the main window).
class SetOEMID : public QWidget
{
    Q_OBJECT

public:
    explicit SetOEMID(QWidget *parent = nullptr);
    ~SetOEMID() override;

    // Loads the OEMID source database so that the tab shows the OEMID to write.
    void readOemidSource();

    // The device table: rows, cells, search.
    quillon::device::DeviceTable *deviceTable() const { return m_deviceTable; }
    // The row helpers (SetCellText, ReadRowRecord, ...).
    quillon::device::RowAccess &rows();
    CSearchDeviceThread *searchThread() const;
    // Config.ini UpgradeInfo/StartIndex, read at construction.
    int ipStartIndex() const { return m_ipStartIndex; }

    // The IP change of one row (over-net mode 1 for every type in this tab).
    int ModifyIP(int nIndex, int nType);

public slots:
    void searchbtnclick();
    void fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record);
    void stopSearch();

protected:
    QVBoxLayout *m_layout = nullptr;

    QTableView *m_tableView = nullptr;
    QPushButton *m_searchbtn = nullptr; // "searchbtn"; the page layout places it
    quillon::device::DeviceTable *m_deviceTable = nullptr;
    int m_ipStartIndex = 20;

private:
    void setupDeviceTable();
};
