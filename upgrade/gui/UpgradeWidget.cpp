/*
 * Implements the upgrade tab: three rows of options under the device table, and the path from an
 * "Upgrade" press or the line switch to queued upgrade jobs. A press collects its inputs on the
 * GUI thread and prepares the programs on m_pressThread. It then posts finishPress back, which
 * either queues the ticked rows on m_runner or, when m_pressForLine is set, starts the line's
 * shift. The run timing, press preparation and file picker are function-local statics shared by
 * every instance of this tab. The destructor stops the line before the runner that its engines
 * refer to.
 */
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
#include "run/LineEngine.h"
#include "run/LineMode.h"
#include "run/RunFeatures.h"
#include "run/gui/LineSwitch.h"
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

// One timing for every tab of this kind, built on first use with RunTiming's defaults; the
// constructor passes it to each new runner.
quillon::upgrade::RunTiming &runTiming()
{
    static quillon::upgrade::RunTiming timing;
    return timing;
}

// Starts as prepareUpgrade and is read at each press, when the worker thread captures it.
UpgradeWidget::PressPreparation &pressPreparation()
{
    static UpgradeWidget::PressPreparation preparation = quillon::upgrade::prepareUpgrade;
    return preparation;
}

} // namespace

void UpgradeWidget::setPressPreparation(PressPreparation preparation)
{
    // An empty function restores prepareUpgrade, so a press never calls an empty std::function,
    // which would throw std::bad_function_call.
    pressPreparation() = preparation ? std::move(preparation) : PressPreparation(quillon::upgrade::prepareUpgrade);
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
    // Must come first: it creates m_stopBtn and m_labelOEMID, which the connect and findlicense()
    // below use.
    setupUpgradeRows();
    resize(745, 387);
    setWindowTitle(QCoreApplication::translate("Search", "Dialog"));

    // Only the starting value; finishPress replaces it with each press's settings.
    m_modifyIpEnabled = quillon::config::Settings().modifyIp();
    m_runner =
        std::make_unique<quillon::upgrade::UpgradeRunner>(rows(), quillon::upgrade::upgradeTabPolicy(), runTiming());
    // Line mode holds the rows too: a search would rebuild the table under its shift.
    m_runner->setActivityHandler(
        runActivityHandler([this] { return (m_runner && m_runner->active()) || (m_line && m_line->on()); }));
    // The table asks for counts at any time; without a runner it gets {0, 0}.
    m_deviceTable->setRunCounts([this] { return m_runner ? m_runner->counts() : std::pair<int, int>(); });
    // The stop button follows the table's run state; it starts disabled.
    connect(m_deviceTable, &quillon::device::DeviceTable::runActiveChanged, m_stopBtn, &QPushButton::setEnabled);
    findlicense();

    // Widgets with on_<name>_<signal> slots must exist before this.
    QMetaObject::connectSlotsByName(this);
}

UpgradeWidget::~UpgradeWidget()
{
    // Stops the dispatcher and joins the workers while the rows still exist; transfers that
    // end later no longer reach this tab.
    m_line->shutdown(); // no device is handed to this tab any more
    // Reset only after the line is shut down, because each line engine is built on a reference to
    // *m_runner.
    m_runner.reset();
    // Runs built with applyRunFeatures may also hold this verifier; the reset only drops the tab's
    // share.
    m_verifier.reset();
    // A preparation still running ends on its own (the unpacking has no way to stop); its
    // result, posted to this tab, is dropped with the tab.
    if (m_pressThread.joinable())
        m_pressThread.join();
}

namespace {

// The default picker. For one file, a cancelled dialog returns an empty path, which becomes an
// empty list, so callers need test only isEmpty().
UpgradeWidget::FilePicker &filePicker()
{
    static UpgradeWidget::FilePicker picker = [](QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter, bool several) {
        if (several)
            return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
        const QString path = QFileDialog::getOpenFileName(parent, caption, dir, filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    };
    return picker;
}

} // namespace

void UpgradeWidget::setFilePicker(FilePicker picker)
{
    // Replaces the picker for every instance, including tabs already built, since each browse
    // reads the static.
    filePicker() = std::move(picker);
}

// The object names of browseBtn, browseCfgBtn, upgradeBtn and stopBtn match the on_<name>_clicked
// slots that connectSlotsByName wires in the constructor. BtnUpload follows no such name and is
// connected by hand below.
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
    // Read-only: only the picker fills it, through programField, and the press splits it back with
    // programPaths.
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
    m_line = new quillon::run::LineSwitch(quillon::TabKind::Upgrade, m_deviceTable, this);
    connect(m_line, &quillon::run::LineSwitch::startWanted, this, &UpgradeWidget::lineWanted);
    // Undoes the disable that startLine applies once a shift has begun.
    connect(m_line, &quillon::run::LineSwitch::shiftEnded, this, [this] { m_upgradeBtn->setEnabled(true); });
    row5->addWidget(m_line->checkBox());
    row5->addWidget(m_upgradeBtn);
    m_stopBtn = new QPushButton(QCoreApplication::translate("Search", "Stop"), this);
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
    m_stopBtn->setToolTip(QCoreApplication::translate(
        "Search", "Devices not yet flashing are cancelled; a device that flashes is waited for, never cut off"));
    m_stopBtn->setEnabled(false);
    row5->addWidget(m_stopBtn);
    m_layout->addLayout(row5);
    m_layout->addWidget(m_line->statusLabel());

    connect(m_btnUpload, &QPushButton::clicked, this, &UpgradeWidget::BtnUploadClicked);
    m_upload = new quillon::oemid::UploadTask(
        m_progressBar, m_btnUpload,
        [](const QString &title, const QString &text) { StandardBox::information(nullptr, title, text); }, this);
}

void UpgradeWidget::on_browseBtn_clicked()
{
    // Several programs serve a line of mixed hardware, one program per hardware.
    const QStringList paths = filePicker()(this, tr("Choose a file to open"), QStringLiteral("/home"),
                                           tr("Upgrade File(*.bin);;Files(*.*)"), true);
    // A cancelled dialog leaves the earlier program field as it was.
    if (!paths.isEmpty())
        m_lineEditFileName->setText(quillon::upgrade::programField(paths));
}

void UpgradeWidget::on_browseCfgBtn_clicked()
{
    const QStringList paths =
        filePicker()(this, tr("Choose a file to open"), QStringLiteral("/home"), tr("Config File(*.cfg)"), false);
    if (!paths.isEmpty())
        m_lineEditCfg->setText(paths.first());
}

// setupMessageIsError picks between a critical box and an information box; both are modal.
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
    // A second press, or a switch request, while a preparation runs is ignored. Assigning to a
    // joinable std::thread would call std::terminate.
    if (pressing())
        return;
    SetupInput input;
    input.setOemid = m_setOEMID->isChecked();
    // A license.db put beside the program since the last press counts now.
    if (input.setOemid && m_oemidSource.status == QLatin1String("nofile"))
        findlicense();
    input.oemidSource = m_oemidSource;
    input.allowRepeat = m_checkBox->isChecked();
    const QStringList programs = programPaths(m_lineEditFileName->text());
    input.configPath = m_lineEditCfg->text();
    input.password = m_lineEditPassword->text();
    input.ipStartIndex = m_ipStartIndex;

    // Unpacking a large program takes long: it runs on a thread of its own while the window
    // stays live, and the button waits for it.
    m_upgradeBtn->setEnabled(false);
    // Captures the inputs and the current preparation by value. A later setPressPreparation does
    // not affect this press, and the widgets are not touched off the GUI thread. Because the call
    // is queued with this as its context, finishPress runs on the GUI thread.
    m_pressThread = std::thread([this, input, programs, prepare = pressPreparation()] {
        ProgramsSetup setup = prepareUpgrades(input, programs, prepare);
        QMetaObject::invokeMethod(
            this, [this, setup = std::move(setup)]() mutable { finishPress(std::move(setup)); }, Qt::QueuedConnection);
    });
}

void UpgradeWidget::finishPress(quillon::upgrade::ProgramsSetup setup)
{
    using namespace quillon::upgrade;
    // The worker's last act was to post this call, so the join returns at once, and pressing()
    // turns false from here.
    m_pressThread.join();
    // Enabled before a box shows: the box is modal and the press has ended.
    m_upgradeBtn->setEnabled(true);
    // False when no program was prepared.
    m_oemidWriteEnabled = !setup.programs.empty() && setup.programs.front().settings.oemidWriteEnabled;
    const bool forLine = m_pressForLine;
    // Cleared here so that a later plain press is not taken for the line.
    m_pressForLine = false;
    if (forLine && !m_line->starting())
        return; // switched off while the program was prepared
    if (setup.message != SetupMessage::None) {
        // Turns the switch back off, so a refused setup never leaves the line waiting.
        if (forLine)
            m_line->refuse();
        showSetupMessage(setup.message, setup.refusalText);
        return;
    }
    // The programs differ in their program only; the rest is the press's.
    const RunSettings &first = setup.programs.front().settings;
    m_modifyIpEnabled = first.modifyIpEnabled;
    m_configPath = first.configPath;
    m_defaultPassword = first.defaultPassword;
    QStringList paths;
    QStringList hardware;
    std::vector<quillon::run::ProgramRun> programs;
    // Keeps the press's program order for the joined path and hardware fields and for the runs.
    // Each program's features come from its own version and the "Skip current version" box.
    for (const SetupResult &program : setup.programs) {
        paths << program.settings.programPath;
        hardware << program.settings.installHardware;
        // Config.ini's check after the upgrade and retries, and the tab's option.
        programs.push_back({program.settings,
                            quillon::run::configuredRunFeatures(program.programVersion, m_skipCurrent->isChecked())});
    }
    m_programPath = programField(paths);
    m_installHardware = programField(hardware);

    // Built once from the first program's features and reused by every later press and shift of
    // this tab.
    if (!m_verifier)
        m_verifier = quillon::run::makeVerifier(programs.front().features);
    if (forLine) {
        startLine(std::move(programs));
        return;
    }
    // The callback completes each program's settings with its features, the shared verifier and
    // the tab's outcome observer.
    const auto run =
        quillon::run::programsRun(programs, [this](RunSettings &settings, const quillon::run::RunFeatures &features) {
            quillon::run::applyRunFeatures(settings, features, m_verifier);
            settings.outcomes = m_outcomes;
        });
    const quillon::run::Selection taken = m_deviceTable->tickedSelection();
    // The ticked rows are counted before they are queued, so the table's counts include this run.
    m_deviceTable->countRun(taken);
    const SetupMessage queued = queueUpgrade(*m_runner, rows(), taken.rows, run);
    // queueUpgrade's refusal is shown without refusal text.
    if (queued != SetupMessage::None)
        showSetupMessage(queued);
}

void UpgradeWidget::on_stopBtn_clicked()
{
    if (m_line->on()) {
        // Unchecking the switch ends the shift and its run.
        m_line->checkBox()->setChecked(false); // ends the shift, and its run
        return;
    }
    // The verifier is null until a press has finished, so stopRun can be given null.
    quillon::run::stopRun(*m_runner, m_verifier.get());
}

quillon::run::LineMode *UpgradeWidget::lineMode() const
{
    return m_line->lineMode();
}

void UpgradeWidget::lineWanted()
{
    // Refused with a reason shown by the switch, rather than ignored as a second press would be.
    if (pressing()) {
        m_line->refuse(QCoreApplication::translate("LineSwitch", "Line mode starts once the running job has ended"));
        return;
    }
    // The press's checks and program, then the shift instead of the ticked rows.
    m_pressForLine = true;
    // finishPress reads the flag and hands the programs to startLine instead of queueing the
    // ticked rows.
    on_upgradeBtn_clicked();
}

void UpgradeWidget::startLine(std::vector<quillon::run::ProgramRun> programs)
{
    using namespace quillon;
    const run::RunFeatures features = programs.front().features;
    const bool started =
        m_line->begin(features, m_outcomes, [this, programs](std::shared_ptr<device::OutcomeObserver> ended) {
            const auto finish = [this, &ended](upgrade::RunSettings &settings,
                                               const run::RunFeatures &programFeatures) {
                // Line mode retries on later searches, not within the run.
                run::RunFeatures lineFeatures = programFeatures;
                lineFeatures.retries = 0;
                run::applyRunFeatures(settings, lineFeatures, m_verifier);
                // Outcomes go to the line's observer instead of the tab's m_outcomes.
                settings.outcomes = ended;
            };
            return std::make_unique<run::RunnerEngine>(*m_runner, run::programsRun(programs, finish), m_verifier);
        });
    // A refused begin leaves the button enabled; shiftEnded enables it again after a shift.
    if (started)
        m_upgradeBtn->setEnabled(false);
}

long UpgradeWidget::ImportDevConfig(long lLoginID, int nIndex)
{
    // Uses the config path of the last finished press, not the current text of the config field.
    return quillon::device::ImportDevConfig(rows(), m_configPath, static_cast<int32_t>(lLoginID), nIndex);
}

void UpgradeWidget::BtnUploadClicked()
{
    quillon::oemid::UploadOptions options;
    options.programDir = quillon::platform::programDir();
    options.tab = quillon::TabKind::Upgrade;
    // The upload server is read from the platform's config file at each click.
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
    // False only when no licence file was found; on_upgradeBtn_clicked uses the same test to
    // decide whether to read it again.
    return m_oemidSource.status != QLatin1String("nofile");
}
