#pragma once

#include "device/DevInfo.h"
#include "device/OutcomeRelay.h"
#include "device/SdkSession.h"
#include "oemid/OemidSource.h"
#include "oemid/SearchAndSetPass.h"

#include <QWidget>

#include <atomic>
#include <thread>

class CSearchDeviceThread;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace quillon::device {
class DeviceTable;
class RowAccess;
} // namespace quillon::device
namespace quillon::oemid {
class UploadTask;
}
namespace quillon::run {
class LineMode;
class LineSwitch;
struct Refusal;
} // namespace quillon::run

// The OEMID tab (tab 2 of the main window): "SearchAndSet" clears the table, searches the LAN
// and, when the search ends, provisions every row on a thread of its own (IP change, login, read,
// write or "OEMID Repeat", the H.265X switch); "uploadsetedlog" uploads the factory records.
class SetOEMID : public QWidget
{
    Q_OBJECT

public:
    explicit SetOEMID(QWidget *parent = nullptr);
    ~SetOEMID() override;

    // Loads the OEMID source database so that the tab shows the OEMID to write.
    void readOemidSource();
    const quillon::oemid::OemidSource &oemidSource() const { return m_source; }

    // The device table: rows, cells, search.
    quillon::device::DeviceTable *deviceTable() const { return m_deviceTable; }
    // The row helpers (SetCellText, ReadRowRecord, ...).
    quillon::device::RowAccess &rows();
    CSearchDeviceThread *searchThread() const;
    // Config.ini UpgradeInfo/StartIndex, read at construction.
    int ipStartIndex() const { return m_ipStartIndex; }
    // The outcome of every row of a pass arrives here (OutcomeRelay::ended, queued).
    quillon::device::OutcomeRelay *outcomes() { return &m_outcomes; }
    // The pause before the pass over the rows (1000 ms; tests shorten it).
    void setFlowPause(int ms) { m_flowPauseMs = ms; }
    // True while a SearchAndSet pass works on the rows (on its own thread).
    bool passRunning() const;
    // Line mode of this tab while its switch is on and its shift runs; null otherwise.
    quillon::run::LineMode *lineMode() const;

    // The IP change of one row (over-net mode 1 for every type in this tab).
    int ModifyIP(int nIndex, int nType);

public slots:
    void searchbtnclick();
    void updatelogbtnclick();
    void fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record);
    void stopSearch();
    void setprogress();
    bool findlicense();
    void setOEMIECheckBox();
    void setConfigCheckBox();
    // Stops the pass: the device being written is finished with its record; the rows not yet
    // begun end cancelled.
    void stopPass();

protected:
    QVBoxLayout *m_layout = nullptr;

    QTableView *m_tableView = nullptr;
    QPushButton *m_searchbtn = nullptr;
    quillon::device::DeviceTable *m_deviceTable = nullptr;
    int m_ipStartIndex = 20;

private:
    void setupForm();
    void setupDeviceTable();
    void runSearchAndSet();
    // The pass's checks and options (the way, the record folders, the OEMID source); false
    // after the refusal's box.
    bool preparePass(quillon::oemid::SearchAndSetOptions *options);
    // The switch went on: the pass's checks, then the shift.
    void lineWanted();
    void showRefusal(const quillon::run::Refusal &refusal);
    // The pass's boxes ("Creat logfile Failed"): shown on the GUI thread, waited for.
    void informFromPass(const QString &title, const QString &text);
    void passEnded();
    void warnOnce();

    QLabel *m_label2 = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_setoemidbtn = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QCheckBox *m_setoemid = nullptr;
    QCheckBox *m_checkBox = nullptr;
    QCheckBox *m_setconfig = nullptr;
    QPushButton *m_updatelog = nullptr;
    QPushButton *m_stopBtn = nullptr; // enabled while a pass goes on
    // "Line mode": with the pass's options, every device that appears and is not yet done
    // today is provisioned, until the switch goes off.
    quillon::run::LineSwitch *m_line = nullptr;

    // The tab's own SDK initialisation; the library counts them.
    quillon::device::SdkSession m_sdk;
    quillon::oemid::OemidSource m_source;
    quillon::device::OutcomeRelay m_outcomes;
    bool m_modifyIpEnabled = false;
    bool m_recordDirsReady = false;
    bool m_searchFinished = false;
    bool m_warnedOnce = false;
    int m_flowPauseMs = 1000;
    std::thread m_pass;                          // the SearchAndSet pass over the rows
    quillon::oemid::SearchAndSetPass m_passRows; // its rows still to do, for the summary
    std::atomic<bool> m_stopPass{false};
    // Upload counters for setprogress.
    quillon::oemid::UploadTask *m_upload = nullptr; // the record upload, off the GUI thread
};
