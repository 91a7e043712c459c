#pragma once

#include <QDialog>

class CDialogTitle;
class QVBoxLayout;

// The frameless dialog base: a CDialogTitle in dialog mode above the body. Closing through
// the title bar rejects the dialog.
class CDialogWidget : public QDialog
{
    Q_OBJECT

public:
    CDialogWidget(QWidget *parent, const QString &title, const QString &imageDir, bool hideMaxButton);

    // Puts the body below the title bar.
    void addContentWidget(QWidget *widget);
    CDialogTitle *titleBar() const { return m_titleBar; }

public slots:
    void on_closed_slots();

protected:
    void showEvent(QShowEvent *event) override;

private:
    CDialogTitle *m_titleBar = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
};
