/*
 * Runs the Logo tab. It puts the device table and the scrolling controls (password, four picture
 * groups, app-link and OEMID groups) on either side of a splitter, with the run buttons kept below
 * it. Choosing a picture decodes and checks it on a worker thread, and the result is posted back,
 * where a per-slot sequence number drops stale answers. Clicking a row starts a background
 * app-link probe, and presses wait until no probe is pending. A Modify or GetLogoPrograms press
 * goes through pressChecks and dealWithLogo and then queues a Run for the ticked rows; the line
 * switch instead starts a shift that builds one run at a time. Worker threads live in m_tasks and
 * are joined when the list is reused and in the destructor, which also writes Config.ini.
 */
#include "logo/gui/UpgradeLogoWidget.h"

#include "config/Settings.h"
#include "device/gui/DeviceTable.h"
#include "logo/LogoPackage.h"
#include "logo/LogoRun.h"
#include "oemid/OemidSource.h"
#include "oemid/RecordUpload.h"
#include "oemid/gui/UploadTask.h"
#include "platform/FileManager.h"
#include "platform/Platform.h"
#include "run/LineEngine.h"
#include "run/Prepare.h"
#include "run/RunFeatures.h"
#include "run/gui/LineSwitch.h"
#include "ui/CMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using quillon::logo::LogoSlot;

namespace {

// Bounds the scaled thumbnail image, fixes the thumbnail label's size and caps the verdict label's
// width.
constexpr QSize kThumbnailSize(120, 90);
// The table's and the pictures' shares of the height, until the operator moves the split.
const QList<int> kDefaultSplit{650, 350};
// Used for the red hint line of a picture group, the version hint and a failed picture verdict.
const char kRedStyle[] = "color: rgb(255, 0, 0);";

// One timing for the whole process, read when each tab's constructor builds its runner;
// setRunTiming changes it only for tabs built afterwards.
quillon::upgrade::RunTiming &runTiming()
{
    static quillon::upgrade::RunTiming timing;
    return timing;
}

// Copied into m_appLinkProbeIpWait by the constructor, so a later setAppLinkProbeIpWait only
// reaches tabs built after it.
std::chrono::milliseconds &appLinkProbeIpWait()
{
    static std::chrono::milliseconds wait = quillon::logo::kAppLinkProbeIpWait;
    return wait;
}

// Each probe task captures a copy of this prober when it starts, so a replacement only affects
// clicks made after it.
UpgradeLogoWidget::AppLinkProber &appLinkProber()
{
    static UpgradeLogoWidget::AppLinkProber prober = quillon::logo::probeAppLink;
    return prober;
}

// The default opens Qt's open-file dialog; setFilePicker replaces it for the select buttons of
// every tab.
UpgradeLogoWidget::FilePicker &filePicker()
{
    static UpgradeLogoWidget::FilePicker picker = [](QWidget *parent, const QString &caption, const QString &dir,
                                                     const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    return picker;
}

// The slot's underlying value is the index into m_pictures.
int slotIndex(LogoSlot slot)
{
    return static_cast<int>(slot);
}

// A decoded picture as an image for the thumbnail; null when it kept no pixels.
QImage toImage(const quillon::logo::DecodedPicture &picture)
{
    // A picture with no pixels or a non-positive size gives a null image, which applyPicture shows
    // as an empty pixmap.
    if (picture.pixels.empty() || picture.width <= 0 || picture.height <= 0)
        return {};
    // Formats other than RGB565 and RGB888 are treated as RGB555.
    QImage::Format format = QImage::Format_RGB555;
    if (picture.format == quillon::logo::PixelRgb565)
        format = QImage::Format_RGB16;
    else if (picture.format == quillon::logo::PixelRgb888)
        format = QImage::Format_RGB888;
    // The view wraps the decoded buffer without copying it; scaled() returns an image that owns
    // its pixels, so the result outlives picture.pixels. For example, an 800x600 picture fits
    // 120x90 exactly, while a 200x100 one becomes 120x60.
    const QImage view(picture.pixels.data(), picture.width, picture.height, picture.stride, format);
    return view.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Passes each outcome on to the tab's relay and counts the run's ends: when the last device
// of the run has ended, the tab releases the wait cursor. Any thread.
class RunEndCounter : public quillon::device::OutcomeObserver
{
public:
    // next is the tab's relay, finished is the counter shared with the tab, and queued is how many
    // devices the run was given.
    RunEndCounter(std::shared_ptr<quillon::device::OutcomeObserver> next, std::shared_ptr<std::atomic<int>> finished,
                  int queued, UpgradeLogoWidget *tab)
        : m_next(std::move(next)), m_finished(std::move(finished)), m_queued(queued), m_tab(tab)
    {
    }

    // The outcome is forwarded before counting. The atomic increment lets only one call see the
    // count reach m_queued: with 3 queued devices, the third end makes it 3 and posts
    // releaseMouseSignal, queued so the cursor changes on the GUI thread.
    void deviceEnded(const quillon::device::DeviceOutcome &outcome) override
    {
        m_next->deviceEnded(outcome);
        // The tab outlives every report: its runner is stopped first when it closes.
        if (++*m_finished == m_queued)
            QMetaObject::invokeMethod(m_tab, &UpgradeLogoWidget::releaseMouseSignal, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<quillon::device::OutcomeObserver> m_next;
    // Shared with the tab's m_finished, which finishedCount reads.
    std::shared_ptr<std::atomic<int>> m_finished;
    const int m_queued;
    // Not owned: the counter only posts a queued call to it.
    UpgradeLogoWidget *m_tab;
};

} // namespace

// Replaces the process-wide picker that every tab's pickPicture calls from now on.
void UpgradeLogoWidget::setFilePicker(FilePicker picker)
{
    filePicker() = std::move(picker);
}

// Takes effect for tabs constructed after this call.
void UpgradeLogoWidget::setRunTiming(const quillon::upgrade::RunTiming &timing)
{
    runTiming() = timing;
}

void UpgradeLogoWidget::setAppLinkProbeIpWait(std::chrono::milliseconds wait)
{
    appLinkProbeIpWait() = wait;
}

// Probes already started keep the prober they captured.
void UpgradeLogoWidget::setAppLinkProber(AppLinkProber prober)
{
    appLinkProber() = std::move(prober);
}

// The base gets the tab kind and the labels of its four device buttons.
UpgradeLogoWidget::UpgradeLogoWidget(QWidget *parent)
    : DeviceTableTab(quillon::TabKind::Logo, {tr("Select"), tr("Reverse"), tr("Search"), tr("Add")}, parent),
      m_appLinkProbeIpWait(appLinkProbeIpWait())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    // Must come first: the connections below and the calls to setIosControlsShown, m_groupBoxLink
    // and m_progressBar need the widgets it creates.
    setupLogoRows();
    // The runner works on the base's rows with the logo policy and the process-wide timing as they
    // are now.
    m_runner =
        std::make_unique<quillon::upgrade::UpgradeRunner>(rows(), quillon::upgrade::logoTabPolicy(), runTiming());
    // Search and add wait while a run works on the rows.
    m_runner->setActivityHandler(
        runActivityHandler([this] { return (m_runner && m_runner->active()) || (m_line && m_line->on()); }));
    // With no runner the table's run counts are a pair of zeros.
    m_deviceTable->setRunCounts([this] { return m_runner ? m_runner->counts() : std::pair<int, int>(); });
    // The stop button is enabled exactly while the table reports an active run.
    connect(m_deviceTable, &quillon::device::DeviceTable::runActiveChanged, m_btnStop, &QPushButton::setEnabled);
    // RunEndCounter posts releaseMouseSignal from any thread; this connection turns it into
    // onReleaseMouse on the GUI thread.
    connect(this, &UpgradeLogoWidget::releaseMouseSignal, this, &UpgradeLogoWidget::onReleaseMouse);

    // Setting the picture edits emits textChanged, so each saved picture is decoded and checked at
    // start-up through showPicture.
    readSettings();
    // The iOS controls stay hidden and the link group disabled until a row's probe decides.
    setIosControlsShown(false);
    m_groupBoxLink->setEnabled(false);
    // AllowRepeat keeps its saved tick but starts disabled, even with setOEMID ticked: only an
    // operator who ticks setOEMID in this session can allow repeats.
    on_checkBoxSetOEMID_clicked();
    m_checkBoxRepeat->setEnabled(false);
    // The bar is shown only while an upload runs and hidden again when it finishes.
    m_progressBar->hide();

    // Needs m_labelOEMID, which setupLogoRows created.
    readOemidSource();

    // Widgets with on_<name>_<signal> slots must exist before this.
    QMetaObject::connectSlotsByName(this);
    // The style sheet knows the modify button by this name.
    m_btnModify->setObjectName(QStringLiteral("BtnModify"));
}

UpgradeLogoWidget::~UpgradeLogoWidget()
{
    // The run and the tests write rows through the table, which the base destroys after us.
    m_line->shutdown(); // no device is handed to this tab any more
    // The runner and verifier go first so no run writes rows while the tab is taken apart.
    m_runner.reset();
    m_verifier.reset();
    // Probe tasks poll this through stopRequested and end early once it is set.
    m_stopping = true;
    // Every task is joined, finished or not, before the members that its lambdas use are
    // destroyed.
    for (Task &task : m_tasks)
        task.thread.join();
    // Called while the widgets still exist; they are deleted later by the QWidget base.
    writeSettings();
}

void UpgradeLogoWidget::setupLogoRows()
{
    // A splitter between the table (with its summary and buttons) and the controls, which
    // scroll, so the tab fits small screens; the two run buttons stay in view. The table gets
    // the larger part unless the operator moved the split (remembered in Config.ini).
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitterLogo"));
    m_splitter->setChildrenCollapsible(false);
    auto *devicePane = new QWidget(m_splitter);
    auto *deviceLayout = new QVBoxLayout(devicePane);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    // The table and its summary label are moved out of the base layout into the top pane.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_tableView, m_deviceTable->summaryLabel()}) {
        m_layout->removeWidget(widget);
        deviceLayout->addWidget(widget);
    }
    m_layout->removeItem(m_deviceButtonRow);
    deviceLayout->addLayout(m_deviceButtonRow);
    // Index 0 is the table, so the table takes the pane's spare height.
    deviceLayout->setStretch(0, 1);
    auto *scroll = new QScrollArea(m_splitter);
    // Lets the controls widget follow the scroll area's width and scroll only when it is taller
    // than the area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *controls = new QWidget(scroll);
    auto *controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(controls);
    m_splitter->addWidget(devicePane);
    m_splitter->addWidget(scroll);
    // The values are relative shares; readSettings later overrides them with a saved split if
    // Config.ini holds one.
    m_splitter->setSizes(kDefaultSplit);
    // Set when the operator drags the handle, so writeSettings stores the split only in that case.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_splitMoved = true; });
    // At index 0 with stretch 1, so the splitter takes the height left over by the button row and
    // status label added below it.
    m_layout->insertWidget(0, m_splitter, 1);

    auto *passwordRow = new QHBoxLayout;
    auto *label2 = new QLabel(tr("Device Password"), controls);
    label2->setObjectName(QStringLiteral("label_2"));
    m_lineEditPassword = new QLineEdit(controls);
    m_lineEditPassword->setObjectName(QStringLiteral("lineEditPassword"));
    m_lineEditPassword->setEchoMode(QLineEdit::Password);
    m_lineEditPassword->setMaximumWidth(160);
    passwordRow->addWidget(label2);
    passwordRow->addWidget(m_lineEditPassword);
    passwordRow->addStretch();
    controlsLayout->addLayout(passwordRow);

    // Parented to the tab, not to controls; it is still shown inside the controls pane once the
    // layout places it there.
    auto *steps = new QLabel(
        tr("Steps:1.Search And Select NVR,Input Passward 2.Select Logo You Need 3.Input AppLink 4.Click Modify"), this);
    steps->setObjectName(QStringLiteral("label_7"));
    steps->setWordWrap(true);
    controlsLayout->addWidget(steps);

    auto *pictures = new QGridLayout;
    // redHint 4 colours the fifth hint ("d.", the must-select rule) red.
    QGroupBox *boot =
        makePictureGroup(LogoSlot::Boot, "groupBox", QT_TR_NOOP("Boot logo"), "lineEditBoot", "btnSelectBoot",
                         {tr("Picture requirements(JPG)"), tr("a.Resolution:800*600"),
                          tr("b.File is no larger than 120KB without gradient JPG file"),
                          tr("c.You can check the picture to confirm whether it meets the requirements"),
                          tr("d.You must select a boot logo before performing modification operations")},
                         4);
    boot->setStyleSheet(QStringLiteral(
        "QGroupBox{border:1px solid;border-color: rgb(255, 0, 0);color:rgb(255,0,0); margin-top: 6 px;}\n"));
    // Goes in row 0, column 2 of the group's grid, after the edit and the select button; its
    // object name ties it to on_btnCheckBoot_clicked.
    auto *checkBoot = new QPushButton(tr("Check Logo"), boot);
    checkBoot->setObjectName(QStringLiteral("btnCheckBoot"));
    static_cast<QGridLayout *>(boot->layout())->addWidget(checkBoot, 0, 2);
    pictures->addWidget(boot, 0, 0);
    // redHint -1 matches no line, so no hint is red.
    pictures->addWidget(makePictureGroup(LogoSlot::Loss, "groupBox_2", QT_TR_NOOP("Channel background"), "lineEditLoss",
                                         "btnSelectLoss",
                                         {tr("Picture requirements(GIF)"), tr("a.Recommended resolution(200*100)"),
                                          tr("b.Background color RGB (0,0,0)")},
                                         -1),
                        0, 1);
    // redHint 3 colours the "c." line red.
    pictures->addWidget(makePictureGroup(LogoSlot::Close, "groupBox_3", QT_TR_NOOP("Shutdown logo"), "lineEditClose",
                                         "btnSelectClose",
                                         {tr("Picture requirements(JPG)"), tr("a.Recommended resolution(800*600)"),
                                          tr("b.No gradient"), tr("c.Use boot logo when not exist")},
                                         3),
                        1, 0);
    pictures->addWidget(makePictureGroup(LogoSlot::Blind, "groupBox_5", QT_TR_NOOP("Blind logo"), "lineEditBlind",
                                         "btnSelectBlind",
                                         {tr("Picture requirements(GIF)"), tr("a.Recommended resolution(200*100)"),
                                          tr("b.Background color RGB (0,0,0)")},
                                         -1),
                        1, 1);
    controlsLayout->addLayout(pictures);

    auto *bottom = new QHBoxLayout;
    m_groupBoxLink = new QGroupBox(tr("AppDownloadLink"), controls);
    m_groupBoxLink->setObjectName(QStringLiteral("groupBoxLink"));
    auto *link = new QGridLayout(m_groupBoxLink);
    m_labelIOS = new QLabel(tr("IOS App Link"), m_groupBoxLink);
    m_labelIOS->setObjectName(QStringLiteral("labelIOS"));
    // Shows the fixed iOS link prefix before the field where the operator types the rest of the
    // link.
    m_labelIosLink = new QLabel(QString::fromLatin1(quillon::logo::kIosLinkPrefix), m_groupBoxLink);
    m_labelIosLink->setObjectName(QStringLiteral("labelIosLink"));
    m_lineEditIOS = new QLineEdit(m_groupBoxLink);
    m_lineEditIOS->setObjectName(QStringLiteral("lineEditIOS"));
    m_labelAndroid = new QLabel(tr("Android App Link"), m_groupBoxLink);
    m_labelAndroid->setObjectName(QStringLiteral("labelAndroid"));
    m_lineEditAndroid = new QLineEdit(m_groupBoxLink);
    m_lineEditAndroid->setObjectName(QStringLiteral("lineEditAndroid"));
    auto *linkHint = new QLabel(tr("a.If you want to modify, please enter the app link"), m_groupBoxLink);
    linkHint->setWordWrap(true);
    auto *versionHint = new QLabel(tr("b.Only support device version after 20200113"), m_groupBoxLink);
    versionHint->setStyleSheet(QString::fromLatin1(kRedStyle));
    link->addWidget(m_labelIOS, 0, 0);
    link->addWidget(m_labelIosLink, 0, 1);
    link->addWidget(m_lineEditIOS, 0, 2);
    link->addWidget(m_labelAndroid, 1, 0);
    // The Android field spans two columns, since the Android link has no prefix label.
    link->addWidget(m_lineEditAndroid, 1, 1, 1, 2);
    link->addWidget(linkHint, 2, 0, 1, 3);
    link->addWidget(versionHint, 3, 0, 1, 3);
    bottom->addWidget(m_groupBoxLink, 1);

    auto *oemidGroup = new QGroupBox(tr("OEMID"), controls);
    oemidGroup->setObjectName(QStringLiteral("groupBox_4"));
    auto *oemid = new QGridLayout(oemidGroup);
    // The object names in this group must match the on_<name>_clicked slots that
    // connectSlotsByName joins.
    m_checkBoxSetOEMID = new QCheckBox(tr("setOEMID"), oemidGroup);
    m_checkBoxSetOEMID->setObjectName(QStringLiteral("checkBoxSetOEMID"));
    m_checkBoxRepeat = new QCheckBox(tr("AllowRepeat"), oemidGroup);
    m_checkBoxRepeat->setObjectName(QStringLiteral("checkBoxRepeat"));
    m_labelOEMID = new QLabel(oemidGroup);
    m_labelOEMID->setObjectName(QStringLiteral("labelOEMID"));
    m_btnUpload = new QPushButton(tr("UploadLog"), oemidGroup);
    m_btnUpload->setObjectName(QStringLiteral("BtnUpload"));
    oemid->addWidget(m_checkBoxSetOEMID, 0, 0);
    oemid->addWidget(m_checkBoxRepeat, 0, 1);
    oemid->addWidget(m_labelOEMID, 1, 0);
    oemid->addWidget(m_btnUpload, 1, 1);
    bottom->addWidget(oemidGroup);

    auto *buttons = new QHBoxLayout;
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_btnGeneral = new QPushButton(tr("GetLogoPrograms"), this);
    m_btnGeneral->setObjectName(QStringLiteral("btnGeneral"));
    m_btnModify = new QPushButton(tr("Modify"), this);
    // connectSlotsByName needs this name for on_btnModify_clicked; the constructor renames the
    // button only after connecting.
    m_btnModify->setObjectName(QStringLiteral("btnModify"));
    buttons->addWidget(m_progressBar);
    buttons->addStretch();
    buttons->addWidget(m_btnGeneral);
    // startWanted leads to lineWanted, which disables Modify and GetLogoPrograms; shiftEnded
    // enables them again.
    m_line = new quillon::run::LineSwitch(quillon::TabKind::Logo, m_deviceTable, this);
    connect(m_line, &quillon::run::LineSwitch::startWanted, this, &UpgradeLogoWidget::lineWanted);
    connect(m_line, &quillon::run::LineSwitch::shiftEnded, this, [this] {
        m_btnModify->setEnabled(true);
        m_btnGeneral->setEnabled(true);
    });
    buttons->addWidget(m_line->checkBox());
    buttons->addWidget(m_btnModify);
    m_btnStop = new QPushButton(tr("Stop"), this);
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    m_btnStop->setToolTip(
        tr("Devices not yet flashing are cancelled; a device that flashes is waited for, never cut off"));
    // Stays disabled until the table reports a running run.
    m_btnStop->setEnabled(false);
    buttons->addWidget(m_btnStop);
    controlsLayout->addLayout(bottom);
    // The run buttons sit below the splitter in the base layout, so they stay in view whatever the
    // split.
    m_layout->addLayout(buttons);
    m_layout->addWidget(m_line->statusLabel());

    // This tab shows the upload's boxes in its own message box, every one titled "Tips".
    m_upload = new quillon::oemid::UploadTask(
        m_progressBar, m_btnUpload, [this](const QString &, const QString &text) { showTips(text); }, this);
    // Pairs with on_BtnUpload_clicked, which shows the bar when an upload starts.
    connect(m_upload, &quillon::oemid::UploadTask::finished, m_progressBar, &QProgressBar::hide);
}

// The title is marked with QT_TR_NOOP by the callers and translated here. The group's grid holds
// the edit and select button in row 0, and the hints and the preview in row 1.
QGroupBox *UpgradeLogoWidget::makePictureGroup(LogoSlot slot, const char *groupName, const char *title,
                                               const char *lineEditName, const char *buttonName,
                                               const QStringList &hints, int redHint)
{
    auto *group = new QGroupBox(tr(title), this);
    group->setObjectName(QLatin1String(groupName));
    auto *grid = new QGridLayout(group);
    // Fills the slot's entry in m_pictures; the accessors below read it by the same index.
    PictureGroup &picture = m_pictures[static_cast<size_t>(slotIndex(slot))];
    picture.lineEdit = new QLineEdit(group);
    picture.lineEdit->setObjectName(QLatin1String(lineEditName));
    auto *select = new QPushButton(tr("Select Logo"), group);
    select->setObjectName(QLatin1String(buttonName));
    grid->addWidget(picture.lineEdit, 0, 0);
    grid->addWidget(select, 0, 1);

    auto *hintColumn = new QVBoxLayout;
    for (int i = 0; i < hints.size(); ++i) {
        auto *hint = new QLabel(hints.at(i), group);
        hint->setWordWrap(true);
        // The hint at index redHint is shown red; a negative redHint matches no line.
        if (i == redHint)
            hint->setStyleSheet(QString::fromLatin1(kRedStyle));
        hintColumn->addWidget(hint);
    }
    hintColumn->addStretch();
    grid->addLayout(hintColumn, 1, 0);

    // What will be burned: the picture as decoded by the check, and the check's verdict.
    const QString base = QString::fromLatin1(lineEditName).mid(int(qstrlen("lineEdit")));
    auto *preview = new QVBoxLayout;
    picture.thumbnail = new QLabel(group);
    picture.thumbnail->setObjectName(QStringLiteral("label%1Thumbnail").arg(base));
    picture.thumbnail->setFixedSize(kThumbnailSize);
    picture.thumbnail->setAlignment(Qt::AlignCenter);
    picture.thumbnail->setFrameShape(QFrame::StyledPanel);
    picture.verdict = new QLabel(group);
    picture.verdict->setObjectName(QStringLiteral("label%1Verdict").arg(base));
    picture.verdict->setWordWrap(true);
    picture.verdict->setMaximumWidth(kThumbnailSize.width());
    preview->addWidget(picture.thumbnail);
    preview->addWidget(picture.verdict);
    preview->addStretch();
    grid->addLayout(preview, 1, 1, 1, 2);

    // Any text change, typed or picked, starts a new check of that slot.
    connect(picture.lineEdit, &QLineEdit::textChanged, this, [this, slot] { showPicture(slot); });
    return group;
}

// ---- Pictures ------------------------------------------------------------------------------

void UpgradeLogoWidget::pickPicture(LogoSlot slot, const char *filter)
{
    // dir falls back in three steps. For example, an edit holding /data/logo/a.jpg with /data/logo
    // present starts there; otherwise the LogoDemo folder is used if it exists, else /home.
    QLineEdit *edit = pictureEdit(slot);
    // Start where the operator last picked, else at the demo pictures beside the program.
    QString dir = QStringLiteral("/home");
    const QString demo = quillon::platform::resourcePath(QStringLiteral("LogoDemo"));
    if (!edit->text().isEmpty() && QFileInfo(edit->text()).absoluteDir().exists())
        dir = QFileInfo(edit->text()).absolutePath();
    else if (QFileInfo(demo).isDir())
        dir = demo;
    // The filter is translated here; an empty path means the operator cancelled, and the edit
    // keeps its text.
    const QString path = filePicker()(this, tr("Choose a file to open"), dir, tr(filter));
    if (!path.isEmpty())
        edit->setText(path);
}

void UpgradeLogoWidget::on_btnSelectBoot_clicked()
{
    // Boot and shutdown pictures are offered as JPG, channel-background and blind pictures as GIF.
    pickPicture(LogoSlot::Boot, QT_TR_NOOP("Logo(*.jpg)"));
}

void UpgradeLogoWidget::on_btnSelectClose_clicked()
{
    pickPicture(LogoSlot::Close, QT_TR_NOOP("Logo(*.jpg)"));
}

void UpgradeLogoWidget::on_btnSelectLoss_clicked()
{
    pickPicture(LogoSlot::Loss, QT_TR_NOOP("Logo(*.gif)"));
}

void UpgradeLogoWidget::on_btnSelectBlind_clicked()
{
    pickPicture(LogoSlot::Blind, QT_TR_NOOP("Logo(*.gif)"));
}

// Every call raises the slot's sequence, so only the newest choice can reach the labels. An empty
// path is applied at once on the GUI thread with an empty verdict and a null image.
void UpgradeLogoWidget::showPicture(LogoSlot slot)
{
    PictureGroup &picture = m_pictures[static_cast<size_t>(slotIndex(slot))];
    const quint64 sequence = ++picture.sequence;
    const QString path = picture.lineEdit->text();
    if (path.isEmpty()) {
        applyPicture(slotIndex(slot), sequence, {}, {});
        return;
    }
    // Decoded off the GUI thread: a large or broken file must not hold the window.
    startTask([this, slot, sequence, path] {
        std::optional<quillon::logo::DecodedPicture> decoded;
        // checkPicture both judges the file and hands back the decoded pixels it judged.
        const quillon::logo::LogoCheckResult verdict = quillon::logo::checkPicture(slot, path, &decoded);
        // Scaling happens on the worker thread as well; only the small image travels back.
        const QImage image = decoded ? toImage(*decoded) : QImage();
        // The result returns through a queued call, so the labels are only touched on the GUI
        // thread, together with the sequence it was started for.
        QMetaObject::invokeMethod(
            this, [this, slot, sequence, verdict, image] { applyPicture(slotIndex(slot), sequence, verdict, image); },
            Qt::QueuedConnection);
    });
}

// Drops stale results. For example, if file A is picked (sequence 1) and then file B (sequence 2),
// A's late answer carries 1, not 2, and is ignored.
void UpgradeLogoWidget::applyPicture(int slot, quint64 sequence, const quillon::logo::LogoCheckResult &verdict,
                                     const QImage &image)
{
    PictureGroup &picture = m_pictures[static_cast<size_t>(slot)];
    if (sequence != picture.sequence)
        return; // a newer choice is on its way
    // Kept so pictureThumbnail returns the same image the label shows.
    picture.image = image;
    picture.thumbnail->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    picture.verdict->setText(verdict.message);
    // Green for a passing verdict, red for a failing one.
    picture.verdict->setStyleSheet(verdict.ok ? QStringLiteral("color: rgb(0, 128, 0);")
                                              : QString::fromLatin1(kRedStyle));
    // Emitted after the labels are set, for code waiting on the check.
    emit pictureShown(slot);
}

QString UpgradeLogoWidget::pictureVerdict(LogoSlot slot) const
{
    return m_pictures[static_cast<size_t>(slotIndex(slot))].verdict->text();
}

QImage UpgradeLogoWidget::pictureThumbnail(LogoSlot slot) const
{
    return m_pictures[static_cast<size_t>(slotIndex(slot))].image;
}

QLineEdit *UpgradeLogoWidget::pictureEdit(LogoSlot slot) const
{
    return m_pictures[static_cast<size_t>(slotIndex(slot))].lineEdit;
}

// Always in the order Boot, Close, Loss, Blind, the same order writeSettings stores them in.
quillon::logo::LogoPictures UpgradeLogoWidget::chosenPictures() const
{
    return {pictureEdit(LogoSlot::Boot)->text(), pictureEdit(LogoSlot::Close)->text(),
            pictureEdit(LogoSlot::Loss)->text(), pictureEdit(LogoSlot::Blind)->text()};
}

// Any non-empty message is shown, even when the check passes; the return value is the check's
// verdict.
bool UpgradeLogoWidget::checkBootLogo(int nType)
{
    const quillon::logo::LogoCheckResult result = quillon::logo::checkBootLogo(chosenPictures(), nType);
    if (!result.message.isEmpty())
        showTips(result.message);
    return result.ok;
}

bool UpgradeLogoWidget::checkBootLogo()
{
    // The Check Logo button checks with type 0.
    return checkBootLogo(0);
}

void UpgradeLogoWidget::on_btnCheckBoot_clicked()
{
    checkBootLogo();
}

void UpgradeLogoWidget::showTips(const QString &text)
{
    CMessageBox::showInformation(this, tr("Tips"), text, tr("OK"));
}

// ---- App-link probe ------------------------------------------------------------------------

void UpgradeLogoWidget::setIosControlsShown(bool show)
{
    m_iosShown = show;
    m_labelIOS->setVisible(show);
    m_lineEditIOS->setVisible(show);
    m_labelIosLink->setVisible(show);
    m_labelAndroid->setText(show ? tr("Android App Link") : tr("App Link"));
}

void UpgradeLogoWidget::on_tableView_clicked(const QModelIndex &index)
{
    // A tick on the row's check box only ticks: the test logs in and may move the device.
    if (!index.isValid() || index.row() >= m_deviceTable->rowCount() || m_deviceTable->clickTicked())
        return;
    // Emitted before the probe starts, with the row it concerns.
    emit appLinkProbeStarted(index.row());
    quillon::logo::AppLinkProbeInput input;
    input.row = index.row();
    input.password = m_lineEditPassword->text();
    // Config.ini is read at click time, so a change there applies to the next click.
    input.modifyIpEnabled = quillon::config::Settings().modifyIp();
    input.ipStartIndex = m_ipStartIndex;
    input.ipChangeWait = m_appLinkProbeIpWait;
    // Ends the probe early once the destructor sets m_stopping.
    input.stopRequested = [this] { return m_stopping.load(); };
    // Each click gets a new sequence, and m_probesPending makes presses wait until every probe has
    // answered.
    const quint64 sequence = ++m_testSequence;
    ++m_probesPending;
    quillon::device::RowAccess &rowAccess = rows();
    // The row access belongs to the base, which outlives every task because the destructor joins
    // them.
    startTask([this, &rowAccess, input, sequence, probe = appLinkProber()] {
        const quillon::logo::AppLinkProbeOutcome outcome = probe(rowAccess, input);
        QMetaObject::invokeMethod(
            this, [this, sequence, row = input.row, outcome] { applyAppLinkProbe(sequence, row, outcome); },
            Qt::QueuedConnection);
    });
}

// Every answer lowers the pending count, current or not. For example, if row 2 is clicked
// (sequence 5) and then row 4 (sequence 6), row 2's answer only finishes its row, and pending
// drops from 2 to 1.
void UpgradeLogoWidget::applyAppLinkProbe(quint64 sequence, int row, const quillon::logo::AppLinkProbeOutcome &outcome)
{
    --m_probesPending;
    // Only the answer of the last row clicked decides the link controls.
    const bool current = sequence == m_testSequence;
    // Only a decided probe from the newest click changes the link group; the iOS controls change
    // only when the outcome carries a value for them.
    if (current && outcome.stage == quillon::logo::AppLinkProbeOutcome::Stage::Decided) {
        m_deviceSupportsAppLink = outcome.supportsAppLink;
        m_groupBoxLink->setEnabled(outcome.supportsAppLink);
        if (outcome.showIos)
            setIosControlsShown(*outcome.showIos);
    }
    emit appLinkProbeFinished(row, current);
}

// Each task runs on its own std::thread, with a shared flag set when it returns.
void UpgradeLogoWidget::startTask(std::function<void()> task)
{
    // Finished tasks are joined here, so the list stays as short as the work in flight.
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        // A set flag means the task body has returned, so joining it here does not wait for work.
        if (it->done->load()) {
            it->thread.join();
            it = m_tasks.erase(it);
        } else {
            ++it;
        }
    }
    // Shared by the thread's lambda and the list entry, so the flag outlives whichever drops it
    // first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_tasks.push_back({std::thread([task = std::move(task), done] {
                           task();
                           *done = true;
                       }),
                       done});
}

// ---- Runs ----------------------------------------------------------------------------------

quillon::logo::AppLinkFields UpgradeLogoWidget::linkFields() const
{
    quillon::logo::AppLinkFields links;
    links.android = m_lineEditAndroid->text();
    links.ios = m_lineEditIOS->text();
    links.iosShown = m_iosShown;
    return links;
}

// m_oemidWriteEnabled is cleared first, so a refused press leaves OEMID writing off. On success
// the prepared run input, the pictures and the link request are stored for onUpgradeDeviceLogo or
// lineWanted.
bool UpgradeLogoWidget::pressChecks(bool modify)
{
    m_modifyMode = modify;
    m_oemidWriteEnabled = false;
    quillon::run::LogoPressInput input;
    input.modify = modify;
    input.pictures = chosenPictures();
    input.password = m_lineEditPassword->text();
    // OEMID is written only on a Modify press with setOEMID ticked.
    input.setOemid = modify && m_checkBoxSetOEMID->isChecked();
    // A license.db put beside the program since the last press counts now.
    if (input.setOemid && m_oemidSource.status == QLatin1String("nofile"))
        readOemidSource();
    // A disabled AllowRepeat counts as unticked.
    input.allowRepeat = repeatAllowed();
    input.source = {m_oemidSource.status, m_oemidSource.error.toLocal8Bit(), m_oemidSource.oemid};
    input.links = linkFields();
    input.programDir = quillon::platform::programDir();
    quillon::config::Settings settings;
    input.modifyIp = settings.modifyIp();
    input.ipStartIndex = m_ipStartIndex;
    input.pacing = quillon::upgrade::configuredPacing();
    // prepareLogoRun decides from every field gathered above; a refusal carries the message to
    // show.
    const quillon::run::LogoPlan plan = quillon::run::prepareLogoRun(input);
    if (plan.refusal.refused()) {
        showRefusal(plan.refusal);
        return false;
    }
    m_runInput = plan.input;
    m_oemidWriteEnabled = m_runInput.oemidWriteEnabled;
    m_chosen = input.pictures;
    // App links are saved to Config.ini only on Modify; writeSettings saves them again on close.
    if (modify)
        settings.setAppLinks({m_lineEditIOS->text(), m_lineEditAndroid->text()});
    // Recomputed from the current fields, including whether the iOS row is shown.
    m_appLinkRequested = quillon::logo::appLinkRequested(linkFields());
    return true;
}

void UpgradeLogoWidget::showRefusal(const quillon::run::Refusal &refusal)
{
    // A source that refuses for another reason than a missing file shows its OEMID.
    if (refusal.message == quillon::run::PrepareMessage::OemidRefused &&
        m_oemidSource.status != QLatin1String("nofile"))
        m_labelOEMID->setText(QStringLiteral("OEMID:") + m_oemidSource.oemid);
    // Title and text come from the shared refusal texts for the Logo tab.
    CMessageBox::showInformation(this, quillon::run::refusalTitle(quillon::TabKind::Logo, refusal),
                                 quillon::run::refusalText(quillon::TabKind::Logo, refusal), tr("OK"));
}

// Both run buttons come here; modify is true for Modify and false for GetLogoPrograms.
void UpgradeLogoWidget::press(bool modify)
{
    // Until the clicked row's answer is in, the link decision and the iOS state are the
    // previous device's, and the row's login may be logged out under the run.
    if (m_probesPending > 0) {
        showTips(tr("The clicked device is still being read; press again when its row shows the result"));
        return;
    }
    if (pressChecks(modify))
        onUpgradeDeviceLogo();
}

void UpgradeLogoWidget::on_btnModify_clicked()
{
    press(true);
}

void UpgradeLogoWidget::on_btnStop_clicked()
{
    // During a shift, unticking the line box is the way to stop; otherwise the queued run and its
    // verifier are stopped.
    if (m_line->on()) {
        m_line->checkBox()->setChecked(false); // ends the shift, and its run
        return;
    }
    quillon::run::stopRun(*m_runner, m_verifier.get());
}

void UpgradeLogoWidget::on_btnGeneral_clicked()
{
    press(false);
}

// On failure the error text is written through error and logged, so callers pass a string.
bool UpgradeLogoWidget::dealWithLogo(QString *error)
{
    const quillon::logo::LogoWorkspace workspace(quillon::platform::programDir());
    if (quillon::logo::dealWithLogo(workspace, m_chosen, linkFields(), m_deviceSupportsAppLink, error))
        return true;
    qWarning().noquote() << "logo folders:" << *error;
    return false;
}

// Rows whose record cannot be read are skipped, and only readable ones are queued.
void UpgradeLogoWidget::onUpgradeDeviceLogo()
{
    const quillon::run::Selection taken = m_deviceTable->tickedSelection();
    QList<DEV_INFO> records;
    for (int row : taken.rows) {
        DEV_INFO record;
        if (rows().ReadRowRecord(row, 0, &record))
            records.append(record);
    }
    // Neither ticked nor readable rows gives the same prompt.
    if (records.isEmpty()) {
        CMessageBox::showCritical(this, tr("Prompt"), tr("Please Select a Device"), tr("OK"));
        return;
    }
    // The working folders belong to the run in progress: emptying them now would take the
    // package from under its transfers.
    if (m_runner->active()) {
        showTips(tr("The last logo run has not ended yet; press again when every device has its result"));
        return;
    }
    // The reason names the folder or picture at fault (a working folder that is a link, say).
    QString why;
    if (!dealWithLogo(&why)) {
        showTips(quillon::logo::makeProgramFailedText() + QLatin1Char('\n') + why);
        return;
    }

    // The count is of queued records, not ticked rows. For example, with 3 rows ticked and one
    // unreadable, 2 are queued and the cursor is released when the second ends.
    m_queuedCount = static_cast<int>(records.size());
    // A fresh counter for each run; the previous run's RunEndCounter keeps its own pointer to the
    // old one.
    m_finished = std::make_shared<std::atomic<int>>(0);
    quillon::logo::LogoRunInput input = m_runInput;
    m_modifyIpEnabled = input.modifyIpEnabled;
    // Each package is shown to the operator once it is made, from the GUI thread.
    // Where no file manager answers, one message per run names the folder instead.
    m_fileManagerNoted = false;
    // May be called off the GUI thread, so the opener and the tip run in a queued call; returning
    // true lets the run go on whether or not a file manager opens.
    input.packageMade = [this](const QString &package, const DEV_INFO &, QString *) {
        QMetaObject::invokeMethod(
            this,
            [this, package] {
                if (quillon::platform::fileManagerOpener()(package) || m_fileManagerNoted)
                    return;
                m_fileManagerNoted = true;
                showTips(tr("No file manager could be opened. The logo programs are in %1")
                             .arg(QDir::toNativeSeparators(QFileInfo(package).absolutePath())));
            },
            Qt::QueuedConnection);
        return true;
    };
    // Wraps the tab's outcome relay so every device end is also counted.
    input.outcomes = std::make_shared<RunEndCounter>(m_outcomes, m_finished, m_queuedCount, this);
    quillon::upgrade::RunSettings runSettings = quillon::logo::logoRunSettings(rows(), input);
    // Config.ini's check after the upgrade and retries; a logo package names no version, and
    // a package only written to disk has nothing to check.
    quillon::run::RunFeatures features = quillon::run::configuredRunFeatures({});
    // GetLogoPrograms only writes packages to disk, so it checks nothing after the run.
    if (!m_modifyMode)
        features.verifySeconds = 0;
    // The verifier is made once and kept for later runs and shifts.
    if (!m_verifier)
        m_verifier = quillon::run::makeVerifier(features);
    quillon::run::applyRunFeatures(runSettings, features, m_verifier);
    m_run = std::make_shared<quillon::upgrade::Run>(runSettings);
    m_deviceTable->countRun(taken);
    m_runner->queueRun(m_run, records);
    // Only Modify sets the wait cursor; RunEndCounter's signal restores the arrow after either
    // kind of run.
    if (m_modifyMode)
        setCursor(Qt::WaitCursor);
}

// Same guards as press, but each failure calls refuse so the line switch does not start.
void UpgradeLogoWidget::lineWanted()
{
    if (m_probesPending > 0) {
        m_line->refuse(tr("The clicked device is still being read; press again when its row shows the result"));
        return;
    }
    // The Modify press's checks and package, then the shift instead of the ticked rows.
    if (!pressChecks(true)) {
        // No message is given here: pressChecks has already shown its refusal.
        m_line->refuse();
        return;
    }
    QString why;
    if (!dealWithLogo(&why)) {
        m_line->refuse();
        showTips(quillon::logo::makeProgramFailedText() + QLatin1Char('\n') + why);
        return;
    }
    quillon::logo::LogoRunInput input = m_runInput;
    m_modifyIpEnabled = input.modifyIpEnabled;
    // Config.ini's check after the upgrade and retries; line mode retries on later searches,
    // not within the run.
    const quillon::run::RunFeatures features = quillon::run::configuredRunFeatures({});
    if (!m_verifier)
        m_verifier = quillon::run::makeVerifier(features);
    // The shift gets the configured features, but each run it builds gets none of the retries.
    quillon::run::RunFeatures runFeatures = features;
    runFeatures.retries = 0;
    // The factory is called by the line switch for each run of the shift; it replaces m_run and
    // fills in the outcome observer the switch passes. mutable lets it move that observer into its
    // own copy of input.
    const bool started =
        m_line->begin(features, m_outcomes,
                      [this, input, runFeatures](std::shared_ptr<quillon::device::OutcomeObserver> ended) mutable {
                          input.outcomes = std::move(ended);
                          quillon::upgrade::RunSettings settings = quillon::logo::logoRunSettings(rows(), input);
                          quillon::run::applyRunFeatures(settings, runFeatures, m_verifier);
                          m_run = std::make_shared<quillon::upgrade::Run>(settings);
                          return std::make_unique<quillon::run::RunnerEngine>(*m_runner, m_run, m_verifier);
                      });
    // Both run buttons stay disabled until the shift ends.
    if (started) {
        m_btnModify->setEnabled(false);
        m_btnGeneral->setEnabled(false);
    }
}

quillon::run::LineMode *UpgradeLogoWidget::lineMode() const
{
    return m_line->lineMode();
}

bool UpgradeLogoWidget::repeatAllowed() const
{
    // A disabled AllowRepeat overwrites nothing, whatever tick it shows.
    return m_checkBoxRepeat->isEnabled() && m_checkBoxRepeat->isChecked();
}

int UpgradeLogoWidget::finishedCount() const
{
    // Reads the counter of the latest run started with ticked rows.
    return m_finished->load();
}

QString UpgradeLogoWidget::packagePath() const
{
    // Empty until a run has been made.
    return m_run ? m_run->programPath() : QString();
}

void UpgradeLogoWidget::onReleaseMouse()
{
    // Undoes the wait cursor set by a Modify press.
    setCursor(Qt::ArrowCursor);
    releaseMouse();
}

// ---- OEMID ---------------------------------------------------------------------------------

void UpgradeLogoWidget::readOemidSource()
{
    // Read again from the program folder each time, so a license file added later is picked up.
    quillon::oemid::OemidSource source;
    source.read(quillon::platform::programDir(), quillon::TabKind::Logo);
    m_oemidSource = {source.status(), source.error(), source.currentOemid()};
    m_labelOEMID->setText(source.labelText(quillon::TabKind::Logo));
}

void UpgradeLogoWidget::on_checkBoxSetOEMID_clicked()
{
    // AllowRepeat follows the setOEMID tick; repeatAllowed also needs it enabled.
    const bool on = m_checkBoxSetOEMID->isChecked();
    m_checkBoxRepeat->setEnabled(on);
    m_checkBoxRepeat->setCheckable(on);
}

void UpgradeLogoWidget::on_BtnUpload_clicked()
{
    quillon::oemid::UploadOptions options;
    options.programDir = quillon::platform::programDir();
    options.tab = quillon::TabKind::Logo;
    // The upload server comes from the config file.
    options.server = quillon::oemid::uploadServer(quillon::platform::configPath());
    // The bar, hidden otherwise, shows the upload's course while it runs.
    if (m_upload->start(options))
        m_progressBar->show();
}

// ---- Config.ini ----------------------------------------------------------------------------

void UpgradeLogoWidget::readSettings()
{
    // Fills the fields the constructor's later steps depend on, including the picture edits that
    // start their checks.
    const quillon::config::Settings settings;
    m_modifyIpEnabled = settings.modifyIp();
    const quillon::config::AppLinks links = settings.appLinks();
    m_lineEditIOS->setText(links.ios);
    m_lineEditAndroid->setText(links.android);
    const quillon::config::LogoPaths paths = settings.logoPaths();
    pictureEdit(LogoSlot::Boot)->setText(paths.boot);
    pictureEdit(LogoSlot::Close)->setText(paths.close);
    pictureEdit(LogoSlot::Loss)->setText(paths.loss);
    pictureEdit(LogoSlot::Blind)->setText(paths.blind);
    m_checkBoxSetOEMID->setChecked(settings.oemidSetEnabled());
    m_checkBoxRepeat->setChecked(settings.oemidRepeatEnabled());
    const QList<int> split = settings.logoSplit();
    // A saved split replaces the default shares only when one was stored.
    if (!split.isEmpty())
        m_splitter->setSizes(split);
}

void UpgradeLogoWidget::writeSettings()
{
    quillon::config::Settings settings;
    settings.setAppLinks({m_lineEditIOS->text(), m_lineEditAndroid->text()});
    settings.setLogoPaths({pictureEdit(LogoSlot::Boot)->text(), pictureEdit(LogoSlot::Close)->text(),
                           pictureEdit(LogoSlot::Loss)->text(), pictureEdit(LogoSlot::Blind)->text()});
    // AllowRepeat's tick is saved as shown, even while it is disabled.
    settings.setOemidOptions(m_checkBoxSetOEMID->isChecked(), m_checkBoxRepeat->isChecked());
    // Only a split the operator chose is remembered; otherwise the default share stays.
    if (m_splitMoved)
        settings.setLogoSplit(m_splitter->sizes());
}
