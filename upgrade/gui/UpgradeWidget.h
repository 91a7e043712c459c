#pragma once

#include "device/DevInfo.h"

#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"

#include <QDialog>

#include <functional>
#include <memory>

class CSearchDeviceThread;
class QHBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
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

    // The run engine of this tab (job lists, dispatcher, workers).
    quillon::upgrade::UpgradeRunner &runner() { return *m_runner; }
    // The OEMID source state the "Upgrade" press checks (findlicense() reads it).
    void setOemidSource(const quillon::upgrade::OemidSource &source) { m_oemidSource = source; }
    const QString &installHardware() const { return m_installHardware; }
    bool oemidWriteEnabled() const { return m_oemidWriteEnabled; }

    // The file dialog of the two pickers; tests replace it.
    using FilePicker = std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                                             const QString &filter)>;
    static void setFilePicker(FilePicker picker);
    // The spacing of the runs of tabs constructed from now on (tests and benchmarks shorten it).
    static void setRunTiming(const quillon::upgrade::RunTiming &timing);

public slots:
    void on_SearchButton_clicked();
    void on_addBtn_clicked();
    void fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record);
    void SelectDevice();
    void stopSearch();
    void on_tableView_doubleClicked(const QModelIndex &index);
    int ModifyIP(int nIndex, int nType);
    void on_btnReverse_clicked();
    void on_browseBtn_clicked();
    void on_browseCfgBtn_clicked();
    void on_upgradeBtn_clicked();
    long ImportDevConfig(long lLoginID, int nIndex);
    void BtnUploadClicked();
    void setprogress();
    bool findlicense();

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

    // Rows 3 to 5 under the table.
    QLabel *m_labelOEMID = nullptr;
    QCheckBox *m_setOEMID = nullptr;
    QCheckBox *m_checkBox = nullptr; // "can repeat"
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_btnUpload = nullptr;
    QLineEdit *m_lineEditPassword = nullptr;
    QLineEdit *m_lineEditCfg = nullptr;
    QPushButton *m_browseCfgBtn = nullptr;
    QLineEdit *m_lineEditFileName = nullptr;
    QPushButton *m_browseBtn = nullptr;
    QPushButton *m_upgradeBtn = nullptr;

private:
    void setupDeviceTable();
    void setupUpgradeRows();
    void showSetupMessage(quillon::upgrade::SetupMessage message, const QString &sourceError = {});

    // The press's values.
    QString m_programPath;
    QString m_defaultPassword;
    QString m_installHardware;
    QString m_configPath;
    bool m_modifyIpEnabled = false;
    bool m_oemidWriteEnabled = false;
    quillon::upgrade::OemidSource m_oemidSource;
    std::unique_ptr<quillon::upgrade::UpgradeRunner> m_runner;
};
