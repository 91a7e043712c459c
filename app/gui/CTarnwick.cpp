/*
 * Builds the program's main window: a frameless window with a custom title bar showing the build
 * date and version, three job tabs, and a line naming the program directory. The last selected tab
 * is read from Config.ini in the program directory at construction and written back in the
 * destructor, after the SDK session has been released. Closing through the title bar asks for
 * confirmation first, and every resize re-centres the window on its screen.
 */
#include "app/gui/CTarnwick.h"
#include "ui_CTarnwick.h"

#include "config/BuildInfo.h"
#include "config/Settings.h"
#include "logo/gui/UpgradeLogoWidget.h"
#include "oemid/gui/SetOEMID.h"
#include "platform/Platform.h"
#include "ui/CDialogTitle.h"
#include "ui/CMessageBox.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "Vantry.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>

CTarnwick::CTarnwick(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), ui(std::make_unique<Ui::CTarnwickClass>())
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ui->setupUi(this);
    m_programDir = quillon::platform::programDir();

    // The session is created before the tabs, so it already exists while each tab is built.
    m_sdk = std::make_unique<quillon::device::SdkSession>(quillon::device::kWindowConnectWaitMs);

    m_titleBar = new CDialogTitle(this);
    ui->layoutTitle->addWidget(m_titleBar);
    m_titleBar->setTextColor(Qt::black);
    m_titleBar->setButtons(quillon::platform::resourcePath(QStringLiteral("Skin")) + QStringLiteral("/buttons/"),
                           CTitleBar::AllButtons);
    m_titleBar->setFixedHeight(35);

    const quillon::config::Settings settings(m_programDir + QStringLiteral("/Config.ini"));
    const QDate date = quillon::config::buildDate();
    const QTime time = quillon::config::buildTime();
    const QString title = quillon::config::composeTitle(tr("DVR/NVR Quillon"), date, time, settings.version());
    qDebug() << date.toString(QStringLiteral("yyyy.MM.dd")) << time.toString(QStringLiteral("hh:mm:ss")) << title;
    m_titleBar->setTitle(title);

    // The saved index is read here but applied only at the end, once all three tabs exist to check
    // it against.
    const int savedIndex = settings.tabIndex();

    // Both frames get the same object name so that the one ID selector below draws the 1-pixel
    // border around each of them.
    ui->titleFrame->setObjectName(QStringLiteral("DlgTitle"));
    ui->mainFrame->setObjectName(QStringLiteral("DlgTitle"));
    setStyleSheet(QStringLiteral("#DlgTitle{border:1px solid rgb(40,40,40);}"));

    connect(m_titleBar, &CDialogTitle::closed, this, &CTarnwick::onClose);

    m_logoTab = new UpgradeLogoWidget(this);
    ui->tabWidget->addTab(m_logoTab, tr("UpgradeLogo"));
    m_upgradeTab = new UpgradeWidget(this);
    ui->tabWidget->addTab(m_upgradeTab, tr("Upgrade"));
    m_oemidTab = new SetOEMID(this);
    ui->tabWidget->addTab(m_oemidTab, tr("set oemid"));

    m_oemidTab->readOemidSource();

    // The about line: where the program keeps its files (beside the binary, or the user's data
    // folder for an installed program).
    // A folder named by QUILLON_PROGRAM_DIR is never made: the line says when it is missing.
    const QString dirText = QDir::toNativeSeparators(m_programDir);
    // The label's text depends on whether the directory exists when the window is built; it is not
    // updated later.
    m_aboutLine = new QLabel(QFileInfo(m_programDir).isDir()
                                 ? tr("Program directory: %1").arg(dirText)
                                 : tr("Program directory: %1 does not exist: settings, reports and records "
                                      "cannot be kept")
                                       .arg(dirText),
                             this);
    m_aboutLine->setObjectName(QStringLiteral("aboutLine"));
    m_aboutLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->verticalLayout->addWidget(m_aboutLine);

    // An index outside 0 to count-1, such as -1 or 5 with three tabs, is ignored and the first tab
    // stays selected.
    if (savedIndex >= 0 && savedIndex < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(savedIndex);
}

CTarnwick::~CTarnwick()
{
    // The window's SDK initialisation ends before the tabs release theirs.
    m_sdk.reset();
    // Writing creates Config.ini when it does not exist yet.
    quillon::config::Settings(m_programDir + QStringLiteral("/Config.ini")).setTabIndex(ui->tabWidget->currentIndex());
}

QTabWidget *CTarnwick::tabWidget() const
{
    return ui->tabWidget;
}

void CTarnwick::onClose()
{
    const int answer = CMessageBox::showQuestion(QApplication::activeWindow(), QString(),
                                                 tr("Are you sure you want to exit?"), tr("Yes"), tr("No"));
    // Only an answer of 0 closes all windows; any other result leaves them open.
    if (answer == 0)
        QApplication::closeAllWindows();
}

// Keeps the window centred on its screen, also right after maximising.
void CTarnwick::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so the width and height read below are the new size.
    QWidget::resizeEvent(event);
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        // On a 1920x1080 screen at the origin, an 800x600 window moves to (560, 240). A window
        // larger than the screen gets a negative offset.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}
