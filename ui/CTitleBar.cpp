/*
 * Draws and drives the caption of a frameless window. The constructor makes three tool buttons and
 * routes their clicks to the pure virtual slots, setButtons gives the buttons images and
 * visibility, and placeButtons keeps them at the right edge on every resize. Mouse press, move and
 * release share m_pressed and the two positions taken at the press to drag the parent window.
 * paintEvent draws the icon and title from the fields the setters store, and each setter asks for
 * a repaint.
 */
#include "ui/CTitleBar.h"

#include <QDir>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

CTitleBar::CTitleBar(QWidget *parent) : QFrame(parent), m_window(parent)
{
    // Each button gets the fixed m_buttonSize, so placeButtons' arithmetic, which assumes that
    // size, matches what is drawn.
    auto makeButton = [this](const char *name, const QString &tip) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedSize(m_buttonSize);
        return button;
    };
    m_minButton = makeButton("SysMin", tr("Min"));
    m_maxButton = makeButton("SysMax", tr("Max"));
    m_closeButton = makeButton("SysClose", tr("Close"));
    // Without "border:none" the native style still draws its bevel, filled with the
    // transparent colour: black buttons.
    setStyleSheet(QStringLiteral("QToolButton#SysClose,#SysMax,#SysMin{background-color:rgba(0,0,0,0);border:none;}"));

    connect(m_minButton, &QToolButton::clicked, this, [this] { onMinimal(); });
    // The maximise button passes its checked state; setButtons makes it checkable, so successive
    // clicks alternate between true and false.
    connect(m_maxButton, &QToolButton::clicked, this, [this](bool checked) { onMaxNormal(checked); });
    connect(m_closeButton, &QToolButton::clicked, this, [this] { onClose(); });
}

CTitleBar::~CTitleBar() = default;

void CTitleBar::setButtons(const QString &imageDir, int mask)
{
    setObjectName(QStringLiteral("DlgTitleBar"));
    const struct
    {
        QToolButton *button;
        const char *image;
        int bit;
    } buttons[] = {
        {m_minButton, "/sys_min.png", MinButton},
        {m_maxButton, "/sys_max.png", MaxButton},
        {m_closeButton, "/sys_cls.png", CloseButton},
    };
    for (const auto &b : buttons) {
        b.button->setFixedSize(m_buttonSize);
        b.button->setIcon(QIcon(QDir::cleanPath(imageDir + QLatin1String(b.image))));
        b.button->setIconSize(m_buttonSize);
        b.button->setVisible(mask & b.bit);
    }
    m_maxButton->setCheckable(true);
    // Dialog mode is applied after the mask, so a mask with MinButton set cannot show the minimise
    // button again.
    if (m_dialogMode)
        m_minButton->hide();
    placeButtons();
}

void CTitleBar::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void CTitleBar::setDialogMode(bool on)
{
    m_dialogMode = on;
    if (on)
        m_minButton->hide();
}

void CTitleBar::setIcon(const QPixmap &icon)
{
    m_icon = icon;
    update();
}

void CTitleBar::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void CTitleBar::setTitle(const QString &title)
{
    m_title = title;
    // The controlled window carries the same title, so what the system shows for it matches the
    // painted caption.
    if (m_window)
        m_window->setWindowTitle(title);
    update();
}

void CTitleBar::onMaxNormal()
{
    // A parameterless slot for signals that carry no checked state; it always passes false.
    onMaxNormal(false);
}

void CTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_window) {
        m_pressed = true;
        // Both the window position and the global cursor position are kept, so each move computes
        // its offset from the press and not from the previous move.
        m_windowPosAtPress = m_window->pos();
        m_mousePosAtPress = event->globalPosition().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void CTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QFrame::mouseReleaseEvent(event);
}

void CTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click passes the opposite of m_maximised; in dialog mode it does nothing here.
    if (event->button() == Qt::LeftButton && !m_dialogMode)
        onMaxNormal(!m_maximised);
    QFrame::mouseDoubleClickEvent(event);
}

// The window moves by the cursor's travel since the press: a window at (100, 50), pressed at (300,
// 60) with the cursor now at (310, 75), goes to (110, 65).
void CTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // A maximised window stays where it is; dragging would leave the work area half empty.
    if (m_pressed && m_window && !m_maximised)
        m_window->move(m_windowPosAtPress + event->globalPosition().toPoint() - m_mousePosAtPress);
    QFrame::mouseMoveEvent(event);
}

void CTitleBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The icon is a 23 by 23 square at x = 1, centred vertically: on a 30-pixel bar its top is at
    // (30 - 23) / 2 = 3.
    if (!m_icon.isNull())
        painter.drawPixmap(QRect(1, (height() - 23) / 2, 23, 23), m_icon);
    QFont font = painter.font();
    font.setPointSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(m_textColor);
    // The title is placed within the whole bar rectangle according to m_alignment.
    painter.drawText(rect(), static_cast<int>(m_alignment), m_title);
}

void CTitleBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeButtons();
}

// Positions do not depend on visibility, so a bar showing only the close button still has it
// at the right edge.
void CTitleBar::placeButtons()
{
    const int w = m_buttonSize.width();
    const int h = m_buttonSize.height();
    const int y = (height() - h) / 2;
    // Buttons sit 5 pixels from the right edge with 2 pixels between them: on a 400 by 30 bar with
    // 20 by 20 buttons, close is at x = 375, maximise at 353 and minimise at 331, all at y = 5.
    const int closeX = width() - 5 - w;
    const int maxX = closeX - w - 2;
    const int minX = maxX - w - 2;
    m_closeButton->move(closeX, y);
    m_maxButton->move(maxX, y);
    m_minButton->move(minX, y);
}
