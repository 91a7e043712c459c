/*
 * Builds a frameless dialog from a zero-margin vertical layout whose first row is a 45-pixel
 * CDialogTitle in dialog mode. addContentWidget appends rows below the title, the title's closed
 * signal rejects the dialog, and every show centres the dialog on its screen.
 */
#include "ui/CDialogWidget.h"

#include "ui/CDialogTitle.h"

#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

CDialogWidget::CDialogWidget(QWidget *parent, const QString &title, const QString &imageDir, bool hideMaxButton)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CDialogWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_titleBar = new CDialogTitle(this);
    m_titleBar->setDialogMode(true);
    m_titleBar->setTextColor(Qt::black);
    m_titleBar->setButtons(imageDir, CTitleBar::AllButtons);
    if (hideMaxButton) {
        // This relies on the title bar naming its maximise button "SysMax". If no such child
        // exists, nothing is hidden.
        if (auto *maxButton = m_titleBar->findChild<QToolButton *>(QStringLiteral("SysMax")))
            maxButton->hide();
    }
    m_titleBar->setFixedHeight(45);
    m_titleBar->setTitle(title);
    m_titleBar->setObjectName(QStringLiteral("DlgTitle"));
    // The border rule reaches the title bar through the object name set just above it.
    setStyleSheet(QStringLiteral("#DlgTitle{border:1px solid rgb(40,40,40);}"));

    m_mainLayout->addWidget(m_titleBar);
    connect(m_titleBar, &CDialogTitle::closed, this, &CDialogWidget::on_closed_slots);
}

void CDialogWidget::addContentWidget(QWidget *widget)
{
    m_mainLayout->addWidget(widget);
}

void CDialogWidget::on_closed_slots()
{
    reject();
}

void CDialogWidget::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = this->screen()) {
        const QRect desktop = screen->geometry();
        // The dialog is centred on the full screen geometry, not the available area. For example,
        // a 400x300 dialog on a 1920x1080 screen at (0,0) moves to (760, 390).
        move(desktop.x() + (desktop.width() - width()) / 2, desktop.y() + (desktop.height() - height()) / 2);
    }
}
