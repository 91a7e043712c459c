/*
 * Title bar for dialogs: minimise, maximise to the available area of the window's screen, restore
 * the earlier geometry, and report the close button as a signal. setButtons must run before any
 * maximise or restore, because both button images are looked up in the directory it stores.
 */
#include "ui/CDialogTitle.h"

#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QToolButton>

CDialogTitle::CDialogTitle(QWidget *parent) : CTitleBar(parent) {}

void CDialogTitle::setButtons(const QString &imageDir, int mask)
{
    m_imageDir = imageDir;
    CTitleBar::setButtons(imageDir, mask);
    setTextAlignment(Qt::AlignCenter);
}

void CDialogTitle::onMinimal()
{
    if (m_window)
        m_window->showMinimized();
}

void CDialogTitle::onMaxNormal(bool checked)
{
    if (m_window && checked != m_maximised) {
        if (m_maximised) {
            m_window->setGeometry(m_savedGeometry);
            m_maxButton->setIcon(QIcon(QDir::cleanPath(m_imageDir + QStringLiteral("/sys_max.png"))));
            m_maxButton->setToolTip(tr("Max"));
        } else {
            // The geometry is saved only when the window enters the maximised state, so a restore
            // always returns to the size it had before maximising.
            m_savedGeometry = m_window->geometry();
            if (QScreen *screen = m_window->screen())
                m_window->setGeometry(screen->availableGeometry());
            m_maxButton->setIcon(QIcon(QDir::cleanPath(m_imageDir + QStringLiteral("/sys_normal.png"))));
            m_maxButton->setToolTip(tr("Normal"));
        }
        m_maximised = checked;
    }
    // The check mark is always reset to the real state, so a toggle that changed nothing (no
    // window, or same state) does not leave the button wrong.
    m_maxButton->setChecked(m_maximised);
}

void CDialogTitle::onClose()
{
    emit closed();
}
