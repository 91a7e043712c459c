/*
 * Runs the OEMID tab's window: its form, a DeviceTable for search and results, and a LineSwitch
 * for line mode. A SearchAndSet press checks the chosen options and starts the table's search;
 * when the search stops, stopSearch starts a pass on a std::thread over every row through
 * SearchAndSetPass. Outcomes go through the m_outcomes relay to the table, and passEnded is queued
 * back to the GUI thread to join the thread and clear the run state. m_stopPass is shared by the
 * GUI thread, the pass thread and informFromPass's wait. In line mode, the same prepared options
 * go to a PassEngine built for the LineSwitch.
 */
#include "oemid/gui/SetOEMID.h"

#include "config/Settings.h"
#include "device/IpChange.h"
#include "device/SearchDeviceThread.h"
#include "device/gui/DeviceTable.h"
#include "oemid/FactoryRecords.h"
#include "oemid/RecordUpload.h"
#include "oemid/SearchAndSet.h"
#include "oemid/gui/UploadTask.h"
#include "platform/Platform.h"
#include "run/LineEngine.h"
#include "run/Prepare.h"
#include "run/RunFeatures.h"
#include "run/gui/LineSwitch.h"
#include "ui/StandardBox.h"

#include "Vantry.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <future>

using quillon::TabKind;

SetOEMID::SetOEMID(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setupForm();
    setupDeviceTable();
    m_progressBar->setValue(0);

    m_recordDirsReady = quillon::oemid::prepareRecordDirs(quillon::platform::programDir());
    const quillon::config::Settings settings;
    m_modifyIpEnabled = settings.modifyIp();
    m_ipStartIndex = settings.ipStartIndex();
    // The separate SearchAndSet button is hidden, and allowrepeat stays disabled until SetOEMID is
    // checked.
    m_setoemidbtn->hide();
    m_checkBox->setEnabled(false);
}

SetOEMID::~SetOEMID()
{
    // The pass stops between devices (or while its box waits) before the rows go; the rows it
    // had not begun end cancelled. So does the line's.
    m_stopPass = true;
    m_line->shutdown();
    // The pass thread holds a reference to the table's rows, so it is joined before the table
    // shuts down.
    if (m_pass.joinable()) {
        m_pass.join();
        // The queued passEnded will not run once the widget is gone, so its cursor restore is done
        // here.
        if (m_deviceTable->runActive())
            QApplication::restoreOverrideCursor(); // the pass's end never comes
    }
    // Before the tab's SDK session ends.
    m_deviceTable->shutdown();
}

void SetOEMID::setupForm()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(6);
    m_layout->setContentsMargins(11, 11, 11, 11);

    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_layout->addWidget(m_tableView, 1);

    auto *oemidRow = new QHBoxLayout;
    oemidRow->setSpacing(6);
    m_label2 = new QLabel(tr("OEMID:"), this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_setoemidbtn = new QPushButton(tr("SearchAndSet"), this);
    m_setoemidbtn->setObjectName(QStringLiteral("setoemidbtn"));
    m_setoemidbtn->setEnabled(false);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    oemidRow->addWidget(m_label2);
    oemidRow->addWidget(m_label);
    oemidRow->addWidget(m_setoemidbtn);
    oemidRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    oemidRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    oemidRow->addWidget(m_progressBar);
    m_layout->addLayout(oemidRow);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto *options = new QVBoxLayout;
    auto *oemidOptions = new QHBoxLayout;
    m_setoemid = new QCheckBox(tr("SetOEMID"), this);
    m_setoemid->setObjectName(QStringLiteral("setoemid"));
    m_checkBox = new QCheckBox(tr("allowrepeat"), this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    oemidOptions->addWidget(m_setoemid);
    oemidOptions->addWidget(m_checkBox);
    options->addLayout(oemidOptions);
    m_setconfig = new QCheckBox(tr("265X->264      "), this);
    m_setconfig->setObjectName(QStringLiteral("setconfig"));
    options->addWidget(m_setconfig);
    bottom->addLayout(options);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_searchbtn = new QPushButton(tr("SearchAndSet"), this);
    m_searchbtn->setObjectName(QStringLiteral("searchbtn"));
    m_searchbtn->setAutoDefault(true);
    bottom->addWidget(m_searchbtn);
    m_stopBtn = new QPushButton(QCoreApplication::translate("Search", "Stop"), this);
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
    m_stopBtn->setToolTip(
        tr("Devices not yet begun are cancelled; the device being written is finished, with its record"));
    m_stopBtn->setEnabled(false);
    bottom->addWidget(m_stopBtn);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottom->addLayout(new QHBoxLayout);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_updatelog = new QPushButton(tr("uploadsetedlog"), this);
    m_updatelog->setObjectName(QStringLiteral("updatelog"));
    bottom->addWidget(m_updatelog);
    m_layout->addLayout(bottom);

    // UniqueConnection makes each signal reach its slot once, even if it is connected again.
    const auto unique = Qt::UniqueConnection;
    connect(m_setconfig, &QCheckBox::clicked, this, &SetOEMID::setConfigCheckBox, unique);
    connect(m_setoemid, &QCheckBox::clicked, this, &SetOEMID::setOEMIECheckBox, unique);
    connect(m_searchbtn, &QPushButton::clicked, this, &SetOEMID::searchbtnclick, unique);
    connect(m_updatelog, &QPushButton::clicked, this, &SetOEMID::updatelogbtnclick, unique);
    connect(m_stopBtn, &QPushButton::clicked, this, &SetOEMID::stopPass, unique);
    m_upload = new quillon::oemid::UploadTask(
        m_progressBar, m_updatelog,
        [](const QString &title, const QString &text) { StandardBox::information(nullptr, title, text); }, this);
}

void SetOEMID::setupDeviceTable()
{
    m_deviceTable = new quillon::device::DeviceTable(TabKind::Oemid, m_tableView, this);
    m_deviceTable->setSearchButton(m_searchbtn);
    quillon::device::connectSearchSlots(m_deviceTable, this);
    // The table's summary label goes directly below the table view.
    m_layout->insertWidget(m_layout->indexOf(m_tableView) + 1, m_deviceTable->summaryLabel());
    connect(&m_outcomes, &quillon::device::OutcomeRelay::ended, m_deviceTable,
            &quillon::device::DeviceTable::recordOutcome);
    // The summary reads these counts from the GUI thread while the pass thread updates them;
    // SearchAndSetPass guards them with its mutex.
    m_deviceTable->setRunCounts([this] { return m_passRows.counts(); });
    // Stop is enabled only while the table marks a run active.
    connect(m_deviceTable, &quillon::device::DeviceTable::runActiveChanged, m_stopBtn, &QPushButton::setEnabled);

    m_line = new quillon::run::LineSwitch(TabKind::Oemid, m_deviceTable, this);
    connect(m_line, &quillon::run::LineSwitch::startWanted, this, &SetOEMID::lineWanted);
    auto *lineRow = new QHBoxLayout;
    lineRow->addWidget(m_line->checkBox());
    lineRow->addWidget(m_line->statusLabel(), 1);
    m_layout->addLayout(lineRow);
}

quillon::device::RowAccess &SetOEMID::rows()
{
    return m_deviceTable->rows();
}

CSearchDeviceThread *SetOEMID::searchThread() const
{
    return m_deviceTable->searchThread();
}

int SetOEMID::ModifyIP(int nIndex, int nType)
{
    return quillon::device::ModifyIP(rows(), TabKind::Oemid, nIndex, nType, m_ipStartIndex);
}

bool SetOEMID::findlicense()
{
    return quillon::oemid::OemidSource::findlicense(quillon::platform::programDir());
}

void SetOEMID::readOemidSource()
{
    m_source.read(quillon::platform::programDir(), TabKind::Oemid);
    m_label->setText(m_source.labelText(TabKind::Oemid));
}

void SetOEMID::warnOnce()
{
    // One warning per tab lifetime, shared by the SetOEMID and 265X->264 boxes.
    if (m_warnedOnce)
        return;
    m_warnedOnce = true;
    StandardBox::information(nullptr, QStringLiteral("warning"), tr("Please be careful"));
}

void SetOEMID::setOEMIECheckBox()
{
    if (m_setoemid->isChecked()) {
        m_checkBox->setEnabled(true);
        m_checkBox->setCheckable(true);
        warnOnce();
    } else {
        m_checkBox->setEnabled(false);
        m_checkBox->setCheckable(false); // also clears the check
    }
}

void SetOEMID::setConfigCheckBox()
{
    warnOnce();
}

void SetOEMID::showRefusal(const quillon::run::Refusal &refusal)
{
    const QString title = quillon::run::refusalTitle(TabKind::Oemid, refusal);
    const QString text = quillon::run::refusalText(TabKind::Oemid, refusal);
    // A refusal with a warning icon also resets the label to the current OEMID.
    if (refusal.warningIcon) {
        m_label->setText(m_source.currentOemid());
        StandardBox::warning(nullptr, title, text);
    } else {
        StandardBox::information(nullptr, title, text);
    }
}

void SetOEMID::searchbtnclick()
{
    // A disallowed option choice is refused before any search starts.
    const quillon::run::Refusal refusal =
        quillon::run::oemidPassWayRefusal(m_setoemid->isChecked(), m_setconfig->isChecked());
    if (refusal.refused()) {
        showRefusal(refusal);
        return;
    }
    m_deviceTable->startSearch();
}

void SetOEMID::fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record)
{
    m_deviceTable->fillDeviceTable(record);
}

void SetOEMID::stopSearch()
{
    m_deviceTable->stopSearch();
    QWidget *grabber = QWidget::mouseGrabber();
    if (grabber)
        grabber->releaseMouse();
    // The flag is cleared again at once by runSearchAndSet.
    m_searchFinished = true;
    runSearchAndSet();
}

void SetOEMID::runSearchAndSet()
{
    // Set by stopSearch: the search is over. The flow's pause follows on the pass's thread.
    m_searchFinished = false;

    quillon::oemid::SearchAndSetOptions options;
    // A refused pass shows its box and returns before the wait cursor is set, so nothing needs
    // restoring.
    if (!preparePass(&options))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_setoemidbtn->setEnabled(false);

    // The pass works on its own thread, row after row: the window stays live, the rows show
    // each text as it is written, and a search waits until the pass has ended.
    if (m_pass.joinable())
        m_pass.join(); // the previous pass has ended: it posted its end before returning
    // Counting begins at the press, so the rows count as queued through the pause before the first
    // one.
    m_passRows.begin(m_deviceTable->rowCount());
    QList<int> everyRow; // the pass takes every row
    for (int row = 0; row < m_deviceTable->rowCount(); ++row)
        everyRow << row;
    m_deviceTable->countRun(m_deviceTable->selectionOf(everyRow));
    m_deviceTable->setRunActive(true);
    m_stopPass = false;
    quillon::device::RowAccess &store = rows();
    const int pauseMs = m_flowPauseMs;
    // `this` and the rows are captured by reference and must outlive the thread, which the
    // destructor's join ensures; options are copied, so checkbox changes after the start do not
    // reach this pass.
    m_pass = std::thread([this, &store, options, pauseMs] {
        quillon::platform::sleepMs(pauseMs);
        m_passRows.run(store, options, m_stopPass,
                       [this](const quillon::device::DeviceOutcome &outcome) { m_outcomes.deviceEnded(outcome); });
        // Queued so that passEnded runs on the GUI thread; posting it is the thread's last act.
        QMetaObject::invokeMethod(
            this, [this] { passEnded(); }, Qt::QueuedConnection);
    });
}

bool SetOEMID::preparePass(quillon::oemid::SearchAndSetOptions *options)
{
    // A license.db put beside the program since the last pass counts now.
    if (m_source.status() == QLatin1String("nofile"))
        readOemidSource();
    quillon::run::OemidPassInput input;
    input.setOemid = m_setoemid->isChecked();
    input.allowRepeat = m_checkBox->isChecked();
    input.setConfig = m_setconfig->isChecked();
    input.recordFoldersReady = m_recordDirsReady;
    input.source = quillon::upgrade::sourceState(m_source);
    // ModifyIP is read fresh from Settings for each pass, while the start index stays the value
    // read in the constructor.
    input.modifyIp = quillon::config::Settings().modifyIp();
    input.ipStartIndex = m_ipStartIndex;
    input.programDir = quillon::platform::programDir();
    const quillon::run::OemidPassPlan plan = quillon::run::prepareOemidPass(input);
    if (plan.refusal.refused()) {
        showRefusal(plan.refusal);
        return false;
    }

    m_modifyIpEnabled = plan.options.modifyIp;
    *options = plan.options;
    // Boxes the pass wants to show go through informFromPass, which shows them on the GUI thread.
    options->inform = [this](const QString &title, const QString &text) { informFromPass(title, text); };
    return true;
}

void SetOEMID::lineWanted()
{
    quillon::oemid::SearchAndSetOptions options;
    if (!preparePass(&options)) {
        // The line switch is told of the refusal, so the shift does not start.
        m_line->refuse();
        return;
    }
    m_stopPass = false;
    // Config.ini's retries; nothing is checked after a reboot here.
    quillon::run::RunFeatures features = quillon::run::configuredRunFeatures({});
    features.verifySeconds = 0;
    // The relay is the tab's; the shift's observer only passes outcomes on to it.
    const std::shared_ptr<quillon::device::OutcomeObserver> relay(&m_outcomes,
                                                                  [](quillon::device::OutcomeObserver *) {});
    quillon::device::RowAccess &store = rows();
    // The engine factory captures the rows by reference and the prepared options by copy.
    m_line->begin(features, relay, [&store, options](std::shared_ptr<quillon::device::OutcomeObserver> ended) {
        return std::make_unique<quillon::run::PassEngine>(store, options, std::move(ended));
    });
}

quillon::run::LineMode *SetOEMID::lineMode() const
{
    return m_line->lineMode();
}

void SetOEMID::stopPass()
{
    // In line mode, unchecking the box ends the shift instead of setting m_stopPass.
    if (m_line->on()) {
        m_line->checkBox()->setChecked(false); // ends the shift; the device being written finishes
        return;
    }
    // SearchAndSetPass::run reads the flag only between rows, so the row at work finishes.
    m_stopPass = true;
}

bool SetOEMID::passRunning() const
{
    return m_deviceTable->runActive();
}

void SetOEMID::informFromPass(const QString &title, const QString &text)
{
    // Shown on the GUI thread; the pass waits for the answer, so boxes come in the order of
    // the rows, as when the pass ran there. A closing tab drops the box and ends the wait.
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> answered = shown->get_future();
    QMetaObject::invokeMethod(
        this,
        [shown, title, text] {
            StandardBox::information(nullptr, title, text);
            shown->set_value();
        },
        Qt::QueuedConnection);
    // Polling every 50 ms lets a stop end the wait while the box is still open.
    while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (m_stopPass)
            return;
    }
}

void SetOEMID::passEnded()
{
    // The thread posted this call as its last act, so the join waits only for its return.
    if (m_pass.joinable())
        m_pass.join();
    m_deviceTable->setRunActive(false);
    m_setoemidbtn->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

void SetOEMID::updatelogbtnclick()
{
    quillon::oemid::UploadOptions options;
    options.programDir = quillon::platform::programDir();
    options.tab = TabKind::Oemid;
    // The upload server comes from the configuration file at the platform's config path.
    options.server = quillon::oemid::uploadServer(quillon::platform::configPath());
    m_upload->start(options);
}

void SetOEMID::setprogress()
{
    // The running upload moves the bar itself (UploadTask); this keeps the slot's callers.
    m_progressBar->setOrientation(Qt::Horizontal);
}
