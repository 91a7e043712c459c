/*
 * Modal message boxes made of two windows: the dialog itself is a half-transparent black veil, and
 * an opaque rounded panel, a frameless window of its own, is kept centred and raised above it.
 * Buttons added with addButton are numbered in order. A click ends the box with a standard
 * button's code or the added button's index; Return picks the default button and Escape the last
 * one. The static show functions go through run, which hands the request to the process-wide
 * responder instead of opening the box whenever a responder is set.
 */
#include "ui/CMessageBox.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTextDocument>

namespace {

// A function-local static holds one responder shared by every box in the process, created on first
// use.
CMessageBox::Responder &responderSlot()
{
    static CMessageBox::Responder responder;
    return responder;
}

} // namespace

CMessageBox::CMessageBox(int iconKind, const QString &title, const QString &text,
                         QDialogButtonBox::StandardButtons buttons, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_iconKind(iconKind)
{
    setModal(true);
    // With half opacity, the black fill in paintEvent becomes a dimming veil behind the panel.
    setWindowOpacity(0.5);

    // The panel is a window of its own so that it stays opaque over the translucent veil;
    // as our child it goes with the box.
    m_panel = new QFrame(this, Qt::Window | Qt::FramelessWindowHint);
    m_panel->setMinimumWidth(250);
    m_panel->installEventFilter(this);

    m_iconLabel = new QLabel(m_panel);
    m_iconLabel->setObjectName(QStringLiteral("msgboxex_icon_label"));
    m_label = new QLabel(m_panel);
    m_label->setObjectName(QStringLiteral("qt_msgbox_label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setOpenExternalLinks(true);
    m_label->setContentsMargins(2, 0, 30, 0);
    m_label->setIndent(9);
    m_buttonBox = new QDialogButtonBox(m_panel);
    m_buttonBox->setObjectName(QStringLiteral("msgbox_buttonbox"));
    m_buttonBox->setCenterButtons(true);
    m_buttonBox->setStandardButtons(buttons);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &CMessageBox::_q_buttonClicked);

    auto *line = new QFrame(m_panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *grid = new QGridLayout(m_panel);
    grid->addWidget(m_iconLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_label, 0, 1);
    grid->setRowStretch(1, 100);
    grid->addWidget(line, 2, 0, 1, 2);
    grid->addWidget(m_buttonBox, 3, 0, 1, 2);

    // The title and text are applied only when at least one of them is non-empty.
    if (!title.isEmpty() || !text.isEmpty()) {
        setWindowTitle(title);
        m_panel->setWindowTitle(title);
        m_label->setText(text);
    }
    // Word wrap is turned on only for text that looks like rich text; plain text keeps its own
    // line breaks.
    m_label->setWordWrap(Qt::mightBeRichText(text));

    const QString image = iconPath(iconKind);
    if (!image.isEmpty())
        m_iconLabel->setPixmap(QPixmap(image));
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CMessageBox::~CMessageBox() = default;

// Warning and Critical share one image. Any other kind gives an empty path, and the constructor
// then sets no pixmap.
QString CMessageBox::iconPath(int iconKind)
{
    switch (iconKind) {
    case BoxRequest::Information:
        return QStringLiteral(":/Velmora/Res/infomation.png");
    case BoxRequest::Warning:
    case BoxRequest::Critical:
        return QStringLiteral(":/Velmora/Res/error.png");
    case BoxRequest::Question:
        return QStringLiteral(":/Velmora/Res/question.png");
    default:
        return {};
    }
}

QPushButton *CMessageBox::addButton(const QString &text)
{
    // ActionRole buttons are not standard buttons, so standardButton returns NoButton for them and
    // a click reports the button's index.
    QPushButton *button = m_buttonBox->addButton(text, QDialogButtonBox::ActionRole);
    // The panel is no dialog, so the buttons' own default handling never sees Return.
    button->setAutoDefault(false);
    button->installEventFilter(this);
    m_buttons.append(button);
    return button;
}

// An index outside the buttons marks no button as default and focuses none, and Return then does
// nothing because value() yields null.
void CMessageBox::setDefaultIndex(int index)
{
    m_defaultIndex = index;
    // The button Return answers is drawn as the default (the style sheet's :default).
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (auto *push = qobject_cast<QPushButton *>(m_buttons.at(i)))
            push->setDefault(i == index);
    }
    if (QAbstractButton *button = m_buttons.value(index))
        button->setFocus();
}

QStringList CMessageBox::buttonTexts() const
{
    QStringList texts;
    for (const QAbstractButton *button : m_buttons)
        texts.append(button->text());
    return texts;
}

// The panel is hidden first because it is a separate window that done() would not hide. For
// example, with added buttons "Yes" and "No", clicking "No" ends the box with 1.
void CMessageBox::_q_buttonClicked(QAbstractButton *button)
{
    m_panel->hide();
    m_clickedButton = button;
    const QDialogButtonBox::StandardButton standard = m_buttonBox->standardButton(button);
    done(standard != QDialogButtonBox::NoButton ? static_cast<int>(standard)
                                                : static_cast<int>(m_buttons.indexOf(button)));
}

// Escape (or a close request) answers with the last button, the one that declines ("No",
// "Cancel"); answering with index 0 would take the first, affirmative button.
void CMessageBox::reject()
{
    m_panel->hide();
    // With no buttons, the result is 0 and no button is recorded as clicked.
    m_clickedButton = m_buttons.isEmpty() ? nullptr : m_buttons.last();
    done(m_buttons.isEmpty() ? 0 : static_cast<int>(m_buttons.size() - 1));
}

bool CMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    // Return on the panel or on any added button clicks the default button, whichever button has
    // the focus.
    if (event->type() == QEvent::KeyPress &&
        (watched == m_panel || m_buttons.contains(qobject_cast<QAbstractButton *>(watched)))) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QAbstractButton *button = m_buttons.value(m_defaultIndex)) {
                _q_buttonClicked(button);
                return true;
            }
        }
    }
    if (watched == m_panel) {
        // The panel is a window of its own and has the keyboard focus; Escape still closes.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (event->type() == QEvent::Paint) {
            QPainter painter(m_panel);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(240, 240, 240));
            // The rectangle is shrunk by one pixel so the outline stays inside the widget.
            // Returning true stops the panel's own background from painting over the rounded
            // shape.
            painter.drawRoundedRect(m_panel->rect().adjusted(0, 0, -1, -1), 5, 5);
            return true;
        }
        if (event->type() == QEvent::Resize) {
            QPainterPath path;
            path.addRoundedRect(QRectF(m_panel->rect()), 6, 6);
            // The mask's radius of 6 is slightly larger than the drawn radius of 5, so the mask
            // clips outside the painted corners.
            m_panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The veil covers the panel's place; whenever it comes forward (it is activated when the
// modal run starts, and again when the user clicks it) the panel goes back on top.
bool CMessageBox::event(QEvent *event)
{
    // The base class handles the event first; only then is the panel brought back above the veil.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate && m_panel->isVisible()) {
        m_panel->raise();
        m_panel->activateWindow();
    }
    return handled;
}

void CMessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole veil is filled black; the window opacity set in the constructor makes it half
    // transparent.
    painter.fillRect(rect(), Qt::black);
}

void CMessageBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const QPoint centre = mapToGlobal(rect().center());
    // The panel is a top-level window, so it is placed in global coordinates, centred on the
    // veil's global centre.
    m_panel->move(centre.x() - m_panel->width() / 2, centre.y() - m_panel->height() / 2);
}

void CMessageBox::showEvent(QShowEvent *event)
{
    // The veil is sized to the panel and centred on the owner's window, or on the screen when
    // there is no owner. The panel is moved again after the base show, once the veil's final
    // position is known.
    m_panel->adjustSize();
    resize(m_panel->size());
    QRect area;
    if (QWidget *owner = parentWidget())
        area = owner->window()->geometry();
    else if (QScreen *screen = this->screen())
        area = screen->geometry();
    if (area.isValid())
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    QDialog::showEvent(event);
    const QPoint centre = mapToGlobal(rect().center());
    m_panel->move(centre.x() - m_panel->width() / 2, centre.y() - m_panel->height() / 2);
    // The veil is mapped only after this handler returns; showing the panel later puts it
    // above the veil instead of below.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible())
                return;
            m_panel->show();
            m_panel->raise();
            m_panel->activateWindow();
            if (QAbstractButton *button = m_buttons.value(m_defaultIndex))
                button->setFocus();
        },
        Qt::QueuedConnection);
}

void CMessageBox::setResponder(Responder responder)
{
    // Setting an empty responder makes run open real boxes again.
    responderSlot() = std::move(responder);
}

const CMessageBox::Responder &CMessageBox::responder()
{
    return responderSlot();
}

// The box is built even when a responder answers, so the button texts and the default index come
// from the same code in both paths. A Question defaults to its last button and every other kind to
// button 0. For example, showQuestion with "Yes" and "No" gives default 1, so Return answers "No".
// The result is the responder's answer or exec's result.
int CMessageBox::run(int iconKind, QWidget *parent, const QString &title, const QString &text, const QString &button0,
                     const QString &button1, const QString &button2)
{
    CMessageBox box(iconKind, title, text, QDialogButtonBox::NoButton, parent);
    box.addButton(button0.isEmpty() ? tr("OK") : button0);
    if (!button1.isEmpty())
        box.addButton(button1);
    if (!button2.isEmpty())
        box.addButton(button2);
    box.setDefaultIndex(iconKind == BoxRequest::Question ? static_cast<int>(box.buttonTexts().size() - 1) : 0);
    if (const Responder &answer = responderSlot()) {
        BoxRequest request;
        request.kind = iconKind;
        request.title = title;
        request.text = text;
        request.buttons = box.buttonTexts();
        request.defaultButton = box.defaultIndex();
        return answer(request);
    }
    return box.exec();
}

// All four show functions differ only in the icon kind passed to run, which also decides the
// default button.
int CMessageBox::showInformation(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                                 const QString &button1, const QString &button2)
{
    return run(BoxRequest::Information, parent, title, text, button0, button1, button2);
}

int CMessageBox::showWarning(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                             const QString &button1, const QString &button2)
{
    return run(BoxRequest::Warning, parent, title, text, button0, button1, button2);
}

int CMessageBox::showCritical(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                              const QString &button1, const QString &button2)
{
    return run(BoxRequest::Critical, parent, title, text, button0, button1, button2);
}

int CMessageBox::showQuestion(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                              const QString &button1, const QString &button2)
{
    return run(BoxRequest::Question, parent, title, text, button0, button1, button2);
}
