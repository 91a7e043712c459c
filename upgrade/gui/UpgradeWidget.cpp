#include "upgrade/gui/UpgradeWidget.h"

#include "config/Settings.h"
#include "device/ConfigImport.h"
#include "device/IpChange.h"
#include "device/SearchDeviceThread.h"
#include "device/SearchDevices.h"
#include "device/gui/DeviceTable.h"
#include "oemid/RecordUpload.h"
#include "oemid/gui/UploadTask.h"
#include "platform/Platform.h"
#include "run/LineLog.h"
#include "run/LineMode.h"
#include "run/RunFeatures.h"
#include "ui/CMessageBox.h"
#include "ui/StandardBox.h"

#include "Vantry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {

quillon::upgrade::RunTiming &runTiming()
{
    static quillon::upgrade::RunTiming timing;
    return timing;
}

std::chrono::milliseconds &lineInterval()
{
    static std::chrono::milliseconds interval = quillon::run::kDefaultLineInterval;
    return interval;
}

// A line-mode device's end goes to line mode (its state and the day's log) and to the tab.
class LineOutcomes : public quillon::device::OutcomeObserver
{
public:
    LineOutcomes(quillon::run::LineMode *line, std::shared_ptr<quillon::device::OutcomeObserver> next)
        : m_line(line), m_next(std::move(next))
    {
    }
    void deviceEnded(const quillon::device::DeviceOutcome &outcome) override
    {
        m_line->deviceEnded(outcome);
        m_next->deviceEnded(outcome);
    }

private:
    quillon::run::LineMode *m_line; // the tab's, destroyed after its runner
    std::shared_ptr<quillon::device::OutcomeObserver> m_next;
};

UpgradeWidget::PressPreparation &pressPreparation()
{
    static UpgradeWidget::PressPreparation preparation = quillon::upgrade::prepareUpgrade;
    return preparation;
}

} // namespace

void UpgradeWidget::setPressPreparation(PressPreparation preparation)
{
    pressPreparation() = preparation ? std::move(preparation) : PressPreparation(quillon::upgrade::prepareUpgrade);
}

void UpgradeWidget::setLineInterval(std::chrono::milliseconds interval)
{
    lineInterval() = interval;
}

void UpgradeWidget::setRunTiming(const quillon::upgrade::RunTiming &timing)
{
    runTiming() = timing;
}

// The form's texts are translated in the context "Search".
UpgradeWidget::UpgradeWidget(QWidget *parent)
    : DeviceTableTab(quillon::TabKind::Upgrade,
                     {QCoreApplication::translate("Search", "Select"), QCoreApplication::translate("Search", "Reverse"),
                      QCoreApplication::translate("Search", "Search"), QCoreApplication::translate("Search", "Add")},
                     parent)
{
    setupUpgradeRows();
    resize(745, 387);
    setWindowTitle(QCoreApplication::translate("Search", "Dialog"));

    m_modifyIpEnabled = quillon::config::Settings().modifyIp();
    m_runner =
        std::make_unique<quillon::upgrade::UpgradeRunner>(rows(), quillon::upgrade::upgradeTabPolicy(), runTiming());
    // Line mode holds the rows too: a search would rebuild the table under its shift.
    m_runner->setActivityHandler(runActivityHandler([this] { return (m_runner && m_runner->active()) || m_lineOn; }));
    m_deviceTable->setRunCounts([this] { return m_runner ? m_runner->counts() : std::pair<int, int>(); });
    connect(m_deviceTable, &quillon::device::DeviceTable::runActiveChanged, m_stopBtn, &QPushButton::setEnabled);
    findlicense();

    // Widgets with on_<name>_<signal> slots must exist before this.
    QMetaObject::connectSlotsByName(this);
}

UpgradeWidget::~UpgradeWidget()
{
    // Stops the dispatcher and joins the workers while the rows still exist; transfers that
    // end later no longer reach this tab.
    if (m_line)
        m_line->stop(); // no device is handed to this tab any more
    m_runner.reset();
    m_line.reset();
    m_lineLog.reset();
    m_verifier.reset();
    // A preparation still running ends on its own (the unpacking has no way to stop); its
    // result, posted to this tab, is dropped with the tab.
    if (m_pressThread.joinable())
        m_pressThread.join();
}

namespace {

UpgradeWidget::FilePicker &filePicker()
{
    static UpgradeWidget::FilePicker picker = [](QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    return picker;
}

} // namespace

void UpgradeWidget::setFilePicker(FilePicker picker)
{
    filePicker() = std::move(picker);
}

void UpgradeWidget::setupUpgradeRows()
{
    auto *row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_labelOEMID = new QLabel(this);
    m_labelOEMID->setObjectName(QStringLiteral("labelOEMID"));
    m_setOEMID = new QCheckBox(QCoreApplication::translate("Search", "setOEMID"), this);
    m_setOEMID->setObjectName(QStringLiteral("setOEMID"));
    m_checkBox = new QCheckBox(QCoreApplication::translate("Search", "can repeat"), this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setValue(0);
    m_btnUpload = new QPushButton(QCoreApplication::translate("Search", "upload"), this);
    m_btnUpload->setObjectName(QStringLiteral("BtnUpload"));
    auto *label2 = new QLabel(QCoreApplication::translate("Search", "Password"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    m_lineEditPassword = new QLineEdit(this);
    m_lineEditPassword->setObjectName(QStringLiteral("lineEditPassword"));
    m_lineEditPassword->setEchoMode(QLineEdit::Password);
    m_lineEditPassword->setMinimumWidth(100);
    m_lineEditPassword->setMaximumWidth(120);
    row3->addWidget(m_labelOEMID);
    row3->addWidget(m_setOEMID);
    row3->addWidget(m_checkBox);
    row3->addWidget(m_progressBar);
    row3->addWidget(m_btnUpload);
    row3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row3->addWidget(label2);
    row3->addWidget(m_lineEditPassword);
    m_layout->addLayout(row3);

    auto *row4 = new QHBoxLayout;
    row4->setObjectName(QStringLiteral("horizontalLayout_4"));
    row4->setContentsMargins(0, 0, -1, -1);
    auto *label3 = new QLabel(QCoreApplication::translate("Search", "ConfigFile"), this);
    label3->setObjectName(QStringLiteral("label_3"));
    label3->setMinimumWidth(60);
    m_lineEditCfg = new QLineEdit(this);
    m_lineEditCfg->setObjectName(QStringLiteral("lineEditCfg"));
    m_browseCfgBtn = new QPushButton(QCoreApplication::translate("Search", "Browse"), this);
    m_browseCfgBtn->setObjectName(QStringLiteral("browseCfgBtn"));
    row4->addWidget(label3);
    row4->addWidget(m_lineEditCfg);
    row4->addWidget(m_browseCfgBtn);
    m_layout->addLayout(row4);

    auto *row5 = new QHBoxLayout;
    row5->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *label = new QLabel(QCoreApplication::translate("Search", "FileName"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumWidth(60);
    m_lineEditFileName = new QLineEdit(this);
    m_lineEditFileName->setObjectName(QStringLiteral("lineEditFileName"));
    m_lineEditFileName->setReadOnly(true);
    m_browseBtn = new QPushButton(QCoreApplication::translate("Search", "Browse"), this);
    m_browseBtn->setObjectName(QStringLiteral("browseBtn"));
    m_upgradeBtn = new QPushButton(QCoreApplication::translate("Search", "Upgrade"), this);
    m_upgradeBtn->setObjectName(QStringLiteral("upgradeBtn"));
    row5->addWidget(label);
    row5->addWidget(m_lineEditFileName);
    row5->addWidget(m_browseBtn);
    m_skipCurrent = new QCheckBox(QCoreApplication::translate("Search", "Skip current version"), this);
    m_skipCurrent->setObjectName(QStringLiteral("skipCurrent"));
    m_skipCurrent->setToolTip(
        QCoreApplication::translate("Search", "Devices already on the program's version are left as they are"));
    row5->addWidget(m_skipCurrent);
    m_lineMode = new QCheckBox(QCoreApplication::translate("Search", "Line mode"), this);
    m_lineMode->setObjectName(QStringLiteral("lineMode"));
    m_lineMode->setToolTip(QCoreApplication::translate(
        "Search", "Searches every few seconds and upgrades every device that appears and is not yet done today"));
    row5->addWidget(m_lineMode);
    row5->addWidget(m_upgradeBtn);
    m_stopBtn = new QPushButton(QCoreApplication::translate("Search", "Stop"), this);
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
    m_stopBtn->setToolTip(QCoreApplication::translate(
        "Search", "Devices not yet flashing are cancelled; a device that flashes is waited for, never cut off"));
    m_stopBtn->setEnabled(false);
    row5->addWidget(m_stopBtn);
    m_layout->addLayout(row5);

    connect(m_btnUpload, &QPushButton::clicked, this, &UpgradeWidget::BtnUploadClicked);
    m_upload = new quillon::oemid::UploadTask(
        m_progressBar, m_btnUpload,
        [](const QString &title, const QString &text) { StandardBox::information(nullptr, title, text); }, this);
}

void UpgradeWidget::on_browseBtn_clicked()
{
    const QString path =
        filePicker()(this, tr("Choose a file to open"), QStringLiteral("/home"), tr("Upgrade File(*.bin);;Files(*.*)"));
    if (!path.isEmpty())
        m_lineEditFileName->setText(path);
}

void UpgradeWidget::on_browseCfgBtn_clicked()
{
    const QString path =
        filePicker()(this, tr("Choose a file to open"), QStringLiteral("/home"), tr("Config File(*.cfg)"));
    if (!path.isEmpty())
        m_lineEditCfg->setText(path);
}

void UpgradeWidget::showSetupMessage(quillon::upgrade::SetupMessage message, const QString &refusalText)
{
    using namespace quillon::upgrade;
    const QString title = setupMessageTitle(message);
    const QString text = setupMessageText(message, refusalText);
    if (setupMessageIsError(message))
        CMessageBox::showCritical(this, title, text, tr("OK"));
    else
        CMessageBox::showInformation(this, title, text, tr("OK"));
}

void UpgradeWidget::on_upgradeBtn_clicked()
{
    using namespace quillon::upgrade;
    if (pressing())
        return;
    SetupInput input;
    input.setOemid = m_setOEMID->isChecked();
    // A license.db put beside the program since the last press counts now.
    if (input.setOemid && m_oemidSource.status == QLatin1String("nofile"))
        findlicense();
    input.oemidSource = m_oemidSource;
    input.allowRepeat = m_checkBox->isChecked();
    input.programPath = m_lineEditFileName->text();
    input.configPath = m_lineEditCfg->text();
    input.password = m_lineEditPassword->text();
    input.ipStartIndex = m_ipStartIndex;

    // Unpacking a large program takes long: it runs on a thread of its own while the window
    // stays live, and the button waits for it.
    m_upgradeBtn->setEnabled(false);
    m_pressThread = std::thread([this, input, prepare = pressPreparation()] {
        SetupResult setup = prepare(input);
        QMetaObject::invokeMethod(
            this, [this, setup = std::move(setup)]() mutable { finishPress(std::move(setup)); }, Qt::QueuedConnection);
    });
}

void UpgradeWidget::finishPress(quillon::upgrade::SetupResult setup)
{
    using namespace quillon::upgrade;
    m_pressThread.join();
    // Enabled before a box shows: the box is modal and the press has ended.
    m_upgradeBtn->setEnabled(true);
    RunSettings &settings = setup.settings;
    m_oemidWriteEnabled = settings.oemidWriteEnabled;
    if (setup.message != SetupMessage::None) {
        if (m_lineStarting)
            leaveLine({});
        showSetupMessage(setup.message, setup.refusalText);
        return;
    }
    m_modifyIpEnabled = settings.modifyIpEnabled;
    m_programPath = settings.programPath;
    m_configPath = settings.configPath;
    m_installHardware = settings.installHardware;
    m_defaultPassword = settings.defaultPassword;

    // Config.ini's check after the upgrade and retries, and the tab's option.
    const quillon::run::RunFeatures features =
        quillon::run::configuredRunFeatures(setup.programVersion, m_skipCurrent->isChecked());
    if (!m_verifier)
        m_verifier = quillon::run::makeVerifier(features);
    if (m_lineStarting) {
        startLine(settings, features);
        return;
    }
    quillon::run::applyRunFeatures(settings, features, m_verifier);

    settings.outcomes = m_outcomes;
    const auto run = std::make_shared<Run>(settings);
    const quillon::run::Selection taken = m_deviceTable->tickedSelection();
    m_deviceTable->countRun(taken);
    const SetupMessage queued = queueUpgrade(*m_runner, rows(), taken.rows, run);
    if (queued != SetupMessage::None)
        showSetupMessage(queued);
}

void UpgradeWidget::on_stopBtn_clicked()
{
    if (m_lineOn) {
        m_lineMode->setChecked(false); // ends the shift, and its run
        return;
    }
    quillon::run::stopRun(*m_runner, m_verifier.get());
}

void UpgradeWidget::on_lineMode_toggled(bool on)
{
    if (!on) {
        if (m_lineOn)
            stopLine();
        return;
    }
    if (m_lineOn || m_lineStarting)
        return;
    // The shift's devices report to its log until they end: a new shift waits for them.
    if (pressing() || m_runner->active()) {
        leaveLine(tr("Line mode starts once the running job has ended"));
        return;
    }
    // The press's checks and program, then the shift instead of the ticked rows.
    m_lineStarting = true;
    on_upgradeBtn_clicked();
}

void UpgradeWidget::leaveLine(const QString &why)
{
    m_lineStarting = false;
    const QSignalBlocker blocker(m_lineMode);
    m_lineMode->setChecked(false);
    if (!why.isEmpty())
        CMessageBox::showCritical(this, tr("Prompt"), why, tr("OK"));
}

void UpgradeWidget::startLine(const quillon::upgrade::RunSettings &pressSettings,
                              const quillon::run::RunFeatures &pressFeatures)
{
    using namespace quillon;
    m_line.reset();
    m_lineLog = std::make_unique<run::LineLog>(platform::programDir() + QStringLiteral("/reports"));
    QString error;
    QStringList notes;
    if (!m_lineLog->open(&error, &notes)) {
        m_lineLog.reset();
        leaveLine(error);
        return;
    }
    for (const QString &note : notes)
        qWarning().noquote() << "line log:" << note;

    // Line mode retries on later searches, not within the run.
    run::LineSettings lineSettings;
    lineSettings.job = QStringLiteral("upgrade");
    lineSettings.interval = lineInterval();
    lineSettings.retries = pressFeatures.retries;
    lineSettings.backoff = pressFeatures.backoff;
    run::RunFeatures features = pressFeatures;
    features.retries = 0;
    m_line = std::make_unique<run::LineMode>(
        lineSettings, *m_lineLog, run::sharedMacWatcher(), [this](const SDK_CONFIG_NET_COMMON_V2 &found, int) {
            QMetaObject::invokeMethod(
                this, [this, found] { takeLineDevice(found); }, Qt::QueuedConnection);
        });
    m_line->changed = [this, line = m_line.get()] {
        if (!line->running() && !line->fault().isEmpty())
            QMetaObject::invokeMethod(
                this,
                [this, line] {
                    if (m_line.get() == line && m_lineOn) {
                        m_lineMode->setChecked(false);
                        CMessageBox::showCritical(this, tr("Prompt"), line->fault(), tr("OK"));
                    }
                },
                Qt::QueuedConnection);
    };
    upgrade::RunSettings settings = pressSettings;
    run::applyRunFeatures(settings, features, m_verifier);
    settings.outcomes = std::make_shared<LineOutcomes>(m_line.get(), m_outcomes);
    m_lineRun = std::make_shared<upgrade::Run>(settings);
    m_lineStarting = false;
    m_lineOn = true;
    m_upgradeBtn->setEnabled(false);
    m_deviceTable->setRunActive(true);
    m_line->start();
}

void UpgradeWidget::stopLine()
{
    m_lineOn = false;
    m_line->stop();
    quillon::run::stopRun(*m_runner, m_verifier.get());
    m_upgradeBtn->setEnabled(true);
    m_deviceTable->setRunActive(m_runner->active());
}

void UpgradeWidget::takeLineDevice(const SDK_CONFIG_NET_COMMON_V2 &found)
{
    using namespace quillon;
    if (!m_lineOn)
        return;
    const QString mac = device::searchMac(found);
    const int macColumn = m_deviceTable->policy().macColumn;
    int row = -1;
    for (int r = 0; r < m_deviceTable->rowCount() && row < 0; ++r) {
        if (m_deviceTable->cellText(r, macColumn).compare(mac, Qt::CaseInsensitive) == 0)
            row = r;
    }
    if (row < 0)
        row = m_deviceTable->fillDeviceTable(found);
    if (row >= 0)
        m_deviceTable->countRun(m_deviceTable->selectionOf({row}));
    DEV_INFO record;
    if (row < 0 || !rows().ReadRowRecord(row, device::kRecordColumn, &record) ||
        m_runner->queueRun(m_lineRun, {record}) == 0) {
        // No row (a full table) or a row still at work: tried again at a later search.
        device::DeviceOutcome busy;
        busy.device.mac = mac;
        busy.kind = device::OutcomeKind::LoginFailed;
        busy.sdkCode = SDK_ERR_BUSY;
        m_line->deviceEnded(busy);
    }
}

long UpgradeWidget::ImportDevConfig(long lLoginID, int nIndex)
{
    return quillon::device::ImportDevConfig(rows(), m_configPath, static_cast<int32_t>(lLoginID), nIndex);
}

void UpgradeWidget::BtnUploadClicked()
{
    quillon::oemid::UploadOptions options;
    options.programDir = quillon::platform::programDir();
    options.tab = quillon::TabKind::Upgrade;
    options.server = quillon::oemid::uploadServer(quillon::platform::configPath());
    m_upload->start(options);
}

void UpgradeWidget::setprogress()
{
    // Progress arrives through the upload's observer; kept for the slot's callers.
    m_progressBar->setValue(m_progressBar->value() + 1);
}

bool UpgradeWidget::findlicense()
{
    m_oemidSource = quillon::upgrade::readUpgradeOemidSource();
    // "OEMID:" and the value, also for the default "000".
    m_labelOEMID->setText(QStringLiteral("OEMID:") + m_oemidSource.oemid);
    return m_oemidSource.status != QLatin1String("nofile");
}
