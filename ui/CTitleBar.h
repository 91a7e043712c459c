#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

class QToolButton;

// The caption of a frameless window: title text, optional icon, minimise, maximise/restore
// and close buttons, window dragging and double-click maximising. The controlled window is
// the parent given at construction. What the buttons do is left to the subclasses.
class CTitleBar : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    // Button visibility mask bits for setButtons().
    enum ButtonMask { CloseButton = 0x1, MaxButton = 0x2, MinButton = 0x4, AllButtons = 0x7 };

    explicit CTitleBar(QWidget *parent);
    ~CTitleBar() override;

    // Object name "DlgTitleBar"; button images from the directory; mask bits as ButtonMask.
    virtual void setButtons(const QString &imageDir, int mask);
    void setTextColor(const QColor &color);
    // Dialog mode: no minimise button and no double-click maximising.
    void setDialogMode(bool on);
    void setIcon(const QPixmap &icon);
    void setTextAlignment(Qt::Alignment alignment);

    QString title() const { return m_title; }
    bool isMaximised() const { return m_maximised; }
    QWidget *controlledWindow() const { return m_window; }

public slots:
    void setTitle(const QString &title);
    virtual void onMinimal() = 0;
    virtual void onMaxNormal(bool checked) = 0;
    void onMaxNormal();
    virtual void onClose() = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    void placeButtons();

    bool m_maximised = false;
    QRect m_savedGeometry;
    QColor m_textColor = Qt::black;
    QString m_title = QStringLiteral("test title");
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPixmap m_icon;
    bool m_pressed = false;
    QPoint m_windowPosAtPress;
    QPoint m_mousePosAtPress;
    QSize m_buttonSize{20, 20};
    QWidget *m_window = nullptr;
    QToolButton *m_minButton = nullptr;
    QToolButton *m_maxButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    bool m_dialogMode = false;
};
