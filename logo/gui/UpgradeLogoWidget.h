#pragma once

#include "device/gui/DeviceTableTab.h"
#include "logo/AppLinkFile.h"
#include "logo/AppLinkProbe.h"
#include "logo/LogoCheck.h"
#include "logo/LogoRun.h"
#include "upgrade/UpgradeRun.h"

#include <QImage>

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;

namespace quillon::run {
class LineMode;
class LineSwitch;
class Verifier;
struct Refusal;
} // namespace quillon::run
namespace quillon::oemid {
class UploadTask;
}

// The logo tab (tab 0 of the main window): the device table, the device password, the four
// picture groups with thumbnails and the check's verdict, the app download links, the OEMID
// option, and the two runs: Modify (one package pushed to every ticked device) and
// GetLogoPrograms (one package per ticked device, shown in the file manager). Both runs go
// through the one upgrade runner with the logo tab's policy; the app-link probe of a row click
// runs off the GUI thread.
class UpgradeLogoWidget : public quillon::device::DeviceTableTab
{
    Q_OBJECT

public:
    explicit UpgradeLogoWidget(QWidget *parent = nullptr);
    // Stops the run and the app-link probes, then saves the tab's Config.ini keys.
    ~UpgradeLogoWidget() override;

    quillon::upgrade::UpgradeRunner &runner() { return *m_runner; }
    // Line mode of this tab while its switch is on and its shift runs; null otherwise.
    quillon::run::LineMode *lineMode() const;

    // The file dialog of the four pickers; tests replace it.
    using FilePicker =
        std::function<QString(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)>;
    static void setFilePicker(FilePicker picker);
    // The spacing of the runs of tabs constructed from now on (tests and benchmarks shorten it).
    static void setRunTiming(const quillon::upgrade::RunTiming &timing);
    // The wait after the app-link probe's IP change, for tabs constructed from now on.
    static void setAppLinkProbeIpWait(std::chrono::milliseconds wait);
    // The probe a row click runs off the GUI thread; tests wrap it to hold it at a gate.
    using AppLinkProber = std::function<quillon::logo::AppLinkProbeOutcome(
        quillon::device::RowAccess &rows, const quillon::logo::AppLinkProbeInput &input)>;
    static void setAppLinkProber(AppLinkProber prober);

    // The OEMID source state the Modify press checks (read at construction).
    struct OemidSourceState
    {
        QString status;
        QString error;
        QString oemid = QStringLiteral("000");
    };
    void setOemidSource(const OemidSourceState &source) { m_oemidSource = source; }

    // State of the last press and the last app-link probe.
    bool modifyMode() const { return m_modifyMode; }
    bool oemidWriteEnabled() const { return m_oemidWriteEnabled; }
    // Whether a Modify press lets the OEMID step overwrite an OEMID a device holds.
    bool repeatAllowed() const;
    bool appLinkRequested() const { return m_appLinkRequested; }
    bool deviceSupportsAppLink() const { return m_deviceSupportsAppLink; }
    bool iosControlsShown() const { return m_iosShown; }
    int finishedCount() const;
    int queuedCount() const { return m_queuedCount; }
    // The run's package: Modify's one package, or GetLogoPrograms' latest.
    QString packagePath() const;
    // The verdict shown beside a picture's thumbnail, and the thumbnail (null without one).
    QString pictureVerdict(quillon::logo::LogoSlot slot) const;
    QImage pictureThumbnail(quillon::logo::LogoSlot slot) const;

signals:
    void releaseMouseSignal();
    // A row click started the app-link probe of the row.
    void appLinkProbeStarted(int row);
    // An app-link probe's answer was applied to the link controls (or dropped as stale).
    void appLinkProbeFinished(int row, bool applied);
    // A picture's thumbnail and verdict are shown.
    void pictureShown(int slot);

public slots:
    void on_tableView_clicked(const QModelIndex &index);
    void on_btnSelectBoot_clicked();
    void on_btnSelectClose_clicked();
    void on_btnSelectLoss_clicked();
    void on_btnSelectBlind_clicked();
    bool checkBootLogo(int nType);
    bool checkBootLogo();
    void on_btnCheckBoot_clicked();
    void on_btnModify_clicked();
    // Stops the run: queued devices end as cancelled, a device that flashes is never cut off.
    void on_btnStop_clicked();
    void on_btnGeneral_clicked();
    void onUpgradeDeviceLogo();
    bool dealWithLogo(QString *error);
    void on_checkBoxSetOEMID_clicked();
    void on_BtnUpload_clicked();
    void onReleaseMouse();

private:
    struct PictureGroup
    {
        QLineEdit *lineEdit = nullptr;
        QLabel *thumbnail = nullptr;
        QLabel *verdict = nullptr;
        QImage image;
        quint64 sequence = 0;
    };

    void setupLogoRows();
    QGroupBox *makePictureGroup(quillon::logo::LogoSlot slot, const char *groupName, const char *title,
                                const char *lineEditName, const char *buttonName, const QStringList &hints,
                                int redHint);
    void pickPicture(quillon::logo::LogoSlot slot, const char *filter);
    void showPicture(quillon::logo::LogoSlot slot);
    void applyPicture(int slot, quint64 sequence, const quillon::logo::LogoCheckResult &verdict, const QImage &image);
    void setIosControlsShown(bool show);
    void applyAppLinkProbe(quint64 sequence, int row, const quillon::logo::AppLinkProbeOutcome &outcome);
    // The OEMID source beside the program, read afresh (at construction, and at a Modify press
    // while no license.db was found).
    void readOemidSource();
    void readSettings();
    void writeSettings();
    void press(bool modify);
    // The switch went on: the Modify press's checks and package, for the shift.
    void lineWanted();
    bool pressChecks(bool modify);
    void showTips(const QString &text);
    void showRefusal(const quillon::run::Refusal &refusal);
    void startTask(std::function<void()> task);
    QLineEdit *pictureEdit(quillon::logo::LogoSlot slot) const;
    quillon::logo::LogoPictures chosenPictures() const;
    quillon::logo::AppLinkFields linkFields() const;

    QSplitter *m_splitter = nullptr; // "splitterLogo": the table above, the controls below
    bool m_splitMoved = false;
    QLineEdit *m_lineEditPassword = nullptr;
    std::array<PictureGroup, 4> m_pictures;
    QGroupBox *m_groupBoxLink = nullptr;
    QLabel *m_labelIosLink = nullptr;
    QLabel *m_labelIOS = nullptr;
    QLineEdit *m_lineEditIOS = nullptr;
    QLabel *m_labelAndroid = nullptr;
    QLineEdit *m_lineEditAndroid = nullptr;
    QCheckBox *m_checkBoxSetOEMID = nullptr;
    QCheckBox *m_checkBoxRepeat = nullptr;
    QLabel *m_labelOEMID = nullptr;
    QPushButton *m_btnUpload = nullptr;
    QProgressBar *m_progressBar = nullptr;
    quillon::oemid::UploadTask *m_upload = nullptr;
    QPushButton *m_btnGeneral = nullptr;
    QPushButton *m_btnModify = nullptr;
    QPushButton *m_btnStop = nullptr; // enabled while a run goes on
    // "Line mode": with the Modify press's pictures and options, every recorder that appears
    // and is not yet done today gets the logos, until the switch goes off.
    quillon::run::LineSwitch *m_line = nullptr;

    // The press's values.
    quillon::logo::LogoPictures m_chosen;
    quillon::logo::LogoRunInput m_runInput; // what the press's checks prepared
    bool m_modifyMode = false;
    bool m_oemidWriteEnabled = false;
    bool m_appLinkRequested = false;
    bool m_deviceSupportsAppLink = false;
    bool m_iosShown = false;
    bool m_modifyIpEnabled = false;
    bool m_fileManagerNoted = false; // this run has said where its packages are
    int m_queuedCount = 0;
    std::shared_ptr<std::atomic<int>> m_finished = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<quillon::upgrade::Run> m_run;
    OemidSourceState m_oemidSource;
    std::shared_ptr<quillon::run::Verifier> m_verifier; // the check after "Upgrade Success"
    std::unique_ptr<quillon::upgrade::UpgradeRunner> m_runner;

    // App-link probes and picture decodes off the GUI thread; a newer answer always wins.
    quint64 m_testSequence = 0;
    // Probes whose answer has not been applied yet: a press is refused until they are in,
    // since a probe decides the link file and logs out the login it opened on its row.
    int m_probesPending = 0;
    std::chrono::milliseconds m_appLinkProbeIpWait;
    std::atomic<bool> m_stopping{false};
    struct Task
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Task> m_tasks;
};
