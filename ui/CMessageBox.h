#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;

// What a modal box is about to show: the test responder's question.
struct BoxRequest
{
    enum Kind { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

    int kind = NoIcon;
    QString title;
    QString text;
    QStringList buttons;   // button texts in the order of their indexes
    int defaultButton = 0; // the index Return and Enter answer with
    bool standard = false; // shown through the toolkit's own message box (StandardBox)
};

// The program's message and question box: a translucent dark veil behind a rounded panel
// with its own icon, the text and centred buttons. The static show* functions run it modally
// and return the index of the clicked button.
class CMessageBox : public QDialog
{
    Q_OBJECT

public:
    using Responder = std::function<int(const BoxRequest &)>;

    CMessageBox(int iconKind, const QString &title, const QString &text,
                QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::NoButton, QWidget *parent = nullptr);
    ~CMessageBox() override;

    // Adds a button after the others; its index is its position in the order of adding.
    QPushButton *addButton(const QString &text);
    QAbstractButton *clickedButton() const { return m_clickedButton; }
    QFrame *panel() const { return m_panel; }
    // The button texts in the order of adding.
    QStringList buttonTexts() const;
    // The button that Return and Enter answer with, and that has the keyboard focus (so that
    // Space answers it too). Questions default to their last button, the one that declines;
    // the other boxes to their first.
    void setDefaultIndex(int index);
    int defaultIndex() const { return m_defaultIndex; }

    static int showInformation(QWidget *parent, const QString &title, const QString &text,
                               const QString &button0 = QString(), const QString &button1 = QString(),
                               const QString &button2 = QString());
    static int showWarning(QWidget *parent, const QString &title, const QString &text,
                           const QString &button0 = QString(), const QString &button1 = QString(),
                           const QString &button2 = QString());
    static int showCritical(QWidget *parent, const QString &title, const QString &text,
                            const QString &button0 = QString(), const QString &button1 = QString(),
                            const QString &button2 = QString());
    static int showQuestion(QWidget *parent, const QString &title, const QString &text,
                            const QString &button0 = QString(), const QString &button1 = QString(),
                            const QString &button2 = QString());

    // Process-wide test hook: while set, every modal box of the program (these statics and
    // StandardBox) asks the responder instead of showing anything and returns its answer.
    static void setResponder(Responder responder);
    static const Responder &responder();

    // The image of an icon kind (empty path for none).
    static QString iconPath(int iconKind);

public slots:
    void _q_buttonClicked(QAbstractButton *button);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    static int run(int iconKind, QWidget *parent, const QString &title, const QString &text, const QString &button0,
                   const QString &button1, const QString &button2);

    QFrame *m_panel = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_iconLabel = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QList<QAbstractButton *> m_buttons;
    QAbstractButton *m_clickedButton = nullptr;
    int m_iconKind = BoxRequest::NoIcon;
    int m_defaultIndex = 0;
};
