#pragma once

#include "device/gui/DeviceTableTab.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quillon::run {
class LineMode;
class LineSwitch;
class Verifier;
struct ProgramRun;
} // namespace quillon::run

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace quillon::oemid {
class UploadTask;
}

// The upgrade tab (tab 1 of the main window).
class UpgradeWidget : public quillon::device::DeviceTableTab
{
    Q_OBJECT

public:
    explicit UpgradeWidget(QWidget *parent = nullptr);
    ~UpgradeWidget() override;

    // The run engine of this tab (job lists, dispatcher, workers).
    quillon::upgrade::UpgradeRunner &runner() { return *m_runner; }
    // The OEMID source state the "Upgrade" press checks (findlicense() reads it).
    void setOemidSource(const quillon::upgrade::OemidSource &source) { m_oemidSource = source; }
    // The press's InstallDesc "Hardware": with several programs, theirs separated by "; ".
    const QString &installHardware() const { return m_installHardware; }
    bool oemidWriteEnabled() const { return m_oemidWriteEnabled; }

    // The file dialog of the two pickers, choosing one file or (`several`) one or more; no file
    // when cancelled. Tests replace it.
    using FilePicker = std::function<QStringList(QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter, bool several)>;
    static void setFilePicker(FilePicker picker);
    // The spacing of the runs of tabs constructed from now on (tests and benchmarks shorten it).
    static void setRunTiming(const quillon::upgrade::RunTiming &timing);
    // What the "Upgrade" press runs off the GUI thread for each program before it queues the
    // jobs (prepareUpgrade); tests hold it to see the window while a program unpacks slowly.
    using PressPreparation = quillon::upgrade::ProgramPreparation;
    static void setPressPreparation(PressPreparation preparation);
    // True from an "Upgrade" press until its preparation has ended and its message (if any)
    // was shown; the button is disabled meanwhile.
    bool pressing() const { return m_pressThread.joinable(); }
    // Line mode of this tab while its switch is on and its shift runs; null otherwise.
    quillon::run::LineMode *lineMode() const;

public slots:
    void on_browseBtn_clicked();
    void on_browseCfgBtn_clicked();
    void on_upgradeBtn_clicked();
    // Stops the run: queued devices end as cancelled, a device that flashes is never cut off.
    void on_stopBtn_clicked();
    long ImportDevConfig(long lLoginID, int nIndex);
    void BtnUploadClicked();
    void setprogress();
    bool findlicense();

protected:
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
    QPushButton *m_stopBtn = nullptr;   // enabled while a run goes on
    QCheckBox *m_skipCurrent = nullptr; // leaves devices already on the program's version
    // "Line mode": with the press's program and options, every device that appears on the LAN
    // and is not yet done today is upgraded, until the switch goes off.
    quillon::run::LineSwitch *m_line = nullptr;

private:
    void setupUpgradeRows();
    void showSetupMessage(quillon::upgrade::SetupMessage message, const QString &refusalText = {});
    // The rest of a press on the GUI thread, once its preparation has ended.
    void finishPress(quillon::upgrade::ProgramsSetup setup);
    // The switch went on: the press's checks and programs, for the shift.
    void lineWanted();
    // The shift's run: the press's programs, each with its features, in the press's order.
    void startLine(std::vector<quillon::run::ProgramRun> programs);

    // The press's values.
    QString m_programPath;
    QString m_defaultPassword;
    QString m_installHardware;
    QString m_configPath;
    bool m_modifyIpEnabled = false;
    bool m_oemidWriteEnabled = false;
    quillon::upgrade::OemidSource m_oemidSource;
    std::shared_ptr<quillon::run::Verifier> m_verifier; // the check after "Upgrade Success"
    bool m_pressForLine = false;                        // the press prepares the program for the switch's shift
    std::unique_ptr<quillon::upgrade::UpgradeRunner> m_runner;
    quillon::oemid::UploadTask *m_upload = nullptr; // the record upload, off the GUI thread
    std::thread m_pressThread;                      // the press's preparation (unpacking the program)
};
